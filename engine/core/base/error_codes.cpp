#include "engine/core/base/error_codes.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <unordered_map>

#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

// In static storage: a list built in place would put every entry on the stack of the first
// caller (about 20 KB), and the first error a process raises may be a refusal for want of
// stack (stack_depth.h).
constexpr TVelErrorText kErrorTexts[] = {
#define VEL_ERROR(name, code, text) {#name, code, text},
#include "engine/core/base/error_codes.inc"
#undef VEL_ERROR
};

}  // namespace

const std::vector<TVelErrorText>& ErrorTexts() {
  static const std::vector<TVelErrorText> texts(std::begin(kErrorTexts), std::end(kErrorTexts));
  return texts;
}

const char* ErrorCodeText(int32_t code) {
  static const std::unordered_map<int32_t, const char*> by_code = [] {
    std::unordered_map<int32_t, const char*> map;
    // The first entry wins; the registry test refuses a number listed twice.
    for (const TVelErrorText& entry : ErrorTexts()) map.emplace(entry.code, entry.text);
    return map;
  }();
  auto found = by_code.find(code);
  return found == by_code.end() ? nullptr : found->second;
}

void Raise(TVelErrorCode code) { Raise(static_cast<int32_t>(code), ErrorCodeText(code)); }

void RaiseFmt(TVelErrorCode code, const std::vector<FormatArg>& args) {
  RaiseFmt(static_cast<int32_t>(code), ErrorCodeText(code), args);
}

void RaiseFmtAbout(const std::string& path, TVelErrorCode code,
                   const std::vector<FormatArg>& args) {
  throw EVelException::CreateFmt(static_cast<int32_t>(code), ErrorCodeText(code), args)
      .SetPath(path);
}

bool IsRefusedToThisUser(int system_error) {
  return system_error == EACCES || system_error == EPERM || system_error == EROFS;
}

bool IsLockError(int32_t code) {
  static constexpr TVelErrorCode kLockErrors[] = {
      // A database file in use by another process for itself.
      kErrFileInUseCreateDatabaseFile, kErrFileInUseOpenDatabaseFile,
      // Table locks and record locks.
      kErrCannotSetTableLockCheckSession, kErrCannotSetTableLockLockTable, kErrCannotLockRecord,
      kErrCannotAccessTableInOpenTable, kErrCannotOpenTableTable, kErrDatabaseTablesAreLocked,
      kErrTableLocked, kErrTableLockedExecuteSelect, kErrTableLockedExecute,
      kErrCannotAccessTableInAddIndex, kErrCommitLocksFailed, kErrTableNotExclusive,
      kErrTableLockedOpenBlob,
      // The read lock of a shared table.
      kErrSearchReadLock, kErrLocateReadLock, kErrGotoKeyReadLock, kErrSetRecNoReadLock,
      kErrGetRecNoReadLock, kErrRecordCountReadLock, kErrInternalSetRecNoReadLock,
      kErrInternalGetRecNoReadLock,
      // The database lock.
      kErrDatabaseLocked, kErrDatabaseLockedOpenDatabaseFile, kErrDatabaseIsLockedAllocatePage,
      kErrDatabaseIsLockedFreePage, kErrDatabaseLockedGetPageCount,
      kErrCannotGetNextObjectIDCreateDatabaseFile};
  return std::find(std::begin(kLockErrors), std::end(kLockErrors), code) != std::end(kLockErrors);
}

}  // namespace vel
