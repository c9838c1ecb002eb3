#pragma once
// Scan search conditions: how expressions hand index-servable conditions to the table
// search, and how the search numbers, merges and chooses among them.
//
// A condition is either an expression tested on every record (kind 0) or a key condition
// (kinds 1 to 5, TVelKeyCondition) on one index. Key conditions derived from comparisons
// inside an expression remember, per key field, the expression and the node the value came
// from, so that the search can take those nodes out of their trees while its index scan
// applies them and put them back afterwards.
//
// The SQL layer is above this one: expressions are seen only through
// TVelScanConditionExpression, which TVelExpression implements, and their nodes only by
// address.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/index/key_condition.h"
#include "engine/core/schema/index_defs.h"

namespace vel {

class TVelExprNode;  // an SQL expression node; only its address passes through here
class TVelScanSearchCondition;
class TVelScanSearchConditionArray;

// What the table needs of an SQL expression that filters its records (a filter, an SQL
// condition, a Locate condition, a WHERE condition) and serves the table search.
class TVelScanConditionExpression {
 public:
  virtual ~TVelScanConditionExpression() = default;
  // Binds the expression's column references to a record buffer.
  virtual void SetRecordBuffer(const uint8_t* buffer) = 0;
  // The expression's value for the bound record as a condition (null is false).
  virtual bool GetBooleanValue() = 0;
  // True when every comparison has been taken out for an index (nothing left to test).
  virtual bool IsEmpty() const = 0;
  // Appends the key conditions that comparisons inside this expression can serve.
  virtual void ExtractScanConditions(const TVelIndexDefs& index_defs,
                                     TVelScanSearchConditionArray& conditions,
                                     int32_t session_id) = 0;
  // Adds one more key field to the condition from this expression; true when it did.
  virtual bool ExtendScanCondition(TVelScanSearchCondition& condition,
                                   const TVelIndexDef& index_def) = 0;
  // Takes the nodes of the chosen conditions out of this expression's tree.
  virtual void RemoveScanConditions(TVelScanSearchConditionArray& conditions, int32_t main,
                                    int32_t partner) = 0;
  // Puts a node taken out by RemoveScanConditions back into this expression; a node it
  // does not hold taken out is left alone, so that putting back after a removal that
  // failed half-way is safe.
  virtual void AddCondition(TVelExprNode* node) = 0;
};

class TVelScanSearchCondition : public TVelKeyCondition {
 public:
  // key_not_owned: the key buffer is borrowed and never freed here.
  explicit TVelScanSearchCondition(uint8_t key_not_owned = 0) : key_not_owned(key_not_owned) {}
  ~TVelScanSearchCondition() { FreeKey(); }
  TVelScanSearchCondition(const TVelScanSearchCondition&) = delete;
  TVelScanSearchCondition& operator=(const TVelScanSearchCondition&) = delete;

  void FreeKey();
  // Becomes a copy of other with a key block of its own.
  void Assign(const TVelScanSearchCondition& other);

  uint8_t key_not_owned;
  TVelScanConditionExpression* expression = nullptr;  // not owned
  int32_t index_id = -1;
  uint8_t derived = 0;
  // One entry per key field: the expression and the node each key value came from.
  std::vector<TVelScanConditionExpression*> owners;
  std::vector<TVelExprNode*> nodes;
};

class TVelScanSearchConditionArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVelScanSearchCondition& operator[](int32_t position) { return *items_[position]; }
  const TVelScanSearchCondition& operator[](int32_t position) const { return *items_[position]; }

  // Raises 10413 outside the array, 10414 for an empty slot.
  void Delete(int32_t position);
  void AddExprCondition(TVelScanConditionExpression* expression);
  // Appends a copy; raises 10388 for a condition with neither an expression nor an index.
  void AddCondition(const TVelScanSearchCondition& condition);
  // Appends an owned condition as it is.
  void Append(std::unique_ptr<TVelScanSearchCondition> condition);
  // Replaces the whole array by other's conditions.
  void Swap(TVelScanSearchConditionArray& other) { items_.swap(other.items_); }
  // Lets the expressions derive key conditions for the indexes and extends them over
  // further columns of multi-column indexes.
  void ExtractConditions(const TVelIndexDefs& index_defs, int32_t session_id);
  void ExtendCondition(int32_t position, const TVelIndexDef& index_def,
                       const std::vector<TVelScanConditionExpression*>& expressions);
  // Deletes derived conditions other than the chosen two (the last one stays) and keeps
  // the chosen numbers pointing at the same conditions.
  void RemoveDerivedConditions(int32_t& main, int32_t& partner);
  void DetachChosenNodes(int32_t main, int32_t partner);
  void ReattachChosenNodes(int32_t main, int32_t partner);

 private:
  std::vector<std::unique_ptr<TVelScanSearchCondition>> items_;
};

}  // namespace vel
