#!/usr/bin/env bash
# Certificates for the token-layer tests, made with the openssl command line at build time:
#   chain-root.der          self-signed CA "Token Test Root"
#   chain-intermediate.der  CA issued by the root
#   chain-leaf.der          end-entity certificate issued by the intermediate
#   chain-sibling.der       a second end-entity certificate of the intermediate
#   other-root.der          an unrelated self-signed CA
#   ac-by-intermediate.der  an attribute certificate signed with the intermediate's key
# Usage: make-token-fixtures.sh OUTPUT_DIR
set -euo pipefail

. "$(dirname "$0")/../support/openssl-pki.sh"

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

pki_config
cat >>ext.cnf <<'CNF'
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
CNF

for k in root intermediate leaf sibling other; do
    pki_key "$k.key" ec:P-256
done
# The roots get a serial number of openssl's choosing.
pki_self_signed chain-root.der root.key "/O=keystead tests/CN=Token Test Root" - 3650 v3_ca -outform DER
openssl x509 -inform DER -in chain-root.der -out root.pem
pki_issue chain-intermediate.der intermediate.key "/O=keystead tests/CN=Token Test Intermediate" \
    root.pem root.key 2 3650 v3_ca -outform DER
openssl x509 -inform DER -in chain-intermediate.der -out intermediate.pem
pki_issue chain-leaf.der leaf.key "/O=keystead tests/CN=Token Test Leaf" \
    intermediate.pem intermediate.key 3 3650 leaf -outform DER
pki_issue chain-sibling.der sibling.key "/O=keystead tests/CN=Token Test Sibling" \
    intermediate.pem intermediate.key 4 3650 leaf -outform DER
pki_self_signed other-root.der other.key "/O=keystead tests/CN=Token Test Other Root" - 3650 v3_ca -outform DER

# The smallest attribute certificate: a holder by object digest, an empty issuer form, no
# attributes; its signed part is signed with the intermediate's key, the whole assembled around it.
cat >info.cnf <<'CNF'
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
issuer = IMPLICIT:0,SEQUENCE:v2form
algorithm = SEQUENCE:algorithm
serial = INTEGER:9
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
[holder]
digest = IMPLICIT:2,SEQUENCE:object_digest
[object_digest]
type = ENUMERATED:0
algorithm = SEQUENCE:digest_algorithm
digest = FORMAT:HEX,BITSTRING:00112233
[digest_algorithm]
oid = OID:sha256
[v2form]
[attributes]
[algorithm]
oid = OID:ecdsa-with-SHA256
[validity]
notBefore = GENTIME:20200101000000Z
notAfter = GENTIME:20991231235959Z
CNF
openssl asn1parse -genconf info.cnf -out tbs.der >/dev/null
openssl dgst -sha256 -sign intermediate.key -out signature tbs.der
{
    sed -e '1s/.*/asn1 = SEQUENCE:ac/' info.cnf
    printf '[ac]\ninfo = SEQUENCE:info\nalgorithm = SEQUENCE:algorithm\n'
    printf 'signature = FORMAT:HEX,BITSTRING:%s\n' "$(od -An -v -tx1 signature | tr -d ' \n')"
} >ac.cnf
openssl asn1parse -genconf ac.cnf -out ac-by-intermediate.der >/dev/null

mkdir -p "$out"
mv chain-root.der chain-intermediate.der chain-leaf.der chain-sibling.der other-root.der ac-by-intermediate.der "$out"/
cd "$out"
rm -rf "$work"
