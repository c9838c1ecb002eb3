#include "engine/components/engine_error.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <vector>

#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

EDatabaseFileMissing::EDatabaseFileMissing(const std::string& path)
    : platform::dataset::EDatabaseError("Database file '" + path + "' does not exist"),
      Path(path) {}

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

namespace {

// The path the error (or the engine error it was raised over) carries for the person.
std::string PathOf(const std::exception& error) {
  const auto* engine = dynamic_cast<const EVelException*>(&error);
  return engine != nullptr ? engine->Path() : std::string();
}

std::string FolderRefusedMessage(const std::string& folder) {
  return "ผู้ใช้นี้เขียนโฟลเดอร์ข้อมูล " + folder +
         " ไม่ได้ จึงสร้างหรือบันทึกแฟ้มข้อมูล (data.vel) ในโฟลเดอร์นี้ไม่ได้\n"
         "กรุณาขอสิทธิ์เขียนโฟลเดอร์นี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง";
}

}  // namespace

std::string UnwritableFolderMessage(const std::string& folder) {
  // The system's own answer for this user: the rights, or a disk mounted read-only.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  if (errno != EACCES && errno != EPERM && errno != EROFS) return {};
  return FolderRefusedMessage(folder);
}

std::string ReadOnlyFileMessage(const std::string& path) {
  return "ผู้ใช้นี้อ่านแฟ้มข้อมูล " + path +
         " ได้อย่างเดียว เขียนไม่ได้ จึงบันทึกข้อมูลไม่ได้\n"
         "กรุณาขอสิทธิ์เขียนแฟ้มนี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง";
}

std::string UnreadableFileMessage(const std::string& path) {
  return "ผู้ใช้นี้อ่านแฟ้มข้อมูล " + path +
         " ไม่ได้ จึงเปิดฐานข้อมูลไม่ได้\n"
         "กรุณาขอสิทธิ์อ่านและเขียนแฟ้มนี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง";
}

std::string FolderNotMadeMessage(const std::string& folder) {
  namespace fs = std::filesystem;
  // The nearest folder on the way that is there: the one the new folder is made in.
  std::error_code ec;
  fs::path there = fs::path(folder).parent_path();
  while (!there.empty() && !fs::exists(there, ec) && there != there.parent_path())
    there = there.parent_path();
  if (there.empty()) there = ".";
  if (::access(there.c_str(), W_OK | X_OK) == 0 || !IsRefusedToThisUser(errno)) return {};
  return "ไม่มีโฟลเดอร์ข้อมูล " + folder + " และผู้ใช้นี้สร้างโฟลเดอร์นี้ไม่ได้ เพราะเขียนโฟลเดอร์ " +
         there.string() +
         " ไม่ได้\n"
         "กรุณาตรวจสอบว่าตั้งโฟลเดอร์ข้อมูลถูกต้อง หรือขอให้ผู้ดูแลระบบสร้างโฟลเดอร์นี้ให้ผู้ใช้นี้เขียนได้ "
         "แล้วเปิดโปรแกรมใหม่อีกครั้ง";
}

std::string MissingFileMessage(const std::string& path) {
  return "ไม่มีแฟ้มข้อมูล " + path +
         "\nกรุณาเปิดโปรแกรมใหม่อีกครั้ง หรือติดต่อผู้ดูแลระบบ";
}

std::string DataAccessMessageOf(const std::exception& error) {
  if (IsDamage(error)) return {};
  const std::vector<int32_t> codes = ChainOf(error);
  const auto has = [&codes](TVelErrorCode code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  // The path is set only where the system refused this user (RaiseFmtAbout): which code
  // carries it tells whether it names the file or its folder.
  const std::string path = PathOf(error);
  if (!path.empty()) {
    if (has(kErrDatabaseReadOnly)) return ReadOnlyFileMessage(path);
    // The file's open refused: whether this user may read it, the system answers now.
    if (has(kErrCannotOpenFileError))
      return ::access(path.c_str(), R_OK) == 0 ? ReadOnlyFileMessage(path)
                                               : UnreadableFileMessage(path);
    // A file that could not be made, written or renamed in its folder: the journal, a
    // repair's or compaction's new file or backup, a new database file.
    if (has(kErrJournalNotAllowed) || has(kErrNewFileNotWritten) ||
        has(kErrCannotReplaceFile) || has(kErrCannotCreateFileError))
      return FolderRefusedMessage(path);
  }
  if (const auto* missing = dynamic_cast<const EDatabaseFileMissing*>(&error)) {
    std::string folder = std::filesystem::path(missing->Path).parent_path().string();
    if (folder.empty()) folder = ".";
    std::string said = UnwritableFolderMessage(folder);
    // No folder at all, and this user may not make it: that, not a file gone.
    std::error_code ec;
    if (said.empty() && !std::filesystem::exists(folder, ec)) said = FolderNotMadeMessage(folder);
    return said.empty() ? MissingFileMessage(missing->Path) : said;
  }
  return {};
}

std::string ErrorMessageOf(const std::exception& error) {
  if (IsDamage(error)) return kDamageMessage;
  if (IsLockConflict(error)) return kOtherWorkstationMessage;
  if (IsDiskFull(error)) return kDiskFullMessage;
  if (IsOutOfSessionSlots(error)) return kNoSessionSlotMessage;
  const std::string data_access = DataAccessMessageOf(error);
  return data_access.empty() ? WithoutFolders(error.what()) : data_access;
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
