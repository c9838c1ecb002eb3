/*
 * Creates one small table in a process database and moves rows between a plain struct and the
 * cursor's record buffer. The fixture makes the table first, attaches it to its cursor and then
 * gives that cursor buffers of its own; the inherited helpers work on whatever those two pointers
 * name. Writing goes from struct to buffer to table, with the blob saved through the table on the
 * way, and reading goes back the same way. The cursor is shared state: a walk or a fill replaces
 * the record that an earlier helper left in it.
 */
#pragma once
// A table of either process database reached through a cursor, as the components reach
// it: ID INTEGER, NAME CHAR(20), DATA BLOB (zlib, 512-byte blocks), indexed on NAME.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/compression.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/process_database.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel::storage_testing {

// Positions in the specs list of AddFields. Offset and the null flags are looked up by these
// numbers, so the two must keep the same order.
constexpr int32_t kId = 0, kName = 1, kData = 2;

inline void AddFields(TVelFieldDefs& fields) {
  const struct {
    const char* name;
    uint8_t type;
    int32_t size;
  } specs[] = {{"ID", sqlInteger, 0}, {"NAME", sqlChar, 20}, {"DATA", sqlBlob, 0}};
  for (const auto& s : specs) {
    TVelFieldDef& def = fields.AddFieldDef();
    def.Name = s.name;
    def.SetDataType(s.type, s.size);
    if (s.type == sqlBlob) {
      def.BlobBlockSize = 512;
      def.BlobCompressionAlgorithm = caZlib;
    }
  }
}

// The index BY_NAME on NAME.
inline void AddNameIndex(TVelIndexDefs& indexes) {
  TVelIndexDef& def = indexes.AddIndexDef();
  def.Name = "BY_NAME";
  TVelIndexColumn column;
  column.FieldName = "NAME";
  column.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
  def.Columns.push_back(column);
}

using testing::NativeErrorOf;

struct Row {
  int32_t id;
  std::string name;
  std::string blob;  // "<null>" for a null field
  bool operator==(const Row& o) const { return id == o.id && name == o.name && blob == o.blob; }
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  // Shows at most 12 characters of the blob and then its full length, so a failed comparison of
  // long values stays readable.
  return os << "{" << r.id << "," << r.name << "," << r.blob.substr(0, 12) << "..." << r.blob.size()
            << "}";
}

// Rows of the test table through a cursor: filling the record buffer, reading it back and
// walking the table. The owner points rows_table_ and rows_cursor_ at its own.
class RowAccess {
 public:
  virtual ~RowAccess() = default;

  const TVelFieldDefs& Fields() const { return rows_table_->FieldManager->FieldDefs; }
  int32_t Offset(int32_t field) const { return Fields().GetItem(field).MemoryOffset; }

  // The whole buffer is zeroed first, so the bytes after a short name are zero and Current can
  // read NAME as a terminated string. The name is copied without a length check, so it has to fit
  // the 20-character column.
  void Fill(const Row& row) {
    uint8_t* b = rows_cursor_->RecordBuffer();
    BeforeFill(b);
    std::memset(b, 0, rows_cursor_->RecordBufferSize);
    SetFieldNull(b, kId, false);
    std::memcpy(b + Offset(kId), &row.id, 4);
    SetFieldNull(b, kName, false);
    std::memcpy(b + Offset(kName), row.name.data(), row.name.size());
    // DATA starts out null and only the text "<null>" leaves it so; an empty string still goes
    // through WriteBlob.
    SetFieldNull(b, kData, true);
    if (row.blob != "<null>") WriteBlob(row.blob);
  }
  // Fills a stream opened on the field and passes it to SaveBlob, which works on the cursor's
  // present record buffer. Fill must therefore have prepared that buffer, and InsertRecord comes
  // afterwards.
  void WriteBlob(const std::string& text) {
    std::unique_ptr<TVelStream> s = rows_table_->OpenBlob(*rows_cursor_, 0, kData, 0);
    s->Write(text.data(), static_cast<int32_t>(text.size()));
    rows_table_->SaveBlob(*rows_cursor_, kData, *s);
  }
  // A null field is answered without opening a stream only when flag is 0. With another flag the
  // stream is opened even for a null field, so a test can see what the flag itself does.
  std::string ReadBlob(uint8_t flag = 0) {
    if (IsFieldNull(rows_cursor_->RecordBuffer(), kData) && flag == 0) return "<null>";
    std::unique_ptr<TVelStream> s = rows_table_->OpenBlob(*rows_cursor_, flag, kData, 1);
    std::string text(static_cast<size_t>(s->GetSize()), '\0');
    s->Read(text.data(), static_cast<int32_t>(text.size()));
    return text;
  }
  Row Current() {
    Row row;
    std::memcpy(&row.id, rows_cursor_->RecordBuffer() + Offset(kId), 4);
    row.name = reinterpret_cast<const char*>(rows_cursor_->RecordBuffer() + Offset(kName));
    row.blob = ReadBlob();
    return row;
  }
  bool Insert(const Row& row) {
    Fill(row);
    return rows_table_->InsertRecord(*rows_cursor_);
  }
  // Every row in physical order (index_id -1) or in the order of an index.
  std::vector<Row> All(int32_t order = -1) {
    rows_cursor_->CurrentIndexID = order;
    // Standing before the first record makes the first grmNext deliver it. The loop stops at any
    // result but nrOK, so an error shows up as a shorter list.
    rows_cursor_->BOF = 1;
    rows_cursor_->EOF_ = 0;
    std::vector<Row> rows;
    while (rows_cursor_->GetRecord(grmNext) == nrOK) rows.push_back(Current());
    rows_cursor_->CurrentIndexID = -1;
    return rows;
  }
  // Positions the cursor on the record with that ID (physical walk).
  void GoTo(int32_t id) {
    rows_cursor_->CurrentIndexID = -1;
    rows_cursor_->BOF = 1;
    rows_cursor_->EOF_ = 0;
    while (rows_cursor_->GetRecord(grmNext) == nrOK) {
      if (Current().id == id) {
        // Keeps the found row as the old record, so that a Fill followed by UpdateRecord still has
        // the previous contents at hand.
        std::memcpy(rows_cursor_->OldRecordBuffer(), rows_cursor_->RecordBuffer(),
                    rows_cursor_->RecordBufferSize);
        return;
      }
    }
    // This failure does not stop the test: the caller carries on with a cursor that has run past
    // its last record.
    ADD_FAILURE() << "no record " << id;
  }

 protected:
  // Runs on the record buffer before Fill clears it.
  virtual void BeforeFill(uint8_t*) {}

  // Plain pointers that own nothing. They are null until the derived constructor sets them, and
  // the helpers use them without a check.
  TVelTableData* rows_table_ = nullptr;
  TVelCursor* rows_cursor_ = nullptr;
};

class TableFixture : public RowAccess {
 public:
  TableFixture(TVelProcessDatabaseData& db, const std::string& table_name, bool with_index = true)
      : db_(db) {
    table = db.GetTableData(table_name);
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = table_name;
    rows_table_ = table;
    rows_cursor_ = cursor.get();
    TVelFieldDefs fields;
    AddFields(fields);
    TVelIndexDefs indexes;
    if (with_index) AddNameIndex(indexes);
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table);
    cursor->OwnRecordBuffer(TVelRecordSlot::Record);
    cursor->OwnRecordBuffer(TVelRecordSlot::OldRecord);
    // The ID is read from the table's own definitions after creation. Without an index it stays
    // -1, which All takes as physical order.
    if (with_index) index_id = table->IndexManager->IndexDefs().GetItem(0).ObjectID;
  }

  // Held by reference, so the database has to outlive the fixture.
  TVelProcessDatabaseData& db_;
  TVelTableData* table = nullptr;
  std::unique_ptr<TVelCursor> cursor;
  int32_t index_id = -1;
};

}  // namespace vel::storage_testing
