#!/usr/bin/env bash
# Regenerates the committed seed corpus of the certificate-store target with the openssl command
# line. Run from anywhere; writes into ./corpus. A seed is the binding file's length (two bytes,
# little-endian), the binding file, then the certificate file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export OPENSSL_CONF=/dev/null
corpus="$here/corpus/certificate_store"
rm -rf "$corpus"
mkdir -p "$corpus"
cd "$work"

printf '[req]\ndistinguished_name = dn\n[dn]\n[mail]\nsubjectAltName = email:san@example.org\n' >req.cnf
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.key 2>/dev/null
openssl req -x509 -new -config req.cnf -key rsa.key -days 30 -outform DER -out named.der \
    -subj "/C=PT/O=Keystead Seeds/OU=Unit/CN=Seed User"
openssl req -x509 -new -config req.cnf -key ec.key -days 30 -outform DER -out ou-only.der -subj "/OU=Only Unit"
openssl req -x509 -new -config req.cnf -extensions mail -key ec.key -days 30 -outform DER -out mail-only.der \
    -subj "/serialNumber=12345"

seed() { # seed NAME BINDING_TEXT CERTIFICATE_FILE
    local length=${#2}
    printf "\\x$(printf %02x $((length & 255)))\\x$(printf %02x $((length >> 8)))" >"$corpus/$1"
    printf '%s' "$2" >>"$corpus/$1"
    cat "$3" >>"$corpus/$1"
}
seed plain-binding $'[KeyProvInfo]\nContainerName=Keystead Seed\nProviderName=\nProviderType=24\nFlags=1\nKeySpec=2\n' named.der
seed escaped-binding $'[KeyProvInfo]\r\nContainerName=a\\\\b\\x0Ac\\x7f\\q\r\nProviderName=Microsoft Enhanced RSA and AES Cryptographic Provider\r\nProviderType=4294967295\r\nKeySpec=1\r\n' ou-only.der
seed no-container $'[KeyProvInfo]\nProviderType=99999999999\nFlags=x\n; comment\n' mail-only.der
seed no-binding '' named.der
