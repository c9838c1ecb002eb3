/*
 * Holds a list of search conditions and asks filter expressions to supply index conditions for it.
 * ExtractConditions first lets the expressions work on the list, then has them lengthen the keys
 * of conditions on indexes of several columns. The later methods take two chosen conditions, main
 * and partner, by their positions in the list. A deletion shifts those positions, which is why
 * RemoveDerivedConditions takes both by reference and corrects them.
 */
#include "engine/core/table/scan_conditions.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

// A chosen condition number: 0 to 255 name a condition, anything else none.
bool IsChosen(int32_t position, int32_t number) {
  return number >= 0 && number <= 255 && position == number;
}

}  // namespace

void TVelScanSearchCondition::FreeKey() {
  // A borrowed key is only let go. The pointer becomes null either way, so a second call does
  // nothing.
  if (key && !key_not_owned) MemoryManager().FreeAndNillMem(key);
  key = nullptr;
}

void TVelScanSearchCondition::Assign(const TVelScanSearchCondition& other) {
  // Without this test FreeKey would release the very key that is about to be copied.
  if (&other == this) return;
  kind = other.kind;
  FreeKey();
  // The key bytes are copied, so this condition owns its key even when the other one borrowed it;
  // key_not_owned is therefore cleared. The expression pointer still refers to the same object.
  if (other.key) {
    key = MemoryManager().AllocMem(other.key_size);
    std::memcpy(key, other.key, other.key_size);
  }
  key_not_owned = 0;
  key_size = other.key_size;
  key_field_count = other.key_field_count;
  index_id = other.index_id;
  expression = other.expression;
  derived = other.derived;
  owners = other.owners;
  nodes = other.nodes;
}

void TVelScanSearchConditionArray::Delete(int32_t position) {
  if (position < 0 || position >= Count())
    RaiseFmt(kErrInvalidItemNumberItemNo, {position, Count()});
  if (!items_[position]) Raise(kErrNullInternalDelete);
  items_.erase(items_.begin() + position);
}

void TVelScanSearchConditionArray::AddExprCondition(TVelScanConditionExpression* expression) {
  auto condition = std::make_unique<TVelScanSearchCondition>();
  condition->kind = sckExpression;
  condition->expression = expression;
  items_.push_back(std::move(condition));
}

void TVelScanSearchConditionArray::AddCondition(const TVelScanSearchCondition& condition) {
  // A condition must carry an expression or name an index; -1 stands for no index.
  if (!condition.expression && condition.index_id == -1)
    RaiseFmt(kErrInvalidScanConditionIndexID,
             {condition.index_id, Count()});
  auto copy = std::make_unique<TVelScanSearchCondition>();
  copy->Assign(condition);
  items_.push_back(std::move(copy));
}

void TVelScanSearchConditionArray::Append(std::unique_ptr<TVelScanSearchCondition> condition) {
  items_.push_back(std::move(condition));
}

void TVelScanSearchConditionArray::ExtractConditions(const TVelIndexDefs& index_defs,
                                                     int32_t session_id) {
  // The count is taken before the loop because the expressions receive this list and may add to
  // it; entries added on the way are not asked to extract in turn.
  const int32_t given = Count();
  for (int32_t i = 0; i < given; ++i)
    if (items_[i]->expression)
      items_[i]->expression->ExtractScanConditions(index_defs, *this, session_id);
  std::vector<TVelScanConditionExpression*> expressions;
  for (const auto& item : items_)
    if (item->expression) expressions.push_back(item->expression);
  if (expressions.empty()) return;
  for (int32_t i = 0; i < Count(); ++i) {
    if (items_[i]->expression) continue;
    // A condition whose index is not among the definitions keeps the key it has.
    const TVelIndexDef* index_def = index_defs.FindByObjectID(items_[i]->index_id);
    if (index_def) ExtendCondition(i, *index_def, expressions);
  }
}

void TVelScanSearchConditionArray::ExtendCondition(
    int32_t position, const TVelIndexDef& index_def,
    const std::vector<TVelScanConditionExpression*>& expressions) {
  const int32_t columns = index_def.GetColumnCount();
  if (columns < 2) return;
  TVelScanSearchCondition& condition = *items_[position];
  // Each successful pass adds one key field, so an index of n columns needs at most n
  // passes; the bound keeps a misbehaving expression from looping for ever.
  for (int32_t pass = 0; pass < columns; ++pass) {
    bool extended = false;
    for (auto* expression : expressions) {
      if (expression->ExtendScanCondition(condition, index_def)) {
        extended = true;
        // The next pass starts again at the first expression, because the one that can supply the
        // third key field may stand before the one that supplied the second.
        break;
      }
    }
    if (!extended) break;
  }
}

void TVelScanSearchConditionArray::RemoveDerivedConditions(int32_t& main, int32_t& partner) {
  int32_t position = 0;
  while (position < Count() - 1) {
    if (IsChosen(position, main) || IsChosen(position, partner) || !items_[position]->derived) {
      ++position;
      continue;
    }
    Delete(position);
    // Entries after the deleted one move down by one: with main 3 and partner 1, deleting position
    // 2 leaves main 2 and partner 1.
    if (main > position) --main;
    if (partner > position) --partner;
    position = 0;
  }
}

void TVelScanSearchConditionArray::DetachChosenNodes(int32_t main, int32_t partner) {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[i]->expression) items_[i]->expression->RemoveScanConditions(*this, main, partner);
}

void TVelScanSearchConditionArray::ReattachChosenNodes(int32_t main, int32_t partner) {
  const int32_t chosen[2] = {main, partner};
  for (int c = 0; c < 2; ++c) {
    const int32_t number = chosen[c];
    if (number < 0 || number > 255 || number >= Count()) continue;
    // A condition chosen for both parts is put back once, or its nodes would be added twice.
    if (c == 1 && partner == main) continue;
    const TVelScanSearchCondition& condition = *items_[number];
    // The smallest of the three keeps both vectors from being read past their ends: a
    // key_field_count of 3 with two owners and two nodes gives 2, and a negative count gives 0.
    const size_t fields = std::min({static_cast<size_t>(std::max(condition.key_field_count, 0)),
                                    condition.owners.size(), condition.nodes.size()});
    for (size_t i = 0; i < fields; ++i)
      if (condition.owners[i]) condition.owners[i]->AddCondition(condition.nodes[i]);
  }
}

}  // namespace vel
