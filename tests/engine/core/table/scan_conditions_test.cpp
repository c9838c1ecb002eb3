/*
 * Checks the array of scan conditions that a search builds up: adding and deleting entries,
 * deriving index conditions from expressions, thinning them out once a choice is made, and handing
 * key nodes back and forth. A fake expression takes the place of a real one; it adds one derived
 * condition when asked to extract, and otherwise counts or records the calls it receives. The
 * derived condition and the index definitions built here share the ID 7, which lets the array find
 * the index whose column count limits the extending.
 */
#include "engine/core/table/scan_conditions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// A fake expression that records what the array asks of it.
class FakeExpression : public TVelScanConditionExpression {
 public:
  int extract_calls = 0;
  int extend_answers = 0;  // how many times ExtendScanCondition still answers true
  int extend_calls = 0;
  std::vector<std::pair<int32_t, int32_t>> removed;
  std::vector<TVelExprNode*> added;
  void SetRecordBuffer(const uint8_t*) override {}
  bool GetBooleanValue() override { return true; }
  bool IsEmpty() const override { return false; }
  void ExtractScanConditions(const TVelIndexDefs&, TVelScanSearchConditionArray& array,
                             int32_t) override {
    // Adds to the array that is in the middle of calling this method, so the array must cope with
    // growing during extraction.
    ++extract_calls;
    TVelScanSearchCondition derived;
    derived.kind = sckEqual;
    derived.index_id = 7;
    derived.derived = 1;
    array.AddCondition(derived);
  }
  bool ExtendScanCondition(TVelScanSearchCondition& condition, const TVelIndexDef&) override {
    ++extend_calls;
    if (extend_answers == 0) return false;
    --extend_answers;
    // Each true answer claims one more key column. A large extend_answers therefore makes an
    // expression that never stops by itself within the test, and the limit has to come from the
    // array.
    ++condition.key_field_count;
    return true;
  }
  void RemoveScanConditions(TVelScanSearchConditionArray&, int32_t main, int32_t partner) override {
    removed.emplace_back(main, partner);
  }
  void AddCondition(TVelExprNode* node) override { added.push_back(node); }
};

// Index definitions with one index of the given column count under ID 7.
std::unique_ptr<TVelIndexDefs> IndexWithColumns(int32_t columns) {
  auto defs = std::make_unique<TVelIndexDefs>();
  TVelIndexDef& def = defs->AddIndexDef();
  def.ObjectID = 7;
  def.SetColumnCount(columns);
  return defs;
}

TEST(ScanConditions, AddConditionCopiesTheKeyIntoItsOwnBlock) {
  TVelScanSearchConditionArray array;
  {
    // This condition goes out of scope at the end of the block, so the key bytes read after it
    // must come from the array's own copy.
    TVelScanSearchCondition mine;
    mine.kind = sckGreater;
    mine.index_id = 3;
    mine.key_size = 16;
    mine.key = MemoryManager().AllocMem(16);
    std::memset(mine.key, 0x5A, 16);
    mine.key_field_count = 1;
    array.AddCondition(mine);
    EXPECT_NE(array[0].key, mine.key);
  }
  ASSERT_EQ(array.Count(), 1);
  EXPECT_EQ(array[0].kind, sckGreater);
  EXPECT_EQ(array[0].key_not_owned, 0);
  EXPECT_EQ(static_cast<uint8_t*>(array[0].key)[15], 0x5A);
  TVelScanSearchCondition nothing;
  EXPECT_VEL_ERROR(10388, array.AddCondition(nothing));
  // With one entry only index 0 is valid, so 1 and -1 test just past each end.
  EXPECT_VEL_ERROR(10413, array.Delete(1));
  EXPECT_VEL_ERROR(10413, array.Delete(-1));
  array.Delete(0);
  EXPECT_EQ(array.Count(), 0);
}

TEST(ScanConditions, ExtractThenExtendIsBoundedByTheIndexColumns) {
  TVelScanSearchConditionArray array;
  FakeExpression expression;
  expression.extend_answers = 1000;  // misbehaving: would extend for ever
  array.AddExprCondition(&expression);
  array.ExtractConditions(*IndexWithColumns(3), 0);
  EXPECT_EQ(expression.extract_calls, 1);
  // The expression entry is at 0 and the condition derived from it at 1. The latter stops at 3 key
  // columns, the width of the index, although the fake would go on.
  ASSERT_EQ(array.Count(), 2);
  EXPECT_EQ(array[1].derived, 1);
  EXPECT_EQ(array[1].key_field_count, 3);

  // A one-column index is never extended.
  TVelScanSearchConditionArray single;
  FakeExpression quiet;
  single.AddExprCondition(&quiet);
  single.ExtractConditions(*IndexWithColumns(1), 0);
  EXPECT_EQ(quiet.extend_calls, 0);
}

TEST(ScanConditions, RemoveDerivedKeepsChosenAndLastAndRenumbers) {
  TVelScanSearchConditionArray array;
  for (int i = 0; i < 5; ++i) {
    TVelScanSearchCondition c;
    c.index_id = i;
    // Only entry 2 is not derived. Entries 0 and 1 go, 2 and 3 stay as the chosen pair, and 4
    // stays as the last. The chosen indexes are passed by reference and follow their entries: main
    // from 3 to 1, partner from 2 to 0.
    c.derived = i != 2;
    array.AddCondition(c);
  }
  // Derived: 0, 1, 3, 4 (4 is last and never examined). Chosen: main 3, partner 2.
  int32_t main = 3, partner = 2;
  array.RemoveDerivedConditions(main, partner);
  ASSERT_EQ(array.Count(), 3);
  EXPECT_EQ(array[0].index_id, 2);
  EXPECT_EQ(array[1].index_id, 3);
  EXPECT_EQ(array[2].index_id, 4);
  EXPECT_EQ(main, 1);
  EXPECT_EQ(partner, 0);
}

TEST(ScanConditions, DetachAndReattachGoThroughTheExpressions) {
  TVelScanSearchConditionArray array;
  FakeExpression expression;
  array.AddExprCondition(&expression);
  TVelScanSearchCondition key;
  key.index_id = 7;
  key.key_field_count = 2;
  // These addresses are only stored and compared, never followed, so they need not point to real
  // nodes.
  auto* node_a = reinterpret_cast<TVelExprNode*>(0x10);
  auto* node_b = reinterpret_cast<TVelExprNode*>(0x20);
  key.owners = {&expression, &expression};
  key.nodes = {node_a, node_b};
  array.AddCondition(key);
  // The key is entry 1, after the expression entry, and -1 means there is no partner. Reattaching
  // then gives each node to the owner at the same place in the key, in key order.
  array.DetachChosenNodes(1, -1);
  ASSERT_EQ(expression.removed.size(), 1u);
  EXPECT_EQ(expression.removed[0], std::make_pair(1, -1));
  array.ReattachChosenNodes(1, 300);
  EXPECT_EQ(expression.added, (std::vector<TVelExprNode*>{node_a, node_b}));
}

}  // namespace
}  // namespace vel
