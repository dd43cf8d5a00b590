#!/usr/bin/env bash
# Sets up and starts keystead on its embedded default.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "keystead cannot start yet: the program entry, its configuration and the token" >&2
echo "module stand-in are still being built. Use scripts/test.sh to build and test" >&2
echo "what exists so far." >&2
exit 1
