#pragma once
// TVelVariant: the engine's value holder — one value of one storage type, or null.
// Expression results, SQL parameters, field defaults and constraint bounds live in it.
//
// Invariants:
//  - the value is null when the null flag is set or there is no buffer;
//  - the buffer holds the value exactly as data_types.h lays it out; text values count
//    their terminating zero in size (8-bit text of n characters: n + 1; wide: 2 × (n + 1));
//  - an owned buffer is a memory-manager block freed by the variant, or, for a value of at
//    most kInlineSize bytes, bytes inside the variant itself (most numbers, dates and codes:
//    no block to take and free per value); a borrowed one (see SetData/Assign without copy)
//    is never freed here and must outlive its use. Data() of an inline value moves with the
//    variant, so a pointer to it is good only while the variant stays where it is;
//  - a variant that has a type keeps it: setters of another type convert into it;
//  - the empty text is null: setting "" leaves the value null.
//
// Stream form (SaveToStream/LoadFromStream):
//   storage type  1 byte
//   null flag     1 byte (non-zero = null; then nothing follows)
//   size          int32 little-endian
//   data          size bytes
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/data_types.h"
#include "engine/core/base/value_conversion.h"

namespace vel {

class TVelStream;

// The dataset layer's variant, for SetAsVariant/GetAsVariant. Type codes follow the
// platform's variant codes; 8-bit strings are CP874.
struct PlatformVariant {
  enum Type : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 256,
  };

  uint16_t type = varEmpty;
  int64_t int_value = 0;     // integer kinds and boolean (0 / 1)
  double float_value = 0;    // single, double, currency, date
  std::string text;          // varString (and codes 257..287)
  std::u16string wide_text;  // varOleStr

  static PlatformVariant Null() { return Of(varNull); }
  static PlatformVariant Int(uint16_t type, int64_t v) {
    PlatformVariant r = Of(type);
    r.int_value = v;
    return r;
  }
  static PlatformVariant Float(uint16_t type, double v) {
    PlatformVariant r = Of(type);
    r.float_value = v;
    return r;
  }
  static PlatformVariant Str(std::string v) {
    PlatformVariant r = Of(varString);
    r.text = std::move(v);
    return r;
  }
  static PlatformVariant OleStr(std::u16string v) {
    PlatformVariant r = Of(varOleStr);
    r.wide_text = std::move(v);
    return r;
  }
  static PlatformVariant Of(uint16_t type) {
    PlatformVariant r;
    r.type = type;
    return r;
  }
};

class TVelVariant {
 public:
  static constexpr uint8_t kNullFlag = 255;
  static constexpr uint8_t kNotOwnedFlag = 255;
  static constexpr uint8_t kInlineFlag = 1;
  static constexpr int32_t kInlineSize = 16;

  // A null value of the given type (0 = no type yet).
  explicit TVelVariant(TVelStorageType type = stNone) : data_type_(type) {}
  ~TVelVariant();
  TVelVariant(const TVelVariant&) = delete;
  TVelVariant& operator=(const TVelVariant&) = delete;
  TVelVariant(TVelVariant&& other) noexcept;
  TVelVariant& operator=(TVelVariant&& other) noexcept;

  // --- State and raw access
  TVelStorageType DataType() const { return data_type_; }
  int32_t Size() const { return size_; }
  const void* Data() const { return Buf(); }
  // The value is the variant's own (a block or inline bytes), not borrowed.
  bool OwnsData() const { return not_owned_ != kNotOwnedFlag; }
  // The value sits in a memory-manager block the variant frees (what it costs beyond the
  // variant itself).
  bool HasBlock() const { return not_owned_ == 0 && data_ != nullptr; }

  // Sets the null flag; keeps type and buffer.
  void SetNull() { null_ = kNullFlag; }
  // Frees an owned buffer; no buffer, the given type, size 0, owned, null.
  void Clear(TVelStorageType type);
  void Clear() { Clear(data_type_); }
  bool IsNull() const { return null_ != 0 || Buf() == nullptr; }
  // Raises 30016 "Value is Null".
  void CheckNotNull() const;
  // A null value only takes the type; a value is converted, and becomes a null of the new
  // type when it cannot be.
  void SetDataType(TVelStorageType type);
  // Takes source's type, size and null flag; with copy the buffer is copied (owned), without
  // it the source's buffer is borrowed.
  void Assign(const TVelVariant& source, bool copy);
  // With copy: the own block is reused when it is owned and of exactly that size. Without
  // copy the caller's buffer is borrowed. The value becomes present.
  void SetData(const void* buffer, int32_t size, bool copy, TVelStorageType type);
  // False when null or an empty 8-bit text; raises 20056 when buffer_size (>= 0) is smaller
  // than the value; otherwise copies the value and returns true.
  bool GetData(void* buffer, int32_t buffer_size = -1) const;

  // The generic setter: buffer holds a value of type (text given as zero-terminated text).
  void SetTypedValue(const void* buffer, TVelStorageType type);
  // The generic getter for fixed-size types: writes the value converted to type.
  void GetTypedValue(void* buffer, TVelStorageType type) const;
  // Converts the held value in place.
  void ConvertTo(TVelStorageType type);

  // --- Typed accessors. Setters convert into the held type; getters raise 30016 on null
  // and convert when the held type differs.
  void SetAsShortInt(int8_t v) { SetTypedValue(&v, stShortInt); }
  void SetAsSmallInt(int16_t v) { SetTypedValue(&v, stSmallInt); }
  void SetAsInteger(int32_t v) { SetTypedValue(&v, stInteger); }
  void SetAsLargeInt(int64_t v) { SetTypedValue(&v, stLargeInt); }
  void SetAsByte(uint8_t v) { SetTypedValue(&v, stByte); }
  void SetAsWord(uint16_t v) { SetTypedValue(&v, stWord); }
  void SetAsCardinal(uint32_t v) { SetTypedValue(&v, stCardinal); }
  void SetAsSingle(float v) { SetTypedValue(&v, stSingle); }
  void SetAsDouble(double v) { SetTypedValue(&v, stDouble); }
  // Stored in the 10-byte form.
  void SetAsExtended(double v);
  void SetAsDateValue(int32_t v) { SetTypedValue(&v, stDate); }
  void SetAsDate(TDateTime v);
  void SetAsTimeValue(int32_t v) { SetTypedValue(&v, stTime); }
  void SetAsTime(TDateTime v);
  void SetAsDateTimeValue(const TVelDateTimeValue& v) { SetTypedValue(&v, stDateTime); }
  void SetAsDateTime(TDateTime v);
  // False is 0, true -1.
  void SetAsBoolean(bool v);
  void SetAsCurrency(double v) { SetTypedValue(&v, stCurrency); }
  // 8-bit (CP874) text; stops at an embedded zero. The empty text leaves the value null.
  void SetAsString(std::string_view v);
  void SetAsWideString(std::u16string_view v);

  int8_t GetAsShortInt() const { return Get<int8_t>(stShortInt); }
  int16_t GetAsSmallInt() const { return Get<int16_t>(stSmallInt); }
  int32_t GetAsInteger() const { return Get<int32_t>(stInteger); }
  int64_t GetAsLargeInt() const { return Get<int64_t>(stLargeInt); }
  uint8_t GetAsByte() const { return Get<uint8_t>(stByte); }
  uint16_t GetAsWord() const { return Get<uint16_t>(stWord); }
  uint32_t GetAsCardinal() const { return Get<uint32_t>(stCardinal); }
  float GetAsSingle() const { return Get<float>(stSingle); }
  double GetAsDouble() const { return Get<double>(stDouble); }
  double GetAsExtended() const;
  int32_t GetAsDateValue() const { return Get<int32_t>(stDate); }
  TDateTime GetAsDate() const;
  int32_t GetAsTimeValue() const { return Get<int32_t>(stTime); }
  TDateTime GetAsTime() const;
  TVelDateTimeValue GetAsDateTimeValue() const { return Get<TVelDateTimeValue>(stDateTime); }
  // The platform date-time of the value: a TIME gives its time of day alone; a day outside
  // the calendar (IsCalendarDateValue, e.g. a date a file kept from before such dates were
  // refused) raises the cast error 30051, from the value's type to STRING, as reading it as
  // text does, instead of a date-time no text conversion takes.
  TDateTime GetAsDateTime() const;
  bool GetAsBoolean() const { return Get<int16_t>(stLogical) != 0; }
  double GetAsCurrency() const { return Get<double>(stCurrency); }
  std::string GetAsString() const;
  std::u16string GetAsWideString() const;

  // Raises 30113 for an unsupported variant type.
  void SetAsVariant(const PlatformVariant& v);
  // Raises 30114 for MEMO, WIDEMEMO, BYTES and VARBYTES. A BLOB becomes an 8-bit string of
  // its bytes (without the final byte, which for BLOBs made from text is the zero).
  PlatformVariant GetAsVariant() const;

  // --- Predicates on the held type
  bool IsNumeric() const { return IsNumericDataType(data_type_); }
  bool IsString() const { return IsStringDataType(data_type_); }
  bool IsWideString() const { return IsWideStringDataType(data_type_); }
  bool IsBlob() const { return IsBlobDataType(data_type_); }
  bool IsDateTime() const { return IsDateTimeDataType(data_type_); }
  // Characters a text value's buffer holds, the zeros after the text included (a column's
  // declared size); -1 when null or not text.
  int32_t GetStringLength() const;
  // Characters of the text itself, up to its first zero; -1 when null or not text.
  int32_t GetTextLength() const;

  // --- Arithmetic, in place on this (left) operand. There is no subtraction: negate and
  // add. Integer results are computed at 32 bits (64 for LARGEINT, unsigned 32 for
  // CARDINAL) with overflow raising EIntOverflow; narrower types wrap when stored.
  void Negate();
  void Add(const TVelVariant& other);
  void Multiply(const TVelVariant& other);
  // Platform errors while dividing (division by zero, overflow) become 30128.
  void Divide(const TVelVariant& other);
  // Raw codes as CompareDataValues; without raw, nulls fold in lowest (3→1, 4→2, 5→0).
  // With partial, texts are compared on the length of the shorter one.
  uint8_t Compare(const TVelVariant& other, bool raw, bool partial, bool ignore_case) const;

  // --- Streams (codes 10179..10182 writing, 10183..10186 reading).
  void SaveToStream(TVelStream& stream) const;
  void LoadFromStream(TVelStream& stream);

 private:
  template <typename V>
  V Get(TVelStorageType type) const {
    V v;
    GetTypedValue(&v, type);
    return v;
  }
  void SetTextValue(const void* text, size_t byte_count, TVelStorageType type);
  void TakeBlock(void* block, int32_t size);
  // The value becomes a copy of size bytes at source (which may lie in the own buffer).
  void StoreCopy(const void* source, int32_t size);
  // A buffer of the variant's own that may be written in place (inline or an owned block).
  bool HasOwnBuffer() const { return not_owned_ != kNotOwnedFlag && Buf() != nullptr; }
  // Where the value's bytes are: the inline bytes, or the block or borrowed buffer.
  void* Buf() const {
    return not_owned_ == kInlineFlag ? const_cast<unsigned char*>(inline_) : data_;
  }
  void ReleaseBuffer();
  void LeaveMovedFrom();
  // op: 0 add, 1 multiply, 2 divide.
  void Arithmetic(const TVelVariant& other, int op);

  TVelStorageType data_type_ = stNone;
  uint8_t not_owned_ = 0;  // 0 an owned block, kInlineFlag inline_, kNotOwnedFlag borrowed
  uint8_t null_ = kNullFlag;
  int32_t size_ = 0;
  union {
    void* data_ = nullptr;                // an owned block or a borrowed buffer
    unsigned char inline_[kInlineSize];  // the value itself, when not_owned_ says so
  };
};

}  // namespace vel
