// The table search against a brute-force oracle: random MEMORY, TEMP and disk tables with
// several indexes, random filters, ranges and distinct keys, in both directions. The
// oracle walks the whole table without any condition, in the cursor's order, and asks the
// same expression of every record; the search must find exactly those records, in that
// order, whichever index it chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/expr/expression.h"
#include "platform/text/thai_collation.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/engine/core/storage/disk_connection.h"
#include "tests/engine/core/table/table_expr_cursor.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// ID INTEGER, COLA INTEGER, COLB INTEGER, COLF FLOAT, COLT CHAR(8): every column but ID may
// be null.
constexpr int32_t kId = 0, kA = 1, kB = 2, kF = 3, kT = 4;

// The flags and the key length hold for the whole index: the SearchTable constructor repeats them
// for each of its fields, so an index with mixed directions cannot be described here.
struct IndexSpec {
  std::vector<std::string> fields;
  bool descending = false;
  bool no_case = false;
  bool unique = false;
  int32_t max_key_length = TVelIndexDef::kDefaultMaxKeyLength;
};

enum class Kind { kMemory, kTemp, kDisk };

// One random table of one storage kind, a cursor on it and its index IDs.
class SearchTable {
 public:
  SearchTable(Kind kind, const std::vector<IndexSpec>& specs) {
    // A disk table is built on the database of an open connection, so the file, the connection and
    // the table have to come up in this order. The other two kinds get their table by name from a
    // process database.
    if (kind == Kind::kDisk) {
      testing::CreateDatabaseFile(tmp_.path, 5);
      connection_ = std::make_unique<testing::DiskConnection>(tmp_.path, false);
      disk_table_ = std::make_unique<TVelDiskTableData>(connection_->Database());
      table = disk_table_.get();
    } else {
      // The explicit conversion in the first branch gives the conditional operator its common
      // type; the temporary database's pointer then converts to it.
      process_db_ =
          kind == Kind::kMemory
              ? std::unique_ptr<TVelProcessDatabaseData>(std::make_unique<TVelMemoryDatabaseData>())
              : std::make_unique<TVelTemporaryDatabaseData>(-1);
      table = process_db_->GetTableData("T");
    }
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = "T";
    if (connection_) cursor->SessionID = connection_->SessionID();
    TVelFieldDefs fields;
    const struct {
      const char* name;
      uint8_t type;
      int32_t size;
    } columns[] = {{"ID", sqlInteger, 0},
                   {"COLA", sqlInteger, 0},
                   {"COLB", sqlInteger, 0},
                   {"COLF", sqlFloat, 0},
                   {"COLT", sqlChar, 8}};
    for (const auto& c : columns) {
      TVelFieldDef& def = fields.AddFieldDef();
      def.Name = c.name;
      def.SetDataType(c.type, c.size);
    }
    TVelIndexDefs indexes;
    // SetColumns takes one direction and one case word per field, hence the lists as long as the
    // field list. The key length is set afterwards, on the columns that call has made.
    for (size_t i = 0; i < specs.size(); ++i) {
      TVelIndexDef& def = indexes.AddIndexDef();
      def.Name = "I" + std::to_string(i);
      def.SetColumns(
          specs[i].fields,
          std::vector<std::string>(specs[i].fields.size(), specs[i].descending ? "DESC" : "ASC"),
          std::vector<std::string>(specs[i].fields.size(), specs[i].no_case ? "NO_CASE" : "CASE"));
      def.IsUnique = specs[i].unique;
      for (TVelIndexColumn& column : def.Columns) column.MaxKeyLength = specs[i].max_key_length;
    }
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table);
    // The table is created and attached before the cursor gets its own buffers. Insert, CurrentId
    // and the walks all work through the Record buffer, and the destructor frees both buffers
    // before it detaches the table.
    cursor->OwnRecordBuffer(TVelRecordSlot::Record);
    cursor->OwnRecordBuffer(TVelRecordSlot::OldRecord);
    // The tests use index_ids[i] as the ID of the i-th IndexSpec, which relies on the table
    // keeping its index definitions in the order given to CreateTable.
    for (int32_t i = 0; i < table->IndexManager->IndexDefs().GetCount(); ++i) {
      index_ids.push_back(table->IndexManager->IndexDefs().GetItem(i).ObjectID);
    }
    expr_cursor = std::make_unique<testing::TableExprCursor>(*table, *cursor);
  }
  // The order matters: the buffers are freed while the table is still attached, and the cursor is
  // gone before the table it was attached to. The disk table goes before its connection, which is
  // a member and is destroyed after this body has run.
  ~SearchTable() {
    cursor->FreeOwnedRecordBuffers();
    cursor->DetachTableData();
    cursor.reset();
    disk_table_.reset();
  }

  int32_t Offset(int32_t field) const {
    return table->FieldManager->FieldDefs.GetItem(field).MemoryOffset;
  }
  // A null pointer stands for SQL null. The text must fit the eight bytes of COLT, as nothing here
  // cuts it.
  void Insert(int32_t id, const int32_t* a, const int32_t* b, const double* f, const char* t) {
    uint8_t* r = cursor->RecordBuffer();
    // Zeroing the record first means that a short text is followed by zeros and a null column
    // holds zeros, with nothing left over from the row inserted before.
    std::memset(r, 0, cursor->RecordBufferSize);
    auto put = [&](int32_t field, const void* value, size_t size) {
      SetFieldNull(r, field, value == nullptr);
      if (value) std::memcpy(r + Offset(field), value, size);
    };
    put(kId, &id, 4);
    put(kA, a, 4);
    put(kB, b, 4);
    put(kF, f, 8);
    put(kT, t, t ? std::strlen(t) : 0);
    // A failed assertion leaves only Insert, not the calling test, which goes on with the row
    // missing.
    ASSERT_TRUE(table->InsertRecord(*cursor));
  }
  int32_t CurrentId() const {
    int32_t id;
    std::memcpy(&id, cursor->RecordBuffer() + Offset(kId), 4);
    return id;
  }
  // Takes the filter, the range keys and the distinct count off the cursor and puts it before the
  // first record of the given order, where -1 means no index. The bitmap is invalidated with them,
  // so nothing gathered under the old conditions is used under the new ones. FilterCallback is not
  // touched: a test that sets one must clear it itself.
  void Reset(int32_t order) {
    cursor->CurrentIndexID = order;
    cursor->FilterExpression = nullptr;
    cursor->DistinctKeyFieldCount = 0;
    cursor->RangeStartKey = cursor->RangeEndKey = nullptr;
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    cursor->Bitmap().Invalidate();
  }
  // Starts before the first record or after the last one and collects IDs until GetRecord gives
  // something other than nrOK. The filter, range and distinct settings stay as the caller left
  // them, so the same method serves conditioned and plain walks.
  std::vector<int32_t> Walk(bool forward) {
    cursor->BOF = forward ? 1 : 0;
    cursor->EOF_ = forward ? 0 : 1;
    std::vector<int32_t> ids;
    while (cursor->GetRecord(forward ? grmNext : grmPrior) == nrOK) ids.push_back(CurrentId());
    return ids;
  }
  // Records in the cursor's order without any condition, with their buffers.
  std::vector<std::vector<uint8_t>> Plain(int32_t order) {
    Reset(order);
    std::vector<std::vector<uint8_t>> records;
    cursor->BOF = 1;
    while (cursor->GetRecord(grmNext) == nrOK) {
      // Each record is copied whole, because the next GetRecord reuses the cursor's buffer. The
      // copies have the record layout, so expressions and CompareRecordKeys can work on them
      // directly.
      records.emplace_back(cursor->RecordBuffer(),
                           cursor->RecordBuffer() + cursor->RecordBufferSize);
    }
    // The cursor is handed back without conditions, so a caller has to set its filter or range
    // after calling Plain; anything set before is lost.
    Reset(order);
    return records;
  }
  int32_t IdOf(const std::vector<uint8_t>& record) const {
    int32_t id;
    std::memcpy(&id, record.data() + Offset(kId), 4);
    return id;
  }

  // Declared first and therefore destroyed last: the connection to the file ends before the path
  // object does.
  testing::TempPath tmp_;
  std::unique_ptr<testing::DiskConnection> connection_;
  std::unique_ptr<TVelDiskTableData> disk_table_;
  std::unique_ptr<TVelProcessDatabaseData> process_db_;
  // Not owned: it points to disk_table_ or to a table of process_db_, depending on the kind.
  TVelTableData* table = nullptr;
  std::unique_ptr<TVelCursor> cursor;
  std::vector<int32_t> index_ids;
  std::unique_ptr<testing::TableExprCursor> expr_cursor;
};

// The null pointer must stay the last entry. Fill draws from the whole array and gets its null
// texts from it, while filters and search keys draw from size minus one and so never meet it.
const char* const kTexts[] = {"a",        "A",        "ab",   "b",    "\xA1", "\xA1\xD2",
                              "\xE0\xA1", "\xA1\xE0", "\xA2", "\xE0", "1",    "\xA1\xE0\x31",
                              nullptr};

// Fills the table with rows whose values repeat often and are null now and then.
void Fill(SearchTable& t, std::mt19937& rng, int rows) {
  // Only ten integer values exist, so 120 rows give about ten for each and equal keys are common.
  // The same draw halved gives COLF the steps from -1.5 to 3, which a double holds exactly, so
  // equality on them is reliable.
  std::uniform_int_distribution<int> small(-3, 6);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<size_t> text(0, std::size(kTexts) - 1);
  for (int id = 1; id <= rows; ++id) {
    const int32_t a = small(rng), b = small(rng);
    const double f = small(rng) / 2.0;
    t.Insert(id, percent(rng) < 15 ? nullptr : &a, percent(rng) < 15 ? nullptr : &b,
             percent(rng) < 15 ? nullptr : &f, kTexts[text(rng)]);
  }
}

// A quote inside the text is doubled, as SQL literals need: it's becomes 'it''s'.
std::string Quote(const char* text) {
  std::string out = "'";
  for (const char* p = text; *p; ++p) {
    if (*p == '\'') out += '\'';
    out += *p;
  }
  return out + "'";
}

// A random filter over the columns: comparisons, IS [NOT] NULL, BETWEEN-like ranges, ANDs
// and an OR now and then.
std::string RandomFilter(std::mt19937& rng) {
  std::uniform_int_distribution<int> small(-3, 6);
  std::uniform_int_distribution<int> pick(0, 99);
  static const char* const kOps[] = {"=", "<", ">", "<=", ">=", "<>"};
  auto atom = [&]() -> std::string {
    const int what = pick(rng);
    // One draw from 0 to 99 picks the column by weight: 35 in 100 for COLA, 20 for COLB, 15 for
    // COLF and 30 for COLT.
    const char* column = what < 35 ? "COLA" : what < 55 ? "COLB" : what < 70 ? "COLF" : "COLT";
    if (pick(rng) < 10) return std::string(column) + (pick(rng) < 50 ? " IS NULL" : " IS NOT NULL");
    const char* op = kOps[pick(rng) % 6];
    std::string value;
    // The fourth letter of the name tells the columns apart: T takes a quoted text, F a number
    // with a fraction, and the rest mostly whole numbers.
    if (column[3] == 'T') {
      const char* text = kTexts[static_cast<size_t>(pick(rng)) % (std::size(kTexts) - 1)];
      value = Quote(text);
    } else if (column[3] == 'F' || pick(rng) < 10) {
      // On an integer column a constant with a fraction never becomes an index key.
      value = std::to_string(small(rng)) + ".5";
    } else {
      value = std::to_string(small(rng));
    }
    return std::string(column) + " " + op + " " + value;
  };
  std::string filter = atom();
  // The remainder is 0, 1 or 2, so a filter has one to three terms joined by AND. An OR pair is
  // put in parentheses, since AND binds tighter and would otherwise split it.
  const int terms = pick(rng) % 3;
  for (int i = 0; i < terms; ++i) {
    if (pick(rng) < 15) {
      filter += " AND (" + atom() + " OR " + atom() + ")";
    } else {
      filter += " AND " + atom();
    }
  }
  return filter;
}

// After the field list the values are descending, no_case and unique, so {{"COLT"}, false, true}
// is an ascending NO_CASE index. The last set is empty on purpose: searches there have no index to
// choose and must still find the same records.
std::vector<IndexSpec> Indexes(int variant) {
  switch (variant % 4) {
    case 0:
      return {{{"COLA"}}, {{"COLA", "COLB"}}, {{"COLT"}}, {{"ID"}, false, false, true}};
    case 1:
      return {{{"COLA"}, true}, {{"COLT"}, false, true}, {{"COLF"}}, {{"COLB", "COLA"}}};
    case 2:
      return {{{"COLT"}, true}, {{"COLA", "COLT"}}, {{"COLF"}, true}};
    default:
      return {};
  }
}

// The names also become the suffixes of the parameterised tests, so they have to be unique and
// made of letters and digits only.
const char* KindName(Kind kind) {
  return kind == Kind::kMemory ? "MEMORY" : kind == Kind::kTemp ? "TEMP" : "disk";
}

// Holds no state of its own; each test builds its SearchTable from GetParam().
class TableSearchTest : public ::testing::TestWithParam<Kind> {};

TEST_P(TableSearchTest, FindsWhatABruteForceWalkFinds) {
  std::mt19937 rng(20261213u + static_cast<uint32_t>(GetParam()));
  // Four variants use each index set once. Eight use each set twice, the second time with other
  // rows and filters, because the generator runs on.
  const int variants = GetParam() == Kind::kDisk ? 4 : 8;
  for (int variant = 0; variant < variants; ++variant) {
    SearchTable t(GetParam(), Indexes(variant));
    Fill(t, rng, GetParam() == Kind::kDisk ? 60 : 120);
    std::vector<int32_t> orders = {-1};
    for (int32_t id : t.index_ids) orders.push_back(id);
    for (int round = 0; round < 12; ++round) {
      const std::string text = RandomFilter(rng);
      TVelExpression filter;
      filter.ParseForFilter(t.expr_cursor.get(), text, false, false);
      // The rounds go through the orders in turn. With three indexes there are four orders, -1
      // included, and each is used in three of the twelve rounds.
      const int32_t order = orders[static_cast<size_t>(round) % orders.size()];
      std::vector<int32_t> expected;
      // The expectation comes from the same expression the search gets, evaluated on copies of all
      // records. The copies live only as long as the loop, so the filter needs a new buffer before
      // it is evaluated again.
      for (const auto& record : t.Plain(order)) {
        filter.SetRecordBuffer(record.data());
        if (filter.GetBooleanValue()) expected.push_back(t.IdOf(record));
      }
      SCOPED_TRACE(std::string(KindName(GetParam())) + " variant " + std::to_string(variant) +
                   " order " + std::to_string(order) + ": " + text);
      // Set only now, because Plain ends with a Reset that would have removed it.
      t.cursor->FilterExpression = &filter;
      EXPECT_EQ(t.Walk(true), expected);
      std::vector<int32_t> backward = expected;
      std::reverse(backward.begin(), backward.end());
      // Without this the backward walk could rest on the bitmap the forward walk left behind and
      // would not test a search of its own.
      t.cursor->Bitmap().Invalidate();
      EXPECT_EQ(t.Walk(false), backward);
      EXPECT_EQ(t.table->GetRecordCount(*t.cursor), static_cast<int64_t>(expected.size()));
      // Record numbers count from 1 within the filtered result: k = 3 sets number 4 and must land
      // on expected[3]. Every third record is tried. The assertion on GetRecord stops the test,
      // since CurrentId would otherwise read an old buffer.
      for (size_t k = 0; k < expected.size(); k += 3) {
        t.table->SetRecNo(*t.cursor, static_cast<int64_t>(k + 1));
        ASSERT_EQ(t.cursor->GetRecord(grmCurrent), nrOK);
        EXPECT_EQ(t.CurrentId(), expected[k]);
        EXPECT_EQ(t.table->GetRecNo(*t.cursor), static_cast<int64_t>(k + 1));
      }
      // Locate on an unfiltered cursor: the first record in the cursor's order.
      t.Reset(order);
      const bool located = t.table->Locate(*t.cursor, &filter);
      EXPECT_EQ(located, !expected.empty());
      if (located) {
        EXPECT_EQ(t.CurrentId(), expected.front());
      }
      // The filter holds all its conditions again after every search: it still accepts
      // exactly the expected records.
      std::vector<int32_t> again;
      for (const auto& record : t.Plain(order)) {
        filter.SetRecordBuffer(record.data());
        if (filter.GetBooleanValue()) again.push_back(t.IdOf(record));
      }
      EXPECT_EQ(again, expected);
      t.Reset(-1);
    }
  }
}

// Ranges and distinct keys on the current index, with and without a filter.
TEST_P(TableSearchTest, RangesAndDistinctKeysFollowTheIndex) {
  std::mt19937 rng(77u + static_cast<uint32_t>(GetParam()));
  SearchTable t(GetParam(), {{{"COLA", "COLB"}}, {{"COLT"}, true}, {{"COLF"}}});
  Fill(t, rng, GetParam() == Kind::kDisk ? 60 : 150);
  // The oracle uses the index's own comparison, so direction and null order are the same for it
  // and for the search.
  TVelIndex& ab = *t.table->IndexManager->GetIndex(t.index_ids[0]);
  std::uniform_int_distribution<int> small(-3, 6);
  for (int round = 0; round < 24; ++round) {
    const std::string text = RandomFilter(rng);
    TVelExpression filter;
    filter.ParseForFilter(t.expr_cursor.get(), text, false, false);
    const bool use_filter = round % 2 == 0;
    // A key (a, b) with a random field count and random exclusiveness.
    std::vector<uint8_t> start(t.cursor->RecordBufferSize), end(t.cursor->RecordBufferSize);
    // The end lies zero to two steps above the start in COLA. With zero steps b1 may be greater
    // than b2, so ranges that hold nothing occur too.
    const int32_t a1 = small(rng), b1 = small(rng), a2 = a1 + round % 3, b2 = small(rng);
    std::memcpy(start.data() + t.Offset(kA), &a1, 4);
    std::memcpy(start.data() + t.Offset(kB), &b1, 4);
    std::memcpy(end.data() + t.Offset(kA), &a2, 4);
    std::memcpy(end.data() + t.Offset(kB), &b2, 4);
    // Four rounds go through all pairs of field counts for start and end: (1, 1), (2, 1), (1, 2)
    // and (2, 2).
    const int32_t start_count = 1 + round % 2, end_count = 1 + (round / 2) % 2;
    const bool start_exclusive = round % 3 == 0, end_exclusive = round % 5 == 0;
    // Of every four rounds one asks for distinct COLA, one for distinct pairs and two for all
    // records. Distinct COLA falls on odd rounds and so runs without the filter; distinct pairs
    // fall on even rounds and run with it.
    const int32_t distinct = round % 4 == 1 ? 1 : round % 4 == 2 ? 2 : 0;
    std::vector<int32_t> expected;
    const std::vector<uint8_t>* last = nullptr;
    // Kept in a variable because last points into it from one iteration to the next.
    const auto plain = t.Plain(t.index_ids[0]);
    for (const auto& record : plain) {
      const int32_t cs = ab.CompareRecordKeys(record.data(), start.data(), start_count);
      const int32_t ce = ab.CompareRecordKeys(record.data(), end.data(), end_count);
      // Only the first start_count fields are compared. With an exclusive start of (2, 1), one
      // field drops every row with COLA 2, while two fields drop only the pair (2, 1) and what
      // sorts before it.
      if (start_exclusive ? cs <= 0 : cs < 0) continue;
      if (end_exclusive ? ce >= 0 : ce > 0) continue;
      if (use_filter) {
        filter.SetRecordBuffer(record.data());
        if (!filter.GetBooleanValue()) continue;
      }
      // The distinct test comes after the range and the filter, so a key is represented by its
      // first record that passes both, not by the first one in the index. Comparing with the last
      // kept record is enough, because equal keys stand together in index order.
      if (distinct && last && ab.CompareRecordKeys(record.data(), last->data(), distinct) == 0) {
        continue;
      }
      expected.push_back(t.IdOf(record));
      last = &record;
    }
    SCOPED_TRACE("round " + std::to_string(round) + (use_filter ? ": " + text : ""));
    t.Reset(t.index_ids[0]);
    t.cursor->RangeStartKey = start.data();
    t.cursor->RangeEndKey = end.data();
    t.cursor->RangeStartKeyFieldCount = start_count;
    t.cursor->RangeEndKeyFieldCount = end_count;
    t.cursor->RangeStartExclusive = start_exclusive;
    t.cursor->RangeEndExclusive = end_exclusive;
    // The range keys are whole record images with the values at their column offsets, so their
    // size is that of the record buffer.
    t.cursor->RangeKeySize = t.cursor->RecordBufferSize;
    t.cursor->DistinctKeyFieldCount = distinct;
    if (use_filter) t.cursor->FilterExpression = &filter;
    EXPECT_EQ(t.Walk(true), expected);
    EXPECT_EQ(t.table->GetRecordCount(*t.cursor), static_cast<int64_t>(expected.size()));
    // For distinct keys the list holds the first record of each group, whereas a walk from the end
    // meets the group's last record first. Its reverse is therefore no expectation for a backward
    // walk.
    if (distinct == 0) {
      std::vector<int32_t> backward = expected;
      std::reverse(backward.begin(), backward.end());
      t.cursor->Bitmap().Invalidate();
      EXPECT_EQ(t.Walk(false), backward);
    }
    // The filter and both key buffers end with this round, so the cursor must not keep pointing to
    // them.
    t.Reset(-1);
  }
}

// An equality beside comparisons on the same column, in every order the filter may give
// them: the search answers the equality's rows (or none), whatever the column's type and
// the index's direction and width, never the range around it.
TEST_P(TableSearchTest, AnEqualityBesideARangeOnItsColumnAnswersTheEquality) {
  struct Shape {
    std::vector<IndexSpec> indexes;
    std::vector<std::string> atoms;  // ANDed in every order
  };
  // The third shape contradicts itself: COLA = 5 and COLA <= 4 must give no rows, not those
  // between 0 and 4. The sixth has an equality on each of the two index columns.
  const std::vector<Shape> shapes = {
      {{{{"COLA"}}}, {"COLA = 2", "COLA >= 0", "COLA <= 4"}},
      {{{{"COLA"}}}, {"COLA = 2", "COLA > -3", "COLA < 6"}},
      {{{{"COLA"}}}, {"COLA = 5", "COLA >= 0", "COLA <= 4"}},
      {{{{"COLA"}, true}}, {"COLA = 2", "COLA >= 0", "COLA <= 4"}},
      {{{{"COLA", "COLB"}}}, {"COLA = 2", "COLA >= 0", "COLA <= 4"}},
      {{{{"COLA", "COLB"}, true}}, {"COLA = 2", "COLB = 1", "COLA > 1", "COLA < 5"}},
      {{{{"COLT"}}}, {"COLT = 'ab'", "COLT >= 'a'", "COLT <= 'b'"}},
      {{{{"COLT"}, true}}, {"COLT = '\xA1'", "COLT > 'a'", "COLT < '\xE0'"}},
      {{{{"COLF"}}}, {"COLF = 1.5", "COLF >= -1", "COLF <= 2.5"}},
      {{{{"COLF"}, true}}, {"COLF = 0.5", "COLF > -1.5", "COLF <= 3"}},
  };
  std::mt19937 rng(11u + static_cast<uint32_t>(GetParam()));
  for (const Shape& shape : shapes) {
    SearchTable t(GetParam(), shape.indexes);
    Fill(t, rng, 40);
    std::vector<size_t> order(shape.atoms.size());
    // next_permutation reaches every order only from a sorted start, which the rising positions
    // give: six orders for three atoms and 24 for four.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      std::string text;
      for (size_t i : order) text += (text.empty() ? "" : " AND ") + shape.atoms[i];
      SCOPED_TRACE(std::string(KindName(GetParam())) + ": " + text);
      TVelExpression filter;
      filter.ParseForFilter(t.expr_cursor.get(), text, false, false);
      // Each text runs without an index order and in that of the index, as the rows must be the
      // same and only their sequence may differ.
      for (int32_t by : {-1, t.index_ids[0]}) {
        std::vector<int32_t> expected;
        for (const auto& record : t.Plain(by)) {
          filter.SetRecordBuffer(record.data());
          if (filter.GetBooleanValue()) expected.push_back(t.IdOf(record));
        }
        t.cursor->FilterExpression = &filter;
        EXPECT_EQ(t.Walk(true), expected) << "order " << by;
        // Takes the filter off the cursor before it goes out of scope at the end of the
        // permutation.
        t.Reset(by);
      }
    } while (std::next_permutation(order.begin(), order.end()));
    t.Reset(-1);
  }
}

// Key search on the current index: the first entry in index order whose key compares as
// asked.
TEST_P(TableSearchTest, GotoKeyFindsTheFirstMatchingEntry) {
  std::mt19937 rng(5u + static_cast<uint32_t>(GetParam()));
  SearchTable t(GetParam(), {{{"COLA", "COLB"}}, {{"COLT"}, false, true}});
  Fill(t, rng, GetParam() == Kind::kDisk ? 50 : 120);
  // One step wider than the values Fill stores on either side, so some keys lie below or above all
  // integer values of the table.
  std::uniform_int_distribution<int> small(-4, 7);
  for (int round = 0; round < 30; ++round) {
    const int32_t order = t.index_ids[static_cast<size_t>(round) % 2];
    TVelIndex& index = *t.table->IndexManager->GetIndex(order);
    std::vector<uint8_t> key(t.cursor->RecordBufferSize);
    const int32_t a = small(rng), b = small(rng);
    // All three columns are filled whichever index is current; the search field count decides how
    // much of the key is compared.
    std::memcpy(key.data() + t.Offset(kA), &a, 4);
    std::memcpy(key.data() + t.Offset(kB), &b, 4);
    const char* text = kTexts[static_cast<size_t>(round) % (std::size(kTexts) - 1)];
    std::memcpy(key.data() + t.Offset(kT), text, std::strlen(text));
    // Rounds 0, 7, 14, 21 and 28 search for a null in the leading column of the current index.
    if (round % 7 == 0) SetFieldNull(key.data(), order == t.index_ids[0] ? kA : kT, true);
    const int32_t fields = order == t.index_ids[0] ? 1 + round % 2 : 1;
    // Relies on the five search kinds having consecutive values from sckEqual on.
    const uint8_t kind = static_cast<uint8_t>(sckEqual + round % 5);
    // Now and then a range end over both columns of (COLA, COLB): an equality on COLA alone
    // and the end (a, b) <= (a', b') bound the walk from both sides.
    std::vector<uint8_t> end(t.cursor->RecordBufferSize);
    const bool ranged = order == t.index_ids[0] && round % 3 == 0;
    const int32_t end_a = a + round % 2, end_b = small(rng);
    std::memcpy(end.data() + t.Offset(kA), &end_a, 4);
    std::memcpy(end.data() + t.Offset(kB), &end_b, 4);
    // Fill numbers its rows from 1, so -1 cannot be a real ID and stands for no match.
    int32_t expected = -1;
    for (const auto& record : t.Plain(order)) {
      // Records beyond the range end do not count, even when their key matches: GotoKey must
      // respect the range set on the cursor.
      if (ranged && index.CompareRecordKeys(record.data(), end.data(), 2) > 0) continue;
      const int32_t cmp = index.CompareRecordKeys(record.data(), key.data(), fields);
      const bool ok = kind == sckEqual         ? cmp == 0
                      : kind == sckLess        ? cmp < 0
                      : kind == sckGreater     ? cmp > 0
                      : kind == sckLessOrEqual ? cmp <= 0
                                               : cmp >= 0;
      if (ok) {
        expected = t.IdOf(record);
        break;
      }
    }
    t.Reset(order);
    if (ranged) {
      t.cursor->RangeEndKey = end.data();
      t.cursor->RangeEndKeyFieldCount = 2;
      t.cursor->RangeKeySize = t.cursor->RecordBufferSize;
    }
    t.cursor->SearchKeyBuffer = key.data();
    t.cursor->SearchKeyFieldCount = fields;
    const bool found = t.table->GotoKey(*t.cursor, kind);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(found, expected != -1);
    if (found) {
      // GotoKey only has to position the cursor; reading the current record brings it into the
      // buffer CurrentId looks at.
      ASSERT_EQ(t.cursor->GetRecord(grmCurrent), nrOK);
      EXPECT_EQ(t.CurrentId(), expected);
    }
  }
  // With no current index there is no key order to search in, and the call must raise this error.
  // The record buffer serves as key because the key vectors of the rounds are gone.
  t.Reset(-1);
  EXPECT_EQ(testing::NativeErrorOf([&] {
              t.cursor->SearchKeyBuffer = t.cursor->RecordBuffer();
              t.table->GotoKey(*t.cursor, sckEqual);
            }),
            20258);
}

// Texts of equal collation weights are distinct: a unique index takes both, and with keys
// cut to two characters the index still orders them as their whole texts compare.
TEST_P(TableSearchTest, TextsOfEqualWeightsAreDistinctKeys) {
  // The index is ascending, CASE and unique, with keys of at most two characters. The literals
  // below are split since a hex escape swallows every hex digit after it: an a directly behind
  // \xA1 would become part of the escape.
  SearchTable t(GetParam(), {{{"COLT"}, false, false, true, 2}});
  // เกz กเa เกa กเz กเ เก
  const std::vector<std::string> texts = {
      "\xE0\xA1"
      "z",
      "\xA1\xE0"
      "a",
      "\xE0\xA1"
      "a",
      "\xA1\xE0"
      "z",
      "\xA1\xE0",
      "\xE0\xA1"};
  // The ID is the position in the list, so the results can be compared with positions. The
  // assertion inside Insert is what shows that the unique index accepts each text.
  for (size_t i = 0; i < texts.size(); ++i) {
    t.Insert(static_cast<int32_t>(i), nullptr, nullptr, nullptr, texts[i].c_str());
  }
  std::vector<int32_t> by_text(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) by_text[i] = static_cast<int32_t>(i);
  // Sorts positions by the comparison of the whole texts, which gives the ID order the index walk
  // must follow although its keys are cut.
  std::sort(by_text.begin(), by_text.end(), [&](int32_t a, int32_t b) {
    return platform::text::ThaiCompare(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)],
                                       false) < 0;
  });
  t.Reset(t.index_ids[0]);
  EXPECT_EQ(t.Walk(true), by_text);
  for (size_t i = 0; i < texts.size(); ++i) {
    TVelExpression condition;
    condition.ParseForFilter(t.expr_cursor.get(), "COLT = '" + texts[i] + "'", false, false);
    t.Reset(t.index_ids[0]);
    // Three texts begin with the same two bytes and the other three with another pair, so a cut
    // key alone cannot tell which row is meant. Locate must still stop at the row with exactly
    // this text.
    ASSERT_TRUE(t.table->Locate(*t.cursor, &condition)) << i;
    EXPECT_EQ(t.CurrentId(), static_cast<int32_t>(i));
  }
  t.Reset(-1);
}

// A search that takes comparisons out of the filter's tree puts them back, also when the
// scan fails half-way.
TEST(TableSearchConditions, ComparisonsGoBackIntoTheTreeAfterSuccessAndFailure) {
  std::mt19937 rng(3);
  SearchTable t(Kind::kMemory, {{{"COLA"}}, {{"COLA", "COLB"}}});
  Fill(t, rng, 200);
  TVelExpression filter;
  filter.ParseForFilter(t.expr_cursor.get(), "COLA = 2 AND COLB > 1 AND COLT IS NOT NULL", false,
                        false);
  auto accepted = [&] {
    std::vector<int32_t> ids;
    for (const auto& record : t.Plain(-1)) {
      filter.SetRecordBuffer(record.data());
      if (filter.GetBooleanValue()) ids.push_back(t.IdOf(record));
    }
    return ids;
  };
  const std::vector<int32_t> before = accepted();
  // An empty list would make the later comparisons say nothing, and front() needs an element.
  ASSERT_FALSE(before.empty());
  // The number of operands under the root shows whether a comparison is missing from the tree; the
  // accepted records show whether the tree still means the same.
  const int32_t operands = filter.GetRoot()->GetOperandCount();
  t.Reset(-1);
  ASSERT_TRUE(t.table->Locate(*t.cursor, &filter));
  // The list was gathered in order -1 and the cursor has been reset to it, so its first entry is
  // the record Locate must find.
  EXPECT_EQ(t.CurrentId(), before.front());
  EXPECT_EQ(filter.GetRoot()->GetOperandCount(), operands);
  EXPECT_EQ(accepted(), before);

  t.Reset(-1);
  // Throws from inside the scan, at a point where the search may have comparisons taken out of the
  // tree.
  t.cursor->FilterCallback = [](const uint8_t*) -> bool { Raise(99999, "injected"); };
  EXPECT_VEL_ERROR(99999, t.table->Locate(*t.cursor, &filter));
  // Reset does not clear the callback, and the walk inside accepted() would run into it again.
  t.cursor->FilterCallback = nullptr;
  ASSERT_NE(filter.GetRoot(), nullptr);
  EXPECT_EQ(filter.GetRoot()->GetOperandCount(), operands);
  EXPECT_EQ(accepted(), before);
}

// Key conditions on one index, by hand: merging and pruning.
class ConditionFixture {
 public:
  // Index 0 covers COLA and index 1 covers COLA and COLB; Add takes these numbers as which.
  ConditionFixture() : t(Kind::kMemory, {{{"COLA"}}, {{"COLA", "COLB"}}}) {}
  // A key condition on index `which` over `fields` leading fields (COLA, then COLB).
  void Add(int which, uint8_t kind, std::vector<int32_t> values, bool derived = false) {
    TVelScanSearchCondition c(0);
    c.kind = kind;
    c.key_size = static_cast<uint32_t>(t.cursor->RecordBufferSize);
    c.key = MemoryManager().AllocMem(c.key_size);
    const int32_t columns[] = {kA, kB};
    for (size_t i = 0; i < values.size(); ++i) {
      // A key has the layout of a record, so each value goes to its column's offset. At most two
      // values can be given, one for each entry of columns.
      std::memcpy(static_cast<uint8_t*>(c.key) + t.Offset(columns[i]), &values[i], 4);
    }
    c.key_field_count = static_cast<int32_t>(values.size());
    c.index_id = t.index_ids[static_cast<size_t>(which)];
    c.derived = derived;
    conditions.AddCondition(c);
  }
  int32_t KeyValue(int32_t position, int32_t field) {
    int32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(conditions[position].key) + t.Offset(field), 4);
    return v;
  }

  // Declared before the conditions, so these are destroyed while the table still exists.
  SearchTable t;
  TVelScanSearchConditionArray conditions;
};

TEST(TableSearchConditions, OptimizeMergesPrunesAndFindsEmptyResults) {
  {
    ConditionFixture f;  // x = 5 and x > 7: nothing can pass
    f.Add(0, sckEqual, {5}, true);
    f.Add(0, sckGreater, {7}, true);
    // The flag starts as the opposite of the expected answer, so the check passes only if
    // OptimizeConditions really sets it. The cases below that expect false start with true for the
    // same reason.
    bool empty = false;
    f.t.table->OptimizeConditions(f.conditions, empty);
    EXPECT_TRUE(empty);
  }
  {
    ConditionFixture f;  // x >= 5 and x <= 5: one equality
    f.Add(0, sckGreaterOrEqual, {5});
    f.Add(0, sckLessOrEqual, {5});
    bool empty = true;
    f.t.table->OptimizeConditions(f.conditions, empty);
    EXPECT_FALSE(empty);
    ASSERT_EQ(f.conditions.Count(), 1);
    EXPECT_EQ(f.conditions[0].kind, sckEqual);
    EXPECT_EQ(f.KeyValue(0, kA), 5);
  }
  {
    // x >= 0 and x <= 4 stay two until x = 2 takes the place of the first: it must still
    // meet the second, leaving the equality alone, in whatever order they come.
    for (int first : {0, 1, 2}) {
      ConditionFixture f;
      const std::vector<std::pair<uint8_t, int32_t>> given = {
          {sckGreaterOrEqual, 0}, {sckLessOrEqual, 4}, {sckEqual, 2}};
      // The three rotations put each condition first once: first = 1 adds x <= 4, x = 2 and x >= 0
      // in that sequence.
      for (int k = 0; k < 3; ++k) {
        const auto& [kind, value] = given[static_cast<size_t>((first + k) % 3)];
        f.Add(0, kind, {value}, true);
      }
      bool empty = true;
      f.t.table->OptimizeConditions(f.conditions, empty);
      EXPECT_FALSE(empty) << first;
      ASSERT_EQ(f.conditions.Count(), 1) << first;
      EXPECT_EQ(f.conditions[0].kind, sckEqual);
      EXPECT_EQ(f.KeyValue(0, kA), 2);
    }
  }
  {
    ConditionFixture f;  // a range start of 5 and a derived x > 3: only the start stays
    f.Add(0, sckGreaterOrEqual, {5});
    f.Add(0, sckGreater, {3}, true);
    bool empty = true;
    f.t.table->OptimizeConditions(f.conditions, empty);
    // Whatever is at least 5 is also above 3, so dropping the weaker bound loses nothing.
    ASSERT_EQ(f.conditions.Count(), 1);
    EXPECT_EQ(f.conditions[0].kind, sckGreaterOrEqual);
    EXPECT_EQ(f.KeyValue(0, kA), 5);
  }
  {
    ConditionFixture f;  // two identical derived conditions on different indexes' runs
    f.Add(1, sckEqual, {4, 1}, true);
    f.Add(0, sckLess, {9}, true);
    f.Add(1, sckEqual, {4, 1}, true);
    bool empty = true;
    f.t.table->OptimizeConditions(f.conditions, empty);
    // The two equal conditions become one although a condition on the other index was added
    // between them. COLA < 9 stays, even if (4, 1) implies it, because it belongs to the other
    // index.
    EXPECT_EQ(f.conditions.Count(), 2);
  }
  {
    // a = 5 with (a, b) > (5, 1), as SELECT DISTINCT a, b ... WHERE a = 5 makes them: both
    // stay, in either order.
    for (bool equality_first : {true, false}) {
      ConditionFixture f;
      if (equality_first) f.Add(1, sckEqual, {5}, true);
      f.Add(1, sckGreater, {5, 1});
      if (!equality_first) f.Add(1, sckEqual, {5}, true);
      bool empty = true;
      f.t.table->OptimizeConditions(f.conditions, empty);
      EXPECT_FALSE(empty) << equality_first;
      // Neither condition covers the other: (5, 0) passes only the equality and (6, 0) only the
      // comparison. Dropping either would let wrong rows through.
      EXPECT_EQ(f.conditions.Count(), 2) << equality_first;
    }
  }
}

// Every merge outcome over a two-column domain with nulls, against the sets of rows the two
// conditions accept: the merged condition (or the pair) must accept exactly the rows both
// accept, and "empty" only when none does.
TEST(TableSearchConditions, MergeOutcomesAgreeWithBruteForce) {
  using Value = int;  // -1 is null, which sorts first
  // With three values besides null, a bound of 1 has a value on each side, so rows below, at and
  // above it all occur. The domain gives 4 one-column and 16 two-column keys, and 16 rows.
  const std::vector<Value> domain = {-1, 0, 1, 2};
  struct Key {
    std::vector<Value> values;
  };
  std::vector<Key> keys;
  for (Value a : domain) {
    keys.push_back({{a}});
    for (Value b : domain) keys.push_back({{a, b}});
  }
  // Compares the first n values in turn, the first difference deciding. Null needs no case of its
  // own, as -1 is below the other values.
  auto compare = [](const std::vector<Value>& row, const std::vector<Value>& key, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (row[i] != key[i]) return row[i] < key[i] ? -1 : 1;
    }
    return 0;
  };
  auto accepts = [&](uint8_t kind, const Key& key, const std::vector<Value>& row) {
    // A key is compared over its own length only, so an equality on {1} accepts all four rows
    // whose first value is 1.
    const int c = compare(row, key.values, key.values.size());
    switch (kind) {
      case sckEqual:
        return c == 0;
      case sckLess:
        return c < 0;
      case sckGreater:
        return c > 0;
      case sckLessOrEqual:
        return c <= 0;
      default:
        return c >= 0;
    }
  };
  std::vector<std::vector<Value>> rows;
  for (Value a : domain) {
    for (Value b : domain) rows.push_back({a, b});
  }
  int checked = 0;
  // Both loops count through the kinds and need them to be consecutive, with sckEqual first and
  // sckGreaterOrEqual last.
  for (uint8_t pk = sckEqual; pk <= sckGreaterOrEqual; ++pk) {
    for (uint8_t qk = sckEqual; qk <= sckGreaterOrEqual; ++qk) {
      for (const Key& p : keys) {
        for (const Key& q : keys) {
          // Only the columns both keys have are compared: {1} against {1, 2} gives 0. MergeOutcome
          // therefore gets the two lengths as well, to tell a prefix from an equal key.
          const size_t n = std::min(p.values.size(), q.values.size());
          const int32_t cmp = compare(p.values, q.values, n);
          const auto outcome =
              TVelTableData::MergeOutcome(pk, qk, cmp, static_cast<int32_t>(p.values.size()),
                                          static_cast<int32_t>(q.values.size()));
          // Also true for keys of equal length. In a tie the shorter, longer and as-equal outcomes
          // all take p, the existing condition.
          const bool p_shorter = p.values.size() <= q.values.size();
          for (const auto& row : rows) {
            const bool both = accepts(pk, p, row) && accepts(qk, q, row);
            // Starting from both lets kMergeBoth pass as it stands. The test thus proves that a
            // merge which is made is right, not that every possible merge is made.
            bool merged = both;
            switch (outcome) {
              case TVelTableData::kMergeEmpty:
                merged = false;
                break;
              case TVelTableData::kMergeKeepExisting:
                merged = accepts(pk, p, row);
                break;
              case TVelTableData::kMergeKeepIncoming:
                merged = accepts(qk, q, row);
                break;
              case TVelTableData::kMergeKeepShorter:
                merged = p_shorter ? accepts(pk, p, row) : accepts(qk, q, row);
                break;
              case TVelTableData::kMergeKeepLonger:
                merged = !p_shorter || p.values.size() == q.values.size() ? accepts(pk, p, row)
                                                                          : accepts(qk, q, row);
                break;
              case TVelTableData::kMergeLongerAsEqual:
                // The longer key becomes an equality whatever its kind was: with one column each,
                // >= 1 and <= 1 accept just the rows that = 1 accepts.
                merged = accepts(sckEqual, p.values.size() >= q.values.size() ? p : q, row);
                break;
              case TVelTableData::kMergeBoth:
                break;
            }
            ASSERT_EQ(merged, both)
                << "p kind " << int(pk) << " q kind " << int(qk) << " p " << p.values.size()
                << " q " << q.values.size() << " cmp " << cmp << " outcome " << int(outcome);
            ++checked;
          }
        }
      }
    }
  }
  // Guards against loops that never run. With 25 pairs of kinds, 400 pairs of keys and 16 rows
  // there are 160000 checks.
  EXPECT_GT(checked, 0);
}

// Runs each TEST_P once for every storage kind. The TableSearchConditions tests are plain TESTs
// and run once.
INSTANTIATE_TEST_SUITE_P(Kinds, TableSearchTest,
                         ::testing::Values(Kind::kMemory, Kind::kTemp, Kind::kDisk),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace vel
