#!/usr/bin/env bash
# Installs what is missing, checks that every #include follows the layer order and that no
# engine error is raised by its number instead of its name, builds the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them through CTest, one entry
# per GoogleTest suite. Extra arguments go to ctest (for example:
# scripts/test.sh -L values); a filter that matches no test fails.
#
# What is built follows the filter: -L <label> builds only the binaries that label runs,
# and -R <binary>.<rest> (a regex that starts with a test binary's name and a dot) only
# that binary; any other filter, or none, builds every test.
#
# Environment: VEL_JOBS, the number of parallel build and test jobs (default: the number
# of cores); VEL_WERROR=1 makes any compiler warning fail the run (CI sets it). The
# compiler flags are the same either way, so CI and a developer's runs share one build
# folder and one compiler cache; a cached object replays its warnings, so a warning is
# seen in a fresh clone's build whether or not its object came from the cache.
#
# Who and where (scripts/build-folder.sh): only the packages need root; through sudo the
# rest runs as the account that ran sudo. The build is the clone's build/asan when this
# account can write it, otherwise ${XDG_CACHE_HOME:-~/.cache}/korvane/<clone>-<hash>/asan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-folder.sh"
"$root/scripts/install-deps.sh"
vel_continue_as_sudo_user "$root/scripts/test.sh" "$@"
"$root/scripts/check-includes.sh"
"$root/scripts/check-errors.sh"
jobs=${VEL_JOBS:-$(nproc)}
build="$(vel_build_base "$root")/asan"
# The compiler cache takes paths relative to the clone, so a fresh clone (CI's) reuses what
# an earlier build of the same sources compiled. Tests find their fixtures from their source
# folder, where ctest runs them, not through absolute compile-time paths.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVEL_SANITIZE=ON -DVEL_TESTS=ON -DVEL_WERROR=OFF \
  >/dev/null

# The targets the filter needs, from the label → target list CMake writes.
labels=() regex=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -L | --label-regex) labels+=("${args[i + 1]:-}") ;;
    -R | --tests-regex) regex=${args[i + 1]:-} ;;
  esac
done
targets=()
if [[ -n $regex ]]; then
  # "registers_test.PartyRegisterTest" or "^registers_test\." name their binary.
  binary=$(sed -E 's/^\^?([A-Za-z0-9_]+)(\\?\.).*/\1/;t;s/.*//' <<<"$regex")
  if [[ -n $binary ]] && awk -v b="$binary" '$2 == b {f = 1} END {exit !f}' \
      "$build/test_targets.txt"; then
    targets=("$binary")
  fi
elif [[ ${#labels[@]} -gt 0 ]]; then
  for label in "${labels[@]}"; do
    while read -r l t; do
      [[ $l =~ $label ]] && targets+=("$t")
    done <"$build/test_targets.txt"
  done
  [[ ${#targets[@]} -eq 0 ]] && targets=(all)
fi
[[ ${#targets[@]} -eq 0 ]] && targets=(all)
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)

log="$build/build-output.log"
set +e
cmake --build "$build" -j "$jobs" --target "${targets[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
[[ $status -ne 0 ]] && exit "$status"
if [[ ${VEL_WERROR:-0} == 1 ]] && grep -v '^ninja: ' "$log" | grep -q "warning:"; then
  echo "test build: compiler warnings (listed above) count as errors" >&2
  exit 1
fi

# ctest starts the tests it knows to be slow first, from the times of the last run in this
# folder; a fresh folder has none and would start them in the order they are listed, so a
# long test could start last and leave every other core idle until it ends. Until the
# folder has its own, the slowest tests' times come from tests/slowest-tests.txt (ctest's
# format: name, runs, seconds; a name no longer listed is ignored).
costs="$build/Testing/Temporary/CTestCostData.txt"
if [[ ! -f $costs && -f $root/tests/slowest-tests.txt ]]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/tests/slowest-tests.txt" "$costs"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
