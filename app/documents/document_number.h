#pragma once
// Document numbers and billing keys.
//
// A document number (INV_NO) is eleven characters: a four-character prefix, the mode digit
// and a six-digit running number ("ABCD1000042"). Characters are counted as the database
// stores them (CP874, one byte per Thai character), so a Thai prefix is four characters
// however many UTF-8 bytes it takes. The first five characters are the head of a series;
// each mode has its own series, so modes that share a prefix (5/6, 7/8) still number apart.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::documents {

// Texts the numbering shows.
inline constexpr char kFirstNumberCaption[] = "กำหนดเลขที่ใบสำคัญครั้งแรก";
inline constexpr char kFirstNumberPrompt[] = "เลขจำนวน 6 หลัก เช่น 001007 ค่าโดยปริยาย 000001";
inline constexpr char kFirstNumberDefault[] = "000001";
inline constexpr char kFirstNumberNotNumeric[] =
    "ต้องเป็นตัวเลข จำนวน 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr char kFirstNumberWrongLength[] = "ไม่ครบ 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr char kAllocationFailed[] =
    " ยังไม่สามารถกำหนดเลขที่ใบสำคัญตอนนี้ได้ ... รอสักครู่ และดำเนินการใหม่อีกครั้ง";
inline constexpr char kSaveRefused[] = "ไม่สามารถบันทึกข้อมูลได้...";
// A series has used its last running number: the next one would not fit six digits.
inline constexpr char kSeriesFull[] =
    "เลขที่ใบสำคัญชุดนี้ใช้ครบ 999999 แล้ว ไม่สามารถออกเลขที่ใหม่ได้ กรุณาเปลี่ยนอักษรนำหน้าเลขที่ใบสำคัญ";

inline constexpr int kPrefixCharacters = 4;
inline constexpr int kRunningDigits = 6;
inline constexpr int kLastRunningNumber = 999999;

// Characters first..first+count-1 (1-based, counted in CP874) of a UTF-8 text; fewer when
// the text is shorter. Text that CP874 cannot hold is counted by code points.
std::string Characters(std::string_view utf8, size_t first, size_t count);
// Length in characters as the database counts them.
size_t CharacterCount(std::string_view utf8);

// The head of a mode's series: the prefix (the setting PREFIX1..PREFIX4 for modes 1 to 4,
// passed in; "TORD" or "TQUO" for modes 5 to 8, whatever is passed) fitted to four
// characters, and the mode digit. The one head of a series: the save numbers by it and the
// windows list by it.
std::string SeriesHead(int mode, std::string_view setting_prefix);

// Characters 6-11 of a stored number (fewer when it is shorter).
std::string RunningPart(std::string_view inv_no);

// A whole number as the platform's text-to-integer conversion reads it (an optional sign and
// decimal digits, nothing else); nullopt otherwise.
std::optional<long long> ParseWholeNumber(std::string_view text);

// The messages the check of a typed first number shows, in order (none when it is good).
// A negative number of six characters passes silently; FirstNumberValid refuses it.
std::vector<std::string> CheckFirstNumber(std::string_view first);
// A first number (or a stored running part) is usable when it is a whole number, not
// negative and exactly six characters long.
bool RunningTextValid(std::string_view running);

// The number after the last stored one of a series. nullopt when the stored running part
// is unusable or the series has reached 999999; message is what to show before the save's
// refusal (the allocation message for a running part that is no number, kSeriesFull for a
// full series, nothing for a number of the wrong length or sign).
struct NextNumber {
  std::optional<std::string> number;
  std::string message;
};
NextNumber NumberAfter(std::string_view head, std::string_view last_stored);

// The number of the first document of a series, from the running number the user typed.
NextNumber FirstNumberOfSeries(std::string_view head, std::string_view first_typed);

// The billing key P_BILL: "0", the due date's year digits (characters 9-10) and month
// (4-5), the mode digit of the number (character 5) and the party code.
std::string BillingKey(std::string_view due_date, std::string_view inv_no,
                       std::string_view cust_no);

// A number as printed: prefix, hyphen, mode digit, hyphen, running number.
std::string PrintedDocumentNumber(std::string_view inv_no);

}  // namespace app::documents
