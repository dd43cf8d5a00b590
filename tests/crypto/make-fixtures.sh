#!/usr/bin/env bash
# Builds the certificate, key, PKCS#12 and attribute-certificate fixtures of the crypto tests with
# the openssl command line, and records what openssl itself says about them: the tests compare
# keystead's answers with these records.
#
# Usage: make-fixtures.sh OUTPUT_DIR
set -euo pipefail

. "$(dirname "$0")/../support/openssl-pki.sh"

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

PASS=Secret-1

pki_config
cat >>ext.cnf <<'EOF'
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[names]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth, emailProtection
authorityInfoAccess = OCSP;URI:http://ocsp1.example.org/, caIssuers;URI:http://ca.example.org/ca.cer, OCSP;URI:http://ocsp2.example.org:8080/status
subjectAltName = @alt

[alt]
email.1 = alice@example.org
DNS.1 = www.example.org
URI.1 = http://example.org/
IP.1 = 192.0.2.1
IP.2 = 2001:db8::1
otherName.1 = 1.3.6.1.4.1.311.20.2.3;UTF8:alice@upn.example.org
dirName.1 = dir_sect
RID.1 = 1.2.3.4

[dir_sect]
CN = A
C = BR
O = B

[allusages]
keyUsage = digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment, keyAgreement, keyCertSign, cRLSign, encipherOnly, decipherOnly
extendedKeyUsage = serverAuth, clientAuth, codeSigning, emailProtection, ipsecEndSystem, ipsecTunnel, ipsecUser, timeStamping, OCSPSigning, 1.2.3.4.5

[ca]
default_ca = ca_default
[ca_default]
database = ca-index.txt
new_certs_dir = .
serial = ca-serial.txt
default_md = sha256
policy = policy_any
unique_subject = no
email_in_dn = yes
copy_extensions = none
[policy_any]
commonName = supplied
organizationName = optional
countryName = optional
EOF

for k in root int leaf aa; do pki_key "$k.key" rsa:2048; done
pki_key rsa768.key rsa:768
pki_key rsa1024.key rsa:1024
cp leaf.key rsa2048.key
pki_key ec.key ec:P-256
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsa.param 2>/dev/null
openssl genpkey -paramfile dsa.param -out dsa.key

# --- certificates --------------------------------------------------------------------------------
ROOT_DN="/C=BR/O=Keystead Tests/CN=Keystead Test Root"
INT_DN="/C=BR/O=Keystead Tests/CN=Keystead Test Intermediate"
AA_DN="/C=BR/O=Keystead Tests/CN=Keystead Test AA"

pki_self_signed root.pem root.key "$ROOT_DN" 1 3650 v3_ca
# issue OUT KEY SUBJECT CA_CERT CA_KEY SERIAL EXTENSIONS|-: the issued certificates are valid 3000 days.
issue() { pki_issue "$1" "$2" "$3" "$4" "$5" "$6" 3000 "$7"; }
issue int.pem int.key "$INT_DN" root.pem root.key 2 v3_ca
issue leaf.pem leaf.key "/C=BR/O=Keystead Tests/CN=Keystead Test Leaf" int.pem int.key 0x8000000000000001 leaf
issue aa.pem aa.key "$AA_DN" root.pem root.key 3 v3_ca
# Same subject as the AA, other key: a candidate that must not be taken for the issuer.
pki_self_signed rogue-aa.pem leaf.key "$AA_DN" 4 3650 v3_ca

# An issuer with two common names and domain components, for the issuer getters.
pki_self_signed names-ca.pem root.key \
    "/DC=org/DC=example/CN=Multi CA A/CN=Multi CA B/O=Keystead Tests/OU=Issuing/C=BR" 5 3650 v3_ca
issue names.pem leaf.key "/DC=org/DC=example/CN=Alice/CN=Bob/emailAddress=alice@example.org/emailAddress=bob@example.org/msUPN=alice@upn.example.org/OU=Unit/O=Org/L=Town/ST=State/C=BR/telephoneNumber=\+55 11 5555/postalCode=01000-000/street=Main St 1/businessCategory=Tests/postalAddress=Box 1/houseIdentifier=H1" \
    names-ca.pem root.key 0x00ff01 names
issue nocn.pem leaf.key "/O=Keystead Tests/emailAddress=first@example.org/emailAddress=second@example.org" \
    int.pem int.key 6 -
issue v1.pem leaf.key "/CN=Version One" int.pem int.key 7 -
issue usages.pem leaf.key "/CN=All Usages" int.pem int.key 8 allusages

printf '[req]\ndistinguished_name=dn\nstring_mask=MASK:0x800\nutf8=yes\n[dn]\n' >bmp.cnf
openssl req -x509 -new -config bmp.cnf -key leaf.key -utf8 -subj "/CN=Zoë Müller/O=Ação" -days 3000 \
    -set_serial 9 -out bmp.pem
pki_self_signed ec.pem ec.key "/CN=EC Test CA" 10 3000 v3_ca
pki_self_signed dsa.pem dsa.key "/CN=DSA Test CA" 11 3000 v3_ca

# Expired and not yet valid leaves, issued by the intermediate.
: >ca-index.txt
echo 1000 >ca-serial.txt
ca_issue() { # ca_issue OUT SUBJECT START END
    openssl req -new -config ext.cnf -key leaf.key -subj "$2" -out "$1.csr"
    openssl ca -batch -config ext.cnf -cert int.pem -keyfile int.key -in "$1.csr" -out "$1" \
        -startdate "$3" -enddate "$4" -notext -extfile ext.cnf -extensions leaf 2>/dev/null
    rm -f "$1.csr"
}
ca_issue expired.pem "/CN=Expired Leaf" 20200101000000Z 20210101000000Z
ca_issue future.pem "/CN=Future Leaf" 20900101000000Z 20910101000000Z

# --- bundles -------------------------------------------------------------------------------------
to_der() { openssl x509 -in "$1" -outform DER -out "$2"; }
for c in root int leaf names v1; do to_der "$c.pem" "$c.der"; done
cat leaf.pem int.pem root.pem >chain.pem
cat leaf.der int.der root.der >chain.der
# Cut inside the second certificate: the first one still reads.
{ cat leaf.der; head -c 100 int.der; } >chain-truncated.der
head -c 500 leaf.der >leaf-truncated.der
cat leaf.der int.der >chain-garbage-tail.der
printf 'garbage' >>chain-garbage-tail.der
openssl crl2pkcs7 -nocrl -certfile chain.pem -outform DER -out chain.p7b
cp chain.p7b CHAIN.P7B
openssl crl2pkcs7 -nocrl -certfile chain.pem -out chain.p7b.pem
cp chain.pem ./.p7b
openssl crl2pkcs7 -nocrl -certfile leaf.pem -outform DER -out one.p7b
cat >data-p7.cnf <<'EOF'
asn1 = SEQUENCE:content_info
[content_info]
type = OID:pkcs7-data
content = EXPLICIT:0,OCTETSTRING:not a certificate
EOF
openssl asn1parse -genconf data-p7.cnf -out data.p7b >/dev/null
: >empty.bin
printf 'This is no certificate at all.\n' >garbage.txt
printf '\x30\x82\xff\xff\x02\x01\x00' >garbage.der
printf -- '-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n' >broken.pem

# What openssl reads from each bundle: the SHA-1 fingerprints of its certificates, in order.
fingerprints_of_pem_stream() {
    awk -v dir="$PWD" '/-----BEGIN CERTIFICATE-----/{n++; f=sprintf("%s/split-%d.pem", dir, n)} f{print > f} /-----END CERTIFICATE-----/{close(f); f=""}'
    for f in $(ls split-*.pem 2>/dev/null | sort -t- -k2 -n); do
        openssl x509 -in "$f" -noout -fingerprint -sha1 | sed 's/^.*=//'
    done
    rm -f split-*.pem
}
for b in chain.p7b one.p7b data.p7b; do
    openssl pkcs7 -inform DER -in "$b" -print_certs 2>/dev/null | fingerprints_of_pem_stream >"$b.print_certs"
done
openssl pkcs7 -in chain.p7b.pem -print_certs | fingerprints_of_pem_stream >chain.p7b.pem.print_certs

# --- what openssl says about each certificate ----------------------------------------------------
for c in root int leaf aa names-ca names nocn v1 usages bmp ec dsa expired future; do
    openssl x509 -in "$c.pem" -noout -text -nameopt sep_multiline,lname,utf8 >"$c.text"
    {
        openssl x509 -in "$c.pem" -noout -fingerprint -sha1
        openssl x509 -in "$c.pem" -noout -fingerprint -md5
        openssl x509 -in "$c.pem" -noout -serial
        # For other key types openssl prints their public value under the same label.
        if grep -q 'Public Key Algorithm: rsaEncryption' "$c.text"; then
            openssl x509 -in "$c.pem" -noout -modulus
        fi
        # The subject public key's bits: the contents of the key info's BIT STRING after its
        # unused-bits octet, where asn1parse places it.
        openssl x509 -in "$c.pem" -noout -pubkey | openssl pkey -pubin -outform DER >"$c.spki"
        read -r offset header length < <(openssl asn1parse -inform DER -in "$c.spki" |
            sed -n 's/^ *\([0-9]*\):d=1 *hl=\([0-9]*\) *l= *\([0-9]*\) *prim: BIT STRING.*/\1 \2 \3/p')
        printf 'PublicKeyBits=%s\n' "$(tail -c +$((offset + header + 2)) "$c.spki" | head -c $((length - 1)) |
            od -An -tx1 | tr -d ' \n')"
        rm -f "$c.spki"
    } >"$c.oracle"
done

# openssl verify: the number of the error, or 0.
verify_code() {
    local output
    output=$(openssl verify "$@" 2>&1 || true)
    if printf '%s\n' "$output" | grep -q ': OK$'; then
        echo 0
    else
        printf '%s\n' "$output" | sed -n 's/^error \([0-9]*\) at .*/\1/p' | head -n 1
    fi
}
verify_code -CAfile root.pem -untrusted int.pem leaf.pem >verify-chain.code
verify_code -no-CAfile -no-CApath -no-CAstore leaf.pem >verify-noca.code
verify_code -no-CAfile -no-CApath -no-CAstore root.pem >verify-selfsigned.code
verify_code -no-CAfile -no-CApath -no-CAstore -untrusted int.pem leaf.pem >verify-missing-root.code
verify_code -CAfile root.pem leaf.pem >verify-missing-int.code
verify_code -CAfile root.pem -untrusted int.pem expired.pem >verify-expired.code
verify_code -CAfile root.pem -untrusted int.pem future.pem >verify-future.code
# The last carried CA as the only anchor, as a viewer that lists the direct issuer last would ask.
verify_code -CAfile int.pem -untrusted root.pem -untrusted int.pem leaf.pem >verify-last-ca-only.code

openssl version -f >version-f.txt
openssl version -b >version-b.txt
openssl version -p >version-p.txt
openssl version -d >version-d.txt

# --- keys and digital IDs ------------------------------------------------------------------------
for k in rsa768 rsa1024 rsa2048; do
    openssl rsa -in "$k.key" -noout -text >"$k.text" 2>/dev/null
done
cat int.pem root.pem >cas.pem
openssl pkcs12 -export -inkey leaf.key -in leaf.pem -certfile cas.pem -name "Test ID" \
    -passout "pass:$PASS" -out id-default.p12
openssl pkcs12 -export -legacy -inkey leaf.key -in leaf.pem -certfile cas.pem -name "Test ID" \
    -passout "pass:$PASS" -out id-legacy.p12
openssl pkcs12 -export -inkey leaf.key -in leaf.pem -passout pass: -out id-empty-password.p12
openssl pkcs12 -export -inkey leaf.key -in leaf.pem -certfile int.pem -passout "pass:Sénha-ü" -out id-utf8.p12
openssl pkcs12 -export -nokeys -in leaf.pem -passout "pass:$PASS" -out id-nokey.p12
openssl pkcs12 -export -inkey ec.key -in ec.pem -passout "pass:$PASS" -out id-ec.p12
openssl pkey -in leaf.key -aes256 -passout "pass:$PASS" -out leaf-encrypted.key
cat leaf-encrypted.key leaf.pem int.pem >id-encrypted.pem
cat leaf.key leaf.pem >id-plain.pem
cat leaf.pem leaf.key >id-cert-first.pem
cat int.key leaf.pem >id-mismatch.pem
for p in id-default id-legacy; do
    openssl pkcs12 -in "$p.p12" -info -nokeys -passin "pass:$PASS" 2>&1 | grep -E '^(MAC|PKCS7|Shrouded)' >"$p.info" || true
done

# --- attribute certificates ----------------------------------------------------------------------
# make_ac NAME SIGNER_KEY ISSUER_SECTION NOT_BEFORE NOT_AFTER ISSUER_FORM
#   ISSUER_FORM: names (v2Form issuerName), baseonly (v2Form baseCertificateID only), v1 (v1Form)
make_ac() {
    local name=$1 key=$2 issuer=$3 notBefore=$4 notAfter=$5 form=$6
    local issuerLine
    case $form in
    names) issuerLine="issuer = IMPLICIT:0,SEQUENCE:v2form_names" ;;
    baseonly) issuerLine="issuer = IMPLICIT:0,SEQUENCE:v2form_base" ;;
    v1) issuerLine="issuer = SEQUENCE:issuer_names" ;;
    esac
    cat >"$name.info.cnf" <<EOF
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
$issuerLine
algorithm = SEQUENCE:algorithm
serial = INTEGER:0x0A1B2C
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
extensions = SEQUENCE:extensions
[holder]
base = IMPLICIT:0,SEQUENCE:holder_serial
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_serial]
issuer = SEQUENCE:holder_serial_issuer
serial = INTEGER:0x8000000000000001
[holder_serial_issuer]
name = EXPLICIT:4,SEQUENCE:int_dn
[holder_names]
email = IMPLICIT:1,IA5STRING:alice@example.org
[v2form_names]
names = SEQUENCE:issuer_names
[v2form_base]
base = IMPLICIT:0,SEQUENCE:issuer_serial
[issuer_serial]
issuer = SEQUENCE:issuer_names
serial = INTEGER:3
[issuer_names]
name = EXPLICIT:4,SEQUENCE:$issuer
[algorithm]
oid = OID:sha256WithRSAEncryption
parameters = NULL
[validity]
notBefore = GENTIME:$notBefore
notAfter = GENTIME:$notAfter
[attributes]
role = SEQUENCE:attr_role
group = SEQUENCE:attr_group
access = SEQUENCE:attr_access
[attr_role]
type = OID:2.5.4.72
values = SET:role_values
[role_values]
value = SEQUENCE:role
[role]
authority = IMPLICIT:0,SEQUENCE:role_authority
name = EXPLICIT:1,IMPLICIT:6,IA5STRING:urn:keystead:role:operator
[role_authority]
uri = IMPLICIT:6,IA5STRING:http://aa.example.org/
[attr_group]
type = OID:1.3.6.1.5.5.7.10.4
values = SET:group_values
[group_values]
value = SEQUENCE:group
[group]
values = SEQUENCE:group_list
[group_list]
text = UTF8String:admins
oid = OID:1.2.3.4
octets = OCTETSTRING:raw
[attr_access]
type = OID:1.3.6.1.5.5.7.10.2
values = SET:access_values
[access_values]
value = SEQUENCE:access
[access]
service = IMPLICIT:6,IA5STRING:http://service.example.org/
ident = IMPLICIT:1,IA5STRING:alice@service.example.org
[extensions]
aia = SEQUENCE:ext_aia
[ext_aia]
id = OID:authorityInfoAccess
value = OCTWRAP,SEQUENCE:aia
[aia]
ocsp = SEQUENCE:aia_ocsp
[aia_ocsp]
method = OID:OCSP
location = IMPLICIT:6,IA5STRING:http://ocsp.example.org/ac
[int_dn]
c = SET:int_c
o = SET:org_o
cn = SET:int_cn
[aa_dn]
c = SET:int_c
o = SET:org_o
cn = SET:aa_cn
[root_dn]
c = SET:int_c
o = SET:org_o
cn = SET:root_cn
[int_c]
atv = SEQUENCE:c_atv
[c_atv]
type = OID:countryName
value = PRINTABLESTRING:BR
[org_o]
atv = SEQUENCE:o_atv
[o_atv]
type = OID:organizationName
value = UTF8String:Keystead Tests
[int_cn]
atv = SEQUENCE:int_cn_atv
[int_cn_atv]
type = OID:commonName
value = UTF8String:Keystead Test Intermediate
[aa_cn]
atv = SEQUENCE:aa_cn_atv
[aa_cn_atv]
type = OID:commonName
value = UTF8String:Keystead Test AA
[root_cn]
atv = SEQUENCE:root_cn_atv
[root_cn_atv]
type = OID:commonName
value = UTF8String:Keystead Test Root
EOF
    openssl asn1parse -genconf "$name.info.cnf" -out "$name.tbs" >/dev/null
    openssl dgst -sha256 -sign "$key" -out "$name.sig" "$name.tbs"
    local sig
    sig=$(od -An -v -tx1 "$name.sig" | tr -d ' \n')
    # The outer structure repeats the same sections, so its info is byte for byte the signed one.
    sed -e '1s/.*/asn1 = SEQUENCE:ac/' "$name.info.cnf" >"$name.cnf"
    cat >>"$name.cnf" <<EOF
[ac]
info = SEQUENCE:info
algorithm = SEQUENCE:algorithm
signature = FORMAT:HEX,BITSTRING:$sig
EOF
    openssl asn1parse -genconf "$name.cnf" -out "$name.der" >/dev/null
    # Independent check of what was built: the signed part cut back out of the whole is the part
    # that was signed, and its signature verifies.
    local line offset header length
    line=$(openssl asn1parse -inform DER -in "$name.der" | sed -n '2p')
    offset=$(printf '%s' "$line" | sed -n 's/^ *\([0-9]*\):.*/\1/p')
    header=$(printf '%s' "$line" | sed -n 's/.*hl= *\([0-9]*\).*/\1/p')
    length=$(printf '%s' "$line" | sed -n 's/.* l= *\([0-9]*\).*/\1/p')
    tail -c +"$((offset + 1))" "$name.der" | head -c "$((header + length))" >"$name.tbs.check"
    cmp -s "$name.tbs" "$name.tbs.check"
    openssl pkey -in "$key" -pubout -out "$name.pub"
    openssl dgst -sha256 -verify "$name.pub" -signature "$name.sig" "$name.tbs.check" >/dev/null
    rm -f "$name.tbs.check" "$name.sig" "$name.pub" "$name.info.cnf" "$name.cnf"
}

make_ac ac-valid aa.key aa_dn 20200101000000Z 20991231235959Z names
make_ac ac-expired aa.key aa_dn 20000101000000Z 20010101000000Z names
make_ac ac-future aa.key aa_dn 20900101000000Z 20991231235959Z names
make_ac ac-baseonly aa.key aa_dn 20200101000000Z 20991231235959Z baseonly
make_ac ac-v1form aa.key aa_dn 20200101000000Z 20991231235959Z v1
make_ac ac-root root.key root_dn 20200101000000Z 20991231235959Z names
{
    echo "-----BEGIN ATTRIBUTE CERTIFICATE-----"
    openssl base64 -in ac-valid.der
    echo "-----END ATTRIBUTE CERTIFICATE-----"
} >ac-valid.pem
openssl asn1parse -inform DER -in ac-valid.der -i >ac-valid.asn1parse

rm -f ca-index.txt* ca-serial.txt* ./*.csr 1000.pem 1001.pem
cd ..
rm -rf "$out"
mv "$work" "$out"
