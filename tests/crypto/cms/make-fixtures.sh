#!/usr/bin/env bash
# Makes the keys and certificates of the request, CMS and CAdES tests with the openssl command
# line: a CA and a signer certificate it issued. The signer's serial number begins with an octet of
# 0x80 or more (its INTEGER carries a leading 00) and it may sign S/MIME, which `cms -verify` checks.
#
# Usage: make-fixtures.sh OUTPUT_DIR
set -euo pipefail

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The system configuration must not change what these fixtures look like.
printf '[req]\ndistinguished_name = dn\nstring_mask = utf8only\n[dn]\n' >openssl.cnf
export OPENSSL_CONF="$PWD/openssl.cnf"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key 2>/dev/null
openssl req -new -x509 -key ca.key -subj "/O=keystead tests/CN=Test CA" -days 3650 -set_serial 1 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out ca.pem
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out signer.key 2>/dev/null
cat >signer.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
extendedKeyUsage=emailProtection
EXT
openssl req -new -key signer.key -subj "/C=XX/O=keystead tests/CN=Renewal Signer" -out signer.csr
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 0x9A0B0C0D0E0F1011 -days 730 \
    -extfile signer.ext -out signer.pem 2>/dev/null
openssl x509 -in signer.pem -outform DER -out signer.der
openssl x509 -in ca.pem -outform DER -out ca.der
rm -f signer.csr signer.ext

rm -rf "$out"
mv "$work" "$out"
