#include "engine/sql/algebra/join_key_groups.h"

#include <algorithm>

namespace vel {

namespace {

// Numbers of every type hash by their value, other kinds by their bytes, so two kinds must
// not meet in one key. Kinds that are not hashed (BLOBs, bytes) make the caller compare.
constexpr int kNumberKind = 1000;

// A hash map node and a group per key, a link per row.
constexpr int64_t kGroupBytes = 64;
constexpr int64_t kRowBytes = sizeof(uint32_t);

}  // namespace

int TVelJoinKeyGroups::KindOf(const TVelVariant& value) {
  const int type = value.DataType();
  if (IsNumericDataType(type)) return kNumberKind;
  if (type == stNone || IsBlobDataType(type) || type == stBytes || type == stVarBytes) {
    return kNotHashed;
  }
  return type;
}

TVelJoinKeyGroups::TVelJoinKeyGroups(std::vector<int32_t> left_keys,
                                     std::vector<int32_t> right_keys)
    : left_keys_(std::move(left_keys)),
      right_keys_(std::move(right_keys)),
      kinds_(left_keys_.size(), -1) {}

bool TVelJoinKeyGroups::HasNull(const TVelAORow& row, const std::vector<int32_t>& columns) {
  return std::any_of(columns.begin(), columns.end(), [&](int32_t c) { return row[c].IsNull(); });
}

bool TVelJoinKeyGroups::SameKinds(const TVelAORow& row, const std::vector<int32_t>& columns) {
  for (size_t k = 0; k < columns.size(); ++k) {
    const int kind = KindOf(row[columns[k]]);
    if (kind == kNotHashed) return false;
    if (kinds_[k] < 0) kinds_[k] = kind;
    if (kinds_[k] != kind) return false;
  }
  return true;
}

uint32_t TVelJoinKeyGroups::Find(size_t hash, const TVelAORow& row,
                                 const std::vector<int32_t>& columns) const {
  const auto found = first_of_hash_.find(hash);
  if (found == first_of_hash_.end()) return kNone;
  for (uint32_t g = found->second; g != kNone; g = groups_[g].next_same_hash) {
    const TVelAORow& representative = (*left_rows_)[groups_[g].first_left];
    if (CompareRows(representative, row, left_keys_, columns) == 0) return g;
  }
  return kNone;
}

bool TVelJoinKeyGroups::AddLeft(const std::vector<TVelAORow>& rows) {
  left_rows_ = &rows;
  next_left_.assign(rows.size(), kNone);
  group_of_left_.assign(rows.size(), kNone);
  charge_.Add(static_cast<int64_t>(rows.size()) * 2 * kRowBytes);
  for (size_t i = 0; i < rows.size(); ++i) {
    const TVelAORow& row = rows[i];
    if (HasNull(row, left_keys_)) continue;
    if (!SameKinds(row, left_keys_)) return false;
    const size_t hash = HashRow(row, left_keys_);
    const auto index = static_cast<uint32_t>(i);
    uint32_t g = Find(hash, row, left_keys_);
    if (g == kNone) {
      g = static_cast<uint32_t>(groups_.size());
      charge_.Add(kGroupBytes);
      Group group;
      group.first_left = index;
      const auto [slot, fresh] = first_of_hash_.emplace(hash, g);
      if (!fresh) {
        group.next_same_hash = slot->second;
        slot->second = g;
      }
      groups_.push_back(group);
    } else {
      next_left_[groups_[g].last_left] = index;
    }
    groups_[g].last_left = index;
    group_of_left_[i] = g;
  }
  return true;
}

bool TVelJoinKeyGroups::AddRight(const std::vector<TVelAORow>& rows) {
  next_right_.assign(rows.size(), kNone);
  charge_.Add(static_cast<int64_t>(rows.size()) * kRowBytes);
  for (size_t j = 0; j < rows.size(); ++j) {
    const TVelAORow& row = rows[j];
    if (HasNull(row, right_keys_)) continue;
    if (!SameKinds(row, right_keys_)) return false;
    const uint32_t g = Find(HashRow(row, right_keys_), row, right_keys_);
    if (g == kNone) continue;
    const auto index = static_cast<uint32_t>(j);
    Group& group = groups_[g];
    if (group.first_right == kNone) {
      group.first_right = index;
    } else {
      next_right_[group.last_right] = index;
    }
    group.last_right = index;
  }
  return true;
}

std::vector<uint32_t> TVelJoinKeyGroups::MatchedInKeyOrder() const {
  std::vector<uint32_t> matched;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].first_right != kNone) matched.push_back(static_cast<uint32_t>(g));
  }
  // Keys of different groups never compare equal, so the order is strict.
  std::sort(matched.begin(), matched.end(), [&](uint32_t a, uint32_t b) {
    return CompareRows((*left_rows_)[groups_[a].first_left],
                       (*left_rows_)[groups_[b].first_left], left_keys_, left_keys_) < 0;
  });
  return matched;
}

}  // namespace vel
