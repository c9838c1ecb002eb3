#pragma once
// EVelException: the one exception the database engine raises. It carries an English
// message and a native error code fixed at the raise site; the message always ends in
// " - Native error: " and the code, so a user reading the box can quote it.
//
// The two constructors pad the code differently and callers may depend on it: the plain
// form pads with zeros to five digits ("%.5d"), the formatted form with spaces ("%5d").
// Codes of 10000 and above print the same either way.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/vel_format.h"

namespace vel {

class EVelException : public std::exception {
 public:
  // Message is a finished text.
  EVelException(int32_t native_error, const std::string& message);

  // Expands format with args; when that fails (wrong kind or too few arguments) the
  // message is the unexpanded format followed by " Arguments are invalid!".
  static EVelException CreateFmt(int32_t native_error, const std::string& format,
                                 const std::vector<FormatArg>& args);

  int32_t NativeError() const noexcept { return native_error_; }
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The file or folder the error is about, spelled as the engine was given it, where the
  // person must act on it (a file this user may only read, a folder where the journal
  // cannot be made); empty for any other error. Kept beside the text, which a layer above
  // may shorten or wrap, so the person's message names it whole.
  const std::string& Path() const noexcept { return path_; }
  EVelException& SetPath(std::string path) {
    path_ = std::move(path);
    return *this;
  }

 private:
  struct Finished {};
  EVelException(Finished, int32_t native_error, std::string message)
      : native_error_(native_error), message_(std::move(message)) {}

  int32_t native_error_;
  std::string message_;
  std::string path_;
};

// Raises EVelException(code, Format(format, args)) with the CreateFmt fallback.
[[noreturn]] void RaiseFmt(int32_t native_error, const std::string& format,
                           const std::vector<FormatArg>& args);
[[noreturn]] void Raise(int32_t native_error, const std::string& message);

// The native error at the end of an engine message (" - Native error: " and the code), for
// layers that pass the message on in another exception; 0 when the text ends otherwise.
int32_t NativeErrorOfMessage(const std::string& message);

// The constant tables that belong with the errors.
// Page-type names for page types 0 to 12 ("Unknown Page" ... "TableIndex Page"); a code
// outside them raises 30382 "Unknown Page Type: (%d)".
const std::string& PageTypeName(int page_type);
// Encryption algorithm names by algorithm code 0 to 7 ("Rijndael_128" ... "Square").
const std::vector<std::string>& EncryptionAlgorithmNames();

}  // namespace vel
