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

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The system configuration must not change what these certificates look like.
: >empty.cnf
export OPENSSL_CONF="$PWD/empty.cnf"

cat >ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
CNF

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

selfsigned() { # key subject out
    openssl req -new -x509 -key "$1" -subj "$2" -days 3650 -config ext.cnf -extensions ca -outform DER -out "$3"
}
issued() { # key subject issuer-cert issuer-key extensions serial out
    openssl req -new -key "$1" -subj "$2" -config ext.cnf -out req.csr
    openssl x509 -req -in req.csr -CA "$3" -CAkey "$4" -set_serial "$6" -days 3650 -extfile ext.cnf \
        -extensions "$5" -outform DER -out "$7" 2>/dev/null
}

key root.key
key intermediate.key
key leaf.key
key sibling.key
key other.key
selfsigned root.key "/O=keystead tests/CN=Token Test Root" chain-root.der
openssl x509 -inform DER -in chain-root.der -out root.pem
issued intermediate.key "/O=keystead tests/CN=Token Test Intermediate" root.pem root.key ca 2 chain-intermediate.der
openssl x509 -inform DER -in chain-intermediate.der -out intermediate.pem
issued leaf.key "/O=keystead tests/CN=Token Test Leaf" intermediate.pem intermediate.key leaf 3 chain-leaf.der
issued sibling.key "/O=keystead tests/CN=Token Test Sibling" intermediate.pem intermediate.key leaf 4 chain-sibling.der
selfsigned other.key "/O=keystead tests/CN=Token Test Other Root" other-root.der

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
