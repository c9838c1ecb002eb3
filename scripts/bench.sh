#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each prints our figures beside its peer's.
# Give benchmark names to run only those (for example: scripts/bench.sh bench_compression).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF -DVEL_BENCH=ON >/dev/null
cmake --build "$root/build/bench" -j "${VEL_JOBS:-$(nproc)}"
# As scripts/run.sh starts the program: the C library's heap on huge pages. The reports run
# without it: their memory and speed must not depend on a heap setting.
heap_tunables="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
if [[ $# -eq 0 ]]; then
  set -- $(cd "$root/build/bench" && find bench -maxdepth 2 -type f -executable -name 'bench_*' | sort)
fi
for b in "$@"; do
  exe=$(find "$root/build/bench/bench" -type f -name "$(basename "$b")" | head -1)
  echo "== $(basename "$exe")"
  if [[ $(basename "$exe") == bench_reports ]]; then
    "$exe"
  else
    GLIBC_TUNABLES="$heap_tunables" "$exe"
  fi
done
