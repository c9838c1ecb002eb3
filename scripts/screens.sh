#!/usr/bin/env bash
# Renders the main window and every window of the program, without a display, to PNG files
# under build/screens/ (or the folder given as the argument; build/ is the build folder of
# scripts/build-folder.sh, a folder of this account's own when it cannot write the clone's). The windows read a fresh
# starter data.vel with a few sample rows (a customer, a supplier, a salesperson, a
# product), made in a scratch folder and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-folder.sh"
"$root/scripts/install-deps.sh"
vel_continue_as_sudo_user "$root/scripts/screens.sh" "$@"
base=$(vel_build_base "$root")
out="${1:-$base/screens}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$base/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF >/dev/null
cmake --build "$base/release" -j "${VEL_JOBS:-$(nproc)}" --target korvane
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$base/release/app/program/korvane" --screens "$out"
echo "Screens in $out"
