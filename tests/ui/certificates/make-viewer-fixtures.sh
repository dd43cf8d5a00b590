#!/usr/bin/env bash
# The certificates of the certificate viewer's tests, made with the openssl command line, and what
# openssl itself says about them (fingerprints, the PEM form). Serial numbers and validity dates are
# fixed, so the golden rows of the tests name them; keys are new on every run.
#
#   root.pem, int.pem        a root (whose subject holds an e-mail address) and its intermediate
#   rsa-full.pem             RSA leaf, UTF-8 names, key usage and extended key usage
#   ec-plain.pem             EC leaf without extensions (a version 1 certificate)
#   bmp.pem                  names encoded as BMPString, Latin and Arabic letters
#   long-subject.pem         a subject longer than any summary, values longer than any cell
#   critical-unknown.pem     an extension no one knows, marked critical
#   two-cn.pem               two common names, two e-mail addresses, a UPN, domain components
#   street-only.pem          a subject that holds only a street address
#   all-usages.pem           every key usage and extended key usage, and an unknown purpose
#   control-chars.pem        a common name with a tab and a right-to-left override in it
#   expired.pem              validity ended in 2021
#   orphan.pem               issued by a CA that is given to no one (orphan-ca.pem)
# For each NAME.pem: NAME.der, NAME.sha1 and NAME.md5 (openssl's fingerprint lines) and
# NAME.x509.pem (`openssl x509 -outform PEM` of the DER form).
#
# Usage: make-viewer-fixtures.sh OUTPUT_DIR
set -euo pipefail

. "$(dirname "$0")/../../support/openssl-pki.sh"

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

START=20240102013000Z
END=20991231220000Z

cat >ext.cnf <<'EOF'
[req]
distinguished_name = dn
string_mask = utf8only
utf8 = yes
[dn]

[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[full]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth, emailProtection, 1.2.3.4

[critical_unknown]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
1.3.6.1.4.1.55555.7.1 = critical, ASN1:UTF8String:keystead

[all_usages]
keyUsage = digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment, keyAgreement, keyCertSign, cRLSign, encipherOnly, decipherOnly
extendedKeyUsage = serverAuth, clientAuth, codeSigning, emailProtection, ipsecEndSystem, ipsecTunnel, ipsecUser, timeStamping, OCSPSigning, 1.2.3.4.5

[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment

[ca]
default_ca = ca_default
[ca_default]
database = ca-index.txt
new_certs_dir = issued
serial = ca-serial.txt
default_md = sha256
policy = policy_any
unique_subject = no
email_in_dn = yes
[policy_any]
commonName = optional
EOF
sed -e 's/^string_mask = utf8only/string_mask = MASK:0x800/' ext.cnf >bmp.cnf
: >ca-index.txt
mkdir issued

for k in root int leaf orphan; do pki_key "$k.key" rsa:2048; done
pki_key ec.key ec:P-256

# issue OUT KEY SUBJECT CA_CERT CA_KEY SERIAL EXTENSIONS|- [CONFIG [START END]]
# Issued by `openssl ca`, for fixed dates and a subject kept as requested (order, encoding,
# attributes); "-" issues no extensions.
issue() {
    local config=${8:-ext.cnf} extensions=()
    if [ "$7" != "-" ]; then extensions=(-extfile ext.cnf -extensions "$7"); fi
    openssl req -new -config "$config" -utf8 -key "$2" -subj "$3" -out "$1.csr"
    echo "$6" >ca-serial.txt
    local signer=(-cert "$4" -keyfile "$5")
    if [ "$4" = "-" ]; then signer=(-selfsign -keyfile "$5"); fi
    openssl ca -batch -config "$config" "${signer[@]}" -in "$1.csr" -out "$1" -notext -preserveDN -utf8 \
        -startdate "${9:-$START}" -enddate "${10:-$END}" "${extensions[@]}" 2>/dev/null
    rm -f "$1.csr"
}

issue root.pem root.key "/C=BR/O=Keystead Tests/CN=Keystead Viewer Root/emailAddress=root@example.org" \
    - root.key 01 v3_ca
issue int.pem int.key "/C=BR/O=Keystead Tests/OU=Certificates/CN=Keystead Viewer Intermediate" \
    root.pem root.key 02 v3_ca
issue rsa-full.pem leaf.key \
    "/C=BR/ST=São Paulo/L=Campinas/O=Keystead Tests/OU=Viewer/CN=Ana Lima/emailAddress=ana@example.org" \
    int.pem int.key 1001 full
issue ec-plain.pem ec.key "/O=Keystead Tests/CN=EC Plain" int.pem int.key 1002 -
issue bmp.pem leaf.key "/O=Ação Ltda/CN=Zoë Müller سلمى" int.pem int.key 1003 leaf bmp.cnf
issue long-subject.pem leaf.key "/C=BR/ST=Rio Grande do Sul/L=Santa Cruz do Sul, Vale do Rio Pardo, Rio Grande do Sul, Região Sul do Brasil/O=Keystead Tests Organization With A Rather Long Name/OU=First Unit Of A Long Organizational Structure/OU=Second Unit/CN=Maria Aparecida dos Santos Oliveira de Albuquerque Cavalcanti/street=Avenida Presidente Getúlio Vargas 1234/postalCode=96800-000" \
    int.pem int.key 1004 leaf
issue critical-unknown.pem leaf.key "/O=Keystead Tests/CN=Critical Unknown" int.pem int.key 1005 critical_unknown
issue two-cn.pem leaf.key "/DC=org/DC=example/CN=Alice/CN=Bob/emailAddress=alice@example.org/emailAddress=bob@example.org/msUPN=alice@upn.example.org/telephoneNumber=\+55 11 5555 0000" \
    int.pem int.key 1006 leaf
issue street-only.pem leaf.key "/street=Main St 1" int.pem int.key 1007 leaf
issue all-usages.pem leaf.key "/CN=All Usages" int.pem int.key 1008 all_usages
issue control-chars.pem leaf.key "/O=Keystead Tests/CN=$(printf 'Tab\there \xe2\x80\xaegpj.exe')" int.pem int.key 1009 leaf
issue expired.pem leaf.key "/O=Keystead Tests/CN=Expired Leaf" int.pem int.key 100A leaf ext.cnf \
    20200101000000Z 20210101000000Z
issue orphan-ca.pem orphan.key "/O=Elsewhere/CN=Orphan CA" - orphan.key 03 v3_ca
issue orphan.pem leaf.key "/O=Keystead Tests/CN=Orphan Leaf" orphan-ca.pem orphan.key 100B leaf

# The BMP names must really be BMPStrings, or the test would not test them.
if [ "$(openssl asn1parse -in bmp.pem | grep -c BMPSTRING)" -lt 2 ]; then
    echo "bmp.pem holds no BMPString names" >&2
    exit 1
fi

for pem in *.pem; do
    name=${pem%.pem}
    openssl x509 -in "$pem" -outform DER -out "$name.der"
    openssl x509 -in "$name.der" -inform DER -outform PEM -out "$name.x509.pem"
    openssl x509 -in "$pem" -noout -fingerprint -sha1 >"$name.sha1"
    openssl x509 -in "$pem" -noout -fingerprint -md5 >"$name.md5"
done

rm -rf ./*.key ./*.cnf ca-index.txt* ca-serial.txt* issued
cd ..
rm -rf "$out"
mv "$work" "$out"
