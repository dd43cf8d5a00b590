# shellcheck shell=bash
# The openssl command lines that the certificate fixture scripts share: keys, self-signed CAs and
# certificates issued by a CA from named extension sections. Sourced, not run; a fixture script
# loads it by a path relative to its own location, e.g.
#     . "$(dirname "$0")/../support/openssl-pki.sh"
#
# The functions work in the current folder and take their extension sections from ext.cnf there:
# pki_config starts that file with the request sections and the CA section v3_ca, and the script
# appends its own sections. A script whose requests need other [req] settings writes its own ext.cnf.

# The system configuration must not change what the fixtures look like.
export OPENSSL_CONF=/dev/null

# pki_config: writes ext.cnf with what `openssl req` needs and the extensions of a CA (v3_ca).
pki_config() {
    cat >ext.cnf <<'EOF'
[req]
distinguished_name = dn
[dn]

[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

EOF
}

# pki_key OUT rsa:BITS|ec:CURVE: a new private key in PKCS#8 PEM form.
pki_key() {
    local out=$1 kind=${2%%:*} size=${2#*:}
    case $kind in
    rsa) openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$size" -out "$out" 2>/dev/null ;;
    ec) openssl genpkey -algorithm EC -pkeyopt "ec_paramgen_curve:$size" -out "$out" 2>/dev/null ;;
    *)
        echo "pki_key: unknown key kind '$2'" >&2
        return 1
        ;;
    esac
}

# pki_self_signed OUT KEY SUBJECT SERIAL DAYS EXTENSIONS [REQ_OPTION...]
#   A self-signed certificate with the extension section EXTENSIONS of ext.cnf. SERIAL "-" lets
#   openssl pick one. Further options go to `openssl req` (-utf8, -outform DER).
pki_self_signed() {
    local out=$1 key=$2 subject=$3 serial=$4 days=$5 extensions=$6
    shift 6
    local serialOption=()
    if [ "$serial" != - ]; then serialOption=(-set_serial "$serial"); fi
    openssl req -x509 -new -config ext.cnf -extensions "$extensions" -key "$key" -subj "$subject" \
        -days "$days" "${serialOption[@]}" "$@" -out "$out"
}

# pki_issue OUT KEY SUBJECT CA_CERT CA_KEY SERIAL DAYS EXTENSIONS [X509_OPTION...]
#   A certificate for KEY issued by CA_CERT (signed with CA_KEY) with the extension section
#   EXTENSIONS of ext.cnf; EXTENSIONS "-" issues one without extensions (version 1). SERIAL "-" lets
#   openssl pick one. Further options go to `openssl x509` (-outform DER).
pki_issue() {
    local out=$1 key=$2 subject=$3 caCert=$4 caKey=$5 serial=$6 days=$7 extensions=$8
    shift 8
    local serialOption=() extensionOptions=()
    if [ "$serial" != - ]; then serialOption=(-set_serial "$serial"); fi
    if [ "$extensions" != - ]; then extensionOptions=(-extfile ext.cnf -extensions "$extensions"); fi
    openssl req -new -config ext.cnf -key "$key" -subj "$subject" -out "$out.csr"
    openssl x509 -req -in "$out.csr" -CA "$caCert" -CAkey "$caKey" "${serialOption[@]}" -days "$days" \
        "${extensionOptions[@]}" "$@" -out "$out" 2>/dev/null
    rm -f "$out.csr"
}
