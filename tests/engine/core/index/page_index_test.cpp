// The record and BLOB page indexes on small in-memory pages, so that a few hundred storage
// pages make a tree of several levels.
#include "engine/core/index/page_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/core/index/test_store.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::MemoryPageManager;

using ::vel::testing::NativeErrorOf;

constexpr int32_t kSession = 0;

class RecordPageIndexTest : public ::testing::Test {
 protected:
  // The page size is a parameter so that a derived fixture can force a deep tree. pages_ is
  // declared before index_, which keeps a pointer to it, and the root has to exist before the
  // other operations are used.
  explicit RecordPageIndexTest(int32_t page_size = 4096) : pages_(page_size), index_(&pages_) {
    // Three records fill a page, so a test reaches the limit with a few calls.
    index_.RecordsPerPage = 3;
    index_.CreateRoot(kSession);
  }
  // A result of -1 means that no page has room, so page -1 itself must not be in the index of a
  // test that relies on it.
  int32_t FreeSlot() {
    int32_t page = -1;
    return index_.FindPageWithFreeSlot(kSession, page) ? page : -1;
  }

  MemoryPageManager pages_;
  TVelBTreeRecordPageIndex index_;
};

TEST_F(RecordPageIndexTest, FirstRecordOfANewTableFindsNoPageThenItsPage) {
  EXPECT_EQ(FreeSlot(), -1);
  int32_t first = -1;
  EXPECT_FALSE(index_.GetFirstPage(kSession, first));
  // Counting a record on an unknown page adds the entry with a count of 1. There is no separate
  // call to register a page.
  index_.IncrementRecordCount(kSession, 40);
  EXPECT_EQ(FreeSlot(), 40);
  TVelKeyPath path;
  ASSERT_TRUE(index_.FindPage(kSession, 40, path));
  EXPECT_EQ(index_.GetValue(kSession, path), 1);
}

TEST_F(RecordPageIndexTest, FullPageIsOfferedAgainAfterADelete) {
  for (int i = 0; i < 3; ++i) index_.IncrementRecordCount(kSession, 7);
  EXPECT_EQ(FreeSlot(), -1);
  // The page already holds its three records, and a fourth is refused with an error instead of
  // being counted.
  EXPECT_EQ(NativeErrorOf([&] { index_.IncrementRecordCount(kSession, 7); }), 20106);
  index_.DecrementRecordCount(kSession, 7);
  EXPECT_EQ(FreeSlot(), 7);
}

TEST_F(RecordPageIndexTest, EmptiedPageLeavesTheIndex) {
  index_.IncrementRecordCount(kSession, 5);
  index_.IncrementRecordCount(kSession, 9);
  // The count drops from 1 to 0, which removes the entry. Page 5 is then unknown to the index, so
  // stepping on from it is an error and does not quietly lead to page 9.
  index_.DecrementRecordCount(kSession, 5);
  int32_t next = -1;
  EXPECT_EQ(NativeErrorOf([&] { index_.GetNextPage(kSession, 5, next); }), 20104);
  EXPECT_EQ(NativeErrorOf([&] { index_.DecrementRecordCount(kSession, 5); }), 20111);
  int32_t first = -1;
  ASSERT_TRUE(index_.GetFirstPage(kSession, first));
  EXPECT_EQ(first, 9);
}

// The BLOB index keeps used bytes per page where the record index keeps a count. It shares the
// page manager with index_ but has a root of its own.
TEST_F(RecordPageIndexTest, SubtractingMoreThanThePageHoldsIsACorruptIndex) {
  TVelBTreeBlobPageIndex blobs(&pages_);
  blobs.CreateRoot(kSession);
  blobs.AddUsedBytes(kSession, 100, 12);
  EXPECT_EQ(NativeErrorOf([&] { blobs.RemoveUsedBytes(kSession, 101, 12); }), 20109);
  TVelKeyPath path;
  ASSERT_TRUE(blobs.FindPage(kSession, 12, path));
  EXPECT_EQ(blobs.GetValue(kSession, path), 100);  // untouched, not wrapped
  // Taking away exactly what is left empties the page, and its entry goes as it does in the record
  // index.
  blobs.RemoveUsedBytes(kSession, 100, 12);
  EXPECT_FALSE(blobs.FindPage(kSession, 12, path));
}

// The pages hold 1, 2 and 3 records in the order -4, 3, 8, so the record numbers run from 0 to 5.
// Number 3 skips the one record of page -4 and the two of page 3 and is therefore the first on
// page 8, rank 0.
TEST_F(RecordPageIndexTest, RecordNumbersMapToPagesAndRanks) {
  index_.IncrementRecordCount(kSession, 3);
  index_.IncrementRecordCount(kSession, 3);
  index_.IncrementRecordCount(kSession, -4);  // page numbers order as signed integers
  index_.IncrementRecordCount(kSession, 8);
  index_.IncrementRecordCount(kSession, 8);
  index_.IncrementRecordCount(kSession, 8);
  struct Case {
    int64_t n;
    int32_t page;
    int32_t rank;
  };
  for (const Case& c :
       {Case{0, -4, 0}, Case{1, 3, 0}, Case{2, 3, 1}, Case{3, 8, 0}, Case{5, 8, 2}}) {
    int32_t page = 0, rank = -1;
    index_.FindPageOfRecNo(kSession, page, rank, c.n);
    EXPECT_EQ(page, c.page) << c.n;
    EXPECT_EQ(rank, c.rank) << c.n;
  }
  int32_t page = 0, rank = 0;
  // Six records end at number 5, so 6 is the first number out of range.
  EXPECT_EQ(NativeErrorOf([&] { index_.FindPageOfRecNo(kSession, page, rank, 6); }), 20113);
  int64_t sum = 0;
  // The last argument is the rank within the page and is added to the sum: 1 + 2 records come
  // before page 8, plus rank 1 makes 4.
  index_.GetRecordsBeforePage(kSession, 8, sum, 1);
  EXPECT_EQ(sum, 4);
  EXPECT_EQ(NativeErrorOf([&] { index_.GetRecordsBeforePage(kSession, 99, sum, 0); }), 20114);
}

TEST_F(RecordPageIndexTest, BlobPageTakesItemsWhileTheyFit) {
  TVelBTreeBlobPageIndex blobs(&pages_);
  blobs.CreateRoot(kSession);
  // The used bytes must stay below this limit. With limit - 11 in use, 10 more bytes end at limit
  // - 1 and fit, while 11 would reach the limit and are refused.
  const int32_t limit = pages_.DataSize() - 2;
  blobs.AddUsedBytes(kSession, limit - 11, 30);
  int32_t page = -1;
  EXPECT_TRUE(blobs.FindPageWithRoom(kSession, 10, page));
  EXPECT_EQ(page, 30);
  EXPECT_FALSE(blobs.FindPageWithRoom(kSession, 11, page));
  // The refused call must leave the entry unchanged, or the 10 bytes added next would no longer
  // fit.
  EXPECT_EQ(NativeErrorOf([&] { blobs.AddUsedBytes(kSession, 11, 30); }), 20106);
  blobs.AddUsedBytes(kSession, 10, 30);
}

// CreateRoot is never called on this index. Each operation reports that with a code of its own, so
// the code tells which one was called too early.
TEST_F(RecordPageIndexTest, OperationsWithoutARootAreRefused) {
  TVelBTreeRecordPageIndex none(&pages_);
  TVelKeyPath path;
  int32_t page = 0;
  EXPECT_EQ(NativeErrorOf([&] { none.First(kSession, path); }), 20115);
  EXPECT_EQ(NativeErrorOf([&] { none.Last(kSession, path); }), 20116);
  EXPECT_EQ(NativeErrorOf([&] { none.FindPage(kSession, 1, path); }), 20117);
  EXPECT_EQ(NativeErrorOf([&] { none.AddToValue(kSession, 1, 1); }), 20118);
  EXPECT_EQ(NativeErrorOf([&] { none.SubtractFromValue(kSession, 1, 1); }), 20110);
  EXPECT_EQ(NativeErrorOf([&] { none.Next(kSession, path); }), 20099);
  EXPECT_EQ(NativeErrorOf([&] { none.Prior(kSession, path); }), 20101);
  EXPECT_EQ(NativeErrorOf([&] { none.GetKey(kSession, path); }), 20103);
  EXPECT_EQ(NativeErrorOf([&] { none.GetValue(kSession, path); }), 20107);
  EXPECT_EQ(NativeErrorOf([&] { none.SetValue(kSession, path, 1); }), 20108);
  (void)page;
}

// A deep tree: 128-byte pages hold 18 leaf entries.
class DeepPageIndexTest : public RecordPageIndexTest {
 protected:
  // The high record limit keeps the random tests clear of the full-page error, so they exercise
  // splits and merges only.
  DeepPageIndexTest() : RecordPageIndexTest(128) { index_.RecordsPerPage = 1000; }
};

TEST_F(DeepPageIndexTest, RandomCountsAgreeWithAModel) {
  // A fixed seed makes each run repeat the same steps, so a failure can be reproduced.
  std::mt19937 random(7);
  std::map<int32_t, int32_t> model;
  for (int step = 0; step < 3000; ++step) {
    // The cast comes before the subtraction, so pages run from -50 to 549 and negative page
    // numbers are covered as well.
    const int32_t page = static_cast<int32_t>(random() % 600) - 50;
    // A page missing from the model is always incremented, because taking a record from it would
    // raise an error. About two of three steps add, so the tree grows while it also loses entries.
    if (random() % 3 != 0 || model.count(page) == 0) {
      index_.IncrementRecordCount(kSession, page);
      ++model[page];
    } else {
      index_.DecrementRecordCount(kSession, page);
      // The index drops an entry when its count reaches zero, so the model has to do the same for
      // the page lists to match.
      if (--model[page] == 0) model.erase(page);
    }
    if (step % 97 == 0) index_.CheckIntegrity(kSession);
  }
  index_.CheckIntegrity(kSession);

  std::vector<int32_t> forward;
  int32_t page = 0;
  // The same variable serves as the page to step from and the page found.
  for (bool ok = index_.GetFirstPage(kSession, page); ok;
       ok = index_.GetNextPage(kSession, page, page)) {
    forward.push_back(page);
  }
  std::vector<int32_t> expected;
  int64_t before = 0;
  for (const auto& [p, count] : model) {
    expected.push_back(p);
    int64_t sum = -1;
    index_.GetRecordsBeforePage(kSession, p, sum, 0);
    EXPECT_EQ(sum, before) << p;
    int32_t found = 0, rank = -1;
    // The last record on this page: with 2 records before it and 3 on it, number 4 must give rank
    // 2.
    index_.FindPageOfRecNo(kSession, found, rank, before + count - 1);
    EXPECT_EQ(found, p);
    EXPECT_EQ(rank, count - 1);
    before += count;
    TVelKeyPath path;
    ASSERT_TRUE(index_.FindPage(kSession, p, path));
    EXPECT_EQ(index_.GetValue(kSession, path), count);
  }
  EXPECT_EQ(forward, expected);
  std::vector<int32_t> backward;
  for (bool ok = index_.GetLastPage(kSession, page); ok;
       ok = index_.GetPriorPage(kSession, page, page)) {
    // Inserting at the front turns the descending walk into ascending order, so it can be compared
    // with the same list.
    backward.insert(backward.begin(), page);
  }
  EXPECT_EQ(backward, expected);

  // Emptying keeps one page, the root, and the index stays usable. Dropping gives up that page too
  // and resets the root number. Live pages are counted after a commit in both cases.
  index_.Empty(kSession);
  pages_.CommitSession(kSession);
  EXPECT_EQ(pages_.LivePages(), 1);
  EXPECT_EQ(FreeSlot(), -1);
  index_.Drop(kSession);
  pages_.CommitSession(kSession);
  EXPECT_EQ(pages_.LivePages(), 0);
  EXPECT_EQ(index_.GetRootPage(), -1);
}

// Inserts fill one storage page after another: runs of increments of one page (which go
// to the entry the last one changed), between new pages that split leaves and emptied
// pages that merge them.
TEST_F(DeepPageIndexTest, RunsOnOnePageAgreeWithAModel) {
  std::mt19937 random(11);
  std::map<int32_t, int32_t> model;
  for (int step = 0; step < 600; ++step) {
    const int32_t page = static_cast<int32_t>(random() % 400);
    // Runs of one to six increments hit the same page in a row.
    const int run = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < run; ++i) {
      index_.IncrementRecordCount(kSession, page);
      ++model[page];
    }
    if (random() % 4 == 0) {
      // Another page empties and leaves the index.
      const auto other = model.lower_bound(static_cast<int32_t>(random() % 400));
      // The first page at or after a random number may not exist or may be the page just filled.
      // Both are passed over, so the run's page keeps its records.
      if (other != model.end() && other->first != page) {
        // The count is copied before the loop, and one decrement per record brings the page to
        // zero, where the last one removes the entry.
        for (int32_t n = other->second; n > 0; --n)
          index_.DecrementRecordCount(kSession, other->first);
        model.erase(other);
      }
    }
    if (step % 50 == 0) index_.CheckIntegrity(kSession);
  }
  index_.CheckIntegrity(kSession);
  for (const auto& [p, count] : model) {
    TVelKeyPath path;
    ASSERT_TRUE(index_.FindPage(kSession, p, path)) << p;
    EXPECT_EQ(index_.GetValue(kSession, path), count) << p;
  }
  // The loop above shows that no page of the model is missing. Counting the pages listed shows
  // that no emptied page is left over.
  int32_t listed = 0;
  int32_t page = 0;
  for (bool ok = index_.GetFirstPage(kSession, page); ok;
       ok = index_.GetNextPage(kSession, page, page)) {
    ++listed;
  }
  EXPECT_EQ(listed, static_cast<int32_t>(model.size()));
}

TEST_F(DeepPageIndexTest, RoomIsLookedForInTheFirstAndLastLeavesOnly) {
  // With two records per page and two counted on each, all 100 pages start out full.
  index_.RecordsPerPage = 2;
  for (int32_t p = 0; p < 100; ++p) {
    index_.IncrementRecordCount(kSession, p);
    index_.IncrementRecordCount(kSession, p);
  }
  EXPECT_EQ(FreeSlot(), -1);
  index_.DecrementRecordCount(kSession, 50);  // a page in a middle leaf
  // Page 50 does have room, but the search does not look into middle leaves, so the answer is
  // still none.
  EXPECT_EQ(FreeSlot(), -1);
  index_.DecrementRecordCount(kSession, 1);  // in the first leaf
  EXPECT_EQ(FreeSlot(), 1);
  // Pages 1 and 98 both have room now, and 98 is returned because the last leaf comes first.
  index_.DecrementRecordCount(kSession, 98);  // in the last leaf, which is looked at first
  EXPECT_EQ(FreeSlot(), 98);
}

// The search reads each leaf once; it must find what stepping the path entry by entry
// (the public moves, one page read per entry) finds, for every page that alone has room and
// for random mixes.
TEST_F(DeepPageIndexTest, RoomSearchFindsWhatAnEntryByEntryWalkFinds) {
  index_.RecordsPerPage = 2;
  constexpr int32_t kPages = 120;
  for (int32_t p = 0; p < kPages; ++p) {
    index_.IncrementRecordCount(kSession, p);
    index_.IncrementRecordCount(kSession, p);
  }
  // Steps with the public moves from one end of the index. The entry count of the leaf it starts
  // in bounds the loop, so middle leaves are not reached.
  auto walk = [&](bool from_last) {
    TVelKeyPath path;
    if (!(from_last ? index_.Last(kSession, path) : index_.First(kSession, path))) return -1;
    const int32_t n = path.Deepest().count;
    for (int32_t i = 1;; ++i) {
      if (index_.GetValue(kSession, path) < index_.RecordsPerPage) {
        return index_.GetKey(kSession, path);
      }
      if (i + 1 >= n) return -1;
      if (!(from_last ? index_.Prior(kSession, path) : index_.Next(kSession, path))) return -1;
    }
  };
  // The last leaf is tried before the first, the same order the search uses, so both pick the same
  // page when each end has room.
  auto expected = [&] {
    const int32_t found = walk(true);
    return found != -1 ? found : walk(false);
  };
  for (int32_t p = 0; p < kPages; ++p) {
    index_.DecrementRecordCount(kSession, p);
    EXPECT_EQ(FreeSlot(), expected()) << "room on page " << p;
    // Fills the page again, so that in the next round one page alone has room.
    index_.IncrementRecordCount(kSession, p);
  }
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    const int32_t p = static_cast<int32_t>(random() % kPages);
    TVelKeyPath path;
    ASSERT_TRUE(index_.FindPage(kSession, p, path));
    // Each round switches a page between 2 records and 1. It never reaches 0, so all 120 entries
    // stay in place and FindPage keeps succeeding, and it never goes above the limit of 2.
    if (index_.GetValue(kSession, path) == 2) {
      index_.DecrementRecordCount(kSession, p);
    } else {
      index_.IncrementRecordCount(kSession, p);
    }
    EXPECT_EQ(FreeSlot(), expected()) << "round " << round;
  }
}

}  // namespace
}  // namespace vel
