#pragma once
// The rows of a keyed join's two inputs, gathered by equal key values through a hash.
//
// A keyed join gives its pairs in ascending key order; within one key, each left row in
// input order meets the right rows of that key in input order; unmatched rows come after.
// Gathering both inputs into groups keeps that order without sorting the rows: each group
// lists its left rows and its right rows in arrival order, and only the keys that met a
// partner are sorted (one representative row per key).
//
// Invariants: a row whose key holds a null is in no group (a null never matches); two
// rows are in one group exactly when their keys compare equal (CompareRows), which a hash
// decides only while every key value of one key pair has the same kind (one text type, a
// number of any type, one date type...). Add answers false when it meets values of mixed
// kinds; the caller then compares rows instead, and the groups must not be used.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/sql/algebra/algebra.h"
#include "engine/sql/algebra/query_memory.h"
#include "engine/sql/algebra/row_arena.h"

namespace vel {

class TVelJoinKeyGroups {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The kind a value hashes as: values of one kind hash equal whenever they compare equal
  // (HashRow); numbers of every type are one kind. kNotHashed: the value must be compared.
  static constexpr int kNotHashed = -2;
  static int KindOf(const TVelVariant& value);

  TVelJoinKeyGroups(std::vector<int32_t> left_keys, std::vector<int32_t> right_keys);

  // Gathers the left rows: every key value starts or joins its group. false: keys of mixed
  // kinds (nothing else may be asked then).
  bool AddLeft(const TVelRowArena& rows);
  // Puts each right row into the group of its key, when a left row has that key. false as
  // for AddLeft.
  bool AddRight(const TVelRowArena& rows);

  // The group a right row's key belongs to, the row not added (kNone: none, a null, or a
  // value of another kind than the left keys').
  uint32_t GroupOfRight(const TVelAORow& row);
  // The kind of the left rows' values of key pair k (-1: no left row had one).
  int LeftKind(size_t k) const { return kinds_[k]; }

  // The groups that have rows on both sides, in ascending key order.
  std::vector<uint32_t> MatchedInKeyOrder() const;

  // The group of a left row (kNone: its key holds a null).
  uint32_t GroupOfLeft(uint32_t row) const { return group_of_left_[row]; }
  uint32_t FirstLeft(uint32_t group) const { return groups_[group].first_left; }
  uint32_t FirstRight(uint32_t group) const { return groups_[group].first_right; }
  uint32_t NextLeft(uint32_t row) const { return next_left_[row]; }
  uint32_t NextRight(uint32_t row) const { return next_right_[row]; }
  size_t GroupCount() const { return groups_.size(); }

 private:
  struct Group {
    uint32_t first_left = kNone;
    uint32_t last_left = kNone;
    uint32_t first_right = kNone;
    uint32_t last_right = kNone;
    uint32_t next_same_hash = kNone;
  };
  // The group whose key equals the row's (columns: the row's key columns), or kNone.
  uint32_t Find(size_t hash, const TVelAORow& row, const std::vector<int32_t>& columns);
  // A view of a group's first left row, as far as its keys reach.
  const TVelAORow& Representative(uint32_t group, TVelAORow& view) const;
  // Whether every key value has the kind its key pair had so far (the first value decides).
  bool SameKinds(const TVelAORow& row, const std::vector<int32_t>& columns);
  static bool HasNull(const TVelAORow& row, const std::vector<int32_t>& columns);

  std::vector<int32_t> left_keys_;
  std::vector<int32_t> right_keys_;
  std::vector<int> kinds_;  // per key pair; -1 until a value is seen
  const TVelRowArena* left_rows_ = nullptr;
  size_t left_width_ = 0;   // the values of a left row that hold its keys
  size_t right_width_ = 0;
  TVelAORow view_;  // the row being added
  TVelAORow representative_;
  std::vector<Group> groups_;
  std::unordered_map<size_t, uint32_t> first_of_hash_;
  std::vector<uint32_t> next_left_;
  std::vector<uint32_t> group_of_left_;
  std::vector<uint32_t> next_right_;
  TVelQueryCharge charge_;
};

}  // namespace vel
