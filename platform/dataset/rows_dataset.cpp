/*
 * Serves a vector of rows as a read-only dataset driven by a cursor. Opening turns the columns
 * into field definitions and puts the cursor before the first row; each successful fetch moves
 * position_ and stamps the row's index into the caller's buffer, and a field read follows that
 * index back into rows_. Locate scans for a row and then moves to it as a bookmark, while Lookup
 * runs the same scan and leaves the cursor alone. position_ runs from -1, before the first row, to
 * the row count, after the last.
 */
#include "platform/dataset/rows_dataset.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::dataset {

namespace {

// No cell values are copied into a record buffer. The default index of -1 stands for no row, and
// GetFieldData reads it as null.
struct RowBuffer {
  int64_t index = -1;
  TBookmarkFlag flag = bfCurrent;
};

// The cast holds only for buffers made by AllocRecordBuffer, which really are RowBuffer objects.
RowBuffer& B(uint8_t* buffer) { return *reinterpret_cast<RowBuffer*>(buffer); }
const RowBuffer& B(const uint8_t* buffer) { return *reinterpret_cast<const RowBuffer*>(buffer); }

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which UTF-8 bytes above 0x7F give where char is signed.
std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool KeyMatches(const Value& cell, const Value& key, TLocateOptions options) {
  // A null matches only a null. Without this test a null cell would equal an empty text key, since
  // AsString turns both into "".
  if (cell.IsNull() || key.IsNull()) return cell.IsNull() && key.IsNull();
  // Both sides are compared as text, so an integer cell 5 matches the text key "5".
  std::string a = cell.AsString(), b = key.AsString();
  if (options.CaseInsensitive) {
    a = Folded(std::move(a));
    b = Folded(std::move(b));
  }
  // With PartialKey the key need only begin the cell: "ab" matches "abc". compare stops at the end
  // of a shorter cell, so "a" does not match "ab", and an empty key matches every cell that is not
  // null.
  return options.PartialKey ? a.compare(0, b.size(), b) == 0 : a == b;
}

}  // namespace

RowsDataSet::RowsDataSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

RowsDataSet::~RowsDataSet() { Close(); }

void RowsDataSet::SetRows(std::vector<Row> rows) {
  CheckInactive();
  // All widths are checked before rows_ is touched, so a refused set leaves the old rows in place.
  // Find and GetFieldData index cells by column without checking the width again.
  for (const Row& row : rows)
    if (row.size() != columns_.size())
      throw EDatabaseError("A row has " + std::to_string(row.size()) + " values for " +
                           std::to_string(columns_.size()) + " columns");
  rows_ = std::move(rows);
}

void RowsDataSet::SetRows(std::vector<Column> columns, std::vector<Row> rows) {
  CheckInactive();
  // The new columns go in first because the other SetRows measures each row against columns_.
  // After the swap the parameter holds the old columns, ready for the way back.
  std::swap(columns_, columns);
  try {
    SetRows(std::move(rows));
  } catch (...) {
    std::swap(columns_, columns);  // a refused change leaves the columns as they were
    throw;
  }
}

std::unique_ptr<TStream> RowsDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  throw EDatabaseError("Rows in memory hold no BLOB fields");
}

int64_t RowsDataSet::Find(const std::string& key_fields, const std::vector<Value>& values,
                          TLocateOptions options) const {
  const std::vector<std::string> names = SplitFieldNames(key_fields);
  if (names.size() != values.size())
    throw EDatabaseError("Locate names " + std::to_string(names.size()) + " fields and " +
                         std::to_string(values.size()) + " values");
  // Names become column indexes once, ahead of the scan, so an unknown name raises even when there
  // are no rows. Names match without regard to ASCII case, whatever the options say about values.
  std::vector<size_t> columns;
  for (const std::string& name : names) {
    auto it = std::find_if(columns_.begin(), columns_.end(),
                           [&](const Column& c) { return Folded(c.name) == Folded(name); });
    if (it == columns_.end()) throw EDatabaseError("Field '" + name + "' not found");
    columns.push_back(static_cast<size_t>(it - columns_.begin()));
  }
  // A linear scan from row 0, where the first row matching on every key wins; later duplicates are
  // not reported.
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool all = true;
    for (size_t k = 0; k < columns.size() && all; ++k)
      all = KeyMatches(rows_[r][columns[k]], values[k], options);
    if (all) return static_cast<int64_t>(r);
  }
  return -1;
}

bool RowsDataSet::Locate(const std::string& key_fields, const std::vector<Value>& key_values,
                         TLocateOptions options) {
  CheckActive();
  const int64_t found = Find(key_fields, key_values, options);
  if (found < 0) return false;
  // The index is packed just as GetBookmarkData packs it, so the move goes through GotoBookmark
  // rather than a bare change of position_. When nothing is found the cursor has not moved.
  TBookmark bookmark(sizeof found);
  std::memcpy(bookmark.data(), &found, sizeof found);
  GotoBookmark(bookmark);
  return true;
}

std::vector<Value> RowsDataSet::Lookup(const std::string& key_fields,
                                       const std::vector<Value>& key_values,
                                       const std::string& result_fields) {
  CheckActive();
  const std::vector<std::string> names = SplitFieldNames(result_fields);
  // Default options mean whole values and exact case.
  const int64_t found = Find(key_fields, key_values, {});
  // One null per result name, which is also the answer when no row matches. Result names are
  // resolved only after a match, so an unknown one raises only then.
  std::vector<Value> out(names.size());
  if (found < 0) return out;
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = std::find_if(columns_.begin(), columns_.end(),
                           [&](const Column& c) { return Folded(c.name) == Folded(names[i]); });
    if (it == columns_.end()) throw EDatabaseError("Field '" + names[i] + "' not found");
    out[i] = rows_[static_cast<size_t>(found)][static_cast<size_t>(it - columns_.begin())];
  }
  return out;
}

uint8_t* RowsDataSet::AllocRecordBuffer() { return reinterpret_cast<uint8_t*>(new RowBuffer()); }

void RowsDataSet::FreeRecordBuffer(uint8_t*& buffer) {
  // The pointer must go back to the type it was allocated as before delete.
  delete reinterpret_cast<RowBuffer*>(buffer);
  buffer = nullptr;
}

TGetResult RowsDataSet::GetRecord(uint8_t* buffer, TGetMode mode) {
  // gmCurrent adds nothing and so reads the row under the cursor again.
  const int64_t next = position_ + (mode == gmNext ? 1 : mode == gmPrior ? -1 : 0);
  const auto count = static_cast<int64_t>(rows_.size());
  // Running off an end parks the cursor one step outside, never further. With three rows, gmNext
  // from 2 sets position_ to 3 and returns grEOF; a gmPrior then lands on row 2 again. The buffer
  // is written only for grOK.
  if (next < 0) {
    position_ = -1;
    return grBOF;
  }
  if (next >= count) {
    position_ = count;
    return grEOF;
  }
  position_ = next;
  B(buffer) = RowBuffer{position_, bfCurrent};
  return grOK;
}

void RowsDataSet::InternalOpen() {
  // Definitions are rebuilt at each open because SetRows may have changed the columns. They are
  // added in column order, since GetFieldData takes FieldNo - 1 as the column index, and must be
  // there before CreateFields runs.
  field_defs_.Clear();
  for (const Column& c : columns_) field_defs_.Add(c.name, c.type, c.size);
  CreateFields();
  position_ = -1;
  open_ = true;
}

void RowsDataSet::InternalClose() {
  DestroyDataFields();
  open_ = false;
}

void RowsDataSet::InternalInitRecord(uint8_t* buffer) { B(buffer) = RowBuffer(); }

void RowsDataSet::InternalPost() { throw EDatabaseError("Cannot modify a read-only dataset"); }

void RowsDataSet::InternalDelete() { throw EDatabaseError("Cannot modify a read-only dataset"); }

void RowsDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  int64_t index = -1;
  // A bookmark of the wrong size leaves index at -1, so it is refused by the same range test as a
  // row that does not exist.
  if (bookmark.size() == sizeof index) std::memcpy(&index, bookmark.data(), sizeof index);
  if (index < 0 || index >= static_cast<int64_t>(rows_.size()))
    throw EDatabaseError("Record not found");
  position_ = index;
}

void RowsDataSet::InternalSetToRecord(uint8_t* buffer) { position_ = B(buffer).index; }

int64_t RowsDataSet::RecNo() {
  CheckActive();
  if (IsEmpty()) return -1;
  // Each fetch moves position_, so it is brought back in step before it is turned into a number
  // counted from 1.
  UpdateCursorPos();
  return position_ + 1;
}

void RowsDataSet::SetRecNo(int64_t value) {
  CheckBrowseMode();
  const auto count = static_cast<int64_t>(rows_.size());
  // With no rows the clamp below would have its low bound above its high one, which std::clamp
  // does not allow. No scroll events fire either.
  if (count == 0) return;
  if (BeforeScroll) BeforeScroll(*this);
  // With five rows, 0 becomes 1 and position 0, while 9 becomes 5 and position 4.
  position_ = std::clamp<int64_t>(value, 1, count) - 1;
  Resync();
  if (AfterScroll) AfterScroll(*this);
}

TBookmark RowsDataSet::GetBookmarkData(const uint8_t* buffer) {
  TBookmark bookmark(sizeof(int64_t));
  std::memcpy(bookmark.data(), &B(buffer).index, sizeof(int64_t));
  return bookmark;
}

TBookmarkFlag RowsDataSet::GetBookmarkFlag(const uint8_t* buffer) { return B(buffer).flag; }

void RowsDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) { B(buffer).flag = flag; }

bool RowsDataSet::GetFieldData(const TField& field, const uint8_t* buffer, Value& value) {
  const int64_t index = B(buffer).index;
  // FieldNo counts columns from 1, so a field numbered below that has no cell here. It reads as
  // null, as does a buffer that holds no row.
  if (field.FieldNo < 1 || index < 0 || index >= static_cast<int64_t>(rows_.size())) {
    value = Value();
    return false;
  }
  value = rows_[static_cast<size_t>(index)][static_cast<size_t>(field.FieldNo - 1)];
  return !value.IsNull();
}

void RowsDataSet::SetFieldData(TField&, uint8_t*, const Value&) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

// Reports no match for every request and leaves the cursor where it is.
bool RowsDataSet::FindRecord(bool, bool) { return false; }

}  // namespace platform::dataset
