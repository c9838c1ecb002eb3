#!/usr/bin/env bash
# Installs the missing packages, builds the program and starts it; with --install, builds
# it and installs it for this account's desktop menu instead of starting it.
#
#   scripts/run.sh [--install] [--data FOLDER] [--mysql-report] [--screens OUTDIR | --check-start]
#
# Options come in any order. Every option but --install is the program's own and is handed
# to it. The display is checked first, before the packages and the build: without one the
# program cannot start (--check-start and --screens run offscreen by themselves).
#
# Who and where (scripts/build-folder.sh): only the packages need root (sudo asks for the
# password in the terminal when one is missing; `sudo scripts/install-deps.sh` installs
# them once). Through sudo, the packages are installed as root and the rest is done as the
# account that ran sudo. The build is the clone's build/release when this account can
# write it, otherwise ${XDG_CACHE_HOME:-~/.cache}/korvane/<clone>-<hash>/release. Every
# run builds what changed, so after an update of the clone the next start is the new build.
#
# The data folder is the first of: --data FOLDER, $KORVANE_DATA, the setting
# ~/.config/korvane/app_path.txt, ~/.local/share/korvane (XDG). It is created when missing,
# and the first start makes data.vel there from the schema built into the program. The
# first user is "admin" with the preset password "1234", which must be changed at the
# first login.
#
# --check-start starts, makes the data, shows the main window and quits: 0 when all went
# well; its last line is "main window MAIN: started".
#
# --install copies the built program to ~/.local/lib/korvane/korvane (it needs no file
# beside it: the schema and the icon are built in), writes ~/.local/bin/korvane, which
# starts it, and installs the menu launcher ~/.local/share/applications/korvane.desktop,
# whose Exec is ~/.local/bin/korvane with the --data and --mysql-report given here, and
# the icon. A click starts the installed program: no package check, no build. After an
# update of the clone, --install again installs the new build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-folder.sh"

usage() {
  echo "usage: scripts/run.sh [--install] [--data FOLDER] [--mysql-report]" \
    "[--screens OUTDIR | --check-start]" >&2
  exit "${1:-2}"
}

install=0 check_start=0 screens=0 others=0
program_args=() launcher_args=()
for ((i = 1; i <= $#; i++)); do
  a=${!i}
  case $a in
    --install) install=1 ;;
    --data | --screens)
      ((i < $#)) || { echo "run.sh: $a needs a folder" >&2; usage; }
      ((i++))
      program_args+=("$a" "${!i}")
      if [[ $a == --data ]]; then
        launcher_args+=(--data "$(realpath -m -- "${!i}")")
      else
        screens=1 others=1
      fi
      ;;
    --mysql-report)
      program_args+=("$a")
      launcher_args+=("$a")
      ;;
    --check-start)
      program_args+=("$a")
      check_start=1 others=1
      ;;
    -h | --help) usage 0 ;;
    *)  # the program says what it does not know
      program_args+=("$a")
      others=1
      ;;
  esac
done
if [[ $install == 1 && $others == 1 ]]; then
  echo "run.sh: --install takes only --data FOLDER and --mysql-report (the launcher's options)" >&2
  usage
fi

# Qt without a display stops with a message about reinstalling, which misleads: say what
# is wrong now, before minutes of packages and building.
if [[ $install == 0 && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  if [[ $check_start == 1 || $screens == 1 ]]; then
    export QT_QPA_PLATFORM=offscreen
  else
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "The program needs a desktop session. To check a start without one:" >&2
    echo "  scripts/run.sh --data FOLDER --check-start" >&2
    exit 1
  fi
fi

"$root/scripts/install-deps.sh"
vel_continue_as_sudo_user "$root/scripts/run.sh" "$@"

build="$(vel_build_base "$root")/release"
# Paths relative to the clone in the compiler cache, as the test command and CI take them,
# so every clone and every one of the three commands shares the cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "${VEL_JOBS:-$(nproc)}" --target korvane
program="$build/app/program/korvane"

# Writes the starter $1 of the program $2: the data folder from $KORVANE_DATA when no
# --data is given, and the C library's heap on huge pages.
write_starter() {
  local tmp
  tmp=$(mktemp "$1.XXXXXX")
  {
    echo '#!/usr/bin/env bash'
    echo "# Starts Korvane Quendara 2.0; written by scripts/run.sh of $root."
    printf 'program=%q\n' "$2"
    cat <<'STARTER'
# Without --data, $KORVANE_DATA names the data folder when it is set; otherwise the
# program chooses (~/.config/korvane/app_path.txt, then ~/.local/share/korvane).
data_given=0
for a in "$@"; do [[ $a == --data ]] && data_given=1; done
if [[ $data_given == 0 && -n ${KORVANE_DATA:-} ]]; then set -- --data "$KORVANE_DATA" "$@"; fi
# The year-long reports hold hundreds of thousands of rows: with the C library's heap on
# huge pages (which the kernel gives on request) filling them takes a fraction of the page
# faults. Harmless where the kernel offers none.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
exec "$program" "$@"
STARTER
  } >"$tmp"
  chmod 755 "$tmp"
  mv -f "$tmp" "$1"
}

# An argument of a desktop entry's Exec: quoted, with the quoting's and the string's
# escapes, and a literal % doubled.
exec_argument() {
  local s=$1
  s=${s//\\/\\\\} s=${s//\"/\\\"} s=${s//\`/\\\`} s=${s//\$/\\\$}
  s=${s//\\/\\\\} s=${s//%/%%}
  printf '"%s"' "$s"
}

if [[ $install == 1 ]]; then
  data_home=${XDG_DATA_HOME:-}
  [[ $data_home == /* ]] || data_home=$HOME/.local/share
  bin=$HOME/.local/bin lib=$HOME/.local/lib/korvane
  apps=$data_home/applications icons=$data_home/icons/hicolor/scalable/apps
  mkdir -p "$bin" "$lib" "$apps" "$icons"
  # A new file moved over the old one: a program running from it goes on undisturbed.
  install -m 755 "$program" "$lib/korvane.new"
  mv -f "$lib/korvane.new" "$lib/korvane"
  write_starter "$bin/korvane" "$lib/korvane"
  cp "$root/app/program/korvane.svg" "$icons/korvane.svg"
  exec_line=$(exec_argument "$bin/korvane")
  for a in "${launcher_args[@]}"; do exec_line+=" $(exec_argument "$a")"; done
  desktop=$(mktemp "$apps/korvane.desktop.XXXXXX")
  cat >"$desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Korvane Quendara 2.0
Comment=Trading and point of sale
TryExec=$bin/korvane
Exec=$exec_line
Icon=korvane
Terminal=false
Categories=Office;Finance;
DESKTOP
  chmod 644 "$desktop"
  mv -f "$desktop" "$apps/korvane.desktop"
  echo "Installed for $(id -un):"
  echo "  the program   $lib/korvane"
  echo "  its command   $bin/korvane"
  echo "  the launcher  $apps/korvane.desktop (Exec=$exec_line)"
  echo "  the icon      $icons/korvane.svg"
  [[ :$PATH: == *":$bin:"* ]] ||
    echo "$bin is not on this shell's PATH; Debian's ~/.profile adds it at the next login."
  exit 0
fi

starter="$build/start-korvane"
write_starter "$starter" "$program"
exec "$starter" "${program_args[@]}"
