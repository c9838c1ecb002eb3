#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the starter data folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "${VEL_JOBS:-$(nproc)}"
program="$root/build/release/app/shell/korvane"
if [[ ! -x "$program" ]]; then
  echo "Built the engine libraries. The program itself (its windows) is not there yet:"
  echo "the database engine is being built first. Run scripts/test.sh to exercise it."
  exit 0
fi
data="${KORVANE_DATA:-$HOME/.local/share/korvane}"
if [[ ! -d "$data" ]]; then
  mkdir -p "$data"
  cp -r "$root/data/." "$data/"
fi
cd "$data"
exec "$program" "$@"
