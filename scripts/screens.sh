#!/usr/bin/env bash
# Renders the main window and every window of the program, without a display, to PNG files
# under build/screens/ (or the folder given as the argument). The windows read a fresh
# starter data.vel with a few sample rows (a customer, a supplier, a salesperson, a
# product), made in a scratch folder and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$root/build/screens}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "${VEL_JOBS:-$(nproc)}" --target korvane
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$root/build/release/app/program/korvane" --screens "$out"
