#pragma once
// The settings of the settings row (prismsys) as the settings window edits them, and the
// business-record columns of the same row, without widgets.
//
// Every setting but the prefixes, the print offsets and the copy count is a choice among
// fixed items stored as the chosen position, from 0, in decimal text; PRINT_COPY stores
// position + 1 as an integer. The cash-drawer port is also kept in "app_cash.txt" of the
// data folder, which a save that changes the port, or finds no port in it, rewrites.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"

namespace app::shell {

inline constexpr const char* kPrefixLengthMessage = "ข้อมูลหมวดนำหน้าไม่ครบ 4 หลัก";
inline constexpr const char* kNoBusinessNameMessage = "ไม่มีข้อมูลรหัส ... ";

struct SettingChoice {
  const char* column;
  const char* caption;
  std::vector<const char*> items;
  bool hidden;  // never shown: loaded and written back unchanged
};
// The choices in the order the window shows them (hidden ones last).
const std::vector<SettingChoice>& SettingsChoices();

struct SettingsForm {
  std::string prefix[4];
  std::string prn_top, prn_left;
  std::map<std::string, int> choice;  // column -> position; COM_PORT and PRINT_COPY included
};

// The form of a settings row; the port comes from app_cash.txt (cash_port). A stored
// number beyond the last item selects the last one. Throws platform::text::ConvertError
// when a choice column holds no number.
SettingsForm LoadSettingsForm(const Row& row, int cash_port);

inline constexpr const char* kPrintTopRangeMessage =
    "ระยะพิมพ์กั้นบนต้องเป็นตัวเลขตั้งแต่ 0.00 ถึง 50.00 มม. กรุณาแก้ไขแล้วบันทึกใหม่";
inline constexpr const char* kPrintLeftRangeMessage =
    "ระยะพิมพ์กั้นซ้ายต้องเป็นตัวเลขตั้งแต่ 0.00 ถึง 30.00 มม. กรุณาแก้ไขแล้วบันทึกใหม่";

// The numeric settings and the ranges their captions name, in millimetres.
struct SettingRange {
  const char* column;
  double low, high;
  const char* message;
};
const std::vector<SettingRange>& SettingRanges();

// The settings as a window read them: the row, and the cash-drawer port of "app_cash.txt"
// read with it (nullopt when the file held no port 0 to 8).
struct SettingsRead {
  Row row;
  std::optional<int> cash_port;
  // The port the window shows: the file's; the row's COM_PORT when the file held none.
  int ShownPort() const;
};

// Checks and writes the form: every prefix exactly 4 characters, each offset a number
// within its caption's range; then the settings columns of the row of of_no. The port
// (COM_PORT and "app_cash.txt" in data_folder) is written when the form's differs from the
// one shown for read, or when read found no port in "app_cash.txt". The row is written only
// while it still holds in the columns written what read.row holds, and the port only while
// "app_cash.txt" still holds what read found there; else kChangedElsewhereMessage. Returns
// false with a message and writes nothing when a check fails.
bool SaveSettingsForm(ShellData& data, const std::string& of_no, const SettingsForm& form,
                      const std::string& data_folder, std::string* message,
                      const SettingsRead& read);

struct BusinessForm {
  std::string of_no, name, taxid, add1, add2, province, zip, tel, fax, email;
};
BusinessForm LoadBusinessForm(const Row& row);
// Writes the business columns of the row whose key was old_of_no: the name trimmed, the
// rest as typed. Refuses an empty name with kNoBusinessNameMessage, and a row another
// workstation saved since read with kChangedElsewhereMessage.
bool SaveBusinessForm(ShellData& data, const std::string& old_of_no, const BusinessForm& form,
                      std::string* message, const Row& read);

}  // namespace app::shell
