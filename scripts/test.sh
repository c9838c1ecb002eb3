#!/usr/bin/env bash
# Installs what is missing, checks that every #include follows the layer order and that no
# engine error is raised by its number instead of its name, builds
# every test with AddressSanitizer and UndefinedBehaviorSanitizer, and runs them all
# through CTest, one entry per test case. Extra arguments go to ctest (for example:
# scripts/test.sh -L values); a filter that matches no test fails.
#
# Environment: VEL_JOBS, the number of parallel build and test jobs (default: the number
# of cores); VEL_WERROR=1 turns compiler warnings into errors (CI sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-includes.sh"
"$root/scripts/check-errors.sh"
jobs=${VEL_JOBS:-$(nproc)}
# The compiler cache takes paths relative to the clone, so a fresh clone (CI's) reuses what
# an earlier build of the same sources compiled. Tests find their fixtures from their source
# folder, where ctest runs them, not through absolute compile-time paths.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
werror=OFF
[[ ${VEL_WERROR:-0} == 1 ]] && werror=ON
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVEL_SANITIZE=ON -DVEL_TESTS=ON \
  -DVEL_WERROR="$werror" >/dev/null
cmake --build "$root/build/asan" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build/asan"
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
