/*
 * Turns numbers, flags and names into the bytes of the stored schema and back. The integer
 * functions share two templates built on shifts, and the string and count functions build on the
 * integer ones. The bytes carry no tags, so a reader must call the functions in the order in which
 * the writer did.
 */
#include "engine/core/schema/definition_stream.h"

#include <type_traits>

#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/thai_collation.h"

namespace vel {

std::string CutToShortString(std::string_view text) {
  return std::string(text.substr(0, kMaxShortStringLength));
}

// Lengths are compared first, so the loop can index both texts with the same i.
bool SameSchemaName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (platform::text::AsciiUpper(a[i]) != platform::text::AsciiUpper(b[i])) return false;
  }
  return true;
}

namespace defstream {
namespace {

template <typename T>
void WriteLittleEndian(TVelStream& stream, T value, int32_t code) {
  uint8_t bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  // The lowest byte goes first: 258 as an int32 is written as 2, 1, 0, 0. Going through the
  // unsigned type makes -1 four bytes of 255.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  WriteStreamChecked(bytes, sizeof(T), stream, ItemCode(code));
}

template <typename T>
T ReadLittleEndian(TVelStream& stream, int32_t code) {
  uint8_t bytes[sizeof(T)];
  ReadStreamChecked(bytes, sizeof(T), stream, ItemCode(code));
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    // The byte is widened before the shift; as a plain int it could not be shifted by the up to 56
    // bits an int64 needs.
    bits |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  }
  return static_cast<T>(bits);
}

}  // namespace

void WriteUInt8(TVelStream& stream, uint8_t value, int32_t code) {
  WriteStreamChecked(&value, 1, stream, ItemCode(code));
}
void WriteInt32(TVelStream& stream, int32_t value, int32_t code) {
  WriteLittleEndian<int32_t>(stream, value, code);
}
void WriteInt64(TVelStream& stream, int64_t value, int32_t code) {
  WriteLittleEndian<int64_t>(stream, value, code);
}
void WriteBool(TVelStream& stream, bool value, int32_t code) {
  WriteUInt8(stream, value ? 1 : 0, code);
}
uint8_t ReadUInt8(TVelStream& stream, int32_t code) {
  uint8_t value = 0;
  ReadStreamChecked(&value, 1, stream, ItemCode(code));
  return value;
}
int32_t ReadInt32(TVelStream& stream, int32_t code) {
  return ReadLittleEndian<int32_t>(stream, code);
}
int64_t ReadInt64(TVelStream& stream, int32_t code) {
  return ReadLittleEndian<int64_t>(stream, code);
}
// Any nonzero byte reads as true, though WriteBool writes only 0 and 1.
bool ReadBool(TVelStream& stream, int32_t code) { return ReadUInt8(stream, code) != 0; }

void WriteShortString(TVelStream& stream, const std::string& text, int32_t length_code,
                      int32_t chars_code) {
  // Tested before anything is written, since the cast to one byte below would turn a length of 256
  // into 0. The message quotes only the first 40 characters.
  if (text.size() > kMaxShortStringLength) {
    RaiseFmt(length_code, "Name is too long to store (%d characters, at most 255): '%s'",
             {static_cast<int64_t>(text.size()), ProgramName(text.substr(0, 40))});
  }
  WriteUInt8(stream, static_cast<uint8_t>(text.size()), length_code);
  // An empty text is stored as its length byte alone.
  if (!text.empty()) {
    WriteStreamChecked(text.data(), static_cast<int32_t>(text.size()), stream,
                       ItemCode(chars_code));
  }
}

std::string ReadShortString(TVelStream& stream, int32_t length_code, int32_t chars_code) {
  uint8_t length = ReadUInt8(stream, length_code);
  // The length comes from a single byte, so even damaged data asks for no more than 255 characters
  // here.
  std::string text(length, '\0');
  if (length > 0) ReadStreamChecked(text.data(), length, stream, ItemCode(chars_code));
  return text;
}

int32_t ReadCount(TVelStream& stream, int32_t code) {
  int32_t count = ReadInt32(stream, code);
  if (count < 0) RaiseDamaged(code, "count", count);
  return count;
}

void RaiseDamaged(int32_t code, std::string_view what, int64_t value) {
  RaiseFmt(code, "Invalid %s in stored schema: %d. Possibly data is corrupted",
           {std::string(what), value});
}

}  // namespace defstream
}  // namespace vel
