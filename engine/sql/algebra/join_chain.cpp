// A comma join of many tables joined as a whole.
//
// FROM t1, t2, ..., tN runs as a left-deep chain in FROM order: each table meets the tables
// before it on the equalities that link them (a keyed join), or, with none, is crossed
// with them. Written orders rarely follow the links, so the chain would make cross
// products that later equalities thin out again: with tens of tables, far more rows than
// any machine holds. Joined as a whole, each next member is one that an equality links to
// the members already joined, met through a hash of its key columns, so no product of
// linked members is ever made; members linked to nothing come last.
//
// The rows must still come in the chain's order. That order is a sort key: a keyed join
// gives its pairs in ascending key order, then the left rows' order, then the right rows';
// a cross join the left rows' order, then the right rows'. Unfolded over the chain, a row
// of the whole orders by the keys of the keyed joins from the last one back to the first
// (each join's keys in its own order), then by each member's row number in member order.
// The conditions a join of the chain holds are tested as soon as the members they read
// (those up to that join's) are joined; a condition only removes rows, so the order stays.
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "engine/core/base/scope_guard.h"
#include "engine/sql/algebra/algebra.h"
#include "engine/sql/algebra/join_key_groups.h"
#include "engine/sql/algebra/row_arena.h"

namespace vel {

namespace {

// An equality between a column of one member and a column of another (input columns).
struct ChainEdge {
  size_t a_member;
  int32_t a_column;
  size_t b_member;
  int32_t b_column;
};

// A column of an already joined member that a step's member must equal.
struct ChainProbe {
  int32_t own_slot;  // in the step's member's held rows
  size_t member;     // the joined member
  int32_t slot;      // in that member's held rows
};

}  // namespace

bool TVelAOJoin::FillChain() {
  // The joins of the chain, top first, then bottom first: joins[k - 1] adds member k.
  std::vector<TVelAOJoin*> joins;
  for (TVelAOJoin* j = this; j != nullptr && (j->type_ == kInner || j->type_ == kCross) &&
                             j->on_conditions_.empty();
       j = dynamic_cast<TVelAOJoin*>(j->Left.get())) {
    joins.push_back(j);
  }
  if (joins.size() < 2) return false;
  std::reverse(joins.begin(), joins.end());
  std::vector<TVelAO*> members{joins.front()->Left.get()};
  for (TVelAOJoin* join : joins) members.push_back(join->Right.get());
  const size_t n = members.size();
  std::vector<int32_t> offset(n + 1, 0);
  for (size_t m = 0; m < n; ++m) {
    offset[m + 1] = offset[m] + static_cast<int32_t>(members[m]->Fields.size());
  }
  if (offset[n] != static_cast<int32_t>(Fields.size())) return false;
  const auto member_of = [&](int32_t column) {
    return static_cast<size_t>(std::upper_bound(offset.begin(), offset.end(), column) -
                               offset.begin() - 1);
  };
  std::vector<ChainEdge> edges;
  for (size_t k = 1; k < n; ++k) {
    const TVelAOJoin& join = *joins[k - 1];
    if (join.left_count_ != offset[k]) return false;
    for (const auto* keys : {&join.keys_, &join.hash_keys_}) {
      for (const auto& [l, r] : *keys) {
        const size_t lm = member_of(l);
        edges.push_back({lm, l - offset[lm], k, r});
      }
    }
  }
  // Only a chain that crosses a linked member makes a product the links could avoid; the
  // others join well as written (and a keyed join may read a large table by its keys).
  const auto has_edge = [&](size_t m) {
    return std::any_of(edges.begin(), edges.end(),
                       [&](const ChainEdge& e) { return e.a_member == m || e.b_member == m; });
  };
  bool crosses_linked = false;
  for (size_t k = 1; k < n && !crosses_linked; ++k) {
    crosses_linked = joins[k - 1]->keys_.empty() && has_edge(k);
  }
  if (!crosses_linked) return false;

  std::vector<std::vector<int32_t>> key_columns(n);
  for (const ChainEdge& e : edges) {
    key_columns[e.a_member].push_back(e.a_column);
    key_columns[e.b_member].push_back(e.b_column);
  }
  // The members' rows stay packed (a large table is held as compactly as a keyed join holds
  // it); values are borrowed from them one at a time, the key columns being first in a row.
  std::vector<TVelAOHeldRows> held(n);
  for (size_t m = 0; m < n; ++m) Hold(*members[m], key_columns[m], held[m]);
  TVelQueryCharge charge;
  const auto slot = [&](size_t m, int32_t column) { return held[m].slot_of[column]; };
  const auto size_of = [&](size_t m) { return held[m].Size(); };
  const auto value = [&](size_t m, uint32_t r, int32_t s, TVelVariant& into) -> TVelVariant& {
    held[m].rows.ViewValue(r, static_cast<size_t>(s), into);
    return into;
  };
  TVelVariant first, second;

  // A hash decides equality only while both columns of an equality hold one kind.
  for (const ChainEdge& e : edges) {
    int kind = -1;
    const auto one_kind = [&](size_t m, int32_t column) {
      const int32_t s = slot(m, column);
      for (size_t r = 0; r < size_of(m); ++r) {
        const TVelVariant& v = value(m, static_cast<uint32_t>(r), s, first);
        if (v.IsNull()) continue;
        const int k = TVelJoinKeyGroups::KindOf(v);
        if (k == TVelJoinKeyGroups::kNotHashed || (kind >= 0 && k != kind)) return false;
        kind = k;
      }
      return true;
    };
    if (!one_kind(e.a_member, e.a_column) || !one_kind(e.b_member, e.b_column)) return false;
  }

  // The order of joining: the smallest member first, then always a member linked to those
  // joined (the smallest such), members linked to nothing last.
  std::vector<size_t> order;
  std::vector<int> step_of(n, -1);
  for (size_t step = 0; step < n; ++step) {
    size_t best = n;
    auto rank = [&](size_t m) {
      const bool linked = std::any_of(edges.begin(), edges.end(), [&](const ChainEdge& e) {
        return (e.a_member == m && step_of[e.b_member] >= 0) ||
               (e.b_member == m && step_of[e.a_member] >= 0);
      });
      return std::make_tuple(linked ? 0 : 1, has_edge(m) ? 0 : 1, size_of(m));
    };
    for (size_t m = 0; m < n; ++m) {
      if (step_of[m] < 0 && (best == n || rank(m) < rank(best))) best = m;
    }
    step_of[best] = static_cast<int>(step);
    order.push_back(best);
  }

  // Each step's member is found through a hash of its columns that equal joined members'.
  std::vector<std::vector<ChainProbe>> probes(n);
  std::vector<std::unordered_map<size_t, std::vector<uint32_t>>> index(n);
  for (size_t step = 1; step < n; ++step) {
    const size_t m = order[step];
    for (const ChainEdge& e : edges) {
      if (e.a_member == m && step_of[e.b_member] < static_cast<int>(step)) {
        probes[step].push_back({slot(m, e.a_column), e.b_member, slot(e.b_member, e.b_column)});
      } else if (e.b_member == m && step_of[e.a_member] < static_cast<int>(step)) {
        probes[step].push_back({slot(m, e.b_column), e.a_member, slot(e.a_member, e.a_column)});
      }
    }
    if (probes[step].empty()) continue;
    // A hash map node and a row number per row (what the map itself takes, near enough).
    charge.Add(static_cast<int64_t>(size_of(m)) * 48);
    for (size_t r = 0; r < size_of(m); ++r) {
      size_t hash = 0;
      bool null = false;
      for (const ChainProbe& p : probes[step]) {
        const TVelVariant& v = value(m, static_cast<uint32_t>(r), p.own_slot, first);
        null = null || v.IsNull();
        hash = CombineHash(hash, HashValue(v));
      }
      // A null never matches.
      if (!null) index[step][hash].push_back(static_cast<uint32_t>(r));
    }
  }

  // The joins' conditions, each tested at the step that joins the last member it reads.
  std::vector<std::vector<TVelAOJoin*>> tested_at(n);
  bool any_condition = false;
  for (size_t k = 1; k < n; ++k) {
    if (joins[k - 1]->Conditions.empty()) continue;
    int last = 0;
    for (size_t m = 0; m <= k; ++m) last = std::max(last, step_of[m]);
    tested_at[static_cast<size_t>(last)].push_back(joins[k - 1]);
    any_condition = true;
  }
  TVelAORow scratch(Fields.size());
  for (size_t i = 0; i < Fields.size(); ++i) scratch[i].Clear(null_types_[i]);
  TVelAORow view;
  const auto place = [&](TVelAORow& target, size_t m, uint32_t r) {
    held[m].rows.View(r, view);
    const size_t width = members[m]->Fields.size();
    for (size_t c = 0; c < width; ++c) {
      const int32_t s = held[m].slot_of[c];
      const size_t i = static_cast<size_t>(offset[m]) + c;
      if (s < 0) {
        target[i].Clear(null_types_[i]);
      } else {
        CopyValueReusing(target[i], view[static_cast<size_t>(s)]);
      }
    }
  };

  // Every row of the whole as its members' row numbers, n to a row.
  std::vector<uint32_t> found;
  std::vector<uint32_t> current(n, 0);
  const auto hash_of_probe = [&](const std::vector<ChainProbe>& list, bool& null) {
    size_t hash = 0;
    for (const ChainProbe& p : list) {
      const TVelVariant& v = value(p.member, current[p.member], p.slot, first);
      null = null || v.IsNull();
      hash = CombineHash(hash, HashValue(v));
    }
    return hash;
  };
  const auto take = [&](size_t step, uint32_t r) {
    const size_t m = order[step];
    for (const ChainProbe& p : probes[step]) {
      if (CompareValues(value(m, r, p.own_slot, first),
                        value(p.member, current[p.member], p.slot, second)) != 0) {
        return false;
      }
    }
    current[m] = r;
    if (!any_condition) return true;
    place(scratch, m, r);
    for (TVelAOJoin* join : tested_at[step]) {
      join->current_ = &scratch;
      if (!join->Accept()) return false;
    }
    return true;
  };
  const auto walk = [&](const auto& self, size_t step) -> void {
    if (step == n) {
      charge.Add(static_cast<int64_t>(n * sizeof(uint32_t)));
      found.insert(found.end(), current.begin(), current.end());
      return;
    }
    const size_t m = order[step];
    if (probes[step].empty()) {
      for (size_t r = 0; r < size_of(m); ++r) {
        if (take(step, static_cast<uint32_t>(r))) self(self, step + 1);
      }
      return;
    }
    bool null = false;
    const size_t hash = hash_of_probe(probes[step], null);
    if (null) return;
    const auto bucket = index[step].find(hash);
    if (bucket == index[step].end()) return;
    for (uint32_t r : bucket->second) {
      if (take(step, r)) self(self, step + 1);
    }
  };
  {
    CleanupOnFailure undo([&] {
      for (TVelAOJoin* join : joins) join->current_ = nullptr;
    });
    walk(walk, 0);
  }
  for (TVelAOJoin* join : joins) join->current_ = nullptr;

  // The chain's order: the keyed joins' keys from the last join back, then row numbers.
  struct SortKey {
    size_t member;
    int32_t slot;
  };
  std::vector<SortKey> sort_keys;
  for (size_t k = n - 1; k >= 1; --k) {
    for (const auto& key : joins[k - 1]->keys_) sort_keys.push_back({k, slot(k, key.second)});
  }
  const size_t count = found.size() / n;
  std::vector<uint32_t> sequence(count);
  for (size_t i = 0; i < count; ++i) sequence[i] = static_cast<uint32_t>(i);
  charge.Add(static_cast<int64_t>(count * sizeof(uint32_t)));
  std::sort(sequence.begin(), sequence.end(), [&](uint32_t x, uint32_t y) {
    const uint32_t* a = &found[x * n];
    const uint32_t* b = &found[y * n];
    for (const SortKey& key : sort_keys) {
      const int c = CompareValues(value(key.member, a[key.member], key.slot, first),
                                  value(key.member, b[key.member], key.slot, second));
      if (c != 0) return c < 0;
    }
    return std::lexicographical_compare(a, a + n, b, b + n);
  });
  for (uint32_t i : sequence) {
    if (emit_row_.size() != Fields.size()) {
      emit_row_.clear();
      emit_row_.resize(Fields.size());
    }
    for (size_t m = 0; m < n; ++m) place(emit_row_, m, found[i * n + m]);
    current_ = &emit_row_;
    if (!Output(emit_row_)) break;
  }
  return true;
}

}  // namespace vel
