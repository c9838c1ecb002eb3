// Sessions, the shared cache and the sorted page list, exercised through the disk store.
#include "engine/core/pages/page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/free_space_manager.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::TempPath;

std::string Text(const TVelPagePin& p) { return reinterpret_cast<const char*>(p->PageData()); }
void SetText(const TVelPagePin& p, const std::string& text) {
  std::memcpy(p->PageData(), text.c_str(), text.size() + 1);
  p->dirty = true;
}

int CachedCopies(const TVelPageManager& pm, int32_t page_no) {
  int n = 0;
  for (int32_t i = 0; i < pm.SharedCache().Count(); ++i) {
    if (pm.SharedCache().At(i)->page_no == page_no) ++n;
  }
  return n;
}

// A database with pages 2 to 5 holding "page N", committed; sessions 1 and 2 work on it.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pm_.CreateDatabaseFile(tmp_.path, {}, 8, 4096);
    for (int i = 0; i < 4; ++i) {
      TVelPagePin p = pm_.AddNewPage(0, ptTableRecord);
      SetText(p, "page " + std::to_string(p->page_no));
      p.Release();
    }
    pm_.CommitSession(0);
  }
  std::string Read(int32_t session, int32_t page_no) {
    TVelPagePin p = pm_.GetPage(session, page_no, ptTableRecord);
    std::string t = Text(p);
    p.Release();
    return t;
  }
  void Change(int32_t session, int32_t page_no, const std::string& text) {
    TVelPagePin p = pm_.GetPage(session, page_no, ptTableRecord);
    SetText(p, text);
    p.Release();
  }
  bool PageUsedOnDisk(int32_t page_no) {
    std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
    return (raw[380 + 40 + page_no / 8] >> (page_no % 8)) & 1;
  }

  TempPath tmp_;
  TVelDiskPageManager pm_;
};

TEST_F(SessionTest, UncommittedChangesAreInvisibleToOtherSessions) {
  Change(1, 3, "changed by 1");
  EXPECT_EQ(Read(1, 3), "changed by 1");
  EXPECT_EQ(Read(2, 3), "page 3");
  TVelPagePin fresh = pm_.AddNewPage(1, ptTableRecord);
  SetText(fresh, "new");
  const int32_t new_no = fresh->page_no;
  fresh.Release();
  pm_.CommitSession(1);
  // The copy session 2 had cached was replaced, not kept beside the new one.
  EXPECT_EQ(CachedCopies(pm_, 3), 1);
  EXPECT_EQ(Read(2, 3), "changed by 1");
  EXPECT_EQ(Read(2, new_no), "new");
}

TEST_F(SessionTest, StaleCopyPinnedAtCommitIsDetachedNotFreed) {
  Change(1, 4, "newer");
  TVelPagePin stale = pm_.GetPage(2, 4, ptTableRecord);
  EXPECT_EQ(Text(stale), "page 4");
  pm_.CommitSession(1);
  EXPECT_EQ(CachedCopies(pm_, 4), 1);
  EXPECT_NE(pm_.SharedCache().Find(4), stale.get());
  EXPECT_EQ(Text(stale), "page 4");  // still valid memory for its holder
  stale.Release();                   // freed here (the sanitizer checks)
  EXPECT_EQ(Read(2, 4), "newer");
}

TEST_F(SessionTest, ReusedNumberReplacesPinnedStaleCopy) {
  pm_.MarkPageFreed(1, 5);
  pm_.CommitSession(1);
  // Session 2 still reads the freed page (its bytes are on disk) and keeps it pinned.
  TVelPagePin stale = pm_.GetPage(2, 5, ptTableRecord);
  TVelPagePin fresh = pm_.AddNewPage(1, ptTableRecord);
  ASSERT_EQ(fresh->page_no, 5);
  EXPECT_EQ(pm_.SharedCache().Find(5), nullptr);
  EXPECT_EQ(Text(stale), "page 5");
  stale.Release();  // the detached copy is freed here
  SetText(fresh, "reused");
  fresh.Release();
  pm_.CommitSession(1);
  EXPECT_EQ(CachedCopies(pm_, 5), 1);
  EXPECT_EQ(Read(2, 5), "reused");
}

TEST_F(SessionTest, PinnedPageBelongsToItsSession) {
  TVelPagePin p = pm_.GetPage(1, 2, ptTableRecord);
  EXPECT_VEL_ERROR(20090, pm_.GetPage(2, 2, ptTableRecord));
  TVelPagePin again = pm_.GetPage(1, 2, ptTableRecord);
  EXPECT_EQ(again.get(), p.get());
  again.Release();
  p.Release();
  EXPECT_EQ(Read(2, 2), "page 2");
  EXPECT_VEL_ERROR(20186, pm_.GetPage(-1, 2, ptTableRecord));
}

TEST_F(SessionTest, CommitRefusesPinnedPages) {
  TVelPagePin cached = pm_.GetPage(1, 2, ptTableRecord);
  Change(1, 3, "x");
  EXPECT_VEL_ERROR(20152, pm_.CommitSession(1));
  cached.Release();
  TVelPagePin fresh = pm_.AddNewPage(1, ptTableRecord);
  EXPECT_VEL_ERROR(20086, pm_.CommitSession(1));
  EXPECT_VEL_ERROR(20088, pm_.RollbackSession(1));
  fresh.Release();
  pm_.RollbackSession(1);
  EXPECT_EQ(Read(1, 3), "page 3");
}

TEST_F(SessionTest, RollbackGivesNewPagesBackAndKeepsFreedOnes) {
  TVelPagePin fresh = pm_.AddNewPage(1, ptTableRecord);
  const int32_t new_no = fresh->page_no;
  fresh.Release();
  EXPECT_TRUE(PageUsedOnDisk(new_no));  // allocation is immediate
  pm_.MarkPageFreed(1, 5);
  Change(1, 2, "discarded");
  pm_.RollbackSession(1);
  EXPECT_FALSE(PageUsedOnDisk(new_no));
  EXPECT_TRUE(PageUsedOnDisk(5));
  EXPECT_EQ(Read(1, 2), "page 2");
  EXPECT_FALSE(pm_.SessionHasChanges(1));
}

// A rollback leaves no image the session changed in the shared cache, however the page
// was changed: marked dirty, only listed as freed (a B-tree node merged into its neighbour),
// freed while still pinned, or changed in place by an operation that failed before it
// marked the page. Pages of other sessions stay cached.
TEST_F(SessionTest, RollbackLeavesNoChangedImageInTheCache) {
  auto in_place = [this](int32_t page_no) {
    TVelPagePin p = pm_.GetPage(1, page_no, ptTableRecord);
    std::memcpy(p->PageData(), "half done", 10);  // never marked dirty
    return p;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"marked dirty", [&] { Change(1, 3, "dirty"); }},
      {"changed, then freed",
       [&] {
         in_place(3).Release();
         pm_.MarkPageFreed(1, 3);
       }},
      {"freed while pinned",
       [&] {
         TVelPagePin p = in_place(3);
         pm_.MarkPageFreed(1, 3);
       }},
      {"changed in place only", [&] { in_place(3).Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(2, 3), "page 3");
    const TVelPage* others = pm_.GetPage(2, 4, ptTableRecord).get();
    c.change();
    pm_.RollbackSession(1);
    EXPECT_EQ(Read(2, 3), "page 3");
    EXPECT_EQ(pm_.SharedCache().Find(4), others);
    // The next commit of the session writes only what it changed after the rollback.
    Change(1, 2, "committed");
    pm_.CommitSession(1);
    EXPECT_EQ(Read(2, 3), "page 3");
  }
  TVelDiskPageManager fresh;
  bool multi = false, repair = false, read_only = false;
  pm_.CloseDatabaseFile();
  fresh.OpenDatabaseFile(tmp_.path, {}, multi, false, repair, read_only);
  TVelPagePin p = fresh.GetPage(1, 3, ptTableRecord);
  EXPECT_EQ(Text(p), "page 3");
}

TEST_F(SessionTest, PageBothChangedAndFreedIsNotWritten) {
  Change(1, 5, "never written");
  pm_.MarkPageFreed(1, 5);
  pm_.CommitSession(1);
  std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
  std::string all(raw.begin(), raw.end());
  EXPECT_EQ(all.find("never written"), std::string::npos);
  EXPECT_FALSE(PageUsedOnDisk(5));
}

// A session over its transaction memory keeps only that much of its dirty pages in memory;
// the rest wait in its spill file, come back when fetched (and can be changed again), and
// reach the database file only at the commit; a rollback drops them unseen.
TEST_F(SessionTest, DirtyPagesOverTheLimitSpillAndComeBack) {
  pm_.SetTransactionMemoryLimit(8 * 4096);
  auto resident = [&](int32_t session) {
    const TVelSessionPages* rec = pm_.FindSession(session);
    return rec->dirty->Count() - pm_.SpilledPageCount(session);
  };
  auto in_file = [&](const std::string& text) {
    std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
    return std::string(raw.begin(), raw.end()).find(text) != std::string::npos;
  };
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    std::vector<int32_t> pages;
    for (int i = 0; i < 60; ++i) {
      TVelPagePin p = pm_.AddNewPage(1, ptTableRecord);
      pages.push_back(p->page_no);
      SetText(p, "spilled " + std::to_string(commit) + " " + std::to_string(p->page_no));
      p.Release();
      EXPECT_LE(resident(1), 8);
    }
    Change(1, 3, "changed in the spilled transaction");
    EXPECT_GE(pm_.SpilledPageCount(1), 50);
    // Fetched back and changed again.
    for (size_t i = 0; i < pages.size(); i += 3)
      Change(1, pages[i], "again " + std::to_string(commit) + " " + std::to_string(pages[i]));
    EXPECT_LE(resident(1), 8);
    auto wanted = [&](size_t i) {
      return (i % 3 == 0 ? "again " : "spilled ") + std::to_string(commit) + " " +
             std::to_string(pages[i]);
    };
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Read(1, pages[i]), wanted(i));
    EXPECT_FALSE(in_file(wanted(1)));
    EXPECT_EQ(Read(2, 3), "page 3");
    if (commit) {
      pm_.CommitSession(1);
      EXPECT_EQ(pm_.SpilledPageCount(1), 0);
      for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Read(2, pages[i]), wanted(i));
      EXPECT_TRUE(in_file(wanted(0)));
      EXPECT_TRUE(in_file(wanted(1)));
      EXPECT_EQ(Read(2, 3), "changed in the spilled transaction");
      Change(0, 3, "page 3");
      pm_.CommitSession(0);
    } else {
      pm_.RollbackSession(1);
      EXPECT_EQ(pm_.SpilledPageCount(1), 0);
      EXPECT_FALSE(in_file(wanted(1)));
      EXPECT_EQ(Read(1, 3), "page 3");
      for (int32_t page : pages) EXPECT_FALSE(PageUsedOnDisk(page));
    }
  }
}

// A commit reads spilled neighbours back a stretch at a time: whatever order they spilled
// in, with pages kept in memory or fetched and changed again between them, and with the
// spill file still holding an earlier transaction's images, every page reaches the file
// with its last content.
TEST_F(SessionTest, SpilledNeighboursReachTheFileWithTheirLastContent) {
  constexpr int kPages = 40;
  std::vector<int32_t> pages;
  for (int i = 0; i < kPages; ++i) {
    TVelPagePin p = pm_.AddNewPage(0, ptTableRecord);
    pages.push_back(p->page_no);
    SetText(p, "first " + std::to_string(p->page_no));
  }
  pm_.CommitSession(0);
  pm_.SetTransactionMemoryLimit(4 * 4096);
  struct Case {
    const char* name;
    // Positions in the order their pages are released (and so spilled); those left out are
    // not changed.
    std::vector<int> release_order;
    // Positions fetched and changed again once all have spilled.
    std::vector<int> changed_again;
  };
  std::vector<int> ascending, descending, evens_then_odds, every_third;
  for (int i = 0; i < kPages; ++i) ascending.push_back(i);
  descending.assign(ascending.rbegin(), ascending.rend());
  for (int i = 0; i < kPages; i += 2) evens_then_odds.push_back(i);
  for (int i = 1; i < kPages; i += 2) evens_then_odds.push_back(i);
  for (int i = 0; i < kPages; i += 3) every_third.push_back(i);
  const Case cases[] = {
      {"ascending", ascending, {}},
      {"descending", descending, {5, 6, 20}},
      {"evens then odds", evens_then_odds, {1, 2, 3, 39}},
      {"every third page", every_third, {0, 9, 10}},
  };
  std::map<int32_t, std::string> wanted;
  for (int32_t page_no : pages) wanted[page_no] = "first " + std::to_string(page_no);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TVelPagePin> pins;
    for (int i : c.release_order) pins.push_back(pm_.GetPage(1, pages[i], ptTableRecord));
    for (size_t k = 0; k < pins.size(); ++k) {
      const int32_t page_no = pins[k]->page_no;
      wanted[page_no] = std::string(c.name) + " " + std::to_string(page_no);
      SetText(pins[k], wanted[page_no]);
      pins[k].Release();
    }
    EXPECT_GE(pm_.SpilledPageCount(1), static_cast<int32_t>(c.release_order.size()) - 4);
    for (int i : c.changed_again) {
      wanted[pages[i]] = std::string(c.name) + " again " + std::to_string(pages[i]);
      Change(1, pages[i], wanted[pages[i]]);
    }
    pm_.CommitSession(1);
    EXPECT_EQ(pm_.SpilledPageCount(1), 0);
    // Read from the file itself: the cache may hold what the session wrote.
    const std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
    for (int32_t page_no : pages) {
      const size_t data = 380 + static_cast<size_t>(page_no) * 4096 + 40;
      ASSERT_LT(data, raw.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + data)), wanted[page_no])
          << "page " << page_no;
    }
  }
}

TEST_F(SessionTest, PageTypeIsChecked) {
  EXPECT_EQ(Read(1, 2), "page 2");
  pm_.CommitSession(1);
  pm_.CloseDatabaseFile();  // the creating handle holds the file exclusively
  TVelDiskPageManager other;
  bool mu = false, repair = false, ro = false;
  other.OpenDatabaseFile(tmp_.path + "", {}, mu, false, repair, ro);
  try {
    other.GetPage(1, 3, ptTableIndex);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20153);
    EXPECT_NE(e.Message().find("Expected type 12, but found 10"), std::string::npos);
  }
  EXPECT_EQ(other.SharedCache().Find(3), nullptr);  // a failed check leaves nothing behind
  TVelPagePin any = other.GetPage(1, 3, kAnyPageType);
  any.Release();
  EXPECT_VEL_ERROR(30434, other.GetPage(1, 0, kAnyPageType));
  EXPECT_VEL_ERROR(30434, other.GetPage(1, 1, kAnyPageType));
  EXPECT_VEL_ERROR(30434, other.MarkPageFreed(1, 1));
}

TEST_F(SessionTest, FullCacheEvictsLeastRecentlyUsedUnpinnedPage) {
  pm_.CloseDatabaseFile();
  TVelDiskPageManager pm;
  bool mu = false, repair = false, ro = false;
  pm.OpenDatabaseFile(tmp_.path, {}, mu, false, repair, ro);
  pm.SetCacheSize(2);
  for (int32_t n : {2, 3}) pm.GetPage(1, n, kAnyPageType);
  pm.GetPage(1, 4, kAnyPageType);
  EXPECT_EQ(pm.SharedCache().Count(), 2);
  EXPECT_EQ(pm.SharedCache().Find(2), nullptr);
  // With the least recently used page pinned, nothing is evicted for now.
  TVelPagePin pinned = pm.GetPage(1, 3, kAnyPageType);
  pm.GetPage(1, 4, kAnyPageType);  // 3 is now the oldest stamp
  pm.GetPage(1, 5, kAnyPageType);
  EXPECT_EQ(pm.SharedCache().Count(), 3);
  pinned.Release();
  EXPECT_EQ(pm.SharedCache().Count(), 2);
}

// A cache smaller than what is read misses on every page: the pages it lets go lend their
// buffers to the next reads, which must show their own page, whatever was there before.
TEST_F(SessionTest, ReadsPastAFullCacheReuseBuffersAndShowTheirOwnPage) {
  pm_.CloseDatabaseFile();
  TVelDiskPageManager pm;
  bool mu = false, repair = false, ro = false;
  pm.OpenDatabaseFile(tmp_.path, {}, mu, false, repair, ro);
  pm.SetCacheSize(2);
  std::set<const uint8_t*> buffers;
  for (int round = 0; round < 3; ++round) {
    for (int32_t n : {2, 3, 4, 5, 4, 2}) {
      TVelPagePin p = pm.GetPage(1, n, ptTableRecord);
      EXPECT_EQ(Text(p), "page " + std::to_string(n));
      buffers.insert(p->Buffer());
    }
  }
  // Two cached, one being read and the few spares: no new buffer per miss.
  EXPECT_LE(buffers.size(), 7u);
  // A page of another type read into a reused buffer is still refused, and does not stay.
  EXPECT_VEL_ERROR(20153, pm.GetPage(1, 3, ptTableIndex));
  EXPECT_EQ(pm.SharedCache().Find(3), nullptr);
  EXPECT_EQ(Text(pm.GetPage(1, 3, ptTableRecord)), "page 3");
}

TEST(SortedPageList, KeepsOrderAndStamps) {
  TempPath tmp;
  TVelDiskPageManager pm;
  std::vector<TVelPage*> pages;
  TVelSortedPageList list;
  EXPECT_VEL_ERROR(20165, list.Delete(1));
  EXPECT_EQ(list.FindLeastRecentlyUsed(), nullptr);
  for (int32_t n : {30, 10, 20}) {
    auto page = std::make_unique<TVelPage>(&pm);
    page->page_no = n;
    pages.push_back(list.Add(std::move(page)));
  }
  EXPECT_EQ(list.At(0)->page_no, 10);
  EXPECT_EQ(list.At(2)->page_no, 30);
  EXPECT_EQ(list.IndexOf(20), 1);
  EXPECT_EQ(list.IndexOf(25), -1);
  EXPECT_EQ(list.FindLeastRecentlyUsed()->page_no, 30);
  list.Touch(pages[0]);
  EXPECT_EQ(list.FindLeastRecentlyUsed()->page_no, 10);
  try {
    list.Delete(25);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20166);
    EXPECT_NE(e.Message().find("key = 25, itemCount = 3"), std::string::npos);
  }
  TVelPage stray(&pm);
  stray.page_no = 99;
  EXPECT_VEL_ERROR(20167, list.Touch(&stray));
  list.Delete(10);
  EXPECT_EQ(list.Find(10), nullptr);
  EXPECT_EQ(list.Count(), 2);
}

// The hashed lookups, the use order and the page-number positions checked against a plain
// model through long runs of adds, deletes and touches, which move nodes and probe runs
// around.
TEST(SortedPageList, AgreesWithModelThroughChurn) {
  struct Case {
    const char* name;
    int32_t key_range;  // small ranges collide often; large ones make the table grow
    int32_t steps;
  };
  const Case cases[] = {
      {"dense numbers", 40, 4000}, {"sparse numbers", 1 << 30, 4000}, {"many pages", 3000, 20000}};
  TVelDiskPageManager pm;
  for (const Case& c : cases) {
    std::mt19937 rng(7);
    std::map<int32_t, TVelPage*> model;  // the list owns the pages
    std::map<int32_t, int64_t> stamp;
    int64_t clock = 0;
    TVelSortedPageList list;
    for (int32_t step = 0; step < c.steps; ++step) {
      const auto n = static_cast<int32_t>(rng() % c.key_range);
      auto it = model.find(n);
      if (it == model.end()) {
        auto page = std::make_unique<TVelPage>(&pm);
        page->page_no = n;
        model[n] = list.Add(std::move(page));
        stamp[n] = ++clock;
      } else if (rng() % 3 == 0) {
        list.Touch(it->second);
        stamp[n] = ++clock;
      } else {
        list.Delete(n);
        model.erase(it);
        stamp.erase(n);
      }
      ASSERT_EQ(list.Count(), static_cast<int32_t>(model.size())) << c.name;
      ASSERT_EQ(list.Find(n), model.count(n) ? model[n] : nullptr) << c.name;
      if (step % 97 == 0) {
        int32_t i = 0;
        for (const auto& [page_no, page] : model) {
          ASSERT_EQ(list.At(i), page) << c.name;
          ASSERT_EQ(list.IndexOf(page_no), i) << c.name;
          ASSERT_EQ(list.Find(page_no), page) << c.name;
          ++i;
        }
        TVelPage* oldest = nullptr;
        int64_t best = 0;
        for (const auto& [page_no, s] : stamp) {
          if (!oldest || s < best) oldest = model[page_no], best = s;
        }
        ASSERT_EQ(list.FindLeastRecentlyUsed(), oldest) << c.name;
      }
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0) << c.name;
    EXPECT_EQ(list.Find(model.empty() ? 0 : model.begin()->first), nullptr) << c.name;
    EXPECT_EQ(list.FindLeastRecentlyUsed(), nullptr) << c.name;
  }
}

TEST(Page, ReallocBufferKeepsContentsAndTakesOwnership) {
  TVelDiskPageManager pm;
  TVelPage page(&pm);
  EXPECT_VEL_ERROR(20038, page.ReallocBuffer(8192));
  page.AllocBuffer();
  EXPECT_EQ(std::memcmp(page.Buffer(), "VELP", 4), 0);
  EXPECT_EQ(page.NextPage(), -1);
  EXPECT_EQ(page.OwnerTableID(), -1);
  EXPECT_VEL_ERROR(20039, page.ReallocBuffer(100));
  page.PageData()[0] = 42;
  page.ReallocBuffer(8192);
  EXPECT_EQ(page.PageData()[0], 42);
  std::vector<uint8_t> borrowed(4096, 7);
  TVelPage view(&pm);
  view.BorrowBuffer(borrowed.data());
  view.ReallocBuffer(5000);
  EXPECT_NE(view.Buffer(), borrowed.data());
  EXPECT_EQ(view.Buffer()[4095], 7);
}

}  // namespace
}  // namespace vel
