#pragma once
// EVelEngineError: the error a dataset raises when its cursor reports an engine error code
// (-1 to -13: a refused write, a change or deletion by another process, a lock not had).
// Its message is "Velmoran Engine Error # <code> <text>", the text fixed per code except
// for -8, which carries the message of the check that stopped the write.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/dataset/value.h"

namespace vel {

class EVelEngineError : public platform::dataset::EDatabaseError {
 public:
  EVelEngineError(int32_t code, const std::string& text);
  int32_t ErrorCode;
  std::string ErrorText;
};

// The fixed text of a code; for -8 the given text; empty for unknown codes.
std::string EngineErrorText(int32_t code, const std::string& text);
// Nothing for 0; otherwise raises EVelEngineError.
void RaiseEngineError(int32_t code, const std::string& text);

// Whether an error says that a lock stood in the way: a record or table held by another
// workstation (or another session), a file open elsewhere for itself, a database lock
// that could not be had. Such an error is no fault of the data or of what was typed; the
// same work may succeed once the other lets go. Reads the engine's own exception, the
// component's, and any error whose text ends in the engine's native error.
bool IsLockConflict(const std::exception& error);

}  // namespace vel
