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

namespace vel::storage_testing {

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

template <typename F>
int32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const EVelException& e) {
    return e.NativeError();
  }
  return 0;
}

struct Row {
  int32_t id;
  std::string name;
  std::string blob;  // "<null>" for a null field
  bool operator==(const Row& o) const { return id == o.id && name == o.name && blob == o.blob; }
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.id << "," << r.name << "," << r.blob.substr(0, 12) << "..." << r.blob.size()
            << "}";
}

class TableFixture {
 public:
  TableFixture(TVelProcessDatabaseData& db, const std::string& table_name, bool with_index = true)
      : db_(db) {
    table = db.GetTableData(table_name);
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = table_name;
    TVelFieldDefs fields;
    AddFields(fields);
    TVelIndexDefs indexes;
    if (with_index) {
      TVelIndexDef& def = indexes.AddIndexDef();
      def.Name = "BY_NAME";
      TVelIndexColumn column;
      column.FieldName = "NAME";
      column.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
      def.Columns.push_back(column);
    }
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table);
    cursor->RecordBuffer = cursor->AllocRecordBuffer();
    cursor->OldRecordBuffer = cursor->AllocRecordBuffer();
    if (with_index) index_id = table->IndexManager->IndexDefs().GetItem(0).ObjectID;
  }

  const TVelFieldDefs& Fields() const { return table->FieldManager->FieldDefs; }
  int32_t Offset(int32_t field) const { return Fields().GetItem(field).MemoryOffset; }

  void Fill(const Row& row) {
    uint8_t* b = cursor->RecordBuffer;
    std::memset(b, 0, cursor->RecordBufferSize);
    SetFieldNull(b, kId, false);
    std::memcpy(b + Offset(kId), &row.id, 4);
    SetFieldNull(b, kName, false);
    std::memcpy(b + Offset(kName), row.name.data(), row.name.size());
    SetFieldNull(b, kData, true);
    if (row.blob != "<null>") WriteBlob(row.blob);
  }
  void WriteBlob(const std::string& text) {
    std::unique_ptr<TVelStream> s = table->OpenBlob(*cursor, 0, kData, 0);
    s->Write(text.data(), static_cast<int32_t>(text.size()));
    table->SaveBlob(*cursor, kData, *s);
  }
  std::string ReadBlob(uint8_t flag = 0) {
    if (IsFieldNull(cursor->RecordBuffer, kData) && flag == 0) return "<null>";
    std::unique_ptr<TVelStream> s = table->OpenBlob(*cursor, flag, kData, 1);
    std::string text(static_cast<size_t>(s->GetSize()), '\0');
    s->Read(text.data(), static_cast<int32_t>(text.size()));
    return text;
  }
  Row Current() {
    Row row;
    std::memcpy(&row.id, cursor->RecordBuffer + Offset(kId), 4);
    row.name = reinterpret_cast<const char*>(cursor->RecordBuffer + Offset(kName));
    row.blob = ReadBlob();
    return row;
  }
  bool Insert(const Row& row) {
    Fill(row);
    return table->InsertRecord(*cursor);
  }
  // Every row in physical order (index_id -1) or in the order of an index.
  std::vector<Row> All(int32_t order = -1) {
    cursor->CurrentIndexID = order;
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    std::vector<Row> rows;
    while (cursor->GetRecord(grmNext) == nrOK) rows.push_back(Current());
    cursor->CurrentIndexID = -1;
    return rows;
  }
  // Positions the cursor on the record with that ID (physical walk).
  void GoTo(int32_t id) {
    cursor->CurrentIndexID = -1;
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    while (cursor->GetRecord(grmNext) == nrOK) {
      if (Current().id == id) {
        std::memcpy(cursor->OldRecordBuffer, cursor->RecordBuffer, cursor->RecordBufferSize);
        return;
      }
    }
    ADD_FAILURE() << "no record " << id;
  }

  TVelProcessDatabaseData& db_;
  TVelTableData* table = nullptr;
  std::unique_ptr<TVelCursor> cursor;
  int32_t index_id = -1;
};

}  // namespace vel::storage_testing
