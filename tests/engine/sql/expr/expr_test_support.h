/*
 * Gives expression tests a record to read and a text form of the trees they build. FakeCursor
 * keeps one record as raw bytes plus a separate memo string; the setters write them, and the
 * cursor overrides hand them to the code under test. Byte 0 of the record holds one null bit per
 * field, so a value counts as present only once its bit is cleared. Dump walks a tree recursively,
 * taking operator labels from CodeName and constants from ValueText.
 */
#pragma once
// Test helpers for expression trees: a cursor over one in-memory record and a tree printer.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/sql/expr/expr_aggregated.h"
#include "engine/sql/expr/expr_arithmetic.h"
#include "engine/sql/expr/expr_functions.h"
#include "engine/sql/expr/expr_logic.h"
#include "engine/sql/expr/expression.h"

namespace vel::testing_support {

// A cursor over one record: S SMALLINT, I INTEGER, F FLOAT, NAME CHAR(20), N INTEGER
// (null unless set), W WIDESTRING(10), M MEMO.
class FakeCursor : public TVelExprCursor {
 public:
  // These numbers serve as index into fields_, as position in kNames and as null bit, so all three
  // must keep the same order.
  static constexpr int kS = 0, kI = 1, kF = 2, kName = 3, kN = 4, kW = 5, kM = 6;

  FakeCursor() {
    // Offsets are packed after the null byte: each one is the previous offset plus its memory
    // size, ending at 62 + 10 = 72, the buffer size below. Text fields have room for a terminator:
    // 20 + 1 bytes for NAME, (10 + 1) * 2 for W.
    fields_ = {{1, 2, 0, sqlSmallInt},  {3, 4, 0, sqlInteger},  {7, 8, 0, sqlFloat},
               {15, 21, 20, sqlString}, {36, 4, 0, sqlInteger}, {40, 22, 10, sqlWideString},
               {62, 10, 0, sqlMemo}};
    buffer_.assign(72, 0);
    buffer_[0] = 0xFF;  // every field null
  }

  int32_t FindField(std::string_view name) const override {
    static const char* const kNames[] = {"S", "I", "F", "NAME", "N", "W", "M"};
    std::string upper(name);
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < 7; ++i) {
      if (upper == kNames[i]) return i;
    }
    return -1;
  }
  Field GetField(int32_t no) const override { return fields_.at(no); }
  // No method resizes buffer_ after construction, so later setter calls show through a pointer
  // already handed out.
  const uint8_t* GetRecordBuffer() const override { return buffer_.data(); }
  // Both arguments are ignored, as the single memo text lives outside the record.
  std::string ReadMemo(const uint8_t*, int32_t) override { return memo_; }
  void* AllocRecordBuffer(uint32_t& size) override {
    size = static_cast<uint32_t>(buffer_.size());
    void* buffer = MemoryManager().GetMem(size);
    std::memset(buffer, 0, size);
    // A new record starts with every field null, like the cursor's own; this class never frees it.
    static_cast<uint8_t*>(buffer)[0] = 0xFF;
    return buffer;
  }
  void SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (value.IsNull()) {
      // The old value bytes stay in place; only the bit marks the null, e.g. 0x08 for field 3.
      bytes[0] |= static_cast<uint8_t>(1u << field_no);
      return;
    }
    TVelVariant converted;
    converted.Assign(value, true);
    // Works on a copy, so the caller's value keeps its type.
    converted.ConvertTo(SQLTypeToStorageType(fields_[field_no].sql_type));
    const Field& field = fields_[field_no];
    // Clearing the whole slot first keeps the tail of a longer earlier value from surviving behind
    // a shorter one.
    std::memset(bytes + field.offset, 0, field.memory_size);
    std::memcpy(bytes + field.offset, converted.Data(),
                std::min<size_t>(converted.Size(), field.memory_size));
    bytes[0] &= static_cast<uint8_t>(~(1u << field_no));
  }

  void SetNull(int field) { buffer_[0] |= static_cast<uint8_t>(1u << field); }
  template <typename T>
  void Set(int field, T value) {
    // Copies raw bytes without conversion, so T must match the field's storage: int16_t for kS,
    // int32_t for kI or kN, double for kF.
    std::memcpy(&buffer_[fields_[field].offset], &value, sizeof value);
    buffer_[0] &= static_cast<uint8_t>(~(1u << field));
  }
  void SetText(int field, const std::string& text) {
    std::memset(&buffer_[fields_[field].offset], 0, fields_[field].memory_size);
    // Text must fit the slot; 20 characters in NAME still leave one zero byte at the end.
    std::memcpy(&buffer_[fields_[field].offset], text.data(), text.size());
    buffer_[0] &= static_cast<uint8_t>(~(1u << field));
  }
  void SetWide(int field, const std::u16string& text) {
    std::memset(&buffer_[fields_[field].offset], 0, fields_[field].memory_size);
    // Two bytes per UTF-16 unit, so 10 units fill 20 of W's 22 bytes.
    std::memcpy(&buffer_[fields_[field].offset], text.data(), text.size() * 2);
    buffer_[0] &= static_cast<uint8_t>(~(1u << field));
  }
  void SetMemo(const std::string& text) {
    memo_ = text;
    // The field's bytes in the record stay untouched; only its null bit changes.
    buffer_[0] &= static_cast<uint8_t>(~(1u << kM));
  }

 private:
  std::vector<Field> fields_;
  std::vector<uint8_t> buffer_;
  std::string memo_;
};

inline std::string ValueText(const TVelVariant& value) {
  if (value.IsNull()) return "NULL";
  if (value.DataType() == stLogical) return value.GetAsBoolean() ? "TRUE" : "FALSE";
  // Quotes keep the string '5' distinct from the number 5 in expected dumps.
  if (value.IsString()) return "'" + value.GetAsString() + "'";
  return value.GetAsString();
}

inline std::string CodeName(const TVelExprNode& node) {
  switch (node.GetCode()) {
    case ecIn:
      return "IN";
    case ecNotIn:
      return "NOT IN";
    case ecBetween:
      return "BETWEEN";
    case ecNotBetween:
      return "NOT BETWEEN";
    case ecLength:
      return "LENGTH";
    case ecPos:
      return "POS";
    case ecSubstring:
      return "SUBSTRING";
    case ecSysDate:
      return "SYSDATE";
    case ecCurrentDate:
      return "CURRENT_DATE";
    case ecCurrentTime:
      return "CURRENT_TIME";
    case ecToDate:
      return "TODATE";
    case ecToString:
      return "TOSTRING";
    case ecLastAutoinc:
      return "LASTAUTOINC";
    case ecMimeToBin:
      return "MIMETOBIN";
    case ecRowNum:
      return "ROWNUM";
    case ecCast:
      return "CAST:" + SQLTypeToName(static_cast<const TVelExprNodeCast&>(node).GetTarget());
    default:
      break;
  }
  if (node.GetCode() >= ecAbs && node.GetCode() <= ecSqrt) {
    // Maps by distance from ecAbs, so the codes up to ecSqrt and the reserved words from kwABS
    // must stay in the same order.
    return std::string(SQLReservedWords[kwABS + node.GetCode() - ecAbs]);
  }
  return GetOperatorName(node.GetCode());
}

// (op operand ...), constants as values, columns as [table.]name; "~" marks a partial
// comparison.
inline std::string Dump(const TVelExprNode& node) {
  // Constants and columns are leaves and return without parentheses, which ends the recursion.
  if (auto* constant = dynamic_cast<const TVelExprNodeConst*>(&node)) {
    return ValueText(constant->Value());
  }
  if (auto* field = dynamic_cast<const TVelExprNodeField*>(&node)) {
    return field->GetTableName().empty() ? field->GetColumnName()
                                         : field->GetTableName() + "." + field->GetColumnName();
  }
  std::string text = "(";
  // CASE nodes are recognised by class, before CodeName is asked for a label.
  text += dynamic_cast<const TVelExprNodeCase*>(&node) != nullptr ? "CASE" : CodeName(node);
  if (auto* date = dynamic_cast<const TVelExprNodeDateFunction*>(&node)) {
    if (!date->GetPicture().empty()) text += " '" + date->GetPicture() + "'";
  }
  if (auto* comparison = dynamic_cast<const TVelExprNodeComparison*>(&node)) {
    if (comparison->IsPartial()) text += "~";
  }
  // Operands follow in node order, so LENGTH over an unqualified column NAME gives (LENGTH NAME).
  for (int32_t i = 0; i < node.GetOperandCount(); ++i) text += " " + Dump(*node.GetOperand(i));
  return text + ")";
}

}  // namespace vel::testing_support
