#!/usr/bin/env bash
# Installs what is missing, builds the terminal (Release) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${QUELT_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCH=OFF
cmake --build "$build" --target quelt-terminal
exec "$build/quelt-terminal" "$@"
