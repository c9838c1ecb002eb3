/*
 * Exercises B-tree nodes directly, with no record index around them, on pages held in memory. The
 * fixture creates one root leaf and keeps only its page number; its helpers reopen the root by
 * that number, so the tests rely on splits and merges leaving the root on its page. A multiset
 * models what the tree should hold after random inserts and deletes. The other tests cover seeks
 * on an empty root, operations given the wrong kind of node, and the freeing of pages.
 */
#include "engine/core/index/btree_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/core/index/test_store.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::MemoryPageManager;

constexpr int32_t kPageSession = 0;

using ::vel::testing::NativeErrorOf;

// The node layer on its own, with the page indexes' key reference: 4-byte page-number keys
// and 2-byte values.
class PageKeyTreeTest : public ::testing::Test {
 protected:
  PageKeyTreeTest() : pages_(96) {
    TVelBTreeNode root = TVelBTreePage::Create(&pages_, &ref_, kPageSession);
    root->InitRootLeaf();
    root->MarkDirty();
    root_ = root->PageNo();
  }
  TVelBTreeNode Root() { return TVelBTreePage::Open(&pages_, &ref_, kPageSession, root_); }
  void Insert(int32_t key, uint16_t value) {
    TVelKeyPath path;
    Root()->Insert(kPageSession, reinterpret_cast<const uint8_t*>(&key), path, &value);
  }
  bool Delete(int32_t key, uint16_t value) {
    TVelKeyPath path;
    return Root()->Delete(kPageSession, reinterpret_cast<const uint8_t*>(&key), path, &value);
  }
  // Keys along the leaf level, through the links.
  std::vector<int32_t> Keys() {
    // First fills the path down to the leftmost leaf and returns false on an empty tree, which
    // gives an empty list. From there only the next links are followed until -1, so a leaf dropped
    // from the chain would show up as missing keys.
    std::vector<int32_t> out;
    TVelKeyPath path;
    if (!Root()->First(kPageSession, path)) return out;
    for (int32_t page = path.Deepest().page; page != -1;) {
      TVelBTreeNode leaf = TVelBTreePage::Open(&pages_, &ref_, kPageSession, page);
      for (int32_t i = 0; i < leaf->GetCount(); ++i) {
        int32_t k;
        std::memcpy(&k, leaf->GetKeyAddress(i), 4);
        out.push_back(k);
      }
      page = leaf->GetNext();
    }
    return out;
  }

  MemoryPageManager pages_;
  TVelPageKeyRef ref_;
  int32_t root_ = -1;
};

TEST_F(PageKeyTreeTest, PageNumberKeysStayOrderedThroughSplitsAndMerges) {
  std::mt19937 rng(99);
  std::multiset<int32_t> model;
  for (int i = 0; i < 600; ++i) {
    const auto key = static_cast<int32_t>(rng() % 2000) - 1000;  // negative numbers too
    Insert(key, static_cast<uint16_t>(i));
    model.insert(key);
  }
  TVelKeyPath check;
  Root()->CheckIntegrity(kPageSession, check);
  EXPECT_EQ(Keys(), std::vector<int32_t>(model.begin(), model.end()));
  // Page numbers are unique in a page index: delete by key with any value found there.
  std::vector<int32_t> keys(model.begin(), model.end());
  // Deletes every second key of the sorted list. Random keys can repeat, so the value is read from
  // the entry that Seek found, which gives Delete a key and value pair that is really stored.
  for (size_t i = 0; i < keys.size(); i += 2) {
    TVelKeyPath path;
    const int32_t key = keys[i];
    ASSERT_TRUE(Root()->Seek(kPageSession, true, path, 1, reinterpret_cast<const uint8_t*>(&key)));
    uint16_t value;
    {
      TVelBTreeNode leaf = TVelBTreePage::Open(&pages_, &ref_, kPageSession, path.Deepest().page);
      std::memcpy(&value, leaf->GetValueAddress(path.Deepest().position), 2);
    }
    ASSERT_TRUE(Delete(key, value));
    model.erase(model.find(key));
    TVelKeyPath c;
    ASSERT_NO_THROW(Root()->CheckIntegrity(kPageSession, c));
  }
  EXPECT_EQ(Keys(), std::vector<int32_t>(model.begin(), model.end()));
  // Inserted keys lie between -1000 and 999, so 5000 cannot be present and the delete reports
  // false instead of throwing.
  EXPECT_FALSE(Delete(5000, 1));
}

TEST_F(PageKeyTreeTest, EmptyRootAnswersEverySeekWithFalse) {
  const int32_t key = 7;
  for (uint8_t kind = 0; kind <= 5; ++kind) {
    TVelKeyPath path;
    EXPECT_FALSE(Root()->Seek(kPageSession, true, path, kind, reinterpret_cast<const uint8_t*>(&key)));
    EXPECT_FALSE(Root()->Seek(kPageSession, false, path, kind, reinterpret_cast<const uint8_t*>(&key)));
    EXPECT_EQ(path.LevelCount(), 0);
  }
}

TEST_F(PageKeyTreeTest, ChildOperationsOnALeafAreInternalErrors) {
  TVelKeyPath path;
  // The root is still an empty leaf here, so both child operations meet the wrong kind of node,
  // and the last call asks for entry 0 of a node that has none.
  EXPECT_EQ(NativeErrorOf([&] { Root()->InsertChild(kPageSession, nullptr, path, 3); }), 20020);
  EXPECT_EQ(NativeErrorOf(
                [&] { Root()->DeleteChild(kPageSession, path, 0, TVelChildRemoval::kEmpty, nullptr); }),
            20024);
  EXPECT_EQ(NativeErrorOf([&] { Root()->Controller().DeleteEntryAt(0); }), 20025);
}

TEST_F(PageKeyTreeTest, KeepRootFreesEveryOtherPage) {
  for (int32_t i = 0; i < 300; ++i) Insert(i, 1);
  pages_.CommitSession(kPageSession);
  // Without a tree of many pages, ending with one live page would prove nothing.
  ASSERT_GT(pages_.LivePages(), 20);
  Root()->FreePages(kPageSession, true);
  pages_.CommitSession(kPageSession);
  EXPECT_EQ(pages_.LivePages(), 1);
}

}  // namespace
}  // namespace vel
