#!/usr/bin/env bash
# Builds the tests of the libraries below the program (util, codec, core and
# the exchange core) with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own, and runs them. A memory fault or undefined
# behaviour stops the test binary, so the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${QUELT_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
tests=(core_util_test core_codec_test core_test exchange_core_test)
export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}"
# -O1 and line tables only: the instrumented Beast objects stay within memory
# and compile faster, and a report still names file and line.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DQUELT_SANITIZE=ON -DQUELT_BUILD_BENCH=OFF
# Instrumented objects take more memory than plain ones; fewer jobs than
# cores keep the largest test objects within the machine's memory.
jobs=$(( $(nproc) * 3 / 4 ))
cmake --build "$build" -j "$(( jobs > 0 ? jobs : 1 ))" --target "${tests[@]}"
cd "$build"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --output-on-failure -j "$(nproc)" -R "$pattern" "$@"
