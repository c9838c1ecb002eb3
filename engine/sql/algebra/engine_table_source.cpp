#include "engine/sql/algebra/engine_table_source.h"

#include <string>

#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/field_defs.h"

namespace vel {

TVelAOEngineTable::TVelAOEngineTable(TVelTableData& table, int32_t session_id) : table_(table) {
  cursor_.TableName = table.Name;
  cursor_.SessionID = session_id;
  cursor_.AttachTableData(&table);
  cursor_.RecordBuffer = cursor_.AllocRecordBuffer();
  cursor_.OldRecordBuffer = cursor_.AllocRecordBuffer();
  const TVelFieldDefs& defs = table.FieldManager->FieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TVelFieldDef& def = defs.GetItem(i);
    columns_.push_back({def.Name, static_cast<TVelSQLType>(def.SQLType), def.Size, 0});
  }
}

TVelAOEngineTable::~TVelAOEngineTable() {
  cursor_.FreeRecordBuffer(cursor_.RecordBuffer);
  cursor_.FreeRecordBuffer(cursor_.OldRecordBuffer);
  cursor_.DetachTableData();
}

void TVelAOEngineTable::First() {
  cursor_.BOF = 1;
  cursor_.EOF_ = 0;
  Next();
}

void TVelAOEngineTable::Next() { eof_ = cursor_.GetRecord(grmNext) != nrOK; }

void TVelAOEngineTable::GetValue(int32_t column, TVelVariant& value) {
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(column);
  const auto type = static_cast<TVelStorageType>(def.StorageType);
  const uint8_t* buffer = cursor_.RecordBuffer;
  value.Clear(type);
  if (IsFieldNull(buffer, column)) return;
  if (IsBlobDataType(type)) {
    std::unique_ptr<TVelStream> blob = table_.OpenBlob(cursor_, 0, column, 1);
    std::string data(static_cast<size_t>(blob->GetSize()), '\0');
    if (!data.empty()) blob->Read(data.data(), static_cast<int32_t>(data.size()));
    value.Clear(type == stMemo ? stString : type);
    if (type == stMemo) {
      value.SetAsString(data);
    } else if (!data.empty()) {
      value.SetData(data.data(), static_cast<int32_t>(data.size()), true, type);
    }
    return;
  }
  value.SetData(buffer + def.MemoryOffset, def.MemorySize, true, type);
}

int64_t TVelAOEngineTable::RecordCount() { return table_.GetRecordCount(cursor_); }

std::unique_ptr<TVelAOSource> TVelAOEngineTableOpener::OpenTable(const TVelAOTableSpec& spec) {
  auto* table = dynamic_cast<TVelTableData*>(database_.FindTableData(spec.TableName));
  if (table == nullptr) {
    RaiseFmt(10303, "Cannot open table %s, InMemory = %d",
             {spec.TableName, spec.InMemory ? 1 : 0});
  }
  return std::make_unique<TVelAOEngineTable>(*table, session_id_);
}

}  // namespace vel
