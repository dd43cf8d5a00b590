#!/usr/bin/env bash
# Builds the certificates and keys that the store and key-container tests put into their stores,
# with the openssl command line, and records what openssl says about them (SHA-1 fingerprints,
# moduli) for the tests to compare with.
#
# Usage: make-store-fixtures.sh OUTPUT_DIR
set -euo pipefail

. "$(dirname "$0")/../../support/openssl-pki.sh"

out=$1
work="$out.tmp"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

cat >ext.cnf <<'EOF'
[req]
distinguished_name = dn
[dn]

[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[mailonly]
basicConstraints = CA:FALSE
subjectAltName = email:san@example.org

[ca]
default_ca = test_ca
[test_ca]
database = ca-index.txt
serial = ca-serial.txt
new_certs_dir = .
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = optional
EOF

for k in root inter leaf; do pki_key "$k.key" rsa:2048; done
pki_key other.key rsa:1024
# A key with the public exponent 3: its blob exponent is not the 01 00 01 palindrome.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:3 -out e3.key 2>/dev/null

pki_self_signed root.pem root.key "/C=BR/O=Keystead Tests/CN=Keystead Store Root" 1 3650 v3_ca
# issue OUT KEY SUBJECT CA_CERT CA_KEY SERIAL EXTENSIONS: the issued certificates are valid 3000 days.
issue() { pki_issue "$1" "$2" "$3" "$4" "$5" "$6" 3000 "$7"; }
issue inter.pem inter.key "/C=BR/O=Keystead Tests/CN=Keystead Store Intermediate" root.pem root.key 2 v3_ca
issue leaf.pem leaf.key "/C=BR/O=Keystead Tests/CN=Alice Store" inter.pem inter.key 3 leaf
issue other.pem other.key "/C=BR/O=Keystead Tests/CN=Bob Store" inter.pem inter.key 4 leaf
# An intermediate that sits in no store: its leaf's chain stops at the leaf.
issue lost-inter.pem inter.key "/C=BR/O=Keystead Tests/CN=Keystead Lost Intermediate" root.pem root.key 5 v3_ca
issue orphan.pem other.key "/C=BR/CN=Orphan Store" lost-inter.pem inter.key 6 leaf

# The same certificate (issuer and serial) issued twice with different validity starts.
echo 0100 >ca-serial.txt
: >ca-index.txt
ca_issue() { # ca_issue OUT START END
    openssl req -new -config ext.cnf -key leaf.key -subj "/CN=Carol Renewed" -out "$1.csr"
    openssl ca -batch -config ext.cnf -cert inter.pem -keyfile inter.key -in "$1.csr" -out "$1" \
        -startdate "$2" -enddate "$3" -notext -extfile ext.cnf -extensions leaf 2>/dev/null
    rm -f "$1.csr"
    : >ca-index.txt
    echo 0100 >ca-serial.txt
}
ca_issue renewed-old.pem 20200101000000Z 20400101000000Z
ca_issue renewed-new.pem 20240101000000Z 20440101000000Z

# For the path walk: issuers that only their keys, their key usage or their kind of key tell apart.
cat >>ext.cnf <<'EOF2'

[leaf_noakid]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[ca_nosign]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF2
# A second intermediate of the intermediate's name with a key of its own, and a leaf it signed that
# names no authority key: only the signature tells which of the two issued it.
pki_key inter2.key rsa:2048
issue inter2.pem inter2.key "/C=BR/O=Keystead Tests/CN=Keystead Store Intermediate" root.pem root.key 9 v3_ca
issue leaf2.pem leaf.key "/C=BR/O=Keystead Tests/CN=Dora Store" inter2.pem inter2.key 10 leaf_noakid
# A leaf the intermediate signed with RSA-PSS.
pki_issue leaf-pss.pem leaf.key "/C=BR/O=Keystead Tests/CN=Pss Store" inter.pem inter.key 11 3000 leaf \
    -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
# A CA whose key usage does not allow signing certificates, and a leaf its key signed anyway.
issue nosign-ca.pem other.key "/C=BR/O=Keystead Tests/CN=Keystead No Signing CA" root.pem root.key 12 ca_nosign
issue nosign-leaf.pem leaf.key "/C=BR/O=Keystead Tests/CN=Erin Store" nosign-ca.pem other.key 13 leaf
# Chains of an EC root on P-384 over a P-256 leaf, and of an Ed25519 root.
pki_key ec-root.key ec:secp384r1
pki_key ec-leaf.key ec:prime256v1
pki_self_signed ec-root.pem ec-root.key "/C=BR/O=Keystead Tests/CN=Keystead EC Root" 14 3650 v3_ca
issue ec-leaf.pem ec-leaf.key "/C=BR/O=Keystead Tests/CN=Fay EC" ec-root.pem ec-root.key 15 leaf
openssl genpkey -algorithm ED25519 -out ed-root.key 2>/dev/null
pki_self_signed ed-root.pem ed-root.key "/C=BR/O=Keystead Tests/CN=Keystead Ed25519 Root" 16 3650 v3_ca
issue ed-leaf.pem leaf.key "/C=BR/O=Keystead Tests/CN=Gil Ed25519" ed-root.pem ed-root.key 17 leaf

# Subjects for the display name: which attribute wins.
name_cert() { # name_cert OUT SUBJECT [EXTENSIONS]
    local extra=()
    if [ -n "${3:-}" ]; then extra=(-extensions "$3"); fi
    openssl req -x509 -new -config ext.cnf "${extra[@]}" -key other.key -days 3000 -set_serial 7 \
        -subj "$2" -out "$1"
}
name_cert name-cn.pem "/C=BR/O=Org A/OU=Unit A/CN=Common A"
name_cert name-ou.pem "/C=BR/O=Org B/OU=Unit B"
name_cert name-o.pem "/C=BR/O=Org C/emailAddress=c@example.org"
name_cert name-email.pem "/C=BR/emailAddress=d@example.org"
name_cert name-twocn.pem "/C=BR/CN=Ana Dois/CN=Bia Dois"
name_cert name-san.pem "/C=BR/L=Town E" mailonly
name_cert name-first.pem "/C=BR/L=Town F"
printf '[req]\ndistinguished_name=dn\nutf8=yes\n[dn]\n' >utf8.cnf
openssl req -x509 -new -config utf8.cnf -utf8 -key other.key -days 3000 -set_serial 8 \
    -subj "/CN=Zoë Müller" -out name-utf8.pem

for c in root inter leaf other lost-inter orphan renewed-old renewed-new \
    inter2 leaf2 leaf-pss nosign-ca nosign-leaf ec-root ec-leaf ed-root ed-leaf \
    name-cn name-ou name-o name-email name-twocn name-san name-first name-utf8; do
    openssl x509 -in "$c.pem" -outform DER -out "$c.der"
    openssl x509 -in "$c.pem" -noout -fingerprint -sha1 | sed 's/^.*=//; s/://g' >"$c.sha1"
done
for k in root inter leaf other e3; do
    openssl rsa -in "$k.key" -noout -modulus | sed 's/^Modulus=//' >"$k.modulus"
    openssl rsa -in "$k.key" -pubout -out "$k.pub.pem" 2>/dev/null
done

rm -f ca-index.txt* ca-serial.txt* ./*.csr 0100.pem
cd ..
rm -rf "$out"
mv "$work" "$out"
