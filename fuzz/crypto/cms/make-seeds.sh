#!/usr/bin/env bash
# Regenerates the committed seed corpus of the CMS fuzz target with the openssl command line: a
# CAdES SignedData, its parts, and certificates. Run from anywhere; writes into ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$here/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
printf '[req]\ndistinguished_name = dn\n[dn]\n' >"$work/openssl.cnf"
export OPENSSL_CONF="$work/openssl.cnf"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/key.pem" 2>/dev/null
openssl req -x509 -new -key "$work/key.pem" -subj "/C=XX/CN=Seed Signer" -days 30 -set_serial 0x8899 \
    -out "$work/cert.pem"
openssl x509 -in "$work/cert.pem" -outform DER -out "$corpus/certificate.der"
printf 'renewal term\n' >"$work/term.txt"
openssl cms -sign -binary -cades -md sha256 -nodetach -in "$work/term.txt" -signer "$work/cert.pem" \
    -inkey "$work/key.pem" -outform DER -out "$work/cms.der"
# Cuts the TLV that asn1parse lists first at the given depth and type out of a file.
cut() {
    local file=$1 depth=$2 type=$3 out=$4
    read -r offset total < <(openssl asn1parse -inform DER -in "$file" |
        awk -v d="d=$depth" -v t="$type" '{ split($1, a, ":") } a[2] == d && $0 ~ t {
            h = $2; sub("hl=", "", h); l = $3 == "l=" ? $4 : $3; sub("l=", "", l);
            print a[1], h + l; exit }')
    tail -c +"$((offset + 1))" "$file" | head -c "$total" >"$out"
}
# The SignedData inside the ContentInfo, and its one SignerInfo.
cut "$work/cms.der" 2 "cons: SEQUENCE" "$corpus/signed-data.der"
openssl asn1parse -inform DER -in "$corpus/signed-data.der" >"$work/list.txt"
offset=$(awk '{ split($1, a, ":") } a[2] == "d=1" && /SET/ { o = a[1] } END { print o }' "$work/list.txt")
tail -c +"$((offset + 1))" "$corpus/signed-data.der" >"$work/signer-infos.der"
cut "$work/signer-infos.der" 1 "cons: SEQUENCE" "$corpus/signer-info.der"
cp "$work/cms.der" "$corpus/content-info.der"
# A certificate with octets after it, as tokens return it.
{ cat "$corpus/certificate.der"; printf '\0\0\0\0'; } >"$corpus/certificate-padded.der"
