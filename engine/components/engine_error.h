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

// What the person at the screen reads when the disk (or the user's share of it) is full,
// wherever the engine met it (20321); the engine's text, with the file's path, is for the
// log.
inline constexpr const char* kDiskFullMessage =
    "ดิสก์เต็ม บันทึกข้อมูลไม่ได้ ข้อมูลที่ยังไม่ได้บันทึกไม่ถูกเก็บไว้ "
    "กรุณาเพิ่มพื้นที่ว่างในดิสก์แล้วลองใหม่อีกครั้ง";
// Whether the error is a full disk: the engine's own exception, the component's, or any
// error whose text ends in the engine's native error.
bool IsDiskFull(const std::exception& error);
// The text with the folders of the absolute file names in it left out ("'/srv/shop/data.vel'"
// reads "'data.vel'"): a message box is no place for the data folder's path. "1/2/2566" is a
// date, not a path: a path starts a word.
std::string WithoutFolders(const std::string& text);

}  // namespace vel
