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

. "$(dirname "$0")/../support/openssl-pki.sh"

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

pki_config
cat >>ext.cnf <<'CNF'
[user]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
CNF

# Serial numbers of openssl's choosing, except where the chain names them.
self_signed_id() {
    local name=$1 bits=$2 subject=$3
    pki_key "$name.key" "rsa:$bits"
    pki_self_signed "$name.pem" "$name.key" "$subject" - 3650 user -utf8
    openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -passout pass:test -out "$name.p12"
}

for bits in 512 768 2048 4096; do
    self_signed_id "id-$bits" "$bits" "/O=Keystead Tests/CN=Key $bits"
done
self_signed_id umlaut 1024 "/O=Keystead Tests/CN=J$(printf '\xc3\xbc')rgen M$(printf '\xc3\xbc')ller"

pki_key root.key rsa:2048
pki_self_signed root.pem root.key "/O=Keystead Tests/CN=Chain Root" - 3650 v3_ca
pki_key intermediate.key rsa:2048
pki_issue intermediate.pem intermediate.key "/O=Keystead Tests/CN=Chain Intermediate" \
    root.pem root.key 2 3650 v3_ca
pki_key chain-user.key rsa:1024
pki_issue chain-user.pem chain-user.key "/O=Keystead Tests/CN=Chain User" \
    intermediate.pem intermediate.key 3 3650 user
cat intermediate.pem root.pem >chain-cas.pem
openssl pkcs12 -export -inkey chain-user.key -in chain-user.pem -certfile chain-cas.pem -passout pass:test \
    -out chain-user.p12

rm -f ./*.key ./*.csr ext.cnf
cd ..
rm -rf "$out"
mv "$work" "$out"
