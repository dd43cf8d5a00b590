#!/usr/bin/env bash
# Signs an attribute certificate described in `openssl asn1parse -genconf` syntax.
#
# Usage: make-attribute-certificate.sh INFO_CONF SIGNER_KEY OUT_DER [quick]
#   INFO_CONF starts with the line `asn1 = SEQUENCE:info`, describes the AttributeCertificateInfo
#   and has an [algorithm] section (sha256WithRSAEncryption) that the outer structure repeats.
#   "quick" leaves out the closing self-check, for certificates made while a test runs.
set -euo pipefail

conf=$1
key=$2
out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

openssl asn1parse -genconf "$conf" -out "$tmp/tbs.der" >/dev/null
openssl dgst -sha256 -sign "$key" -out "$tmp/sig" "$tmp/tbs.der"
sig=$(od -An -v -tx1 "$tmp/sig" | tr -d ' \n')
# The outer structure reuses the same sections, so its info is byte for byte what was signed.
sed -e '1s/.*/asn1 = SEQUENCE:ac/' "$conf" >"$tmp/ac.cnf"
cat >>"$tmp/ac.cnf" <<END
[ac]
info = SEQUENCE:info
algorithm = SEQUENCE:algorithm
signature = FORMAT:HEX,BITSTRING:$sig
END
openssl asn1parse -genconf "$tmp/ac.cnf" -out "$out" >/dev/null
if [ "${4:-}" = quick ]; then
    exit 0
fi

# Independent check: the signed part cut back out of the whole verifies with the signer's key.
line=$(openssl asn1parse -inform DER -in "$out" | sed -n '2p')
offset=$(printf '%s' "$line" | sed -n 's/^ *\([0-9]*\):.*/\1/p')
header=$(printf '%s' "$line" | sed -n 's/.*hl= *\([0-9]*\).*/\1/p')
length=$(printf '%s' "$line" | sed -n 's/.* l= *\([0-9]*\).*/\1/p')
tail -c +"$((offset + 1))" "$out" | head -c "$((header + length))" >"$tmp/tbs.check"
cmp -s "$tmp/tbs.der" "$tmp/tbs.check"
openssl pkey -in "$key" -pubout -out "$tmp/pub.pem"
openssl dgst -sha256 -verify "$tmp/pub.pem" -signature "$tmp/sig" "$tmp/tbs.check" >/dev/null
