#!/usr/bin/env bash
# Makes the test PKI of the enrolment tests with the openssl command line:
#   keystead-test-ca.pem/.key  the test CA, which test programs embed as the clients' trust anchor
#   server.pem/.key            the loopback server of the test CA (localhost, 127.0.0.1)
#   foreign-ca.pem/.key        a CA that no program trusts
#   foreign-server.pem/.key    a loopback server of the foreign CA
#
# Usage: make-test-pki.sh OUT_DIR [CA_NAME]
#   CA_NAME is the common name of the CA of keystead-test-ca.pem (default "keystead test CA"); the
#   demo (scripts/run.sh) names its own.
set -euo pipefail

out=$1
ca_name=${2:-keystead test CA}
mkdir -p "$out"
cd "$out"

cat > pki.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

ca() { # name subject
    openssl req -x509 -config pki.cnf -extensions ca -newkey rsa:2048 -nodes -days 3650 -sha256 \
        -subj "$2" -keyout "$1.key" -out "$1.pem" 2>/dev/null
}
server() { # name ca
    openssl req -x509 -config pki.cnf -extensions server -CA "$2.pem" -CAkey "$2.key" \
        -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 -sha256 \
        -subj "/O=keystead tests/CN=localhost" -keyout "$1.key" -out "$1.pem" 2>/dev/null
}

ca keystead-test-ca "/O=keystead tests/CN=$ca_name"
server server keystead-test-ca
ca foreign-ca "/O=keystead tests/CN=keystead foreign CA"
server foreign-server foreign-ca
rm pki.cnf
# The EC keys as Qt reads them (the traditional form is what QSslKey expects for EC).
for key in server foreign-server; do
    openssl ec -in "$key.key" -out "$key.key" 2>/dev/null
done
openssl verify -CAfile keystead-test-ca.pem server.pem >/dev/null
openssl verify -CAfile foreign-ca.pem foreign-server.pem >/dev/null
