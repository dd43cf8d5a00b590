#!/usr/bin/env bash
# The attribute certificates of the attribute-certificate viewer's tests, written part by part in
# `openssl asn1parse -genconf` syntax and signed with the openssl command line
# (tests/crypto/make-attribute-certificate.sh). Serial numbers and dates are fixed, so the golden
# rows name them; keys are new on every build.
#
#   make-ac-viewer-fixtures.sh build OUT_DIR
#       root.pem, int.pem, aa.pem   a root, its intermediate and the attribute authority below it
#                                   (all CAs), aa.key; orphan-aa.pem, an authority nobody knows
#       ac-roles.der       holder by directory name; three role values (name and authority,
#                          neither, a registered ID alone); extensions the OID names map as
#                          friendlyName, autonomousCert and contentVersion, one OpenSSL knows and one
#                          nobody knows
#       ac-ietf.der        holder by base certificate ID; group and charging identity in the IETF
#                          attribute syntax with policy authorities, OIDs, UTF-8 and octet values
#       ac-service.der     service authentication information and access identity
#       ac-unknown.der     attributes of types the viewer has no treatment for: holder data (names),
#                          an unknown type with an INTEGER and a known type it does not show
#       ac-bare.der        no attributes, no extensions
#       ocsp-index.txt     the responder's status database for the attribute certificates below
#   make-ac-viewer-fixtures.sh issue FIXTURE_DIR OUT_DIR PORT
#       ac-good-url.der, ac-expired-url.der (validity ended 2021), ac-revoked-url.der (by the
#       authority) and ac-orphan-url.der (by orphan-aa.pem), each naming
#       http://127.0.0.1:PORT/ocsp as its responder
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
signer="$here/../../crypto/make-attribute-certificate.sh"
. "$here/../../support/openssl-pki.sh"

START=20240102013000Z
END=20991231220000Z

# The sections every attribute certificate shares: algorithm, names, validity.
common() { # common ISSUER_CN NOT_BEFORE NOT_AFTER
    cat <<EOF
[algorithm]
oid = OID:sha256WithRSAEncryption
parameters = NULL
[validity]
notBefore = GENTIME:$2
notAfter = GENTIME:$3
[v2form]
names = SEQUENCE:issuer_names
[issuer_names]
name = EXPLICIT:4,SEQUENCE:issuer_dn
[issuer_dn]
c = SET:c_rdn
o = SET:o_rdn
cn = SET:issuer_cn_rdn
[c_rdn]
atv = SEQUENCE:c_atv
[c_atv]
type = OID:countryName
value = PRINTABLESTRING:BR
[o_rdn]
atv = SEQUENCE:o_atv
[o_atv]
type = OID:organizationName
value = UTF8String:Keystead Tests
[issuer_cn_rdn]
atv = SEQUENCE:issuer_cn_atv
[issuer_cn_atv]
type = OID:commonName
value = UTF8String:$1
EOF
}

# info SERIAL HOLDER_SECTION ATTRIBUTES_SECTION [EXTENSIONS_SECTION]: the AttributeCertificateInfo.
info() {
    cat <<EOF
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:$2
issuer = IMPLICIT:0,SEQUENCE:v2form
algorithm = SEQUENCE:algorithm
serial = INTEGER:$1
validity = SEQUENCE:validity
attributes = SEQUENCE:$3
EOF
    if [ -n "${4:-}" ]; then
        echo "extensions = SEQUENCE:$4"
    fi
}

roles() {
    info 0x0A01 holder attributes extensions
    cat <<'EOF'
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
dir = EXPLICIT:4,SEQUENCE:holder_dn
[holder_dn]
c = SET:c_rdn
o = SET:o_rdn
cn = SET:holder_cn_rdn
[holder_cn_rdn]
atv = SEQUENCE:holder_cn_atv
[holder_cn_atv]
type = OID:commonName
value = UTF8String:Ana Lima
[attributes]
role = SEQUENCE:attr_role
[attr_role]
type = OID:2.5.4.72
values = SET:role_values
[role_values]
full = SEQUENCE:role_full
empty = SEQUENCE:role_empty
rid = SEQUENCE:role_rid
[role_full]
authority = IMPLICIT:0,SEQUENCE:role_authority
name = EXPLICIT:1,IMPLICIT:6,IA5STRING:urn:keystead:role:admin
[role_authority]
uri = IMPLICIT:6,IA5STRING:http://aa.example.org/
[role_empty]
[role_rid]
name = EXPLICIT:1,IMPLICIT:8,OID:1.3.6.1.4.1.99999.30
[extensions]
friendly = SEQUENCE:ext_friendly
autonomous = SEQUENCE:ext_autonomous
version = SEQUENCE:ext_version
norev = SEQUENCE:ext_norev
unknown = SEQUENCE:ext_unknown
[ext_friendly]
id = OID:2.16.76.2.3.6.4
value = OCTWRAP,FORMAT:UTF8,UTF8String:Cartão da Ana
[ext_autonomous]
id = OID:1.3.6.1.4.1.99999.10
value = OCTWRAP,BOOLEAN:true
[ext_version]
id = OID:1.3.6.1.4.1.99999.11
value = OCTWRAP,IA5STRING:2.0
[ext_norev]
id = OID:noRevAvail
value = OCTWRAP,NULL
[ext_unknown]
id = OID:1.3.6.1.4.1.99999.12
value = OCTWRAP,UTF8String:plain text
EOF
}

ietf() {
    info 0x0A02 holder attributes
    cat <<'EOF'
[holder]
base = IMPLICIT:0,SEQUENCE:holder_base
[holder_base]
issuer = SEQUENCE:holder_ca_names
serial = INTEGER:0x1001
[holder_ca_names]
name = EXPLICIT:4,SEQUENCE:holder_ca_dn
[holder_ca_dn]
o = SET:o_rdn
cn = SET:holder_ca_cn_rdn
[holder_ca_cn_rdn]
atv = SEQUENCE:holder_ca_cn_atv
[holder_ca_cn_atv]
type = OID:commonName
value = UTF8String:Holder CA
[attributes]
group = SEQUENCE:attr_group
charging = SEQUENCE:attr_charging
[attr_group]
type = OID:1.3.6.1.5.5.7.10.4
values = SET:group_values
[group_values]
value = SEQUENCE:group
[group]
authority = IMPLICIT:0,SEQUENCE:group_authority
values = SEQUENCE:group_list
[group_authority]
uri = IMPLICIT:6,IA5STRING:http://groups.example.org/
[group_list]
oid = OID:1.3.6.1.4.1.99999.20
text = FORMAT:UTF8,UTF8String:مشرفون
octets = OCTETSTRING:Contabilidade
[attr_charging]
type = OID:1.3.6.1.5.5.7.10.3
values = SET:charging_values
[charging_values]
value = SEQUENCE:charging
[charging]
authority = IMPLICIT:0,SEQUENCE:charging_authority
values = SEQUENCE:charging_list
[charging_authority]
uri = IMPLICIT:6,IA5STRING:http://billing.example.org/
[charging_list]
oid = OID:1.2.3.4
text = FORMAT:UTF8,UTF8String:Açúcar Ltda
EOF
}

service() {
    info 0x0A03 holder attributes
    cat <<'EOF'
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
email = IMPLICIT:1,IA5STRING:zoe@example.org
dns = IMPLICIT:2,IA5STRING:zoe.example.org
[attributes]
auth = SEQUENCE:attr_auth
access = SEQUENCE:attr_access
[attr_auth]
type = OID:1.3.6.1.5.5.7.10.1
values = SET:auth_values
[auth_values]
value = SEQUENCE:auth_info
[auth_info]
service = IMPLICIT:6,IA5STRING:http://service.example.org/login
ident = IMPLICIT:1,IA5STRING:zoe@service.example.org
authInfo = OCTETSTRING:secret
[attr_access]
type = OID:1.3.6.1.5.5.7.10.2
values = SET:access_values
[access_values]
value = SEQUENCE:access_info
[access_info]
service = IMPLICIT:2,IA5STRING:printer.example.org
ident = IMPLICIT:1,IA5STRING:zoe@printer.example.org
EOF
}

unknown() {
    info 0x0A04 holder attributes
    cat <<'EOF'
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
uri = IMPLICIT:6,IA5STRING:https://people.example.org/carol
[attributes]
names = SEQUENCE:attr_names
integer = SEQUENCE:attr_integer
clearance = SEQUENCE:attr_clearance
[attr_names]
type = OID:1.3.6.1.4.1.99999.1
values = SET:names_values
[names_values]
names = SET:holder_data
[holder_data]
email = IMPLICIT:1,IA5STRING:carol@example.org
dns = IMPLICIT:2,IA5STRING:host.example.org
[attr_integer]
type = OID:1.3.6.1.4.1.99999.3
values = SET:integer_values
[integer_values]
value = INTEGER:5
[attr_clearance]
type = OID:2.5.1.5.55
values = SET:clearance_values
[clearance_values]
value = SEQUENCE:clearance
[clearance]
policy = OID:1.2.3
EOF
}

bare() {
    info 0x0A05 holder attributes
    cat <<'EOF'
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
email = IMPLICIT:1,IA5STRING:bare@example.org
[attributes]
EOF
}

# with_url SERIAL URL: a group attribute and the responder's address.
with_url() {
    info "$1" holder attributes extensions
    cat <<EOF
[holder]
entity = IMPLICIT:1,SEQUENCE:holder_names
[holder_names]
email = IMPLICIT:1,IA5STRING:ana@example.org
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
[extensions]
aia = SEQUENCE:ext_aia
[ext_aia]
id = OID:authorityInfoAccess
value = OCTWRAP,SEQUENCE:aia
[aia]
ocsp = SEQUENCE:aia_ocsp
[aia_ocsp]
method = OID:OCSP
location = IMPLICIT:6,IA5STRING:$2
EOF
}

# make NAME KEY ISSUER_CN NOT_BEFORE NOT_AFTER [quick] < info: one signed attribute certificate.
make() {
    { cat; common "$3" "$4" "$5"; } >"$1.cnf"
    bash "$signer" "$1.cnf" "$2" "$1.der" "${6:-}"
    rm -f "$1.cnf"
}

build() {
    local out=$1 work="$1.tmp"
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    pki_config
    for k in root int aa orphan-aa; do
        pki_key "$k.key" rsa:2048
    done
    pki_self_signed root.pem root.key "/C=BR/O=Keystead Tests/CN=Keystead AC Root" 1 3650 v3_ca
    pki_issue int.pem int.key "/C=BR/O=Keystead Tests/CN=Keystead AC Intermediate" root.pem root.key 2 3650 v3_ca
    pki_issue aa.pem aa.key "/C=BR/O=Keystead Tests/CN=Keystead Viewer AA" int.pem int.key 3 3650 v3_ca
    pki_self_signed orphan-aa.pem orphan-aa.key "/C=BR/O=Keystead Tests/CN=Keystead Orphan AA" 4 3650 v3_ca

    roles | make ac-roles aa.key "Keystead Viewer AA" "$START" "$END"
    ietf | make ac-ietf aa.key "Keystead Viewer AA" "$START" "$END"
    service | make ac-service aa.key "Keystead Viewer AA" "$START" "$END"
    unknown | make ac-unknown aa.key "Keystead Viewer AA" "$START" "$END"
    bare | make ac-bare aa.key "Keystead Viewer AA" "$START" "$END"
    for name in ac-roles ac-ietf ac-service ac-unknown ac-bare; do
        openssl asn1parse -inform DER -in "$name.der" -i >"$name.asn1parse"
    done

    # The responder answers for the authority's attribute certificates: good, expired (still good
    # to the responder) and revoked.
    local later=301231235959Z
    {
        printf 'V\t%s\t\t0B01\tunknown\t/CN=AC 0B01\n' "$later"
        printf 'V\t%s\t\t0B02\tunknown\t/CN=AC 0B02\n' "$later"
        printf 'R\t%s\t240102030405Z,affiliationChanged\t0B04\tunknown\t/CN=AC 0B04\n' "$later"
    } >ocsp-index.txt
    echo 'unique_subject = no' >ocsp-index.txt.attr

    rm -f ./*.csr ext.cnf root.key int.key orphan-aa.srl ./*.srl
    cd ..
    rm -rf "$out"
    mv "$work" "$out"
}

issue() {
    local fixtures=$1 out=$2 port=$3
    local url="http://127.0.0.1:$port/ocsp"
    mkdir -p "$out"
    cd "$out"
    with_url 0x0B01 "$url" | make ac-good-url "$fixtures/aa.key" "Keystead Viewer AA" "$START" "$END" quick
    with_url 0x0B02 "$url" | make ac-expired-url "$fixtures/aa.key" "Keystead Viewer AA" \
        20200101000000Z 20210101000000Z quick
    with_url 0x0B04 "$url" | make ac-revoked-url "$fixtures/aa.key" "Keystead Viewer AA" "$START" "$END" quick
    with_url 0x0B03 "$url" | make ac-orphan-url "$fixtures/orphan-aa.key" "Keystead Orphan AA" "$START" "$END" quick
}

case ${1:-} in
build) build "$2" ;;
issue) issue "$2" "$3" "$4" ;;
*)
    echo "usage: $0 build OUT_DIR | issue FIXTURE_DIR OUT_DIR PORT" >&2
    exit 2
    ;;
esac
