#pragma once
// TRef_Database: the data-folder window. The folder is typed, tested (does it hold a
// database with its settings row?) and stored as the data-folder setting; windows opened
// afterwards use it. The folder must be absolute; its text is trimmed and normalised.
#include <QWidget>

#include "app/shell/data_folder.h"

class QLabel;
class QPlainTextEdit;

namespace app::shell {

inline constexpr const char* kConnectOkMessage = "ติดต่อได้ ...";
inline constexpr const char* kConnectFailedMessage = "ติดต่อไม่ได้ ...";
inline constexpr const char* kFolderSettingNotSavedMessage =
    "บันทึกการตั้งค่าโฟลเดอร์ข้อมูลไม่ได้ (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
    "กรุณาตรวจสอบว่าผู้ใช้นี้เขียนโฟลเดอร์การตั้งค่าของโปรแกรมได้ แล้วลองใหม่อีกครั้ง";

class TRef_Database : public QWidget {
  Q_OBJECT

 public:
  explicit TRef_Database(FolderEnvironment env = FolderEnvironment::FromProcess(),
                         QWidget* parent = nullptr);

  void DefaultClick();  // "ใช้ค่า Default"
  void TestClick();     // "ทดสอบการติดต่อ"
  void SaveClick();     // "บันทึกเข้าระบบ"

 private:
  FolderEnvironment env_;
  QPlainTextEdit* memo_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace app::shell
