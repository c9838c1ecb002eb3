#pragma once
// An error's chain: what the program classifies an engine error by. A wrapper that names
// what could not be done ("Cannot open table market", 10303) keeps the codes of what it was
// raised over, and a wrapper that quotes the message of the error under it ("... '<cause>
// - Native error: 20321' - Native error: 30450") carries them in its text; either way every
// code of the chain is found, so a damaged page under a wrapper is still damage and a full
// disk under a copy's failure still a full disk.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

// An engine error raised over another: its message and code are the wrapper's own (callers
// quote them); the codes under it are kept, nearest first, and their words for the log, and
// so is the path of the error under it (EVelException::Path) when the wrapper names none.
class EVelChainedException : public EVelException {
 public:
  EVelChainedException(EVelException wrapper, const std::exception& cause);

  const std::vector<int32_t>& Causes() const noexcept { return causes_; }
  const std::string& CauseText() const noexcept { return cause_text_; }

 private:
  std::vector<int32_t> causes_;
  std::string cause_text_;
};

// Raises code (its registered text expanded with args) over cause.
[[noreturn]] void RaiseFmtOver(const std::exception& cause, TVelErrorCode code,
                               const std::vector<FormatArg>& args);

// Every native error an engine message carries, each once, in the order they stand.
std::vector<int32_t> NativeErrorsOfMessage(const std::string& message);
// Every code of an error's chain: an engine exception's own code and the codes it was
// raised over, then whatever codes its text carries; for any other exception the codes of
// its text.
std::vector<int32_t> NativeErrorsOf(const std::exception& error);
// The words of what an error was raised over, for the log; empty for an error raised where
// it happened.
std::string CauseTextOf(const std::exception& error);

// Whether the code says that the file itself is damaged: a page whose checksum, type or
// owner is wrong, an index or page chain that points nowhere, a read the file cannot
// give, a journal that does not check. No waiting or retrying mends it; the database
// tools' repair does. The one list of them, as IsLockError is for locks: a new damage
// code is added here.
bool IsDamageError(int32_t code);

}  // namespace vel
