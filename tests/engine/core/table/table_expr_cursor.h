/*
 * Lets a parsed expression find columns and reach their values in the record buffer of one cursor.
 * A column name is looked up in the table's field definitions and becomes a field number, which in
 * turn gives the offset, sizes and type with which raw record bytes are read or written. Only
 * references are held, so the table and the cursor must outlive the adapter. Memo reads give an
 * empty string.
 */
#pragma once
// An expression's view of a table cursor, for tests and benchmarks that filter tables with
// SQL expressions before the database components exist.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_variant.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/expr/expr_sources.h"
#include "platform/text/thai_collation.h"

namespace vel::testing {

// A column reference's view of a table cursor.
class TableExprCursor : public TVelExprCursor {
 public:
  TableExprCursor(TVelTableData& table, TVelCursor& cursor) : table_(table), cursor_(cursor) {}
  // The result is the position in FieldDefs, the same number GetField and SetFieldValue take; -1
  // means that no column has the name.
  int32_t FindField(std::string_view name) const override {
    const TVelFieldDefs& fields = table_.FieldManager->FieldDefs;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      if (platform::text::AsciiUpper(fields.GetItem(i).Name) == platform::text::AsciiUpper(name)) {
        return i;
      }
    }
    return -1;
  }
  Field GetField(int32_t no) const override {
    const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(no);
    return {def.MemoryOffset, def.MemorySize, def.Size, static_cast<TVelSQLType>(def.SQLType)};
  }
  const uint8_t* GetRecordBuffer() const override { return cursor_.RecordBuffer(); }
  std::string ReadMemo(const uint8_t*, int32_t) override { return {}; }
  void* AllocRecordBuffer(uint32_t& size) override {
    size = static_cast<uint32_t>(cursor_.RecordBufferSize);
    return MemoryManager().AllocMem(size);
  }
  void SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (value.IsNull()) {
      SetFieldNull(bytes, field_no, true);
      return;
    }
    const Field field = GetField(field_no);
    TVelVariant converted;
    converted.Assign(value, true);
    converted.ConvertTo(SQLTypeToStorageType(field.sql_type));
    // Clearing the whole field first keeps bytes of an older, longer value from showing behind a
    // shorter one. The copy stops at the field's memory size, so a longer value is cut and does
    // not run into the next field.
    std::memset(bytes + field.offset, 0, field.memory_size);
    std::memcpy(bytes + field.offset, converted.Data(),
                std::min<size_t>(converted.Size(), field.memory_size));
    SetFieldNull(bytes, field_no, false);
  }

 private:
  TVelTableData& table_;
  TVelCursor& cursor_;
};

}  // namespace vel::testing
