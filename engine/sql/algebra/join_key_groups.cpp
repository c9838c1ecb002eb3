/*
 * Gathers the rows of both join inputs by equal key, through a map from hash to a chain of groups.
 * AddLeft creates the groups, so it has to run before AddRight, which only links right rows into
 * groups that exist. The rows of a group form lists threaded through arrays indexed by row number,
 * with kNone as the end. The left arena is kept by pointer and decoded again for comparisons, so
 * it must outlive the groups.
 */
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
      kinds_(left_keys_.size(), -1) {
  // A width is the highest key column plus one: keys {0, 3} give 4, so View decodes four values of
  // a row and leaves the rest.
  for (int32_t k : left_keys_) left_width_ = std::max(left_width_, static_cast<size_t>(k) + 1);
  for (int32_t k : right_keys_) right_width_ = std::max(right_width_, static_cast<size_t>(k) + 1);
}

// Any row of the group would do, since their keys compare equal. The answer is the caller's own
// view, so a second call with the same view overwrites the first row.
const TVelAORow& TVelJoinKeyGroups::Representative(uint32_t group, TVelAORow& view) const {
  left_rows_->View(groups_[group].first_left, view, left_width_);
  return view;
}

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

// An equal hash does not prove an equal key, so each group on the hash's chain is compared. The
// decoded group goes into representative_ and not view_, because the row passed in is often view_
// itself.
uint32_t TVelJoinKeyGroups::Find(size_t hash, const TVelAORow& row,
                                 const std::vector<int32_t>& columns) {
  const auto found = first_of_hash_.find(hash);
  if (found == first_of_hash_.end()) return kNone;
  for (uint32_t g = found->second; g != kNone; g = groups_[g].next_same_hash) {
    if (CompareRows(Representative(g, representative_), row, left_keys_, columns) == 0) return g;
  }
  return kNone;
}

bool TVelJoinKeyGroups::AddLeft(const TVelRowArena& rows) {
  left_rows_ = &rows;
  next_left_.assign(rows.Count(), kNone);
  group_of_left_.assign(rows.Count(), kNone);
  // Two links of four bytes per left row, next_left_ and group_of_left_: 1000 rows charge 8000
  // bytes.
  charge_.Add(static_cast<int64_t>(rows.Count()) * 2 * kRowBytes);
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.View(i, view_, left_width_);
    const TVelAORow& row = view_;
    // Nulls are passed over before the kinds are looked at, so the type of a null cannot settle
    // the kind of a key pair.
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
      // emplace changes nothing when the hash is taken, and slot is then the older entry. The new
      // group goes to the front of the chain: if group 2 has the hash and group 5 collides, the
      // map answers 5 and group 5 links to 2.
      const auto [slot, fresh] = first_of_hash_.emplace(hash, g);
      if (!fresh) {
        group.next_same_hash = slot->second;
        slot->second = g;
      }
      groups_.push_back(group);
    } else {
      // Linking behind the last row keeps input order without walking the list. Rows 0, 4 and 7 of
      // one key give next_left_[0] = 4 and next_left_[4] = 7, while next_left_[7] stays kNone.
      next_left_[groups_[g].last_left] = index;
    }
    groups_[g].last_left = index;
    group_of_left_[i] = g;
  }
  return true;
}

bool TVelJoinKeyGroups::AddRight(const TVelRowArena& rows) {
  next_right_.assign(rows.Count(), kNone);
  charge_.Add(static_cast<int64_t>(rows.Count()) * kRowBytes);
  for (size_t j = 0; j < rows.Count(); ++j) {
    rows.View(j, view_, right_width_);
    const TVelAORow& row = view_;
    if (HasNull(row, right_keys_)) continue;
    if (!SameKinds(row, right_keys_)) return false;
    const uint32_t g = Find(HashRow(row, right_keys_), row, right_keys_);
    // No left row has this key, so the row joins no list and no group is made for it.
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

uint32_t TVelJoinKeyGroups::GroupOfRight(const TVelAORow& row) {
  if (HasNull(row, right_keys_)) return kNone;
  for (size_t k = 0; k < right_keys_.size(); ++k) {
    // The kinds are only read here, not set as SameKinds does, so a lookup leaves the state for
    // later rows alone. A negative kind means no key value was seen for this pair.
    if (kinds_[k] < 0 || KindOf(row[right_keys_[k]]) != kinds_[k]) return kNone;
  }
  return Find(HashRow(row, right_keys_), row, right_keys_);
}

std::vector<uint32_t> TVelJoinKeyGroups::MatchedInKeyOrder() const {
  std::vector<uint32_t> matched;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].first_right != kNone) matched.push_back(static_cast<uint32_t>(g));
  }
  // Keys of different groups never compare equal, so the order is strict.
  TVelAORow a_view, b_view;
  // Both rows of a comparison are needed at once, so each side has its own view.
  std::sort(matched.begin(), matched.end(), [&](uint32_t a, uint32_t b) {
    return CompareRows(Representative(a, a_view), Representative(b, b_view), left_keys_,
                       left_keys_) < 0;
  });
  return matched;
}

}  // namespace vel
