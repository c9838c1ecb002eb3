#pragma once
// The dataset contract's basic vocabulary: field types, dataset states, the value a field
// hands out and takes, the contract's error and the stream a BLOB field is read through.
//
// Text in a Value is always UTF-8; a date-time is the platform's (days since 30 December
// 1899, the time of day as the fraction). Conversions between kinds follow the fixed
// regional settings of platform/text, so they never depend on the machine's locale.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::dataset {

// Numbered as the framework numbers them; the engine's type table uses the same ordinals.
enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};

bool IsBlobFieldType(TFieldType type);
bool IsTextFieldType(TFieldType type);  // string, fixed char, wide string, memo kinds, GUID

enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsOpening,
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
};

struct TFilterOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
};

// Index option bits (the stored byte of an index's options).
enum TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
};

// A change a provider hands a dataset's update handler, and the handler's answer
// (uaApplied: done; uaFail, the value it starts with: not done).
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// The contract's own error ("Field 'X' not found", "Dataset not in edit or insert mode").
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// The silent stop: an operation given up on purpose (a dataset error handler's abort
// answer). The work after it does not run, and the error boundary shows nothing for it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// A field or parameter value. Converting a null gives 0, false or the empty text;
// converting text that does not read as the asked kind raises EDatabaseError.
class Value {
 public:
  enum class Kind : uint8_t { Null, Boolean, Integer, Float, Currency, DateTime, Text, Bytes };

  Value() = default;
  static Value Null() { return Value(); }
  static Value Bool(bool v);
  static Value Int(int64_t v);
  static Value Float(double v);
  static Value Currency(double v);
  static Value DateTime(double v);
  static Value Text(std::string utf8);
  static Value Bytes(std::string bytes);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }

  bool AsBoolean() const;
  int64_t AsLargeInt() const;
  int32_t AsInteger() const;
  double AsFloat() const;
  double AsDateTime() const;
  // Numbers in the fixed format, dates as dd/mm/yyyy [hh:nn:ss], booleans True/False.
  std::string AsString() const;

  bool operator==(const Value& other) const;

 private:
  static Value Make(Kind kind, int64_t i, double f, std::string text);

  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

// The stream a BLOB field is read and written through (same shape as the engine's
// streams, so one class can serve both). origin: 0 from the start, 1 from the current
// position, 2 from the end.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t new_size) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
};

}  // namespace platform::dataset
