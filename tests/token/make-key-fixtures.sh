#!/usr/bin/env bash
# Digital IDs and certificates for the token key tests, made with the openssl command line.
#
#   id-<bits>.p12     a self-signed certificate "Key <bits>" with its RSA key, for 512, 768, 2048
#                     and 4096 bits (password "test")
#   chain-user.p12    "Chain User" issued by "Chain Intermediate", issued by "Chain Root", with both
#                     CA certificates carried (password "test")
#   umlaut.p12        a 1024-bit ID whose common name is not ASCII (password "test")
#   id-<bits>.pem     the certificates alone, for the command-line checks
#
# Usage: make-key-fixtures.sh OUT_DIR
set -euo pipefail

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export OPENSSL_CONF=/dev/null

printf '[req]\ndistinguished_name = dn\n[dn]\n[ca]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n[user]\nbasicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, keyEncipherment\n' >req.cnf

self_signed_id() {
    local name=$1 bits=$2 subject=$3
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:"$bits" -out "$name.key" 2>/dev/null
    openssl req -x509 -new -config req.cnf -extensions user -key "$name.key" -days 3650 -utf8 \
        -subj "$subject" -out "$name.pem"
    openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -passout pass:test -out "$name.p12"
}

for bits in 512 768 2048 4096; do
    self_signed_id "id-$bits" "$bits" "/O=Keystead Tests/CN=Key $bits"
done
self_signed_id umlaut 1024 "/O=Keystead Tests/CN=J$(printf '\xc3\xbc')rgen M$(printf '\xc3\xbc')ller"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out root.key 2>/dev/null
openssl req -x509 -new -config req.cnf -extensions ca -key root.key -days 3650 \
    -subj "/O=Keystead Tests/CN=Chain Root" -out root.pem
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out intermediate.key 2>/dev/null
openssl req -new -config req.cnf -key intermediate.key -subj "/O=Keystead Tests/CN=Chain Intermediate" \
    -out intermediate.csr
openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -set_serial 2 -days 3650 \
    -extfile req.cnf -extensions ca -out intermediate.pem 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out chain-user.key 2>/dev/null
openssl req -new -config req.cnf -key chain-user.key -subj "/O=Keystead Tests/CN=Chain User" -out chain-user.csr
openssl x509 -req -in chain-user.csr -CA intermediate.pem -CAkey intermediate.key -set_serial 3 -days 3650 \
    -extfile req.cnf -extensions user -out chain-user.pem 2>/dev/null
cat intermediate.pem root.pem >chain-cas.pem
openssl pkcs12 -export -inkey chain-user.key -in chain-user.pem -certfile chain-cas.pem -passout pass:test \
    -out chain-user.p12

rm -f ./*.key ./*.csr
cd ..
rm -rf "$out"
mv "$work" "$out"
