#!/usr/bin/env bash
# Creates the start-up benchmark's token set in an empty folder:
#   - SoftHSM2 tokens "Bench Token 1" .. "Bench Token 8" under FOLDER/tokens (FOLDER/softhsm2-8.conf),
#     and a copy of "Bench Token 1" alone under FOLDER/tokens-1 (FOLDER/softhsm2-1.conf), so the
#     one-token runs do not pay for SoftHSM2 loading seven tokens nobody sees,
#   - on each token 50 objects, the mix a user's token carries: 15 RSA 2048 key pairs (private and
#     public key) each with its certificate issued by one bench CA, the CA's certificate, and four
#     data objects (two public, two private),
#   - FOLDER/readers-1.ini (one reader holding "Bench Token 1") and FOLDER/readers-8.ini (eight
#     readers, one token each): the token module stand-in's configurations, each with its own
#     SoftHSM2 configuration and state folder.
# Keys and certificates come from the openssl command line and reach the tokens through pkcs11-tool.
#
# Usage: make-bench-tokens.sh FOLDER
# Environment: SOFTHSM2_MODULE (default /usr/lib/softhsm/libsofthsm2.so).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
dir=$1
if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "make-bench-tokens: $dir is not empty" >&2
    exit 1
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"

user_pin=123456
so_pin=12345678
module=${SOFTHSM2_MODULE:-/usr/lib/softhsm/libsofthsm2.so}
token_count=8
pairs_per_token=15
data_per_token=4

mkdir -m 700 "$dir/tokens" "$dir/work"

# Writes FOLDER/softhsm2-$2.conf for the token folder FOLDER/$1 (for $2 readers).
write_softhsm_conf() {
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n' \
        "$dir/$1" > "$dir/softhsm2-$2.conf"
}
write_softhsm_conf tokens 8
write_softhsm_conf tokens-1 1
export SOFTHSM2_CONF=$dir/softhsm2-8.conf
w=$dir/work

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$w/ca.key" 2>/dev/null
openssl req -new -x509 -key "$w/ca.key" -subj "/O=keystead bench/CN=keystead Bench CA" -days 3650 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$w/ca.pem"
openssl x509 -in "$w/ca.pem" -outform DER -out "$w/ca.der"
cat > "$w/user.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage=clientAuth,emailProtection
EXT

# One user's key pair and certificate, as DER files named after the token and the pair.
make_pair() {
    local name=$1 token=$2 pair=$3
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$w/$name.key" 2>/dev/null
    openssl req -new -key "$w/$name.key" -out "$w/$name.csr" \
        -subj "/O=keystead bench/OU=Token $token/CN=Bench User $token-$pair/emailAddress=user$token.$pair@example.org"
    openssl x509 -req -in "$w/$name.csr" -CA "$w/ca.pem" -CAkey "$w/ca.key" -set_serial "$((token * 100 + pair))" \
        -days 730 -extfile "$w/user.ext" -outform DER -out "$w/$name.der" 2>/dev/null
    openssl pkcs8 -topk8 -nocrypt -in "$w/$name.key" -outform DER -out "$w/$name.p8"
    openssl pkey -in "$w/$name.key" -pubout -outform DER -out "$w/$name.pub"
}

# Key generation dominates and needs no token: a token's pairs are made in parallel first.
for token in $(seq "$token_count"); do
    jobs=()
    for pair in $(seq "$pairs_per_token"); do
        make_pair "t$token-p$pair" "$token" "$pair" &
        jobs+=($!)
    done
    for job in "${jobs[@]}"; do
        wait "$job"
    done
done

# Writes one object to the token named by $label.
p11() {
    pkcs11-tool --module "$module" --token-label "$label" --login --pin "$user_pin" "$@" >/dev/null
}

for token in $(seq "$token_count"); do
    label="Bench Token $token"
    softhsm2-util --init-token --free --label "$label" --so-pin "$so_pin" --pin "$user_pin" >/dev/null
    if [ "$token" -eq 1 ]; then
        first_token=$(ls "$dir/tokens")
    fi
    for pair in $(seq "$pairs_per_token"); do
        name=t$token-p$pair
        id=$(printf '%02x' "$pair")
        p11 --write-object "$w/$name.p8" --type privkey --id "$id" --label "Bench User $token-$pair" \
            --usage-sign --usage-decrypt
        p11 --write-object "$w/$name.pub" --type pubkey --id "$id" --label "Bench User $token-$pair"
        p11 --write-object "$w/$name.der" --type cert --id "$id" --label "Bench User $token-$pair"
    done
    p11 --write-object "$w/ca.der" --type cert --id ff --label "keystead Bench CA"
    for data in $(seq "$data_per_token"); do
        head -c 512 /dev/urandom > "$w/data.bin"
        private=()
        if [ "$data" -gt 2 ]; then
            private=(--private)
        fi
        p11 --write-object "$w/data.bin" --type data --label "Bench Note $data" "${private[@]}"
    done
done
rm -rf "$w"
mkdir -m 700 "$dir/tokens-1"
cp -R "$dir/tokens/$first_token" "$dir/tokens-1/"

# The stand-in's configuration for the first N tokens, one reader each.
write_readers() {
    local count=$1
    {
        echo "; Token module stand-in configuration of the start-up benchmark: $count reader(s)."
        echo "[backend]"
        echo "module = $module"
        echo "conf = softhsm2-$count.conf"
        echo
        echo "[module]"
        echo "state = state-$count"
        for slot in $(seq 0 $((count - 1))); do
            echo
            echo "[slot.$slot]"
            echo "reader = Bench Reader $slot"
            echo "token = Bench Token $((slot + 1))"
        done
    } > "$dir/readers-$count.ini"
}
write_readers 1
write_readers "$token_count"

echo "make-bench-tokens: $token_count tokens of $((pairs_per_token * 3 + 1 + data_per_token)) objects in $dir"
