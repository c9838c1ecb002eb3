#!/usr/bin/env bash
# Fails on an #include that goes against the layer order of shared design.md §1:
#   - the libraries are the folders of VEL_LIBRARY_DIRS in the top CMakeLists.txt, lowest
#     first; a library includes only from itself and from libraries listed before it;
#   - includes go downwards only, app → engine → platform: a platform folder below the
#     engine (os, text, dataset) includes no engine header, no platform folder an app
#     header, an engine folder no app header. The GUI platform layers listed after the
#     engine (forms, report, ...) stand above it: they implement the narrow interfaces the
#     engine declares for its dialogs, so they may include engine headers;
#   - never sideways into an app folder: an app folder includes no other app folder;
#   - no library includes from tests/ or bench/.
# A file belongs to the longest library folder that holds it (engine/components/query is
# its own library above engine/components). Tests, benchmarks and fuzz targets may include
# any library. Prints every offending line; exit status 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t dirs < <(awk '/^set\(VEL_LIBRARY_DIRS/ { on = 1; next }
                          on { last = /\)/; gsub(/[()]/, " ")
                               for (i = 1; i <= NF; ++i) print $i
                               if (last) exit }' CMakeLists.txt)
[[ ${#dirs[@]} -gt 0 ]] || { echo "check-includes: no VEL_LIBRARY_DIRS in CMakeLists.txt" >&2; exit 2; }

# The library (index into dirs) a repository path belongs to, or -1.
library_of() {
  local path=$1 best=-1 best_len=0 i
  for i in "${!dirs[@]}"; do
    local d=${dirs[$i]}
    if [[ $path == "$d"/* && ${#d} -gt $best_len ]]; then
      best=$i
      best_len=${#d}
    fi
  done
  echo "$best"
}

declare -A lib_cache
lib_index() {
  local key=$1
  if [[ -z ${lib_cache[$key]+x} ]]; then lib_cache[$key]=$(library_of "$key"); fi
  echo "${lib_cache[$key]}"
}

top_of() { echo "${1%%/*}"; }

# The first engine library: platform folders listed before it sit below the engine.
first_engine=${#dirs[@]}
for i in "${!dirs[@]}"; do
  if [[ ${dirs[$i]} == engine/* ]]; then first_engine=$i; break; fi
done

failures=0
for d in "${dirs[@]}"; do
  [[ -d $d ]] || continue
  while IFS= read -r file; do
    from=$(lib_index "$(dirname "$file")/x")
    [[ ${dirs[$from]} == "$d" ]] || continue  # a library folder nested in this one
    from_dir=${dirs[$from]}
    from_top=$(top_of "$from_dir")
    while IFS=: read -r line target; do
      reason=""
      case $target in
        tests/* | bench/*) reason="a library includes no test or benchmark code" ;;
        *)
          to=$(lib_index "$target")
          [[ $to -lt 0 ]] && continue  # not a header of the repository's libraries
          to_dir=${dirs[$to]}
          to_top=$(top_of "$to_dir")
          if [[ $to -eq $from ]]; then
            continue
          elif [[ $to -gt $from ]]; then
            reason="$to_dir is above $from_dir in the layer order"
          elif [[ $from_top == platform && $to_top == app ]]; then
            reason="platform includes no app header (app → engine → platform)"
          elif [[ $from_top == platform && $to_top == engine && $from -lt $first_engine ]]; then
            reason="$from_dir sits below the engine and includes no engine header"
          elif [[ $from_top == engine && $to_top == app ]]; then
            reason="engine includes no app header"
          elif [[ $from_top == app && $to_top == app ]]; then
            reason="an app folder includes no other app folder"
          fi
          ;;
      esac
      if [[ -n $reason ]]; then
        echo "$file:$line: #include \"$target\": $reason"
        failures=$((failures + 1))
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done < <(find "$d" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

if [[ $failures -gt 0 ]]; then
  echo "check-includes: $failures include(s) against the layer order (shared design.md §1)" >&2
  exit 1
fi
echo "check-includes: every library include follows the layer order"
