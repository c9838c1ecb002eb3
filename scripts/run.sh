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
#
# "scripts/run.sh --install" builds the program and installs a launcher for the desktop's
# menu (~/.local/share/applications/korvane.desktop) with the program's icon; it does not
# start the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Paths relative to the clone in the compiler cache, as the test command and CI take them,
# so every clone and every one of the three commands shares the cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEL_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "${VEL_JOBS:-$(nproc)}" --target korvane
program="$root/build/release/app/program/korvane"

if [[ ${1:-} == --install ]]; then
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps"
  mkdir -p "$apps" "$icons"
  cp "$root/app/program/korvane.svg" "$icons/korvane.svg"
  cat > "$apps/korvane.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Korvane Quendara 2.0
Comment=Trading and point of sale
Exec=$root/scripts/run.sh
Icon=korvane
Terminal=false
Categories=Office;Finance;
DESKTOP
  echo "Installed $apps/korvane.desktop"
  exit 0
fi

# Qt needs a display; without one it stops with a message about reinstalling, which
# misleads. Say what is wrong first.
offscreen=0
for a in "$@"; do [[ $a == --check-start || $a == --screens ]] && offscreen=1; done
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  if [[ $offscreen == 1 ]]; then
    export QT_QPA_PLATFORM=offscreen
  else
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "The program needs a desktop session. To check a start without one:" >&2
    echo "  QT_QPA_PLATFORM=offscreen scripts/run.sh --data FOLDER --check-start" >&2
    exit 1
  fi
fi

# The year-long reports hold hundreds of thousands of rows: with the C library's heap on
# huge pages (which the kernel gives on request) filling them takes a fraction of the page
# faults. Harmless where the kernel offers none.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"

args=("$@")
if [[ ${#args[@]} -eq 0 && -n "${KORVANE_DATA:-}" ]]; then
  args=(--data "$KORVANE_DATA")
fi
exec "$program" "${args[@]}"
