#pragma once
// What a register is, without its window: the table, the key, the fields with their
// columns and captions, the search items and the envelope's columns (RegisterDefinition);
// the messages the registers show; the credit terms; and the read-only list of rows with
// the row in view.
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_data.h"

namespace app::shell {

struct RegisterField {
  enum Kind { Text, Number, Credit, Memo, Fixed };
  const char* column;   // upper case
  const char* object;   // the entry field's objectName (none for Fixed)
  const char* caption;  // beside the field ("" none)
  int max_length = 0;   // entry limit, 0 none
  Kind kind = Text;
  bool copy_keeps = true;      // add copy keeps the value of the row in view
  bool blank_is_zero = false;  // numbers: an empty field saves as 0
  const char* fixed = "";      // Fixed: the value written
  int side = 0;                // 0 the left column of the window, 1 the right
  bool hidden = false;         // kept but not shown (the discount of the party registers)
};

struct RegisterDefinition {
  const char* object_name;            // "Ref_Cust_Sql"
  const char* title;                  // " ทะเบียนลูกค้า"
  const char* table;                  // "customer"
  const char* key;                    // "CUST_NO"
  std::vector<RegisterField> fields;  // the first is the code
  // Search items: column and radio caption; the first is the code (whole value, letter
  // case ignored), the others are partial keys.
  std::vector<std::pair<const char*, const char*>> search;
  std::vector<const char*> search_captions;  // grid headings, one per search column
  bool add_copy = false;
  bool pick_mode = false;
  bool refresh_button = false;
  bool credit_check = false;
  bool phone_search = false;     // the customer's quick search by telephone or mobile
  bool cancel_to_saved = false;  // cancel returns to the row in view (else the last row)
  bool code_check_disables_save = false;
  // The search list is the register's own, in the chosen key's order (the customer's):
  // Enter in the search text finds in it and waits on "กลับ", which takes the register
  // there. Otherwise the grid shows the register's list itself, in code order, a click on
  // a row or the arrows take the register there, and Enter takes it there at once and
  // closes the panel.
  bool search_list_first = false;
  // While browsing, a memo entered hands the focus to this column's field (none: memos
  // keep it).
  const char* browse_memo_focus = nullptr;
  // Envelope: the addressee's column and the three address lines' columns; the third
  // line is province + " " + postcode.
  const char* env_name;
  const char* env_add1;
  const char* env_add2;
  const char* env_add4;
  const char* env_zip;
  // Titles of the two columns of fields (none: no frame).
  const char* left_title = nullptr;
  const char* right_title = nullptr;
};

inline constexpr const char* kDuplicateCodeMessage = "รหัสข้อมูลซ้ำ ...";
inline constexpr const char* kNoCodeMessage = "ไม่มีข้อมูลรหัสลูกค้า ... ";
inline constexpr const char* kBadCreditMessage = "ข้อมูลเครดิตไม่ถูกต้อง";
inline constexpr const char* kSaveFailedMessage = "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ";
inline constexpr const char* kCancelledMessage = "ข้อมูล ถูกยกเลิก... ";
inline constexpr const char* kDeleteQuestion = "ต้องการลบข้อมูลนี้ ?";
inline constexpr const char* kNotFoundMessage = "ไม่พบข้อมูล";

// The five quantity columns of the price levels' row (scale).
inline constexpr const char* kScaleColumns[5] = {"SCALE1", "SCALE2", "SCALE3", "SCALE4", "SCALE5"};

// The text a number field starts with. Assigned as a std::string: assigning the literal
// "0" to a string draws a false -Wrestrict from GCC 12 at -O2.
inline const std::string kZeroText = "0";

// The sixteen credit terms, in the order of the credit list.
const std::vector<std::string>& CreditTerms();

// Without leading and trailing blanks and control characters (line breaks included).
std::string Trimmed(const std::string& s);

// The sender lines of an envelope from the business record: the name trimmed, and the
// address parts that are not blank, joined by one blank.
std::string EnvelopeSenderAddress(const Row& business);

struct EnvelopeText {
  std::string sender_name, sender_address;
  std::string addressee, line1, line2, line3;
};

namespace registers {

// The column's value of a row ("" when the row lacks it).
std::string ValueOf(const Row& row, const char* column);
// A number column's text in the shortest general format; other texts as they are.
std::string Shortest(const std::string& text);

// The read-only list a register shows, with the row in view.
struct RowList {
  std::vector<Row> rows;
  int current = -1;  // -1 when the list is empty

  int Count() const { return static_cast<int>(rows.size()); }
  // Takes the rows read again; the position stays, within the new list.
  void Set(std::vector<Row> fresh);
  // Takes the rows read again and stands on the row whose column holds exactly code: true.
  // None has it (deleted or renamed at another workstation meanwhile): false, and the
  // position stays as Set keeps it, on the row now at that place or the last, which is
  // another row. Codes are stored as typed, so "AB12" and "ab12" are two rows: a code taken
  // from a row (the one in view, one chosen, one saved) is never looked up ignoring case,
  // or a twin would stand in for a row gone without a word.
  bool SetOn(std::vector<Row> fresh, const char* column, const std::string& code);
  // As SetOn with the code of the row in view; true when no row was in view.
  bool SetKeeping(std::vector<Row> fresh, const char* column);
  Row Current() const;
  // Moves to a row, clamped to the list.
  void MoveTo(int index);
  // The first row whose column equals text ignoring letter case (whole value), or begins
  // with it (partial; letter case counts); -1 when none. For text a person typed.
  int Find(const char* column, const std::string& text, bool partial) const;
  // The row whose column holds exactly code; -1 when none. For a code taken from a row.
  int FindExact(const char* column, const std::string& code) const;
};

}  // namespace registers
}  // namespace app::shell
