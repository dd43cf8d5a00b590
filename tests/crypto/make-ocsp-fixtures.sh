#!/usr/bin/env bash
# The test CA of the OCSP tests, made with the openssl command line.
#
#   make-ocsp-fixtures.sh build OUT_DIR
#       CA, responder and TLS certificates, checked certificates and attribute certificates without
#       a responder address, and the responder's status database (index.txt).
#   make-ocsp-fixtures.sh issue FIXTURE_DIR OUT_DIR PORT
#       The same leaf and attribute certificate again, now naming http://127.0.0.1:PORT/ocsp as
#       their responder (the port is only known once the test has picked it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/openssl-pki.sh"

ISSUER_DN="/C=BR/O=Keystead Tests/CN=Keystead OCSP Issuer"

write_extensions() {
    pki_config
    cat >>ext.cnf <<'EOF'
[responder]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = OCSPSigning
[plain]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
[tls_ip]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1
[tls_other]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example.org
EOF
}

# issue OUT KEY SUBJECT CA_CERT CA_KEY SERIAL EXTENSIONS: the issued certificates are valid 3000 days.
issue() { pki_issue "$1" "$2" "$3" "$4" "$5" "$6" 3000 "$7"; }

# ac_conf OUT SERIAL ISSUER_FORM [URL]: AttributeCertificateInfo issued by the OCSP issuer.
#   ISSUER_FORM: names (v2Form issuerName) or baseonly (v2Form baseCertificateID only).
ac_conf() {
    local out=$1 serial=$2 form=$3 url=${4:-}
    local issuerLine extensionsLine="" aia=""
    case $form in
    names) issuerLine="issuer = IMPLICIT:0,SEQUENCE:v2form_names" ;;
    baseonly) issuerLine="issuer = IMPLICIT:0,SEQUENCE:v2form_base" ;;
    esac
    if [ -n "$url" ]; then
        extensionsLine="extensions = SEQUENCE:extensions"
        aia="[extensions]
aia = SEQUENCE:ext_aia
[ext_aia]
id = OID:authorityInfoAccess
value = OCTWRAP,SEQUENCE:aia
[aia]
ocsp = SEQUENCE:aia_ocsp
[aia_ocsp]
method = OID:OCSP
location = IMPLICIT:6,IA5STRING:$url"
    fi
    cat >"$out" <<EOF
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
$issuerLine
algorithm = SEQUENCE:algorithm
serial = INTEGER:$serial
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
$extensionsLine
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
email = IMPLICIT:1,IA5STRING:alice@example.org
[v2form_names]
names = SEQUENCE:issuer_names
[v2form_base]
base = IMPLICIT:0,SEQUENCE:issuer_serial
[issuer_serial]
issuer = SEQUENCE:issuer_names
serial = INTEGER:2
[issuer_names]
name = EXPLICIT:4,SEQUENCE:issuer_dn
[issuer_dn]
c = SET:dn_c
o = SET:dn_o
cn = SET:dn_cn
[dn_c]
atv = SEQUENCE:dn_c_atv
[dn_c_atv]
type = OID:countryName
value = PRINTABLESTRING:BR
[dn_o]
atv = SEQUENCE:dn_o_atv
[dn_o_atv]
type = OID:organizationName
value = UTF8String:Keystead Tests
[dn_cn]
atv = SEQUENCE:dn_cn_atv
[dn_cn_atv]
type = OID:commonName
value = UTF8String:Keystead OCSP Issuer
[algorithm]
oid = OID:sha256WithRSAEncryption
parameters = NULL
[validity]
notBefore = GENTIME:20200101000000Z
notAfter = GENTIME:20991231235959Z
[attributes]
group = SEQUENCE:attr_group
[attr_group]
type = OID:1.3.6.1.5.5.7.10.4
values = SET:group_values
[group_values]
value = SEQUENCE:group
[group]
values = SEQUENCE:group_list
[group_list]
text = UTF8String:operators
$aia
EOF
}

make_ac() { # make_ac OUT SERIAL ISSUER_FORM [URL [quick]]
    ac_conf "$1.cnf" "$2" "$3" "${4:-}"
    bash "$here/make-attribute-certificate.sh" "$1.cnf" int.key "$1" "${5:-}"
    rm -f "$1.cnf"
}

build() {
    local out=$1 work="$1.tmp"
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    write_extensions
    for k in root int responder rogue sibling noeku leaf tls; do
        pki_key "$k.key" rsa:2048
    done

    pki_self_signed root.pem root.key "/C=BR/O=Keystead Tests/CN=Keystead OCSP Root" 1 3650 v3_ca
    issue int.pem int.key "$ISSUER_DN" root.pem root.key 2 v3_ca
    # Delegated by the issuer, as a responder should be.
    issue responder.pem responder.key "/C=BR/O=Keystead Tests/CN=Keystead OCSP Responder" \
        int.pem int.key 3 responder
    # Issued by the issuer but never given the OCSP-signing purpose.
    issue noeku.pem noeku.key "/C=BR/O=Keystead Tests/CN=Keystead OCSP No Purpose" int.pem int.key 4 plain
    # An OCSP signer of another CA (the root), not delegated by the issuer.
    issue sibling.pem sibling.key "/C=BR/O=Keystead Tests/CN=Keystead OCSP Sibling" root.pem root.key 5 responder
    # Self-signed, naming itself a responder.
    pki_self_signed rogue.pem rogue.key "/C=BR/O=Keystead Tests/CN=Keystead OCSP Rogue" 6 3650 responder

    openssl req -new -config ext.cnf -key leaf.key -subj "/C=BR/O=Keystead Tests/CN=Keystead OCSP Leaf" \
        -out leaf.csr
    for serial in 1001 1002 1003; do
        openssl x509 -req -in leaf.csr -CA int.pem -CAkey int.key -set_serial "0x$serial" -days 3000 \
            -extfile ext.cnf -extensions leaf -out "leaf-$serial.pem" 2>/dev/null
    done
    cp leaf-1001.pem leaf-good.pem
    cp leaf-1002.pem leaf-revoked.pem
    cp leaf-1003.pem leaf-unknown.pem
    rm -f leaf-100?.pem

    issue tls-server.pem tls.key "/CN=127.0.0.1" int.pem int.key 7 tls_ip
    issue tls-otherhost.pem tls.key "/CN=other.example.org" int.pem int.key 8 tls_other

    make_ac ac-good.der 0x2001 names
    make_ac ac-revoked.der 0x2002 names
    make_ac ac-unknown.der 0x2003 names
    make_ac ac-noissuer.der 0x2001 baseonly

    # The responder's status database: 1001 and 2001 good, 1002 and 2002 revoked, the rest unknown.
    local later=301231235959Z
    {
        printf 'V\t%s\t\t1001\tunknown\t/C=BR/O=Keystead Tests/CN=Keystead OCSP Leaf\n' "$later"
        printf 'R\t%s\t240102030405Z,keyCompromise\t1002\tunknown\t/C=BR/O=Keystead Tests/CN=Keystead OCSP Leaf\n' "$later"
        printf 'V\t%s\t\t2001\tunknown\t/CN=AC 2001\n' "$later"
        printf 'R\t%s\t240102030405Z,affiliationChanged\t2002\tunknown\t/CN=AC 2002\n' "$later"
    } >index.txt
    echo 'unique_subject = no' >index.txt.attr

    # What openssl itself makes of the subject the attribute certificates name as issuer.
    openssl x509 -in int.pem -noout -subject -nameopt RFC2253 >int.subject
    rm -f ext.cnf
    cd ..
    rm -rf "$out"
    mv "$work" "$out"
}

issue_with_url() {
    local fixtures=$1 out=$2 port=$3
    local url="http://127.0.0.1:$port/ocsp"
    mkdir -p "$out"
    cd "$out"
    printf '[aia]\nbasicConstraints = CA:FALSE\nauthorityInfoAccess = OCSP;URI:%s\n' "$url" >aia.cnf
    for serial in 1001 1002; do
        openssl x509 -req -in "$fixtures/leaf.csr" -CA "$fixtures/int.pem" -CAkey "$fixtures/int.key" \
            -set_serial "0x$serial" -days 3000 -extfile aia.cnf -extensions aia -out "leaf-$serial-url.pem" 2>/dev/null
    done
    cp "$fixtures/int.key" int.key
    make_ac ac-2001-url.der 0x2001 names "$url" quick
    rm -f int.key aia.cnf
}

case ${1:-} in
build) build "$2" ;;
issue) issue_with_url "$2" "$3" "$4" ;;
*)
    echo "usage: $0 build OUT_DIR | issue FIXTURE_DIR OUT_DIR PORT" >&2
    exit 2
    ;;
esac
