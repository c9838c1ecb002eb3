#pragma once
// Field-by-field reading and writing of the schema's stored forms. Every item goes through
// the strict stream functions with the native code of that item, so a truncated structure
// names the item that was cut. Numbers are little-endian whatever the host.
//
// Short strings (names) are a length byte N and N characters, so they hold at most 255
// characters; a longer name is refused when written rather than cut, since a cut name
// would no longer find the object it names.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/vel_stream.h"

namespace vel {

constexpr int32_t kMaxShortStringLength = 255;

// The first 255 characters of text: what a short string keeps of a longer assignment.
std::string CutToShortString(std::string_view text);

// Schema names match when they are equal after upper-casing (ASCII letters only: Thai has
// no case).
bool SameSchemaName(std::string_view a, std::string_view b);

namespace defstream {

void WriteUInt8(TVelStream& stream, uint8_t value, int32_t code);
void WriteInt32(TVelStream& stream, int32_t value, int32_t code);
void WriteInt64(TVelStream& stream, int64_t value, int32_t code);
void WriteBool(TVelStream& stream, bool value, int32_t code);
uint8_t ReadUInt8(TVelStream& stream, int32_t code);
int32_t ReadInt32(TVelStream& stream, int32_t code);
int64_t ReadInt64(TVelStream& stream, int32_t code);
bool ReadBool(TVelStream& stream, int32_t code);

// A length byte N (length_code), then N characters (chars_code). A text longer than 255
// characters raises with length_code.
void WriteShortString(TVelStream& stream, const std::string& text, int32_t length_code,
                      int32_t chars_code);
std::string ReadShortString(TVelStream& stream, int32_t length_code, int32_t chars_code);

// An item count of a stored list; a negative count can only come from damaged data.
int32_t ReadCount(TVelStream& stream, int32_t code);

// Raised with the read code of an item whose value cannot be right.
[[noreturn]] void RaiseDamaged(int32_t code, std::string_view what, int64_t value);

// The stored-form items number their reads and writes in tables of codes per item kind
// (see constraint_defs.cpp); those numbers reach the strict stream functions through here.
inline TVelErrorCode ItemCode(int32_t code) { return static_cast<TVelErrorCode>(code); }

}  // namespace defstream
}  // namespace vel
