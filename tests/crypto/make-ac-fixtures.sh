#!/usr/bin/env bash
# Attribute certificates for the tests of the attribute-certificate class, written part by part in
# `openssl asn1parse -genconf` syntax and signed by a self-signed attribute authority (aa.pem).
#
#   ac-full.der   holder entity (and baseCertificateID), v2Form issuer names, every attribute kind
#                 the viewer shows plus one unknown, friendly name, two OCSP addresses, a
#                 constructed and an unknown extension
#   ac-base.der   holder and issuer by baseCertificateID only; PKCS#9 friendly name after a
#                 constructed one of the other form
#   ac-bare.der   holder by object digest only, empty v2Form, no attributes, no extensions
#
# Usage: make-ac-fixtures.sh OUT_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/openssl-pki.sh"
out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

pki_key aa.key rsa:2048
pki_key other.key rsa:2048
pki_key ec.key ec:P-256
pki_config
pki_self_signed aa.pem aa.key "/C=BR/O=Keystead Tests/CN=Keystead Test AA" 3 3650 v3_ca
pki_self_signed other-aa.pem other.key "/C=BR/O=Keystead Tests/CN=Keystead Test AA" 4 3650 v3_ca
pki_self_signed ec-aa.pem ec.key "/CN=EC AA" 5 3650 v3_ca

# Sections shared by all three.
common() {
    cat <<'EOF'
[algorithm]
oid = OID:sha256WithRSAEncryption
parameters = NULL
[validity]
notBefore = GENTIME:20200101000000Z
notAfter = GENTIME:20991231235959Z
[aa_names]
name = EXPLICIT:4,SEQUENCE:aa_dn
[aa_dn]
c = SET:c_rdn
o = SET:o_rdn
cn = SET:aa_cn_rdn
[holder_ca_names]
name = EXPLICIT:4,SEQUENCE:holder_ca_dn
[holder_ca_dn]
o = SET:o_rdn
cn = SET:holder_ca_cn_rdn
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
[aa_cn_rdn]
atv = SEQUENCE:aa_cn_atv
[aa_cn_atv]
type = OID:commonName
value = UTF8String:Keystead Test AA
[holder_ca_cn_rdn]
atv = SEQUENCE:holder_ca_cn_atv
[holder_ca_cn_atv]
type = OID:commonName
value = UTF8String:Holder CA
EOF
}

{
    cat <<'EOF'
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
issuer = IMPLICIT:0,SEQUENCE:v2form
algorithm = SEQUENCE:algorithm
serial = INTEGER:0xC0FFEE
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
extensions = SEQUENCE:extensions
[holder]
base = IMPLICIT:0,SEQUENCE:holder_base
entity = IMPLICIT:1,SEQUENCE:holder_entity
[holder_base]
issuer = SEQUENCE:holder_ca_names
serial = INTEGER:0x1001
[holder_entity]
dir = EXPLICIT:4,SEQUENCE:zoe_dn
email = IMPLICIT:1,IA5STRING:zoe@example.org
[zoe_dn]
cn = SET:zoe_cn_rdn
o = SET:o_rdn
[zoe_cn_rdn]
atv = SEQUENCE:zoe_cn_atv
[zoe_cn_atv]
type = OID:commonName
value = FORMAT:UTF8,UTF8String:Zoë Müller
[v2form]
names = SEQUENCE:aa_names
[attributes]
auth = SEQUENCE:attr_auth
access = SEQUENCE:attr_access
charging = SEQUENCE:attr_charging
group = SEQUENCE:attr_group
role = SEQUENCE:attr_role
holderdata = SEQUENCE:attr_holderdata
[attr_auth]
type = OID:1.3.6.1.5.5.7.10.1
values = SET:auth_values
[auth_values]
good = SEQUENCE:auth_info
bad = INTEGER:5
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
octets = FORMAT:HEX,OCTETSTRING:436f6e746162696c6964616465c3a7
oid = OID:1.2.3.4
text = FORMAT:UTF8,UTF8String:Açúcar Ltda
[attr_group]
type = OID:1.3.6.1.5.5.7.10.4
values = SET:group_values
[group_values]
first = SEQUENCE:group
[group]
values = SEQUENCE:group_list
[group_list]
text = FORMAT:UTF8,UTF8String:operadores-ç
[attr_role]
type = OID:2.5.4.72
values = SET:role_values
[role_values]
value = SEQUENCE:role
[role]
authority = IMPLICIT:0,SEQUENCE:role_authority
name = EXPLICIT:1,IMPLICIT:6,IA5STRING:urn:keystead:role:admin
[role_authority]
uri = IMPLICIT:6,IA5STRING:http://aa.example.org/
[attr_holderdata]
type = OID:1.3.6.1.4.1.99999.1
values = SET:holderdata_values
[holderdata_values]
names = SET:holderdata_names
[holderdata_names]
email = IMPLICIT:1,IA5STRING:carol@example.org
dns = IMPLICIT:2,IA5STRING:host.example.org
[extensions]
friendly = SEQUENCE:ext_friendly
aia = SEQUENCE:ext_aia
constraints = SEQUENCE:ext_constraints
unknown = SEQUENCE:ext_unknown
[ext_friendly]
id = OID:2.16.76.2.3.6.4
value = OCTWRAP,FORMAT:UTF8,UTF8String:Cartão da Zoë
[ext_aia]
id = OID:authorityInfoAccess
value = OCTWRAP,SEQUENCE:aia
[aia]
first = SEQUENCE:aia_ocsp1
issuers = SEQUENCE:aia_issuers
second = SEQUENCE:aia_ocsp2
[aia_ocsp1]
method = OID:OCSP
location = IMPLICIT:6,IA5STRING:http://ocsp1.example.org/
[aia_issuers]
method = OID:caIssuers
location = IMPLICIT:6,IA5STRING:http://ca.example.org/aa.cer
[aia_ocsp2]
method = OID:OCSP
location = IMPLICIT:6,IA5STRING:http://ocsp2.example.org:8080/status
[ext_constraints]
id = OID:basicConstraints
value = OCTWRAP,SEQUENCE:constraints
[constraints]
ca = BOOLEAN:false
[ext_unknown]
id = OID:1.3.6.1.4.1.99999.2
value = OCTWRAP,IA5STRING:plain text
EOF
    common
} >ac-full.cnf

{
    cat <<'EOF'
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
issuer = IMPLICIT:0,SEQUENCE:v2form
algorithm = SEQUENCE:algorithm
serial = INTEGER:7
validity = SEQUENCE:validity
attributes = SEQUENCE:attributes
extensions = SEQUENCE:extensions
[holder]
base = IMPLICIT:0,SEQUENCE:holder_base
[holder_base]
issuer = SEQUENCE:holder_ca_names
serial = INTEGER:0x8000000000000001
[v2form]
base = IMPLICIT:0,SEQUENCE:issuer_base
[issuer_base]
issuer = SEQUENCE:aa_names
serial = INTEGER:3
[attributes]
group = SEQUENCE:attr_group
[attr_group]
type = OID:1.3.6.1.5.5.7.10.4
values = SET:group_values
[group_values]
first = SEQUENCE:group
[group]
authority = IMPLICIT:0,SEQUENCE:group_authority
values = SEQUENCE:group_list
[group_authority]
uri = IMPLICIT:6,IA5STRING:http://groups.example.org/
[group_list]
oid = OID:1.2.3.5
[extensions]
constructed = SEQUENCE:ext_constructed
friendly = SEQUENCE:ext_friendly
[ext_constructed]
id = OID:2.16.76.2.3.6.4
value = OCTWRAP,SEQUENCE:constructed
[constructed]
text = UTF8String:not this one
[ext_friendly]
id = OID:friendlyName
value = OCTWRAP,FORMAT:UTF8,UTF8String:Nome Amigável
EOF
    common
} >ac-base.cnf

{
    cat <<'EOF'
asn1 = SEQUENCE:info
[info]
version = INTEGER:1
holder = SEQUENCE:holder
issuer = IMPLICIT:0,SEQUENCE:v2form
algorithm = SEQUENCE:algorithm
serial = INTEGER:8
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
EOF
    common
} >ac-bare.cnf

for name in ac-full ac-base ac-bare; do
    bash "$here/make-attribute-certificate.sh" "$name.cnf" aa.key "$name.der"
    openssl asn1parse -inform DER -in "$name.der" -i >"$name.asn1parse"
done
{
    echo "-----BEGIN ATTRIBUTE CERTIFICATE-----"
    openssl base64 -in ac-full.der
    echo "-----END ATTRIBUTE CERTIFICATE-----"
} >ac-full.pem
rm -f ./*.cnf
cd ..
rm -rf "$out"
mv "$work" "$out"
