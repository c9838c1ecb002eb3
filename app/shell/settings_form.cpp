/*
 * Turns the settings row into forms a window can edit and writes them back, checking what was
 * typed first. One table of choices drives both loading and saving, so a choice is read and stored
 * under the same column name. A save gathers its values in a Row and hands it to UpdateSettingsRow
 * with the row as it was read, so that a row changed in between is refused. The cash-drawer port
 * takes a second path through a file, compared before the row is written and rewritten after it.
 */
#include "app/shell/settings_form.h"

#include <algorithm>

#include "app/shell/data_folder.h"
#include "app/shell/thai_text.h"
#include "platform/text/number_text.h"

namespace app::shell {

// An item's index is the number stored in the row, so moving or inserting an item changes what the
// rows already saved mean. New items belong at the end of their list.
const std::vector<SettingChoice>& SettingsChoices() {
  static const std::vector<SettingChoice> choices = {
      {"LINE5",
       " รูปแบบของใบสำคัญ",
       {"1  ที่อยู่ผู้สั่ง(รหัส) 8.5 * 5.5 นิ้ว", "2  ที่อยู่ผู้สั่ง(รหัส)   8.5 * 11 นิ้ว",
        "3  ที่อยู่ผู้สั่ง(ลำดับ) 8.5 * 5.5 นิ้ว", "4  ที่อยู่ผู้สั่ง(ลำดับ) 8.5 * 11 นิ้ว",
        "5  ที่อยู่ผู้สั่ง-ผู้รับ-สังเกต-เพิ่ม(รหัส) 8.5 * 11 นิ้ว", "6  ที่อยู่ผู้สั่ง-ผู้รับ-สังเกต(ลำดับ) 8.5 * 11 นิ้ว",
        "7  ที่อยู่ผู้สั่ง-ผู้รับ-สังเกต-เพิ่ม(ลำดับ) 8.5 * 5.5 นิ้ว", "8  SLIP 3 นิ้ว ชื่อผู้รับ NO VAT",
        "9  SLIP 3 นิ้ว ที่อยู่ ผู้รับ จุดสังเกตุ NO VAT", "10 SLIP 3 นิ้ว สรุป ที่อยู่ ผู้รับ จุดสังเกตุ NO VAT",
        "11 SLIP 3 นิ้ว", "12 SLIP 3 นิ้ว ที่อยู่ ผู้รับ จุดสังเกตุ ", "13 ลูกค้าสั่งทำพิเศษ"},
       false},
      {"LINE1", "  การพิมพ์ ใบสำคัญซื้อ / ใบสำคัญขาย  ", {"ฟอร์ม", "กระดาษเปล่า"}, false},
      {"VIEW1", " ใบสำคัญ ", {"ดูก่อนพิมพ์", "พิมพ์เลย"}, false},
      {"LINE4", "  โลโก้  ", {"ไม่มีโลโก้", "มีโลโก้"}, false},
      {"HAVE_VAT", "  ระบบภาษี  ", {"เหมาจ่าย", "มูลค่าเพิ่ม"}, false},
      {"TYPE_VAT", "  รูปแบบภาษี  ", {"ไม่รวม (EXT VAT)", "รวมแล้ว (INC VAT)"}, false},
      {"PRINT_COPY", "  จำนวน COPY ที่จะพิมพ์    ", {"1", "2", "3", "4", "5"}, false},
      {"COM_PORT",
       "  ลิ้นชักเก็บเงิน ต่อที่ COM PORT (0=ไม่ต่อ)",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8"},
       false},
      {"POS_CHK_STK", "  ระบบ POS ตรวจนับจำนวนสินค้าก่อน หรือ ไม่  ", {"ไม่นับ", "ตรวจนับ"}, true},
      {"LINE6",
       " รูปแบบของใบสำคัญ ระบบหน้าร้าน (POS)   ",
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       true},
      {"POS_PRINT", "  รูปแบบค่าปริยายการพิมพ์ ระบบ POS  ", {"ใบส่งของ", "ใบเสร็จ", "เอกสารชุด"}, true},
      {"APP_PATH", "  ต่อลิ้นชักเก็บเงินหรือไม่  ", {"ไม่ต่อ", "ต่อ"}, true},
  };
  return choices;
}

// The port shown comes from cash_port, not from the row's COM_PORT. The other choices are read
// from the row.
SettingsForm LoadSettingsForm(const Row& row, int cash_port) {
  auto text = [&](const char* column) {
    auto it = row.find(column);
    // A missing column reads as empty text. That is harmless for prefixes and offsets, but a
    // choice column then reaches StrToInt without a number.
    return it == row.end() ? std::string() : it->second;
  };
  SettingsForm form;
  for (int i = 0; i < 4; ++i) form.prefix[i] = text(("PREFIX" + std::to_string(i + 1)).c_str());
  form.prn_top = text("PRN_TOP");
  form.prn_left = text("PRN_LEFT");
  for (const SettingChoice& choice_def : SettingsChoices()) {
    // The clamp below needs last to be at least 0, so a choice must have at least one item.
    int last = static_cast<int>(choice_def.items.size()) - 1;
    int value = std::string(choice_def.column) == "COM_PORT"
                    ? cash_port
                    : platform::text::StrToInt(text(choice_def.column));
    // Copies are stored from 1 and positions count from 0: a stored "3" selects position 2, and
    // "0" gives -1, which the clamp raises to 0.
    if (std::string(choice_def.column) == "PRINT_COPY") value -= 1;
    // With two items, as in LINE4, a stored 7 becomes 1 and a stored -2 becomes 0.
    form.choice[choice_def.column] = std::clamp(value, 0, last);
  }
  return form;
}

// The save checks the ranges in this order, so when both offsets are wrong the message for PRN_TOP
// is shown.
const std::vector<SettingRange>& SettingRanges() {
  static const std::vector<SettingRange> ranges = {
      {"PRN_TOP", 0, 50, kPrintTopRangeMessage},
      {"PRN_LEFT", 0, 30, kPrintLeftRangeMessage},
  };
  return ranges;
}

// Unlike LoadSettingsForm this does not throw on bad text: a row holding "12" gives 8, while empty
// or non-numeric text gives 0.
int SettingsRead::ShownPort() const {
  if (cash_port) return *cash_port;
  auto it = row.find("COM_PORT");
  int port = 0;
  if (it == row.end() || !platform::text::TryStrToInt(it->second, &port)) return 0;
  // As the choice shows it: a number beyond the last item selects the last one.
  return std::clamp(port, 0, 8);
}

// All typed values are checked before anything is written. message must point to a string; it is
// emptied first, so text in it after the call means a refusal.
bool SaveSettingsForm(ShellData& data, const std::string& of_no, const SettingsForm& form,
                      const std::string& data_folder, std::string* message,
                      const SettingsRead& read) {
  message->clear();
  for (const std::string& prefix : form.prefix) {
    // Characters are counted, not bytes, since one Thai letter takes three bytes in UTF-8.
    if (Utf8Length(prefix) != 4) {
      *message = kPrefixLengthMessage;
      return false;
    }
  }
  std::map<std::string, double> numbers;
  for (const SettingRange& range : SettingRanges()) {
    // Every range other than PRN_TOP reads prn_left, so a third range needs its own field chosen
    // here.
    const std::string& text = std::string(range.column) == "PRN_TOP" ? form.prn_top : form.prn_left;
    double number = 0;
    // The comparisons are negated so that NaN, which compares false with everything, is refused
    // too. Both bounds are allowed.
    if (!platform::text::TryStrToFloat(text, &number) || !(number >= range.low) ||
        !(number <= range.high)) {
      *message = range.message;
      return false;
    }
    numbers[range.column] = number;
  }
  // A choice missing from the form, or one with a negative position such as an empty selection, is
  // saved as 0.
  auto position = [&](const char* column) {
    auto it = form.choice.find(column);
    return it == form.choice.end() || it->second < 0 ? 0 : it->second;
  };
  // A port the person left as shown is not written: writing it back would undo a port
  // saved at another workstation after the read. A file that held no port when read is
  // written all the same: every start takes the drawer's port from it, so leaving it would
  // keep the drawer off while the window says the port shown was saved.
  const int port = position("COM_PORT");
  // If the file held 3 and the form still says 3, nothing is written; if the file held none and
  // the row's 2 was shown, a form saying 2 is still written.
  const bool write_port = port != read.ShownPort() || !read.cash_port;
  Row values;
  for (int i = 0; i < 4; ++i) values["PREFIX" + std::to_string(i + 1)] = form.prefix[i];
  for (const SettingChoice& choice_def : SettingsChoices())
    values[choice_def.column] = std::to_string(position(choice_def.column));
  // Replaces the position the loop stored: position 2 becomes "3", undoing the subtraction in
  // LoadSettingsForm.
  values["PRINT_COPY"] = std::to_string(position("PRINT_COPY") + 1);
  // Without the column in values, the port is neither written nor compared with the row as read.
  if (!write_port) values.erase("COM_PORT");
  for (const auto& [column, number] : numbers) values[column] = platform::text::FloatToStr(number);
  // The file is compared as the row is: it must still hold what the read found there (no
  // port included), or another workstation saved a port since.
  if ((write_port && ReadCashDrawerPortFile(data_folder) != read.cash_port) ||
      !data.UpdateSettingsRow(of_no, values, read.row)) {
    *message = kChangedElsewhereMessage;
    return false;
  }
  // The file follows the row, so a refused row leaves the port file untouched.
  if (write_port) WriteCashDrawerPortFile(data_folder, port);
  return true;
}

// Columns are copied as stored, and a missing one becomes empty text. The province lives in
// OF_ADD4.
BusinessForm LoadBusinessForm(const Row& row) {
  auto text = [&](const char* column) {
    auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
  };
  BusinessForm f;
  f.of_no = text("OF_NO");
  f.name = text("OF_NAME");
  f.taxid = text("OF_TAXID");
  f.add1 = text("OF_ADD1");
  f.add2 = text("OF_ADD2");
  f.province = text("OF_ADD4");
  f.zip = text("OF_ZIP");
  f.tel = text("OF_TEL");
  f.fax = text("OF_FAX");
  f.email = text("OF_EMAIL");
  return f;
}

// The row is found by old_of_no while OF_NO is among the values written, so the save can change
// the row's key.
bool SaveBusinessForm(ShellData& data, const std::string& old_of_no, const BusinessForm& form,
                      std::string* message, const Row& read) {
  message->clear();
  std::string name(TrimBlanks(form.name));
  // Tested after trimming, so a name of blanks alone is refused as well.
  if (name.empty()) {
    *message = kNoBusinessNameMessage;
    return false;
  }
  const Row values = {{"OF_NAME", name},       {"OF_NO", form.of_no}, {"OF_TAXID", form.taxid},
                      {"OF_ADD1", form.add1},   {"OF_ADD2", form.add2}, {"OF_ADD4", form.province},
                      {"OF_ZIP", form.zip},     {"OF_TEL", form.tel},   {"OF_FAX", form.fax},
                      {"OF_EMAIL", form.email}};
  const bool saved = data.UpdateSettingsRow(old_of_no, values, read);
  if (!saved) *message = kChangedElsewhereMessage;
  return saved;
}

}  // namespace app::shell
