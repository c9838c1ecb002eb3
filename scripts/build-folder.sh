# Who builds and where: sourced by run.sh, test.sh and screens.sh.
#
# Only the Debian packages need root. Run through sudo (as root, with SUDO_USER naming
# another account) a script installs the packages as root and then starts again as that
# account, with its home, so the build, its compiler cache, the launcher and the data
# belong to the one who typed the command. Run as root without sudo (a root login, CI)
# everything is done as root.
#
# The build goes to the clone's build/ when this account can write everything in it (or,
# with no build/ yet, can create it in the clone); otherwise (a clone another account
# owns or built in) to a folder of this account's own,
# ${XDG_CACHE_HOME:-~/.cache}/korvane/<the clone's folder name>-<a hash of its path>/.

# Starts the script $1 again, with the arguments after it, as the account that ran sudo;
# returns at once when there is none.
vel_continue_as_sudo_user() {
  local script=$1
  shift
  [[ $(id -u) -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]] || return 0
  local home
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6) || home=""
  if [[ -z $home ]]; then
    echo "$(basename "$script"): no account named $SUDO_USER (SUDO_USER) to build as." >&2
    exit 1
  fi
  if ! runuser -u "$SUDO_USER" -- test -r "$script"; then
    echo "$(basename "$script"): $SUDO_USER cannot read $script; clone the repository" \
      "where $SUDO_USER can read it, or run the command as root without sudo." >&2
    exit 1
  fi
  echo "Packages done as root; the rest runs as $SUDO_USER."
  exec runuser -u "$SUDO_USER" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
    HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" "$script" "$@"
}

# Prints the folder under which this account builds the clone at $1 (the build kinds,
# release and asan, are folders inside it), and says so when it is not the clone's build/.
vel_build_base() {
  local root=$1 build=$1/build
  if [[ -e $build ]]; then
    # One file of another account's (a CMakeCache.txt left by a root build) stops a build.
    if [[ -w $build && -z $(find -H "$build" \( ! -writable -o ! -readable \) -print -quit \
        2>/dev/null) ]]; then
      echo "$build"
      return
    fi
  elif [[ -w $root ]]; then
    echo "$build"
    return
  fi
  local cache=${XDG_CACHE_HOME:-}
  [[ $cache == /* ]] || cache=$HOME/.cache
  local base
  base="$cache/korvane/$(basename "$root")-$(printf '%s' "$root" | sha256sum | cut -c1-12)"
  echo "Building in $base ($(id -un) cannot write $build)." >&2
  echo "$base"
}
