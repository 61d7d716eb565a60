#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test, the end-to-end ones under a virtual X display. Prints how long the
# build and the tests took. With --release first, builds and runs the same
# suite (and builds the benchmarks) in a Release build instead.
# Other arguments go to CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$SECONDS
"$root/scripts/setup.sh"
if [ "${1:-}" = "--release" ]; then
  shift
  build="$root/build/release-tests"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLMOOR_TESTS=ON -DQUELLMOOR_BENCH=ON
else
  build="$root/build/test"
  # Clang compiles this code about a third faster than GCC and its
  # undefined-behaviour checks include float-to-int overflow; the game's own
  # build (scripts/run.sh) stays with the system compiler.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLMOOR_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUELLMOOR_TESTS=ON -DQUELLMOOR_BENCH=OFF
fi
cmake --build "$build"
built=$SECONDS

# The leak check at exit does not follow __tls_get_addr: on a loaded two-core
# machine its record of a GL driver's dynamic thread-local blocks held a bogus
# range, and the check crashed scanning it after tests that had passed. Our
# own thread-locals are static and still scanned.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
jobs="$(nproc)"
cd "$build"
status=0
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$jobs" "$@" || status=$?
echo "Build $((built - started)) s, tests $((SECONDS - built)) s, total $((SECONDS - started)) s on $jobs cores"
exit $status
