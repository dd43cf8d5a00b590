#!/usr/bin/env bash
# Regenerates the committed seed corpus of the ASN.1 fuzz targets with the openssl command line
# and a few certificates of the system CA bundle. Run from anywhere; writes into ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$here/corpus"
rm -rf "$corpus"
mkdir -p "$corpus/tlv" "$corpus/certificate" "$corpus/types"

cat > "$work/cfg.cnf" <<'CNF'
[req]
distinguished_name = dn
x509_extensions = v3
req_extensions = v3
attributes = attrs
prompt = no
[dn]
C = DE
O = Keystead Seeds
CN = Seed
[attrs]
challengePassword = seed
[v3]
basicConstraints = critical,CA:TRUE
keyUsage = digitalSignature
subjectAltName = DNS:a.example, email:x@example.org, IP:127.0.0.1, URI:http://x.example/, otherName:1.3.6.1.4.1.311.20.2.3;UTF8:user@example, RID:1.2.3.4, dirName:dir_sect
[dir_sect]
CN = Directory
CNF

gen() { openssl asn1parse -genconf "$work/gen.cnf" -out "$1" -noout; }

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ec.pem" 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/rsa.pem" 2>/dev/null
openssl req -x509 -new -key "$work/ec.pem" -config "$work/cfg.cnf" -days 30 -outform DER -out "$corpus/certificate/ec-v3.der"
openssl req -new -key "$work/rsa.pem" -config "$work/cfg.cnf" -out "$work/req.pem"
openssl req -in "$work/req.pem" -outform DER -out "$corpus/types/request.der"
openssl x509 -req -in "$work/req.pem" -signkey "$work/rsa.pem" -days 30 -outform DER \
    -out "$corpus/certificate/rsa-v1.der" 2>/dev/null

# A handful of real CA certificates.
awk -v dir="$work" '/BEGIN CERT/{n++} {print > (dir "/ca" n ".pem")}' /etc/ssl/certs/ca-certificates.crt
for n in 1 17 42 77 111; do
    [ -f "$work/ca$n.pem" ] && openssl x509 -in "$work/ca$n.pem" -outform DER -out "$corpus/certificate/ca-$n.der"
done

# Names, general names, attributes, issuer and serial, permanent identifier, RSA key.
cat > "$work/gen.cnf" <<'CNF'
asn1 = SEQUENCE:names
[names]
a = IMPLICIT:1,IA5STRING:x@example.org
b = IMPLICIT:2,IA5STRING:a.example
c = IMPLICIT:6,IA5STRING:http://x.example/
d = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:7F000001
e = IMPLICIT:8,OID:1.2.3.4
f = IMPLICIT:0,SEQUENCE:other
g = EXPLICIT:4,SEQUENCE:name
h = IMPLICIT:5,SEQUENCE:edi
[other]
type = OID:1.3.6.1.5.5.7.8.3
value = EXPLICIT:0,SEQUENCE:pi
[pi]
id = UTF8:12345
assigner = OID:1.2.3
[name]
rdn = SET:rdn
[rdn]
atv = SEQUENCE:atv
[atv]
type = OID:commonName
value = PRINTABLESTRING:A
[edi]
party = EXPLICIT:1,UTF8:x
CNF
gen "$corpus/types/general-names.der"

cat > "$work/gen.cnf" <<'CNF'
asn1 = SEQUENCE:ias
[ias]
issuer = SEQUENCE:name
serial = INTEGER:0x00FF1234
[name]
c = SET:c
o = SET:o
[c]
atv = SEQUENCE:c_atv
[c_atv]
type = OID:countryName
value = PRINTABLESTRING:DE
[o]
atv = SEQUENCE:o_atv
atv2 = SEQUENCE:o_atv2
[o_atv]
type = OID:organizationName
value = BMPSTRING:Keystead
[o_atv2]
type = OID:organizationalUnitName
value = T61STRING:Unit
CNF
gen "$corpus/types/issuer-and-serial.der"

cat > "$work/gen.cnf" <<'CNF'
asn1 = SET:attrs
[attrs]
a = SEQUENCE:content_type
b = SEQUENCE:digest
[content_type]
type = OID:contentType
values = SET:ct_values
[ct_values]
v = OID:pkcs7-data
[digest]
type = OID:messageDigest
values = SET:md_values
[md_values]
v = FORMAT:HEX,OCTETSTRING:E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855
CNF
gen "$corpus/types/attributes.der"

cat > "$work/gen.cnf" <<'CNF'
asn1 = SEQUENCE:pi
[pi]
id = UTF8:12345
assigner = OID:1.2.3
CNF
gen "$corpus/types/permanent-identifier.der"
openssl rsa -in "$work/rsa.pem" -RSAPublicKey_out -outform DER -out "$corpus/types/rsa-public-key.der" 2>/dev/null

# Raw TLVs, OID contents and texts, bit strings and the secure-messaging flags.
printf '\x30\x06\x02\x01\x05\x04\x01\xaa' > "$corpus/tlv/sequence"
printf '\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b' > "$corpus/tlv/oid-contents"
printf '1.2.840.113549.1.1.11' > "$corpus/tlv/oid-text"
printf '\x03\x04\x00\x80\x00\x01' > "$corpus/tlv/secure-messaging"
printf '\x07\x80\x80' > "$corpus/tlv/bit-string"
printf '\x04\x84\xff\xff\xff\xff\x00\x02\x01\x05' > "$corpus/tlv/long-length"
printf '0a 1B ff' > "$corpus/tlv/hex-text"
cp "$corpus/types/general-names.der" "$corpus/tlv/general-names"
