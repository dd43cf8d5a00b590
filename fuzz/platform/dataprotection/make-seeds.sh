#!/usr/bin/env bash
# Regenerates the committed seed corpus of the protected-blob target: blobs made with python's
# AES-GCM under the target's fixed key (bytes 0 to 31). Run from anywhere; writes into ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus/protected_blob"
rm -rf "$corpus"
mkdir -p "$corpus"
# The system interpreter, which has python3-pycryptodome.
/usr/bin/python3 - "$corpus" <<'PY'
import os, sys
from Cryptodome.Cipher import AES

key = bytes(range(32))
magic = b"KSDP1"

def blob(plain, nonce):
    cipher = AES.new(key, AES.MODE_GCM, nonce=nonce)
    cipher.update(magic)
    data, tag = cipher.encrypt_and_digest(plain)
    return magic + nonce + data + tag

out = sys.argv[1]
seeds = {
    "password": blob(b"proxy password", bytes(12)),
    "empty": blob(b"", bytes(range(12))),
    "utf8": blob("pal\u00e1vra-\u0643\u0644\u0645\u0629".encode(), bytes(range(100, 112))),
    "wrong-tag": blob(b"proxy password", bytes(12))[:-1] + b"\x00",
    "magic-only": magic + bytes(27),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
PY
