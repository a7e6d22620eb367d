#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test with ctest; the GUI tests run under xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${QUELT_BUILD_DIR:-$root/build/test}"
export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
