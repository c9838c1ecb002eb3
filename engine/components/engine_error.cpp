#include "engine/components/engine_error.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/cp874.h"

namespace vel {

std::string EngineErrorText(int32_t code, const std::string& text) {
  switch (code) {
    case -1:
      return "Error adding record";
    case -2:
      return "Error updating record";
    case -3:
      return "Error deleting record";
    case -4:
      return "Error updating record - record was modified by other process";
    case -5:
      return "Error deleting record - record was modified by other process";
    case -6:
      return "Error updating record - record was deleted by other process";
    case -7:
      return "Error deleting record - record was deleted by other process";
    case -8:
      return text;
    case -9:
      return "Cannot update record in temporary mode";
    case -10:
      return "Cannot delete record in temporary mode";
    case -11:
      return "Cannot cancel operation in temporary mode";
    case -12:
      return "Record is locked";
    case -13:
      return "Table is locked";
    default:
      return std::string();
  }
}

EVelEngineError::EVelEngineError(int32_t code, const std::string& text)
    : platform::dataset::EDatabaseError("Velmoran Engine Error # " + std::to_string(code) + " " +
                                        EngineErrorText(code, text)),
      ErrorCode(code),
      ErrorText(EngineErrorText(code, text)) {}

void RaiseEngineError(int32_t code, const std::string& text) {
  if (code != 0) throw EVelEngineError(code, text);
}

namespace {

// Whether the bytes are a name the program gave in UTF-8: well-formed (no overlong form,
// surrogate or point past U+10FFFF) and every character a Thai one (U+0E00..U+0E7F) or
// one past U+FFFF. Any other well-formed run is taken for CP874: a short Thai word in
// CP874 is often well-formed UTF-8 of another script ("ลด" reads as U+0174, "แบบ" as
// U+1EBA), while a Thai character in UTF-8 (E0 B8/B9 xx) reads in CP874 as "เธ"/"เน"
// before a consonant, which no Thai word is.
bool IsProgramUtf8(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t lead = at(i);
    size_t more = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      more = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) return false;  // cut short
    uint32_t point = more == 0 ? lead : lead & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      const uint8_t b = at(i + k);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
      point = (point << 6) | (b & 0x3F);
    }
    if (more > 0 && !(point >= 0x0E00 && point <= 0x0E7F) && point <= 0xFFFF) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string ProgramMessage(std::string message) {
  const auto high = [](char c) { return static_cast<uint8_t>(c) >= 0x80; };
  if (std::none_of(message.begin(), message.end(), high)) return message;
  std::string out;
  out.reserve(message.size() * 2);
  for (size_t i = 0; i < message.size();) {
    if (!high(message[i])) {
      out += message[i++];
      continue;
    }
    size_t end = i;
    while (end < message.size() && high(message[end])) ++end;
    const std::string_view run(message.data() + i, end - i);
    if (IsProgramUtf8(run)) {
      out += run;
    } else {
      out += platform::text::Cp874ToUtf8(run);
    }
    i = end;
  }
  return out;
}

namespace {

// The codes of an error's chain; the component's error carries the engine's message in
// its text.
std::vector<int32_t> ChainOf(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EVelEngineError*>(&error)) {
    std::vector<int32_t> codes = NativeErrorsOfMessage(engine->ErrorText);
    for (int32_t code : NativeErrorsOfMessage(engine->what()))
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    return codes;
  }
  return NativeErrorsOf(error);
}

bool AnyOf(const std::vector<int32_t>& codes, bool (*is)(int32_t)) {
  return std::any_of(codes.begin(), codes.end(), is);
}

}  // namespace

bool IsDamage(const std::exception& error) { return AnyOf(ChainOf(error), IsDamageError); }

bool IsChangedElsewhere(const std::exception& error) {
  const auto* engine = dynamic_cast<const EVelEngineError*>(&error);
  return engine != nullptr && engine->ErrorCode <= -4 && engine->ErrorCode >= -7 &&
         !IsDamage(error);
}

bool IsLockConflict(const std::exception& error) {
  const std::vector<int32_t> codes = ChainOf(error);
  if (AnyOf(codes, IsDamageError)) return false;
  if (const auto* engine = dynamic_cast<const EVelEngineError*>(&error)) {
    if (engine->ErrorCode == -12 || engine->ErrorCode == -13) return true;
  }
  return AnyOf(codes, IsLockError);
}

bool IsDiskFull(const std::exception& error) {
  const std::vector<int32_t> codes = ChainOf(error);
  return std::find(codes.begin(), codes.end(), kErrDiskFull) != codes.end();
}

bool IsOutOfSessionSlots(const std::exception& error) {
  const std::vector<int32_t> codes = ChainOf(error);
  return std::find(codes.begin(), codes.end(), kErrCannotConnectSessionMaximum) != codes.end();
}

std::string ErrorMessageOf(const std::exception& error) {
  if (IsDamage(error)) return kDamageMessage;
  if (IsLockConflict(error)) return kOtherWorkstationMessage;
  if (IsDiskFull(error)) return kDiskFullMessage;
  if (IsOutOfSessionSlots(error)) return kNoSessionSlotMessage;
  return WithoutFolders(error.what());
}

std::string WithoutFolders(const std::string& text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  // A path starts a word: at the start, or after a space, a quote, "(" or ":".
  const auto starts_word = [&](size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    return space(c) || c == '\'' || c == '"' || c == '(' || c == ':';
  };
  const auto in_name = [&](char c) { return !space(c) && c != '\'' && c != '"' && c != '/'; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '/' && starts_word(i)) {
      // The folders: every "name/" after the first slash; what follows the last is kept.
      size_t last_slash = std::string::npos;
      for (size_t j = i + 1;;) {
        size_t k = j;
        while (k < text.size() && in_name(text[k])) ++k;
        if (k == j || k == text.size() || text[k] != '/') break;
        last_slash = k;
        j = k + 1;
      }
      if (last_slash != std::string::npos) {
        i = last_slash + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace vel
