#!/usr/bin/env bash
# The raise-by-number check passes on the tree and fails on a copy of one engine source with
# a code planted by number, or a name made of one, once for each form it refuses.
set -euo pipefail
root=$1
check="$root/scripts/check-errors.sh"
"$check" >/dev/null || { echo "the tree holds a raise by number:"; "$check"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source_file="$root/engine/core/pages/disk_database.cpp"
planted=(
  'Raise(20129, "Pointer is nil");'
  'RaiseFmt(
      10462, "Error - database file %s is in use.", {name});'
  'RaiseFmt(primary ? 30325 : 30326, {name});'
  'ReadStreamChecked(&value, 4, stream, 10401);'
  'WriteStreamChecked(bytes.data(), static_cast<int32_t>(n), *stream, 10362);'
  'SeekStreamChecked(*file_, 10396, static_cast<int64_t>(page_no) * kPageSize);'
  'SetPositionOrRaise(base_, headers_.Position(i), 10099);'
  'Checked(10483).DeleteFile();'
  'Raise(static_cast<TVelErrorCode>(20129));'
  'Raise(kErrNilPointerOccured10123);'
  'Expect(kNameOrWordKinds, 2156, "Field name expected, but '"'%s'"' found");'
  'NextTokenExpect({tktReservedWord}, 30182, kUnexpectedToken);'
  'RaiseCast(30051, s, t);'
  'RaiseToken(
      10406, kUnexpectedToken);'
  'CheckNotInTransaction("AddIndex", 20175);'
  'TVelBTreeNode root = GetRoot(session, 20127);'
  'RaiseIntegrity(20028, node_->PageNo(), i);'
  'refuse(30448, {dest_file_name, new_name});'
  'return UnderReadLock(cursor, 20214, [&] { return Locate(cursor, condition); });'
  'UnderSessionReadLock(session_id,
      20212, [&] { IncludeAllRecords(session_id, bitmap); });'
  'TVelMemoryDatabaseData() : TVelProcessDatabaseData(kName, 10258) {}'
  'void SetPosition(int64_t position, int32_t native_code = 30372);'
  'int32_t OpCode(Op op) { return op == Op::kAdd ? 30124 : (op == Op::kMultiply ? 30126 : 30127); }'
  'int32_t code = divide ? kErrNotNumericDivide : 30126;'
  'int32_t LockedCode() const { return 20214; }'
)
failures=0
for line in "${planted[@]}"; do
  copy="$scratch/disk_database.cpp"
  { cat "$source_file"; printf 'void Planted() {\n  %s\n}\n' "$line"; } >"$copy"
  if "$check" "$copy" >"$scratch/out"; then
    echo "not refused: $line"
    failures=$((failures + 1))
  elif ! grep -q "disk_database.cpp:[0-9]*:" "$scratch/out"; then
    echo "refused without naming the line: $line"
    cat "$scratch/out"
    failures=$((failures + 1))
  fi
done
# A name, and a number in a comment, pass.
{ cat "$source_file"; printf '// Raise(20129) was the number\nvoid Named() { Raise(kErrTableListMissing); }\n'
  printf 'void Sizes() { SetPageSize(4096, kPageHeaderSize); GetRoot(session, kErrPageIndexRootMissing); }\n'
  printf 'void Locked() { UnderReadLock(cursor, kErrLocateReadLock, [&] { return Go(20, 1000); }); }\n'
  printf 'void SetPosition(int64_t position, TVelErrorCode code = kErrSetFilePosition);\n'
  printf 'int32_t Step() { return growth_step > 0 ? growth_step : 1000; }\n'; } \
  >"$scratch/named.cpp"
"$check" "$scratch/named.cpp" >/dev/null || { echo "a raise by name was refused"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "check-errors refuses every planted raise by number"
exit $((failures > 0))
