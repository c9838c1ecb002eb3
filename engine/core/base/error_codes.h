#pragma once
// The engine's error codes: every native code the engine raises has one name and one
// message text, kept in one table (error_codes.inc). A code keeps its meaning for good:
// users quote it, so a number is never reused for a second kind of failure and a text is
// changed only to mend it.
//
// Raise a code by name; the forms without a text take it from the table:
//   RaiseFmt(kErrTableLocked, {});            // "Table is locked"
//   RaiseFmt(kErrTokenExpected, {"SET", ...});
// The forms of vel_exception.h that take a text stay for helpers that pass a code and its
// text along (the statement parsers' token messages); they name the code too.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/vel_format.h"

namespace vel {

enum TVelErrorCode : int32_t {
#define VEL_ERROR(name, code, text) name = code,
#include "engine/core/base/error_codes.inc"
#undef VEL_ERROR
};

struct TVelErrorText {
  const char* name;
  int32_t code;
  const char* text;
};

// Every registered code in table order.
const std::vector<TVelErrorText>& ErrorTexts();
// The text of a registered code; nullptr for a code outside the table.
const char* ErrorCodeText(int32_t code);

// Raises the code with its registered text; the plain form uses the text as it is, the
// formatted form expands it with args.
[[noreturn]] void Raise(TVelErrorCode code);
[[noreturn]] void RaiseFmt(TVelErrorCode code, const std::vector<FormatArg>& args);
// The formatted form for an error about the file or folder at path, which the exception
// carries (EVelException::Path) for the person's message.
[[noreturn]] void RaiseFmtAbout(const std::string& path, TVelErrorCode code,
                                const std::vector<FormatArg>& args);
// Whether the operating system's error number refuses this user the file or folder
// (EACCES, EPERM, or EROFS for a disk mounted read-only): what the person must ask rights
// for, so the error is raised about its path (RaiseFmtAbout); any other number is not.
bool IsRefusedToThisUser(int system_error);

// Whether the code says that a lock stood in the way: a table or record held by another
// workstation or session, a file or table open elsewhere for itself, the database lock, a
// shared table's read lock. The one list of them: every caller that treats a lock apart
// (tries again, says another workstation holds it) asks here, and a new lock code is
// added here.
bool IsLockError(int32_t code);

}  // namespace vel
