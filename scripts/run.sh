#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
# The data folder is the first of: --data FOLDER on this command line, $KORVANE_DATA, the
# setting ~/.config/korvane/app_path.txt, ~/.local/share/korvane (XDG). It is created when
# missing, and the program makes data.vel there from schema/ on its first start.
# The first user is "admin" with the preset password "1234", which must be changed at the
# first login.
#
# "scripts/run.sh --data FOLDER --check-start" (with QT_QPA_PLATFORM=offscreen on a machine
# without a display) starts, makes the data, shows the main window and quits: 0 when all
# went well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "${VEL_JOBS:-$(nproc)}" --target korvane
program="$root/build/release/app/program/korvane"

args=("$@")
if [[ ${#args[@]} -eq 0 && -n "${KORVANE_DATA:-}" ]]; then
  args=(--data "$KORVANE_DATA")
fi
exec "$program" "${args[@]}"
