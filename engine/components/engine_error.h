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

// A database file opened that is not there: "Database file '<path>' does not exist". The
// path as it was given, for the person's message (ErrorMessageOf).
class EDatabaseFileMissing : public platform::dataset::EDatabaseError {
 public:
  explicit EDatabaseFileMissing(const std::string& path);
  std::string Path;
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
// Every code of the error's chain counts (NativeErrorsOf): a lock under a wrapper is a
// lock. Damage is never a lock: an error whose chain names damage answers false.
bool IsLockConflict(const std::exception& error);

// Whether the error is the engine's word that another workstation changed or deleted the
// row a read or a write met (-4 to -7): no fault of the file nor of a lock; the row reads
// again as it is stored now.
bool IsChangedElsewhere(const std::exception& error);

// Whether any code of the error's chain says the file is damaged (IsDamageError): the
// engine's own exception and the codes it was raised over, the component's, and any
// error whose text carries the engine's messages.
bool IsDamage(const std::exception& error);

// What the person at the screen reads wherever damage is met: that the data file is
// damaged and how to mend it (the database tools' repair, with every other workstation's
// program closed). The engine's words, with the page and the file, are for the log.
inline constexpr const char* kDamageMessage =
    "แฟ้มข้อมูล (data.vel) เสียหาย จึงอ่านหรือบันทึกข้อมูลนี้ไม่ได้ (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
    "กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง แล้วซ่อมฐานข้อมูลด้วยปุ่ม Repair "
    "ในเมนู เริ่ม / เลิก > ตรวจสอบ/แก้ไข ฐานข้อมูล";

// What the person at the screen reads when the disk (or the user's share of it) is full,
// wherever the engine met it (20321); the engine's text, with the file's path, is for the
// log.
inline constexpr const char* kDiskFullMessage =
    "ดิสก์เต็ม บันทึกข้อมูลไม่ได้ ข้อมูลที่ยังไม่ได้บันทึกไม่ถูกเก็บไว้ "
    "กรุณาเพิ่มพื้นที่ว่างในดิสก์แล้วลองใหม่อีกครั้ง";
// Whether the error is a full disk: any code of its chain, as for IsDamage.
bool IsDiskFull(const std::exception& error);
// What the person reads when a window or printout could not connect because every session
// slot of the file is taken (20094): the slots count the windows and printouts open at all
// the tills together.
inline constexpr const char* kNoSessionSlotMessage =
    "เปิดหน้าต่างหรือพิมพ์งานนี้ไม่ได้ เพราะทุกเครื่องรวมกันเปิดหน้าต่างและงานพิมพ์"
    "บนแฟ้มข้อมูลของร้าน (data.vel) ครบจำนวนที่แฟ้มรับได้แล้ว\n"
    "กรุณาปิดหน้าต่างที่ไม่ได้ใช้ที่เครื่องอื่น (หรือที่เครื่องนี้) แล้วลองใหม่อีกครั้ง";
// Whether the error is a connect refused for want of a free session slot: any code of its
// chain, as for IsDamage.
bool IsOutOfSessionSlots(const std::exception& error);
// What the person reads when a lock held by another workstation stopped the work.
inline constexpr const char* kOtherWorkstationMessage =
    "เครื่องอื่นกำลังใช้ข้อมูลนี้อยู่ กรุณารอสักครู่แล้วลองใหม่อีกครั้ง";

// What the person reads when this user may not create files in the folder (the operating
// system's own answer, EACCES, EPERM or EROFS), naming the folder as it is spelled; empty
// when the folder can be written (or is not there, which is another fault).
std::string UnwritableFolderMessage(const std::string& folder);
// What the person reads when the database file is there but this user may only read it
// (20327), naming the file as it is spelled.
std::string ReadOnlyFileMessage(const std::string& path);
// What the person reads when this user may not read the database file (its open refused,
// EACCES or EPERM), naming the file as it is spelled: no damage, and no repair mends it.
std::string UnreadableFileMessage(const std::string& path);
// What the person reads when the data folder is not there and this user may not make it:
// the nearest folder on its way that is there refuses this user (EACCES, EPERM, EROFS).
// Names both folders as spelled; empty when that folder can be written.
std::string FolderNotMadeMessage(const std::string& folder);
// What the person reads when the database file is not there and its folder can be
// written (a file moved or deleted after the start made it).
std::string MissingFileMessage(const std::string& path);

// What the person reads when the data cannot be used for want of rights or of the file,
// naming the path the error carries whole (EVelException::Path, EDatabaseFileMissing::Path),
// since the person must find that file or folder: a database file this user may only read
// (20327, ReadOnlyFileMessage), a file whose open the system refused this user (30364 with
// its path: ReadOnlyFileMessage when it may still read it, else UnreadableFileMessage), a
// folder where a file cannot be made, written or renamed (the journal 20311, a repair's or
// compaction's new file or backup 20352, its rename 20270, a new file 30361, each with the
// folder as its path: as UnwritableFolderMessage words it), a file that is not there
// (UnwritableFolderMessage of its folder when the system refuses this user that folder,
// FolderNotMadeMessage when the folder is not there and cannot be made, else
// MissingFileMessage). Empty for any other error, damage among them: none of these is
// damage, and no repair mends it.
std::string DataAccessMessageOf(const std::exception& error);

// The text of an error as the person at the screen reads it, by every code of its chain:
// damage first (kDamageMessage: damage is never a lock), then a lock held elsewhere
// (kOtherWorkstationMessage), then a full disk (kDiskFullMessage), then no free session
// slot (kNoSessionSlotMessage), then the data that cannot be used (DataAccessMessageOf).
// Any other error keeps its own text without the folders of its file names. For logic
// without widgets; the forms layer's boundary says the same.
std::string ErrorMessageOf(const std::exception& error);

// The text with the folders of the absolute file names in it left out ("'/srv/shop/data.vel'"
// reads "'data.vel'"): a message box is no place for the data folder's path. "1/2/2566" is a
// date, not a path: a path starts a word.
std::string WithoutFolders(const std::string& text);

}  // namespace vel
