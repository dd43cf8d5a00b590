#!/usr/bin/env bash
# Makes the test PKI of the enrolment tests with the openssl command line:
#   keystead-test-ca.pem/.key  the test CA, which test programs embed as the clients' trust anchor
#   keystead-test-intermediate.pem/.key  a CA that the test CA certified, for chains with a middle
#   server.pem/.key            the loopback server of the test CA (localhost, 127.0.0.1)
#   foreign-ca.pem/.key        a CA that no program trusts
#   foreign-server.pem/.key    a loopback server of the foreign CA
#
# Usage: make-test-pki.sh OUT_DIR [CA_NAME]
#   CA_NAME is the common name of the CA of keystead-test-ca.pem (default "keystead test CA"); the
#   demo (scripts/run.sh) names its own.
set -euo pipefail

. "$(dirname "$0")/openssl-pki.sh"

out=$1
ca_name=${2:-keystead test CA}
mkdir -p "$out"
cd "$out"

pki_config
cat >>ext.cnf <<'CNF'
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

# Serial numbers of openssl's choosing.
ca() { # name subject
    pki_key "$1.key" rsa:2048
    pki_self_signed "$1.pem" "$1.key" "$2" - 3650 v3_ca
}
server() { # name ca
    pki_key "$1.key" ec:prime256v1
    pki_issue "$1.pem" "$1.key" "/O=keystead tests/CN=localhost" "$2.pem" "$2.key" - 3650 server
}

ca keystead-test-ca "/O=keystead tests/CN=$ca_name"
server server keystead-test-ca
pki_key keystead-test-intermediate.key rsa:2048
pki_issue keystead-test-intermediate.pem keystead-test-intermediate.key "/O=keystead tests/CN=$ca_name intermediate" \
    keystead-test-ca.pem keystead-test-ca.key - 3650 v3_ca
ca foreign-ca "/O=keystead tests/CN=keystead foreign CA"
server foreign-server foreign-ca
rm ext.cnf
# The EC keys as Qt reads them (the traditional form is what QSslKey expects for EC).
for key in server foreign-server; do
    openssl ec -in "$key.key" -out "$key.key" 2>/dev/null
done
openssl verify -CAfile keystead-test-ca.pem server.pem >/dev/null
openssl verify -CAfile keystead-test-ca.pem keystead-test-intermediate.pem >/dev/null
openssl verify -CAfile foreign-ca.pem foreign-server.pem >/dev/null
