#pragma once
// What ShellData::SettingsRow throws when the settings table holds no row: the file reads,
// so there is nothing a repair could bring back (unlike a file that cannot be read).
#include <stdexcept>

namespace app::shell {

class NoSettingsRow : public std::runtime_error {
 public:
  NoSettingsRow()
      : std::runtime_error(
            "ฐานข้อมูลไม่มีข้อมูลการตั้งค่าระบบ (ตาราง prismsys ว่าง) โปรแกรมจะใช้ค่าเริ่มต้นแทน\n"
            "กรุณาติดต่อผู้ดูแลระบบ") {}
};

}  // namespace app::shell
