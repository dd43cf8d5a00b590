#!/usr/bin/env bash
# Creates the demo token set of the token module stand-in in an empty folder:
#   - SoftHSM2 tokens under FOLDER/tokens with FOLDER/softhsm2.conf,
#   - "Demo Token" with an RSA key pair, its certificate and the issuing CA certificate (made with
#     the openssl command line and imported with pkcs11-tool),
#   - "Spare Token", initialised but out of its reader,
#   - a reader with a blank token,
#   - FOLDER/brondelp11.ini, the stand-in's configuration (relative paths).
# Run keystead (or pkcs11-tool) with SIMP11_CONFIG=FOLDER/brondelp11.ini.
#
# Usage: make-demo-tokens.sh FOLDER
# Environment: DEMO_USER_PIN (default 123456), DEMO_SO_PIN (default 12345678),
#              SOFTHSM2_MODULE (default /usr/lib/softhsm/libsofthsm2.so).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
dir=$1
if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "make-demo-tokens: $dir is not empty" >&2
    exit 1
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"

user_pin=${DEMO_USER_PIN:-123456}
so_pin=${DEMO_SO_PIN:-12345678}
module=${SOFTHSM2_MODULE:-/usr/lib/softhsm/libsofthsm2.so}

mkdir -m 700 "$dir/tokens" "$dir/work"
cat > "$dir/softhsm2.conf" <<CONF
directories.tokendir = $dir/tokens
objectstore.backend = file
log.level = ERROR
slots.removable = false
CONF
export SOFTHSM2_CONF=$dir/softhsm2.conf

softhsm2-util --init-token --free --label "Demo Token" --so-pin "$so_pin" --pin "$user_pin" >/dev/null
softhsm2-util --init-token --free --label "Spare Token" --so-pin "$so_pin" --pin "$user_pin" >/dev/null

# Keys and certificates: a demo CA and a user certificate it issued.
w=$dir/work
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$w/ca.key" 2>/dev/null
openssl req -new -x509 -key "$w/ca.key" -subj "/O=keystead demo/CN=keystead Demo CA" -days 3650 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$w/ca.pem"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$w/user.key" 2>/dev/null
openssl req -new -key "$w/user.key" -subj "/O=keystead demo/CN=Demo User/emailAddress=demo.user@example.org" \
    -out "$w/user.csr"
cat > "$w/user.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage=clientAuth,emailProtection
EXT
openssl x509 -req -in "$w/user.csr" -CA "$w/ca.pem" -CAkey "$w/ca.key" -CAcreateserial -days 730 \
    -extfile "$w/user.ext" -out "$w/user.pem" 2>/dev/null
openssl x509 -in "$w/ca.pem" -outform DER -out "$w/ca.der"
openssl x509 -in "$w/user.pem" -outform DER -out "$w/user.der"
openssl pkcs8 -topk8 -nocrypt -in "$w/user.key" -outform DER -out "$w/user.p8"
openssl pkey -in "$w/user.key" -pubout -outform DER -out "$w/user.pub"

p11() {
    pkcs11-tool --module "$module" --token-label "Demo Token" --login --pin "$user_pin" "$@" >/dev/null
}
p11 --write-object "$w/user.p8" --type privkey --id 01 --label "Demo User" --usage-sign --usage-decrypt
p11 --write-object "$w/user.pub" --type pubkey --id 01 --label "Demo User"
p11 --write-object "$w/user.der" --type cert --id 01 --label "Demo User"
p11 --write-object "$w/ca.der" --type cert --id 02 --label "keystead Demo CA"

# Keep the public material for tests and demos; the private keys live only on the token.
cp "$w/ca.pem" "$dir/demo-ca.pem"
cp "$w/user.pem" "$dir/demo-user.pem"
rm -rf "$w"

cat > "$dir/brondelp11.ini" <<INI
; Configuration of the token module stand-in (see middleware/p11/README.md).
[backend]
module = $module
conf = softhsm2.conf

[module]
state = state

[slot.0]
reader = Virtual Reader 0
token = Demo Token
model = Virtual Token

[slot.1]
reader = Virtual Reader 1
token = free

[slot.2]
reader = Virtual Reader 2
token = Spare Token
present = 0
INI

echo "make-demo-tokens: demo tokens ready in $dir"
echo "  SIMP11_CONFIG=$dir/brondelp11.ini"
echo "  PINs: user PIN from DEMO_USER_PIN, SO PIN (PUK) from DEMO_SO_PIN (defaults 123456 / 12345678)"
