// The engine's error registry: one meaning per number, and the texts users and callers know
// a number by are the texts the engine raises with it.
#include "engine/core/base/error_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "engine/core/base/vel_exception.h"

namespace vel {
namespace {

// The registry is a plain list, so nothing in the list itself stops two entries from sharing a
// number or a name. This test is what notices a clash when an entry is added.
TEST(ErrorCodesTest, EachNumberAndEachNameIsListedOnce) {
  // Numbers and names need a set each. An old number under a new name would pass a check of names
  // alone, and an old name on a new number would pass a check of numbers alone.
  std::set<int32_t> codes;
  std::set<std::string> names;
  for (const TVelErrorText& entry : ErrorTexts()) {
    // insert reports false in second when the value was there already. The check does not stop the
    // loop, so one run lists the clashes it finds across the whole registry.
    EXPECT_TRUE(codes.insert(entry.code).second) << entry.code << " listed twice";
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " listed twice";
    EXPECT_NE(std::string(entry.text), "") << entry.name;
    // Goes from the number back to the text. If a number stood twice with different texts, the
    // lookup could answer with just one of them and this would fail for the other entry.
    EXPECT_EQ(ErrorCodeText(entry.code), entry.text) << entry.code;
  }
  // An unregistered number gives a null pointer and not an empty text, so a caller has to test for
  // null before using the result. ExpectRegistered below depends on this to tell a missing number
  // from a changed text.
  EXPECT_EQ(ErrorCodeText(1), nullptr);
}

TEST(ErrorCodesTest, RaisingByNameGivesTheTextAndTheCode) {
  try {
    RaiseFmt(kErrEndOfCommandExpected, {"x", 1, 9});
    // Reached when nothing was thrown. FAIL records the failure and leaves the test, so the second
    // half does not run either.
    FAIL();
  } catch (const EVelException& e) {
    // The number is written out instead of using the constant again, so giving the constant
    // another value breaks the test.
    EXPECT_EQ(e.NativeError(), 20260);
    // The whole message is compared, its ending included. The code is part of the text because
    // NativeErrorsOfMessage reads codes back out of messages that quote one another, and it finds
    // them by this ending.
    EXPECT_EQ(e.Message(),
              "End of SQL command expected, but 'x' found at line 1, column 9 - Native error: 20260");
  }
  try {
    // Raise takes no arguments and suits texts without placeholders. The ending with the number is
    // added just as it is for RaiseFmt.
    Raise(kErrNoSqlStatement);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.Message(), "No SQL statement available - Native error: 20040");
  }
}

// The texts the SQL statements, the components and the datasets quote, by number. "No SQL
// statement available" is quoted with 20034 as well, which already names a damaged index
// link; the query component raises it as 20040.
struct QuotedText {
  // A bare number and not a named constant: callers know the failure by the number, so the tables
  // must not follow along when a constant changes.
  int32_t code;
  // The format text before its placeholders are filled. Their kind and order count as well, since
  // the arguments at the place that raises are matched to them by position.
  const char* text;
};
// Many texts stand under several numbers, such as "Table not found, table name = %s" under 10027,
// 10028, 10073 and 10151. The number is what tells those failures apart, so such rows must not be
// merged. Texts are compared character for character, with their quotes, capitals and spelling, so
// rewording one in the registry means changing its row here too.
const QuotedText kQuotedTexts[] = {
    {10027, "Table not found, table name = %s"},
    {10028, "Table not found, table name = %s"},
    {10029, "Dataset is not opened"},
    {10030, "Dataset is not in insert or edit mode"},
    {10032, "Dataset is in read only mode"},
    {10068, "Dataset is not opened"},
    {10069, "Dataset is in read only mode"},
    {10073, "Table not found, table name = %s"},
    {10106, "Dataset is in read only mode"},
    {10107, "Dataset is in read only mode"},
    {10110, "Invalid field number - FieldNo = %d, FieldCount = %d"},
    {10111, "Dataset not in edit or insert mode"},
    {10115, "BLOB field already opened. FieldNo = %d, FieldName = %s"},
    {10118, "Invalid field number - FieldNo = %d, FieldCount = %d"},
    {10119, "Nil pointer occured"},
    {10151, "Table not found, table name = %s"},
    {10259, "Nil pointer occured"},
    {10260, "Nil pointer occured"},
    {10321, "Error - different lists length. L1 = %d, L2 = %d"},
    {10322, "No fields were specified while setting projection"},
    {10323, "Cannot find field %s"},
    {10406, "Unexpected token '%s' found at line %d, column %d"},
    {10408, "Field name expected, but '%s' found at line %d, column %d"},
    {10409, "Field name expected, but '%s' found at line %d, column %d"},
    {10410, "Unexpected token '%s' found at line %d, column %d"},
    {20001, "Error creating table handle"},
    {20002, "Invalid session name '%s'"},
    {20021, "Cannot delete index '%s'. Index not found"},
    {20022, "Cannot create index '%s'. Index already exists"},
    {20046, "Invalid index name '%s'"},
    {20047, "Cannot find index field '%s'"},
    {20048, "Invalid index name '%s'"},
    {20049, "Cannot find index field '%s'"},
    {20050, "Cannot find index field '%s'"},
    {20056, "Buffer size exceeded"},
    {20092, "Cannot create database. Database is already open"},
    {20132, "Table '%s' not found"},
    {20133, "Table '%s' not found"},
    {20134, "Table '%s' not found"},
    {20151, "Pointer is nil"},
    {20199, "Problem occured while copying table '%s': '%s'"},
    {20221, "Pointer is nil"},
    {20223, "Table is locked"},
    {20224, "Table is locked"},
    {20225, "Table is locked"},
    {20227, "Cannot unlock table"},
    {20228, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user"},
    {20229, "Database is not in transaction. Cannot perform operation"},
    {20243, "Invalid field number in ORDER BY clause: %d"},
    {20256, "Missing symbol ')' at line %d, column %d"},
    {20257, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'"},
    {20259, "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d"},
    {20260, "End of SQL command expected, but '%s' found at line %d, column %d"},
    {30039, "Not implemented yet"},
    {30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)"},
    {30141, "Cannot perform this operation on an open dataset"},
    {30142, "No SQL statement available"},
    {30145, "Blank SQL command"},
    {30146, "Blank SQL command"},
    {30147, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30148, "Unexpected end of SQL command found at line %d, column %d"},
    {30149, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30151, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30153, "SQL token expected, but '%s' found at line %d, column %d"},
    {30155, "Blank SQL command"},
    {30156, "SQL token expected, but '%s' found at line %d, column %d"},
    {30158, "Integer expected, but '%s' found at line %d, column %d"},
    {30160, "Expression expected, but '%s' found at line %d, column %d"},
    {30161, "Unexpected end of SQL command found at line %d, column %d"},
    {30162, "Field pseudonym expected, but '%s' found at line %d, column %d"},
    {30165, "Table name expected, but '%s' found at line %d, column %d"},
    {30168, "Unexpected token '%s' found at line %d, column %d"},
    {30176, "Table name expected, but '%s' found at line %d, column %d"},
    {30177, "Field pseudonym expected, but '%s' found at line %d, column %d"},
    {30179, "Field name expected, but '%s' found at line %d, column %d"},
    {30180, "Table name expected, but '%s' found at line %d, column %d"},
    {30186, "Unexpected token '%s' found at line %d, column %d"},
    {30187, "Field name expected, but '%s' found at line %d, column %d"},
    {30189, "Unexpected token '%s' found at line %d, column %d"},
    {30195, "Column '%s' from ORDER BY clause not found"},
    {30204, "Blank SQL command"},
    {30205, "Unexpected end of SQL command found at line %d, column %d"},
    {30207, "Table name expected, but '%s' found at line %d, column %d"},
    {30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
    {30214, "'(' symbol expected, but '%s' found at line %d, column %d"},
    {30216, "Blank SQL command"},
    {30217, "Table name expected, but '%s' found at line %d, column %d"},
    {30223, "Unexpected end of SQL command found at line %d, column %d"},
    {30227, "Field name expected, but '%s' found at line %d, column %d"},
    {30228, "Field type expected, but '%s' found at line %d, column %d"},
    {30229, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
    {30230, "Table name expected, but '%s' found at line %d, column %d"},
    {30232, "Unknown field type '%s' at line %d, column %d"},
    {30233, "'(' symbol expected, but '%s' found at line %d, column %d"},
    {30235, "Decimal constant expected, but '%s' found at line %d, column %d"},
    {30236, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
    {30237, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d"},
    {30246, "Unexpected token '%s' found at line %d, column %d"},
    {30247, "Cannot create table. Table '%s' already exists"},
    {30248, "Error creating table: '%s'"},
    {30249, "Blank SQL command"},
    {30250, "Error dropping table: '%s'"},
    {30251, "Blank SQL command"},
    {30253, "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d"},
    {30259, "Field '%s' not found"},
    {30261, "Blank SQL command"},
    {30265, "Error altering table: '%s'"},
    {30266, "Blank SQL command"},
    {30267, "'INDEX' keyword expected, but '%s' found at line %d, column %d"},
    {30269, "index name expected, but '%s' found at line %d, column %d"},
    {30270, "'ON' keyword expected, but '%s' found at line %d, column %d"},
    {30272, "Table name expected, but '%s' found at line %d, column %d"},
    {30273, "'(' symbol expected, but '%s' found at line %d, column %d"},
    {30274, "Field name expected, but '%s' found at line %d, column %d"},
    {30276, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
    {30278, "Unexpected end of SQL command found at line %d, column %d"},
    {30290, "Unexpected end of SQL command found at line %d, column %d"},
    {30292, "Integer expected, but '%s' found at line %d, column %d"},
    {30294, "Unexpected token '%s' found at line %d, column %d"},
    {30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d"},
    {30299, "default value for column '%s' declared twice"},
    {30345, "Field '%s' not found"},
    {30346, "Cannot rename field '%s'. Field '%s' already exists"},
    {30347, "Restructure table error: '%s'"},
    {30349, "Field '%s' not found"},
    {30351, "Field by name '%s' already exists"},
    {30354, "Blank SQL command"},
    {30357, "Error parsing parameter '%s' at line %d, column %d"},
    {30358, "Value for parameter '%s' not found"},
    {30447, "Cannot copy table '%s.%s' into it self"},
    {30449, "Create database error: '%s'"},
    {30451, "Table %s already exists"},
    {30452, "Cannot rename table '%s' into itself"},
    {30453, "Cannot create table '%s' with field: %s %s(%d)"},
    {30456, "Operation %s failed: %s"},
    {30457, "Blank SQL command"},
    {30459, "Unexpected end of SQL command found at line %d, column %d"},
    {30461, "Blank SQL command"},
    {30463, "Blank SQL command"},
    {30490, "Blank SQL command"},
    {30491, "Error truncating table: '%s'"},
};

// Shared by the rows for short reads in the two tables below, so they cannot drift apart in
// wording. The four numbers are the position, the stream's size, the bytes asked for and the bytes
// received, in that order.
constexpr const char* kShortRead =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
// Has the same four numbers as the read text but its own wording, "write to" and "Bytes Write". A
// code registered with the text for the wrong direction therefore fails its row.
constexpr const char* kShortWrite =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
// The position asked for comes first, then the position the stream is at and its size. It takes
// three numbers where the two texts above take four, so a code moved between these texts needs
// other arguments too.
constexpr const char* kPositionNotTaken =
    "Cannot set stream position to %d. Position = %d, Size = %d";

// Numbers that each carried a second failure of another kind: the number keeps the text its
// callers know; the other failure has a code of its own.
const QuotedText kKeptFirstMeanings[] = {
    {10000, "Invalid field number - FieldNo = %d, FieldCount = %d"},
    {10316, "Nil pointer occured"},
    {20155, "Invalid PageType found: %d but wanted: %d"},
    {20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d"},
    {20203, "Cannot set table lock"},
    {30015, "GetMem error: %s"},
    {30388, "Cannot Read %d bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d"},
    {30430, "Page: %d cannot be addressed. TotalPageCount=%d"},
    // A short read of a BLOB's bytes, not a table out of BLOB handles.
    {10117, kShortRead},
    // A BLOB field with no block, not a short copy of the block out.
    {10112, "Nil pointer occured"},
    // Short reads of a stored value, a memory page store and a bit array, not damage found
    // in what was read.
    {10185, kShortRead},
    {10375, kShortRead},
    {10401, kShortRead},
    // Pages that are not allocated, not the temporary page file's own reads and writes.
    {10396, "Not released page is allocated"},
    {10397, "Not released page is allocated"},
    // A header with too few bytes left, and a block's short read, not the seeks around them.
    {10082, "Stream size = %d too small. Should be at least = %d"},
    {10086, kShortRead},
    // Numbers the engine raised without a name before they were registered.
    {20214, "Table is locked"},
    {20215, "Table is locked"},
    {20216, "Table is locked"},
    {20217, "Table is locked"},
    {20218, "Table is locked"},
    {20219, "Table is locked"},
    {20220, "Table is locked"},
    {30124, "Not numeric argument in numeric operator '%s'"},
    {30126, "Not numeric argument in numeric operator '%s'"},
    {30127, "Not numeric argument in numeric operator '%s'"},
    {10258, "Nil pointer occured"},
    {10379, "Nil pointer occured"},
    {30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d"},
};

// The span lets tables of different lengths share this check without passing a count, and each row
// is looked up by itself, so the order of rows has no effect. The check runs one way: a row must
// be in the registry, but the registry may hold numbers that no table lists.
void ExpectRegistered(std::span<const QuotedText> table) {
  for (const QuotedText& quoted : table) {
    const char* text = ErrorCodeText(quoted.code);
    // A missing number ends this function, so the rows after it are not looked at until it is
    // registered. It ends just this function: the test that called it goes on with its next line,
    // though it already counts as failed.
    ASSERT_NE(text, nullptr) << quoted.code;
    // Compares the characters and not the addresses, since the table and the registry each have
    // their own copy of the text. A difference does not stop the loop, so one run shows all
    // changed texts up to the first missing number.
    EXPECT_STREQ(text, quoted.text) << quoted.code;
  }
}

// The strict stream routines raise with the caller's code: each such code is registered with
// the text the routine raises, so a code read back from the registry tells the same failure.
const QuotedText kStreamTexts[] = {
    {10146, kShortRead},        {10147, kShortWrite},       {10148, kShortRead},
    {10149, kShortWrite},       {10079, kPositionNotTaken}, {10080, kPositionNotTaken},
    {10083, kPositionNotTaken}, {10091, kPositionNotTaken}, {10094, kPositionNotTaken},
    {10099, kPositionNotTaken}, {10102, kPositionNotTaken}, {10103, kPositionNotTaken},
    {10097, kShortWrite},       {10100, kShortWrite},       {10101, kShortWrite},
    {10142, kShortRead},        {10422, kPositionNotTaken}, {10179, kShortWrite},
    {10180, kShortWrite},       {10181, kShortWrite},       {10182, kShortWrite},
    {10183, kShortRead},        {10184, kShortRead},        {10186, kShortRead},
    {10362, kShortWrite},       {10368, kShortWrite},       {10369, kShortRead},
    {10374, kShortRead},        {10398, kShortWrite},       {10400, kShortWrite},
    {10402, kShortRead},        {10426, kShortRead},        {10427, kShortWrite},
    {10081, "Stream size = %d too small. Should be at least = %d"},
    {10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d"},
    {10092, "Invalid stream size = %d. Should be = %d"},
    {10093, "Invalid stream size = %d. Should be = %d"},
    {10483, "Nil pointer occured"},
    {10489, "Nil pointer occured"},
    {10494, "Nil pointer occured"},
    {20129, "Pointer is nil"},
    {20131, "Pointer is nil"},
    {20210, "Database tables are locked"},
    {20211, "Cannot unlock database tables"},
    {20233, "Cannot commit changes. Locks of modified tables failed"},
    {20235, "Cannot open database in multi-user and signle-user mode at the same time"},
};

// Covers the codes that callers hand to the stream routines, along with texts for null pointers
// and for locking or opening a database. For example, 10146 must be registered as a short read and
// 10147 as a short write. If the two were swapped, the raised message would say one thing and the
// registry another for the same number.
TEST(ErrorCodesTest, StreamAndDatabaseCodesCarryTheirTexts) {
  ExpectRegistered(kStreamTexts);
}

// Guards against giving a used number to a new failure. 10117, for instance, must stay a short
// read, so a table that runs out of BLOB handles needs another number. The check sees just the
// text, so a second use with the same wording would pass.
TEST(ErrorCodesTest, NumbersKeepTheirFirstMeaning) {
  ExpectRegistered(kKeptFirstMeanings);
}

TEST(ErrorCodesTest, QuotedTextsAreTheRegisteredOnes) {
  ExpectRegistered(kQuotedTexts);
  // The query component's own number for this text, which the table above lists under 30142. It is
  // checked apart because the text is also quoted with 20034, a number that means something else
  // in the registry.
  EXPECT_STREQ(ErrorCodeText(20040), "No SQL statement available");
}

// One list says which codes mean that a lock stood in the way: every code whose text says
// so, the read locks of a shared table among them, and no other.
TEST(ErrorCodesTest, EveryLockCodeIsALockErrorAndNoOtherIs) {
  // These are whole texts, and an entry must equal one of them exactly. That keeps out messages
  // that merely speak of locks, such as "Cannot unlock table", where giving a lock up is what
  // failed.
  const std::set<std::string> lock_texts = {
      "Table is locked", "Database is locked", "Cannot lock record", "Cannot set table lock",
      "Database tables are locked"};
  for (const TVelErrorText& entry : ErrorTexts()) {
    const std::string text = entry.text;
    // The second test looks for a part of the text because the full message names a table. Code
    // 20228 is such a case: "Cannot access table '%s' in exclusive mode" comes first, and the
    // words about another user follow it.
    if (lock_texts.count(text) != 0 || text.find("Probably the table is open by") !=
                                           std::string::npos) {
      // Walking the whole registry means that a new code with one of these texts fails here until
      // IsLockError knows it. This proves one direction, from text to lock; the numbers at the end
      // of the test cover codes that must not count.
      EXPECT_TRUE(IsLockError(entry.code)) << entry.code << " " << text;
    }
  }
  // This run is checked by number, both ends included, so it holds even if one of the texts is
  // reworded. 20214 to 20220 are among the codes that the table of kept meanings lists as "Table
  // is locked".
  for (int32_t code = 20212; code <= 20220; ++code) EXPECT_TRUE(IsLockError(code)) << code;
  // Failures that can look like a lock to a caller but are not one. 10303 says just that a table
  // could not be opened, and 20321 that the disk is full, so neither tells that another user holds
  // anything. 0 and a negative number must give false as well, so a value that is no engine code
  // is not mistaken for a lock.
  for (int32_t code : {10303, 10469, 20284, 20321, 20351, 30319, 30320, 0, -12}) {
    EXPECT_FALSE(IsLockError(code)) << code;
  }
}

}  // namespace
}  // namespace vel
