/*
 * Builds the engine's error texts and reads the code back out of them. Both ways of making an
 * exception end the text with the same suffix constant, and NativeErrorOfMessage searches for that
 * constant, so writer and reader must change together. The two name tables are built on first use
 * and shared afterwards.
 */
#include "engine/core/base/vel_exception.h"

#include <cstdio>

#include "engine/core/base/error_codes.h"

namespace vel {

namespace {
constexpr const char kNativeErrorSuffix[] = " - Native error: ";
}

EVelException::EVelException(int32_t native_error, const std::string& message)
    : native_error_(native_error) {
  char code[32];
  std::snprintf(code, sizeof code, "%.5d", native_error);
  message_ = message + kNativeErrorSuffix + code;
}

EVelException EVelException::CreateFmt(int32_t native_error, const std::string& format,
                                       const std::vector<FormatArg>& args) {
  std::string expanded;
  try {
    expanded = Format(format, args);
  } catch (const std::exception&) {
    // Formatting errors end here, so a bad argument list still leaves the caller an exception with
    // the right code.
    expanded = format + " Arguments are invalid!";
  }
  char code[32];
  std::snprintf(code, sizeof code, "%5d", native_error);
  // The Finished tag selects the private constructor, which stores the text as it is; the public
  // one would append the suffix a second time.
  return EVelException(Finished{}, native_error, expanded + kNativeErrorSuffix + code);
}

void RaiseFmt(int32_t native_error, const std::string& format,
              const std::vector<FormatArg>& args) {
  throw EVelException::CreateFmt(native_error, format, args);
}

void Raise(int32_t native_error, const std::string& message) {
  throw EVelException(native_error, message);
}

int32_t NativeErrorOfMessage(const std::string& message) {
  // The last suffix wins, so a text that wraps another engine message yields the outer code.
  const std::string::size_type at = message.rfind(kNativeErrorSuffix);
  if (at == std::string::npos) return 0;
  std::string::size_type i = at + sizeof kNativeErrorSuffix - 1;
  while (i < message.size() && message[i] == ' ') ++i;  // the formatted form pads with spaces
  int32_t code = 0;
  bool digits = false;
  // The bound stops after at most 999999999, which fits 32 bits; a further digit stays unread and
  // makes the result 0.
  for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && code < 100000000; ++i) {
    code = code * 10 + (message[i] - '0');
    digits = true;
  }
  // Text after the digits, as in "30051.", also gives 0.
  return digits && i == message.size() ? code : 0;
}

const std::string& PageTypeName(int page_type) {
  static const std::vector<std::string> names = {
      "Unknown Page",           "Empty Page",          "EAM Page",
      "PFS Page",               "FileSystemDirectory Page", "ActiveSessionList Page",
      "TableList Page",         "TableLocks Page",     "TableMetaData Page",
      "TableMostUpdated Page",  "TableRecord Page",    "TableBlob Page",
      "TableIndex Page"};
  if (page_type < 0 || page_type >= static_cast<int>(names.size()))
    RaiseFmt(kErrUnknownPageType, {page_type});
  return names[page_type];
}

const std::vector<std::string>& EncryptionAlgorithmNames() {
  static const std::vector<std::string> names = {
      "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple",
      "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};
  return names;
}

}  // namespace vel
