#!/usr/bin/env bash
# Regenerates the committed seed corpora of the attribute-certificate and OCSP-response targets with
# the openssl command line and the test suite's fixture scripts. Run from anywhere; writes into
# ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../../tests/crypto"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export OPENSSL_CONF=/dev/null
corpus="$here/corpus"
rm -rf "$corpus"
mkdir -p "$corpus/attribute_certificate" "$corpus/ocsp_response"

der() { openssl x509 -in "$1" -outform DER; }

# Attribute certificates of the viewer's tests, alone, as PEM and followed by their issuer.
bash "$fixtures/make-ac-fixtures.sh" "$work/ac" >/dev/null
for name in ac-full ac-base ac-bare; do
    cp "$work/ac/$name.der" "$corpus/attribute_certificate/$name"
    { cat "$work/ac/$name.der"; der "$work/ac/aa.pem"; } >"$corpus/attribute_certificate/$name-with-issuer"
done
cp "$work/ac/ac-full.pem" "$corpus/attribute_certificate/ac-full-pem"
{ cat "$work/ac/ac-full.der"; der "$work/ac/ec-aa.pem"; } >"$corpus/attribute_certificate/ac-full-other-issuer"

# Responses of `openssl ocsp` to requests without a nonce, and one with, for certificates and
# attribute certificates of the OCSP tests' CA.
bash "$fixtures/make-ocsp-fixtures.sh" build "$work/ocsp" >/dev/null
cd "$work/ocsp"
respond() { # respond NAME SIGNER KEY REQUEST_OPTIONS... ; the subject's DER is in subject.der
    local name=$1 signer=$2 key=$3
    shift 3
    openssl ocsp -issuer int.pem "$@" -reqout req.der 2>/dev/null
    openssl ocsp -index index.txt -CA int.pem -rsigner "$signer" -rkey "$key" -reqin req.der \
        -respout resp.der -ndays 36500 2>/dev/null
    { der int.pem; cat subject.der resp.der; } >"$corpus/ocsp_response/$name"
}
der leaf-good.pem >subject.der
respond leaf-good responder.pem responder.key -cert leaf-good.pem -no_nonce
respond leaf-good-by-issuer int.pem int.key -cert leaf-good.pem -no_nonce
respond leaf-good-nonce responder.pem responder.key -cert leaf-good.pem
respond leaf-rogue-signer rogue.pem rogue.key -cert leaf-good.pem -no_nonce
der leaf-revoked.pem >subject.der
respond leaf-revoked responder.pem responder.key -cert leaf-revoked.pem -no_nonce
der leaf-unknown.pem >subject.der
respond leaf-unknown responder.pem responder.key -cert leaf-unknown.pem -no_nonce
cp ac-good.der subject.der
respond ac-good responder.pem responder.key -serial 0x2001 -no_nonce
cp ac-revoked.der subject.der
respond ac-revoked responder.pem responder.key -serial 0x2002 -no_nonce
# A responder that only says "try later".
printf '\x30\x03\x0a\x01\x03' >resp.der
{ der int.pem; der leaf-good.pem; cat resp.der; } >"$corpus/ocsp_response/try-later"
