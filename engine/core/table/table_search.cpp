// The table search: conditions, their merging, the choice between reading the table and
// walking an index, and the four scans.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/table/covered_rows.h"
#include "engine/core/table/scratch_buffer.h"
#include "engine/core/table/table_data.h"

namespace vel {

// What one search hands its planning and its scan.
struct TVelTableData::ScanRequest {
  // Search and SearchReadsWholeTable fill the request, ChooseIndex and GuardNullKeys write main
  // and partner into it, and RunScan and the scans read it. Its pointers are borrowed from the
  // caller, the cursor and the condition array on the stack, so a request must not outlive the
  // call that made it.
  int32_t session_id = 0;
  TVelScanSearchConditionArray* conditions = nullptr;
  bool fill = false;
  TVelRecordBitmap* bitmap = nullptr;
  TVelRecordID* record_id = nullptr;  // out, may be nil
  bool forward = true;
  // True starts outside the table: before the first record going forward, after the last going
  // backward. False starts at current and leaves that record itself out of the answer.
  bool from_end = false;
  TVelRecordID current;                                           // the cursor's record
  // The cursor's record as it read it last in the current index's order, or nil: when
  // another session or workstation deleted it, its key still places the scan.
  const uint8_t* stood_on = nullptr;
  const std::function<bool(const uint8_t*)>* callback = nullptr;  // nil: none
  // The scan answers from the index's entries into it (before the choice: may, if the
  // chosen index keeps its fields).
  TVelCoveredRows* covered = nullptr;
  // -1 stands for physical record order. Together with main it decides which scan RunScan takes.
  int32_t current_index_id = -1;
  // Both are positions in the condition array, not index IDs, so deleting or moving an element
  // makes them wrong. When both are set, main is the bound the walk starts at and partner the one
  // it ends at.
  int32_t main = -1;
  int32_t partner = -1;
  // Per condition, whether a scan tests it on each record (fixed while the scan runs: the
  // expressions' trees do not change then).
  std::vector<uint8_t> tested;
  // The planning of SearchReadsWholeTable keeps its range counts for the search after it
  // (keep_counts); the search's takes them (take_counts).
  bool keep_counts = false;
  bool take_counts = false;

  TVelScanSearchConditionArray& Conditions() const { return *conditions; }
  // Looked up again at each call, so the pointer follows a swap of main and partner. A reference
  // taken before the swap goes on naming the old condition.
  TVelScanSearchCondition* Main() const { return main >= 0 ? &(*conditions)[main] : nullptr; }
  TVelScanSearchCondition* Partner() const {
    return partner >= 0 ? &(*conditions)[partner] : nullptr;
  }
  bool IsChosen(int32_t i) const { return i == main || i == partner; }
};

namespace {

// Relies on the five comparison kinds being contiguous from sckEqual to sckGreaterOrEqual.
// sckExpression has to stay outside that stretch, or OptimizeConditions would add an expression
// once as a key condition and once more as an expression.
bool IsKeyKind(uint8_t kind) { return kind >= sckEqual && kind <= sckGreaterOrEqual; }

// cmp is the record's key compared with the condition's key, in that order: a positive cmp with
// sckGreater means that the record lies after the key. Swapped operands would turn the ranges
// around. A kind that is no comparison matches nothing.
bool KindMatches(uint8_t kind, int32_t cmp) {
  switch (kind) {
    case sckEqual:
      return cmp == 0;
    case sckLess:
      return cmp < 0;
    case sckGreater:
      return cmp > 0;
    case sckLessOrEqual:
      return cmp <= 0;
    case sckGreaterOrEqual:
      return cmp >= 0;
    default:
      return false;
  }
}

// -1 for a lower bound in index order, 1 for an upper bound, 0 for an equality.
int32_t BoundSide(uint8_t kind) {
  if (kind == sckGreater || kind == sckGreaterOrEqual) return -1;
  if (kind == sckLess || kind == sckLessOrEqual) return 1;
  return 0;
}

// Takes the chosen conditions' nodes out of their expressions for a scope and puts them
// back when it ends, also when the removal itself failed half-way.
class DetachedNodes {
 public:
  DetachedNodes(TVelScanSearchConditionArray& conditions, int32_t main, int32_t partner)
      : conditions_(conditions), main_(main), partner_(partner) {
    {
      // A destructor does not run for an object whose constructor threw, so this guard puts the
      // nodes back when the removal fails. Once the constructor has succeeded, the destructor
      // below has that duty.
      CleanupOnFailure undo([&] { conditions_.ReattachChosenNodes(main_, partner_); });
      conditions_.DetachChosenNodes(main_, partner_);
    }
  }
  ~DetachedNodes() { conditions_.ReattachChosenNodes(main_, partner_); }
  DetachedNodes(const DetachedNodes&) = delete;
  DetachedNodes& operator=(const DetachedNodes&) = delete;

 private:
  // Borrowed: the array must outlive this object and keep its order meanwhile, because the
  // destructor finds the nodes by the same two positions.
  TVelScanSearchConditionArray& conditions_;
  int32_t main_;
  int32_t partner_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Search

bool TVelTableData::Search(TVelCursor& cursor, TVelCursorCondition* expression, bool fill,
                           TVelRecordBitmap* bitmap, TVelRecordID* record_id, bool forward,
                           bool from_end, const TVelScanSearchCondition* key_condition) {
  // Held from the planning to the end of the scan, so that no other thread taking this lock
  // changes the records between the estimate and the walk. The lock is re-entrant, so a caller may
  // hold it already.
  TVelTableLock lock(*this);
  // Cleared ahead of the returns below, so that a reader does not take rows left by an earlier
  // search for the answer of this one. It is set again after ScanIndexCovered has run.
  if (cursor.Covered) cursor.Covered->Active = false;
  if (RecordManager->RecordCount == 0) return false;
  // A stale bitmap is reset before its Active mark is looked at; otherwise the next test could
  // answer from bits set for an older state of the table.
  if (bitmap && (fill || bitmap->IsStale())) {
    ResetBitmap(cursor.SessionID, *bitmap, cursor.CurrentIndexID);
  }
  // An active bitmap holds the complete answer of an earlier scan, so a step within it takes the
  // place of gathering conditions, planning and scanning.
  if (bitmap && bitmap->Active) {
    return SearchInBitmap(cursor.SessionID, from_end, cursor.CurrentIndexID, *bitmap, record_id,
                          cursor.RecordID, forward);
  }

  TVelScanSearchConditionArray conditions;
  // The order of these steps matters. The conditions are gathered, key conditions are then
  // extracted from the expressions, and only after that can they merge with the cursor's range on
  // the same index: a range start a >= 7 and an extracted a = 10 come down to a = 10.
  BuildScanConditions(cursor, conditions, forward, expression, key_condition);
  conditions.ExtractConditions(IndexManager->IndexDefs(), cursor.SessionID);
  bool empty = false;
  OptimizeConditions(conditions, empty);
  if (empty) {
    // Nothing can pass: a filled bitmap is complete as it is, empty.
    if (fill && bitmap) bitmap->Active = 1;
    return false;
  }

  ScanRequest request;
  request.session_id = cursor.SessionID;
  request.conditions = &conditions;
  request.fill = fill;
  request.bitmap = bitmap;
  request.record_id = record_id;
  request.forward = forward;
  request.from_end = from_end;
  request.current = cursor.RecordID;
  if (!from_end) request.stood_on = cursor.PositionCache().StoodOn(cursor.CurrentIndexID, cursor.RecordID);
  request.callback = cursor.FilterCallback ? &cursor.FilterCallback : nullptr;
  request.current_index_id = cursor.CurrentIndexID;
  // A whole forward answer in record order may be read from the entries of an index that
  // keeps every field the reader and the conditions use: no record is read, neither to
  // test a condition nor for the rows. The cost model counts no record reads for such an
  // index, and the scan answers from it when it is the one chosen.
  if (cursor.Covered && fill && bitmap && from_end && forward && !request.callback &&
      request.current_index_id == -1) {
    request.covered = cursor.Covered;
  }
  request.take_counts = true;
  ChooseIndex(request);
  // Counts that this planning did not ask for are dropped here, so the list does not grow from one
  // statement to the next.
  planned_counts_.clear();
  // Comes after the choice, because the estimates weigh all the derived conditions as candidates.
  // The null guard comes later still, since whether one is needed depends on the final main and
  // partner.
  conditions.RemoveDerivedConditions(request.main, request.partner);
  bool detach_main = true;
  bool detach_partner = true;
  GuardNullKeys(request, detach_main, detach_partner);
  // The choice may have fallen on the table itself or on an index that lacks a needed field. The
  // answer then goes into the bitmap as usual.
  if (request.covered &&
      (request.main == -1 || !IndexCovers(IndexOf(request.Main()->index_id), *request.covered))) {
    request.covered = nullptr;
  }

  bool found;
  {
    // Has to be in place before RunScan, which notes the expressions that are empty once the
    // chosen comparisons are out; an expression emptied this way needs no record read. A position
    // of -1 leaves that condition's comparison in its expression. At the end of the scope the
    // caller's expressions are whole again, also after an exception.
    DetachedNodes detached(conditions, detach_main ? request.main : -1,
                           detach_partner ? request.partner : -1);
    // A shared table keeps its read lock across the scan's reads, within the run's bounds.
    TVelReadRun run(*this, cursor);
    found = RunScan(request);
  }
  if (request.covered) {
    // The answer is the rows; the bitmap stays unfilled.
    request.covered->Active = true;
    return false;
  }
  // Marked only after the scan has come back. A fill that an exception cuts short does not get
  // here, so half an answer is not marked as a whole one.
  if (bitmap && fill) bitmap->Active = 1;
  // Distinct keys are thinned out once the bitmap is complete, because the scans mark each passing
  // record: with keys 5, 5 and 7 three bits are set before this call. The bitmap may also have
  // become active in a search from the end that was no fill but saw all the matches.
  if (bitmap && from_end && bitmap->Active && cursor.HasKeyFields() &&
      cursor.CurrentIndexID != -1) {
    IndexOf(cursor.CurrentIndexID)
        .RemoveDuplicateKeys(cursor.SessionID, bitmap, cursor.DistinctKeyFieldCount);
  }
  return found;
}

bool TVelTableData::SearchReadsWholeTable(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  // These cursors need an order, a range, distinct keys or a callback that the plain walk does not
  // supply, so no planning is spent on them.
  if (RecordManager->RecordCount == 0 || cursor.CurrentIndexID != -1 ||
      cursor.IsRangeActive() || cursor.HasKeyFields() || cursor.FilterCallback) {
    return false;
  }
  // The planning steps of Search, without the scan.
  TVelScanSearchConditionArray conditions;
  BuildScanConditions(cursor, conditions, true, nullptr, nullptr);
  conditions.ExtractConditions(IndexManager->IndexDefs(), cursor.SessionID);
  bool empty = false;
  OptimizeConditions(conditions, empty);
  if (empty) return false;
  // Bitmap, record_id and covered stay unset, because no scan follows: the choice that ChooseIndex
  // makes is the whole answer.
  ScanRequest request;
  request.session_id = cursor.SessionID;
  request.conditions = &conditions;
  request.forward = true;
  request.from_end = true;
  request.current = cursor.RecordID;
  request.current_index_id = -1;
  request.keep_counts = true;
  planned_counts_.clear();
  ChooseIndex(request);
  // main is also -1 when there is no condition at all, the plainest case of reading the whole
  // table.
  return request.main == -1;
}

// Without a take callback the walk stops at the first record that passes, so the count it answers
// is 0 or 1.
bool TVelTableData::NextPassing(TVelCursor& cursor, const std::function<bool()>& passes) {
  PassingWalk walk;
  walk.passes = &passes;
  return WalkPassing(cursor, walk) > 0;
}

int64_t TVelTableData::WalkPassing(TVelCursor& cursor, const PassingWalk& walk) {
  TVelTableLock lock(*this);
  // The walk only reads, inside one read of the table: each record page is pinned once
  // for all its records.
  struct ScanBatch {
    TVelBaseRecordManager& records;
    ScanBatch(TVelBaseRecordManager& r, int32_t session_id) : records(r) {
      records.BeginScanBatch(session_id);
    }
    // Ending the batch in a destructor keeps begin and end paired when a callback throws. The
    // batch is made after the lock, so it ends while the lock is still held.
    ~ScanBatch() { records.EndScanBatch(); }
  } batch(*RecordManager, cursor.SessionID);
  TVelNavigationInfo info = NavigationFrom(cursor, grmNext, cursor.RecordBuffer());
  info.StoredTest = walk.stored_test;
  int64_t found = 0;
  bool stopped = false;
  // The count is read again on each turn, so a table that is or becomes empty ends the walk at EOF
  // without another read.
  while (RecordManager->RecordCount > 0) {
    NavigateRecord(cursor.SessionID, info, RecordManager->ChangeCounter, &cursor.PositionCache());
    if (info.Result != nrOK) break;
    // Set before the tests, since passes and take work on the cursor and must find it standing on
    // the record whose values are in its buffer.
    cursor.RecordID = info.RecordID;
    // A refused record was turned down on its stored bytes and did not reach the buffer. Calling
    // passes here would test the values of a record read earlier.
    if (info.Refused) continue;
    // The second test is left out only when both hold: the stored test did run on this record, and
    // the caller said that it decides alone. In the other cases passes has the last word.
    if (!(info.StoredTested && walk.stored_test_decides) && !(*walk.passes)()) continue;
    ++found;
    if (walk.take == nullptr || !(*walk.take)()) {
      stopped = true;
      break;
    }
  }
  cursor.RecordID = info.RecordID;
  // A stopped cursor stands on a record, so neither flag is set. After running out EOF is set and
  // BOF comes from the navigation, so a cursor on an empty table can have both.
  cursor.BOF = stopped ? 0 : info.BOF;
  cursor.EOF_ = stopped ? 0 : 1;
  return found;
}

void TVelTableData::FindKeyRun(int32_t session_id, int32_t index_id, const uint8_t* key,
                               int32_t key_field_count, std::vector<TVelRecordID>& ids) {
  ids.clear();
  TVelTableLock lock(*this);
  if (RecordManager->RecordCount == 0) return;
  TVelIndex& index = IndexOf(index_id);
  TVelKeyCondition equal;
  equal.kind = sckEqual;
  equal.key = const_cast<uint8_t*>(key);  // only read
  equal.key_field_count = key_field_count;
  // The key is a whole record buffer, so its size is that of the buffer and not of the key columns
  // alone.
  equal.key_size = static_cast<uint32_t>(GetRecordBufferSize());
  // When the index answers false here, the run is walked entry by entry instead, with the equality
  // as its only bound. restart is true for the first step alone; the later steps go on from the
  // place kept in state.
  if (!index.EqualRun(session_id, equal, ids)) {
    std::unique_ptr<TVelSearchState> state = index.CreateSearchState();
    TVelRecordID id;
    bool restart = true;
    while (index.ScanNext(session_id, restart, state.get(), id, nullptr, nullptr, &equal, true)) {
      restart = false;
      ids.push_back(id);
    }
  }
  // Entries of one key over fewer than all the index's columns follow the others; the
  // search answers a key in record order.
  std::sort(ids.begin(), ids.end(), [this](const TVelRecordID& a, const TVelRecordID& b) {
    return RecordManager->CompareRecordIDs(a, b) < 0;
  });
}

bool TVelTableData::ReadRecordAt(TVelCursor& cursor, const TVelRecordID& record_id) {
  TVelTableLock lock(*this);
  if (!ReadCurrent(cursor.SessionID, record_id, cursor.RecordBuffer())) return false;
  cursor.RecordID = record_id;
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  return true;
}

void TVelTableData::BuildScanConditions(TVelCursor& cursor,
                                        TVelScanSearchConditionArray& conditions, bool forward,
                                        TVelCursorCondition* expression,
                                        const TVelScanSearchCondition* key_condition) {
  if (key_condition) {
    // An index ID of -1 names no index, and without one there is nothing to compare the key by,
    // neither in merging nor in a scan.
    if (key_condition->index_id == -1) {
      Raise(kErrNoActiveIndexSetKey);
    }
    conditions.AddCondition(*key_condition);
  }
  // All of these must hold together. Each is added as a condition of its own, so that an index may
  // serve one while the others are tested on the records.
  for (TVelCursorCondition* condition :
       {expression, cursor.FilterExpression, cursor.SQLCondition}) {
    if (condition) conditions.AddExprCondition(condition);
  }
  // Range and distinct bounds are keys of the cursor's current index, so they merge with the
  // conditions extracted from expressions for that same index.
  auto add_key = [&](uint8_t kind, uint8_t* key, int32_t field_count, int32_t key_size) {
    TVelScanSearchCondition condition(1);
    condition.kind = kind;
    condition.key = key;
    condition.key_field_count = field_count;
    condition.key_size = static_cast<uint32_t>(key_size);
    condition.index_id = cursor.CurrentIndexID;
    conditions.AddCondition(condition);
  };
  // Start and end are independent of each other: either may be missing, and they may cover
  // different numbers of fields, as in (a, b) >= (5, 1) with a <= 9.
  if (cursor.RangeStartKey) {
    add_key(cursor.RangeStartExclusive ? sckGreater : sckGreaterOrEqual, cursor.RangeStartKey,
            cursor.RangeStartKeyFieldCount, cursor.RangeKeySize);
  }
  if (cursor.RangeEndKey) {
    add_key(cursor.RangeEndExclusive ? sckLess : sckLessOrEqual, cursor.RangeEndKey,
            cursor.RangeEndKeyFieldCount, cursor.RangeKeySize);
  }
  // A cursor with distinct keys steps from key to key. Standing on a = 5 and going forward it asks
  // for a > 5, which passes over the other records with 5; going backward it asks for a < 5. At
  // BOF and EOF there is no key to step from.
  if (cursor.HasKeyFields() && cursor.CurrentKeyBuffer && !cursor.BOF && !cursor.EOF_) {
    add_key(forward ? sckGreater : sckLess, cursor.CurrentKeyBuffer, cursor.DistinctKeyFieldCount,
            cursor.RecordBufferSize);
  }
}

// ---------------------------------------------------------------------------------------
// Merging

TVelTableData::TVelMergeOutcome TVelTableData::MergeOutcome(uint8_t p_kind, uint8_t q_kind,
                                                            int32_t cmp, int32_t p_count,
                                                            int32_t q_count) {
  // A condition may be dropped only if the kept one implies it; kMergeBoth drops nothing. With
  // equal counts each key is both the shorter and the longer one, so p_short and p_long are both
  // true. The strict forms below are false in that case.
  const int32_t shorter = std::min(p_count, q_count);
  const int32_t longer = std::max(p_count, q_count);
  const bool p_short = p_count == shorter, p_long = p_count == longer;
  const bool q_short = q_count == shorter, q_long = q_count == longer;
  // Keys that agree over the shorter count but differ in length describe different sets:
  // a = 5 and (a, b) < (5, 1) both hold for a = 5, b < 1.
  const bool p_strictly_shorter = p_count < q_count;
  const bool p_strictly_longer = p_count > q_count;
  switch (p_kind) {
    case sckEqual:
      switch (q_kind) {
        case sckEqual:
          return cmp == 0 ? kMergeKeepLonger : kMergeEmpty;
        case sckLess:
          // a = 5 with a < 9 gives cmp < 0 and the equality stays alone, while a = 5 with a < 3 is
          // empty. On a tie (a, b) = (5, 1) with a < 5 is empty as well, since its a is 5.
          if (cmp < 0) return kMergeKeepExisting;
          return cmp == 0 && p_strictly_shorter ? kMergeBoth : kMergeEmpty;
        case sckGreater:
          if (cmp > 0) return kMergeKeepExisting;
          return cmp == 0 && p_strictly_shorter ? kMergeBoth : kMergeEmpty;
        case sckLessOrEqual:
          if (cmp < 0) return kMergeKeepExisting;
          // (a, b) = (5, 1) lies inside a <= 5, so the equality is enough. The other way round, a
          // = 5 with (a, b) <= (5, 1), the range still narrows b and both stay.
          if (cmp == 0) return p_long ? kMergeKeepExisting : kMergeBoth;
          return kMergeEmpty;
        case sckGreaterOrEqual:
          if (cmp < 0) return kMergeEmpty;
          if (cmp == 0) return p_long ? kMergeKeepExisting : kMergeBoth;
          return kMergeKeepExisting;
      }
      break;
    case sckLess:
      switch (q_kind) {
        case sckEqual:
          if (cmp > 0) return kMergeKeepIncoming;
          return cmp == 0 && p_strictly_longer ? kMergeBoth : kMergeEmpty;
        case sckLess:
          if (cmp < 0) return kMergeKeepExisting;
          // On a tie the shorter of two strict bounds is the narrower: a < 5 shuts out (5, 0),
          // which (a, b) < (5, 1) accepts. For two <= or two >= it is the other way round, and the
          // longer one is kept.
          return cmp == 0 ? kMergeKeepShorter : kMergeKeepIncoming;
        case sckGreater:
          return cmp > 0 ? kMergeBoth : kMergeEmpty;
        case sckLessOrEqual:
          return cmp <= 0 ? kMergeKeepExisting : kMergeKeepIncoming;
        case sckGreaterOrEqual:
          // a < 5 and (a, b) >= (5, 1) have no record in common, whereas (a, b) < (5, 1) and a >=
          // 5 leave the records with a = 5 and b < 1.
          if (cmp < 0 || (cmp == 0 && p_short)) return kMergeEmpty;
          return kMergeBoth;
      }
      break;
    case sckGreater:
      switch (q_kind) {
        case sckEqual:
          if (cmp < 0) return kMergeKeepIncoming;
          return cmp == 0 && p_strictly_longer ? kMergeBoth : kMergeEmpty;
        case sckLess:
          return cmp < 0 ? kMergeBoth : kMergeEmpty;
        case sckGreater:
          if (cmp > 0) return kMergeKeepExisting;
          return cmp == 0 ? kMergeKeepShorter : kMergeKeepIncoming;
        case sckLessOrEqual:
          if (cmp > 0 || (cmp == 0 && p_short)) return kMergeEmpty;
          return kMergeBoth;
        case sckGreaterOrEqual:
          return cmp >= 0 ? kMergeKeepExisting : kMergeKeepIncoming;
      }
      break;
    case sckLessOrEqual:
      switch (q_kind) {
        case sckEqual:
          if (cmp < 0) return kMergeEmpty;
          if (cmp > 0) return kMergeKeepIncoming;
          return q_long ? kMergeKeepIncoming : kMergeBoth;
        case sckLess:
          if (cmp < 0) return kMergeKeepExisting;
          return cmp > 0 ? kMergeKeepIncoming : kMergeBoth;
        case sckGreater:
          if (cmp < 0 || (cmp == 0 && q_short)) return kMergeEmpty;
          return kMergeBoth;
        case sckLessOrEqual:
          if (cmp < 0) return kMergeKeepExisting;
          return cmp == 0 ? kMergeKeepLonger : kMergeKeepIncoming;
        case sckGreaterOrEqual:
          if (cmp < 0) return kMergeEmpty;
          // a <= 5 with a >= 5 becomes a = 5. With different counts, such as a <= 5 and (a, b) >=
          // (5, 1), a range over b remains that no single equality describes, so both stay.
          return cmp == 0 && shorter == longer ? kMergeLongerAsEqual : kMergeBoth;
      }
      break;
    case sckGreaterOrEqual:
      switch (q_kind) {
        case sckEqual:
          if (cmp > 0) return kMergeEmpty;
          if (cmp < 0) return kMergeKeepIncoming;
          return q_long ? kMergeKeepIncoming : kMergeBoth;
        case sckLess:
          if (cmp > 0 || (cmp == 0 && q_short)) return kMergeEmpty;
          return kMergeBoth;
        case sckGreater:
          // On a tie the strict bound implies the other whatever the counts are: a > 5 implies (a,
          // b) >= (5, 1), and (a, b) > (5, 1) implies a >= 5.
          return cmp <= 0 ? kMergeKeepIncoming : kMergeKeepExisting;
        case sckLessOrEqual:
          if (cmp > 0) return kMergeEmpty;
          return cmp == 0 && shorter == longer ? kMergeLongerAsEqual : kMergeBoth;
        case sckGreaterOrEqual:
          if (cmp > 0) return kMergeKeepExisting;
          return cmp == 0 ? kMergeKeepLonger : kMergeKeepIncoming;
      }
      break;
  }
  // Reached for a kind that is none of the five comparisons. Keeping both conditions loses
  // nothing.
  return kMergeBoth;
}

void TVelTableData::MergeConditions(TVelScanSearchCondition& existing,
                                    const TVelScanSearchCondition& incoming, bool& merged,
                                    bool& empty) {
  merged = false;
  empty = false;
  // Both conditions must be on the same index, because existing's index compares the two keys.
  // Only the fields that both keys have can be compared; MergeOutcome gets the two counts to
  // settle the ties.
  const int32_t count = std::min(existing.key_field_count, incoming.key_field_count);
  const int32_t cmp = IndexOf(existing.index_id)
                          .CompareRecordKeys(static_cast<const uint8_t*>(existing.key),
                                             static_cast<const uint8_t*>(incoming.key), count);
  const TVelMergeOutcome outcome = MergeOutcome(existing.kind, incoming.kind, cmp,
                                                existing.key_field_count, incoming.key_field_count);
  // Also true for equal counts, where existing stays as it is. That loses nothing, since
  // keepShorter is answered on a tie and the two keys are then the same.
  const bool existing_shorter = existing.key_field_count <= incoming.key_field_count;
  switch (outcome) {
    case kMergeEmpty:
      empty = true;
      return;
    case kMergeBoth:
      return;
    case kMergeKeepExisting:
      break;
    case kMergeKeepIncoming:
      existing.Assign(incoming);
      break;
    case kMergeKeepShorter:
      if (!existing_shorter) existing.Assign(incoming);
      break;
    case kMergeKeepLonger:
    case kMergeLongerAsEqual:
      if (existing.key_field_count < incoming.key_field_count) existing.Assign(incoming);
      if (outcome == kMergeLongerAsEqual) existing.kind = sckEqual;
      break;
  }
  merged = true;
}

bool TVelTableData::SameCondition(const TVelScanSearchCondition& a,
                                  const TVelScanSearchCondition& b) {
  // Two expressions are not called the same here, even if they are equal, as they have no key to
  // compare.
  if (a.index_id != b.index_id || a.kind != b.kind || a.kind == sckExpression ||
      a.key_field_count != b.key_field_count) {
    return false;
  }
  return IndexOf(a.index_id)
             .CompareRecordKeys(static_cast<const uint8_t*>(a.key),
                                static_cast<const uint8_t*>(b.key), a.key_field_count) == 0;
}

void TVelTableData::RemoveDuplicateConditions(TVelScanSearchConditionArray& conditions) {
  bool removed = true;
  while (removed && conditions.Count() > 1) {
    removed = false;
    // The search starts over after each deletion, because the positions behind the deleted element
    // move down. Of two equal conditions the one at the lower position goes.
    for (int32_t i = 0; i < conditions.Count() && !removed; ++i) {
      for (int32_t j = 0; j < conditions.Count(); ++j) {
        if (i != j && SameCondition(conditions[i], conditions[j])) {
          conditions.Delete(i);
          removed = true;
          break;
        }
      }
    }
  }
}

void TVelTableData::OptimizeConditions(TVelScanSearchConditionArray& conditions, bool& empty) {
  empty = false;
  // Conditions are grouped by index, since keys of different indexes cannot be compared with one
  // another. The groups keep the order in which the indexes first appear.
  std::vector<int32_t> index_ids;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TVelScanSearchCondition& c = conditions[i];
    if (IsKeyKind(c.kind) &&
        std::find(index_ids.begin(), index_ids.end(), c.index_id) == index_ids.end()) {
      index_ids.push_back(c.index_id);
    }
  }
  TVelScanSearchConditionArray result;
  for (int32_t index_id : index_ids) {
    // What lies before this position belongs to indexes already dealt with and takes no part in
    // this group's merging.
    const int32_t first = result.Count();
    for (int32_t i = 0; i < conditions.Count(); ++i) {
      const TVelScanSearchCondition& c = conditions[i];
      if (IsKeyKind(c.kind) && c.index_id == index_id) result.AddCondition(c);
    }
    // Every two conditions of the index are merged until no two merge: the condition a
    // merge keeps may imply or exclude one met before it (a >= 7 and a <= 12 stay two,
    // then a = 10 takes the place of the first and must still meet the second).
    bool again = true;
    while (again) {
      again = false;
      for (int32_t j = first; j < result.Count() && !again; ++j) {
        for (int32_t k = j + 1; k < result.Count() && !again; ++k) {
          bool merged = false;
          bool is_empty = false;
          MergeConditions(result[j], result[k], merged, is_empty);
          // One pair without a common record ends the planning, as all the conditions must hold
          // together. The caller must then not use the conditions, which have not been replaced by
          // the result.
          if (is_empty) {
            empty = true;
            return;
          }
          // Each merge removes one condition, so the outer loop ends after at most as many rounds
          // as the index has conditions.
          if (merged) {
            result.Delete(k);
            again = true;
          }
        }
      }
    }
  }
  RemoveDuplicateConditions(result);
  // Expressions go last and unmerged. A comparison that gave a key condition is still in its
  // expression too, until DetachedNodes takes it out for the chosen ones.
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (conditions[i].kind == sckExpression) result.AddCondition(conditions[i]);
  }
  conditions.Swap(result);
}

bool TVelTableData::WalkSettlesBoth(const TVelScanSearchCondition& a,
                                    const TVelScanSearchCondition& b) {
  if (!IsKeyKind(a.kind) || !IsKeyKind(b.kind) || a.index_id != b.index_id) return false;
  const int32_t side_a = BoundSide(a.kind);
  const int32_t side_b = BoundSide(b.kind);
  // A lower and an upper bound enclose one stretch of the index. Two bounds on the same side do
  // not, so one of them has to be tested on the records.
  if (side_a != 0 && side_b != 0) return side_a != side_b;
  if (side_a == 0 && side_b == 0) return false;
  const TVelScanSearchCondition& equality = side_a == 0 ? a : b;
  const TVelScanSearchCondition& range = side_a == 0 ? b : a;
  // With no more fields than the equality, or with a key that differs in the equality's fields,
  // the range's bound does not lie within the equality's run and the pair is refused.
  return range.key_field_count > equality.key_field_count &&
         IndexOf(a.index_id)
                 .CompareRecordKeys(static_cast<const uint8_t*>(equality.key),
                                    static_cast<const uint8_t*>(range.key),
                                    equality.key_field_count) == 0;
}

// ---------------------------------------------------------------------------------------
// Choosing the index

bool TVelTableData::IndexCovers(TVelIndex& index, const TVelCoveredRows& rows) {
  // An index that gives no entry keys has no fields to answer from, so it covers nothing.
  const TVelRecordKeyRef* keys = index.EntryKeys();
  return keys != nullptr && rows.CoveredBy(*keys);
}

bool TVelTableData::IsUniqueKeyIndex(int32_t index_id) {
  const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(index_id);
  if (!def) return false;
  if (def->IsUnique || def->IsPrimary) return true;
  if (def->GetColumnCount() == 0) return false;
  const TVelFieldDef* field = FieldManager->FieldDefs.Find(def->GetColumn(0).FieldName);
  return field && IsAutoincSQLType(field->SQLType);
}

bool TVelTableData::FindDirectCondition(ScanRequest& request) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TVelScanSearchCondition& c = conditions[i];
    if (c.kind != sckEqual) continue;
    // An equality on every column of a unique index finds at most one record: no estimate
    // can find a cheaper way, so none is made.
    const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(c.index_id);
    if (def && def->GetColumnCount() >= 1 &&
        (def->GetColumnCount() == 1 || c.key_field_count >= def->GetColumnCount()) &&
        IsUniqueKeyIndex(c.index_id)) {
      request.main = i;
      return true;
    }
  }
  int32_t key_count = 0;
  int32_t key_position = -1;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (IsKeyKind(conditions[i].kind)) {
      ++key_count;
      key_position = i;
    }
  }
  // A single key condition on the index the cursor already runs in gives the matches in the wanted
  // order, so no estimate is made. A second key condition, on whatever index, leaves the choice to
  // the cost model.
  if (key_count == 1 && conditions[key_position].index_id == request.current_index_id) {
    request.main = key_position;
    return true;
  }
  return false;
}

void TVelTableData::ChooseIndex(ScanRequest& request) {
  request.main = request.partner = -1;
  if (request.Conditions().Count() == 0) return;
  if (!FindDirectCondition(request)) ChooseIndexByCost(request);
  if (request.main == -1) return;
  // FindDirectCondition looks at index definitions only, so whether the index itself is there is
  // checked before a scan uses it.
  if (!IndexManager->GetIndex(request.Main()->index_id)) Raise(kErrSearchIndexMissing);
  if (request.partner == -1) return;
  // The scan starts from the condition on the side it comes from and ends at the other:
  // forward from the lower bound (or the equality when the other is an upper bound).
  const int32_t main_side = BoundSide(request.Main()->kind);
  const int32_t partner_side = BoundSide(request.Partner()->kind);
  // a >= 7 with a <= 12 starts at 7 going forward; going backward the two change places and the
  // walk starts at 12. For a = 5 with (a, b) > (5, 1) the range is the lower one, so forward it
  // becomes main and the equality ends the walk.
  const bool main_is_lower = main_side == -1 || partner_side == 1;
  if (main_is_lower != request.forward) std::swap(request.main, request.partner);
}

void TVelTableData::ChooseIndexByCost(ScanRequest& request) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  // The limit to beat is one page read per record; an index that does not get below it is not
  // taken. Because the comparison is strict, the earlier of two equally cheap candidates stays.
  double best = static_cast<double>(RecordManager->RecordCount);
  request.main = request.partner = -1;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TVelScanSearchCondition& first = conditions[i];
    if (!IsKeyKind(first.kind)) continue;
    int32_t second = -1;
    // The first later condition that fits becomes the partner. Looking only behind i keeps a pair
    // from being weighed twice.
    for (int32_t j = i + 1; j < conditions.Count() && second == -1; ++j) {
      if (WalkSettlesBoth(first, conditions[j])) second = j;
    }
    const double cost = EstimateIndexCost(request, i, second);
    if (cost < best) {
      request.main = i;
      request.partner = second;
      best = cost;
    }
  }
  // Reading the table is estimated only when there is a page size to calculate with. Without one
  // the record count set above is the only limit.
  if (request.main != -1 && PageManager && PageManager->DataSize() > 0 &&
      EstimateScanCost(request) < best) {
    request.main = request.partner = -1;
  }
}

// With 1000 matches, 100 entries per page, 200-byte records and 4000-byte pages the walk costs 10
// pages. If the matches must be read, 200 / 4000 * 1000 = 50 are added. If the cursor runs in
// another index's order, the reads are charged in any case and 10 more for finding the matches
// there: 70 in all.
double TVelTableData::EstimateIndexCost(ScanRequest& request, int32_t first, int32_t second) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  TVelIndex* index = IndexManager->GetIndex(conditions[first].index_id);
  if (!index) Raise(kErrPointerNilEstimateIndexCost);
  const double n = static_cast<double>(CountInRange(request, *index, first, second));
  const double entries_per_page = std::max(index->GetEntriesPerPage(), 1);
  const double page = PageManager && PageManager->DataSize() > 0 ? PageManager->DataSize() : 1;
  const double stored = FieldManager->FieldDefs.GetRecordSize();
  double cost = n / entries_per_page;
  const bool other_order =
      request.current_index_id != -1 && request.current_index_id != conditions[first].index_id;
  bool needs_check;
  {
    // Whether records must be read depends on what is left in the expressions without these two
    // comparisons, so they are taken out just for this question. The probe is a copy, which leaves
    // the request's own main and partner alone.
    DetachedNodes detached(conditions, first, second);
    ScanRequest probe = request;
    probe.main = first;
    probe.partner = second;
    needs_check = NeedsRecordCheck(probe);
  }
  // A reader that takes only some fields is answered by an index that keeps them all
  // without a record; through any other index every match is read, to test it or for the
  // row.
  // The estimate of a small range may be nothing: a covering index then still wins the tie.
  const bool covering = request.covered && IndexCovers(*index, *request.covered);
  // Charging at least one read means that an estimate of 0 matches costs a non-covering index 200
  // / 4000 = 0.05 and not 0, with the sizes of the example above, while a covering one stays at 0.
  const double reads = request.covered && !covering ? std::max(n, 1.0) : n;
  if (((needs_check || request.covered) && !covering) || other_order) cost += stored / page * reads;
  if (other_order) cost += n / entries_per_page;
  return cost;
}

int64_t TVelTableData::CountInRange(ScanRequest& request, TVelIndex& index, int32_t first,
                                    int32_t second) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  const TVelScanSearchCondition* low = &conditions[first];
  const TVelScanSearchCondition* high = second >= 0 ? &conditions[second] : nullptr;
  const int64_t record_count = RecordManager->RecordCount;
  if (!request.keep_counts && !request.take_counts) {
    return index.GetRecordCountInRange(request.session_id, low, high, record_count);
  }
  RangeCount asked;
  asked.session_id = request.session_id;
  asked.index_id = low->index_id;
  asked.record_count = record_count;
  asked.change_counter = RecordManager->ChangeCounter;
  // These bytes identify the question: for each condition its kind, four bytes of field count with
  // the lowest first, and the key. The 10 is twice the five bytes that precede a key. The whole
  // key buffer goes in, so a difference beyond the key fields merely leads to a fresh count.
  asked.conditions.reserve(10 + low->key_size + (high != nullptr ? high->key_size : 0));
  for (const TVelScanSearchCondition* condition : {low, high}) {
    if (condition == nullptr) {
      // Marks the missing partner, so that a single bound does not look like a pair.
      asked.conditions.push_back(0xFF);
      continue;
    }
    asked.conditions.push_back(condition->kind);
    const auto fields = static_cast<uint32_t>(condition->key_field_count);
    for (int shift = 0; shift < 32; shift += 8)
      asked.conditions.push_back(static_cast<uint8_t>(fields >> shift));
    const auto* key = static_cast<const uint8_t*>(condition->key);
    if (key != nullptr)
      asked.conditions.insert(asked.conditions.end(), key, key + condition->key_size);
  }
  if (request.take_counts) {
    for (auto it = planned_counts_.begin(); it != planned_counts_.end(); ++it) {
      if (it->session_id == asked.session_id && it->index_id == asked.index_id &&
          it->record_count == asked.record_count && it->change_counter == asked.change_counter &&
          it->conditions == asked.conditions) {
        const int64_t count = it->count;
        planned_counts_.erase(it);
        return count;
      }
    }
  }
  asked.count = index.GetRecordCountInRange(request.session_id, low, high, record_count);
  if (request.keep_counts) planned_counts_.push_back(asked);
  return asked.count;
}

double TVelTableData::EstimateScanCost(ScanRequest& request) {
  const int64_t count = RecordManager->RecordCount;
  int64_t ahead = count;
  // A search that goes on from the current record has only the records ahead of it to read. With
  // 1000 records and the cursor near number 900 that is 100 going forward and 900 going backward.
  if (!request.from_end) {
    const int64_t here = RecordManager->GetApproxRecordNo(request.session_id, request.current);
    ahead = request.forward ? count - here : here;
  }
  // The record number is approximate and may exceed the count, which would make the remainder
  // negative.
  ahead = std::max<int64_t>(ahead, 0);
  // In an index's order neighbouring entries may lie on different pages, so one read is charged
  // per record. In record order a page serves many: 10000 records of 200 bytes on 4000-byte pages
  // cost 500 reads, against 10000.
  if (request.current_index_id != -1) return static_cast<double>(ahead);
  const double page = PageManager && PageManager->DataSize() > 0 ? PageManager->DataSize() : 1;
  return static_cast<double>(ahead) * FieldManager->FieldDefs.GetRecordSize() / page;
}

// ---------------------------------------------------------------------------------------
// Null keys

bool TVelTableData::FirstKeyFieldNull(const TVelScanSearchCondition& condition) {
  // Where the first field cannot be determined the answer is true here and below. GuardNullKeys
  // then sees no leak in this condition and adds no guard because of it.
  if (!condition.key || condition.key_field_count < 1) return true;
  const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(condition.index_id);
  if (!def || def->GetColumnCount() == 0) return true;
  const TVelFieldDefs& fields = FieldManager->FieldDefs;
  const TVelFieldDef* field = fields.Find(def->GetColumn(0).FieldName);
  // The null mark is addressed by the field's position in the definitions, so the position is
  // found by comparing addresses.
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (&fields.GetItem(i) == field) {
      return IsFieldNull(static_cast<const uint8_t*>(condition.key), i);
    }
  }
  return true;
}

// Nulls sort first in an ascending column and last in a descending one, and a comparison
// never accepts a null. A range derived from a comparison (x < 5) that the index walks
// without a bound on the nulls' side would return the null keys once the comparison is
// taken out of its expression. Such a walk gets a partner "key is not null" (the same one
// IS NOT NULL gives); when a partner is already taken, the comparisons stay in their
// expressions, which then reject the nulls.
void TVelTableData::GuardNullKeys(ScanRequest& request, bool& detach_main, bool& detach_partner) {
  if (request.main == -1) return;
  const TVelScanSearchCondition& main = *request.Main();
  const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(main.index_id);
  if (!def || def->GetColumnCount() == 0) return;
  // On the scale of BoundSide: -1 puts the nulls below the other keys and 1 above them, so a
  // condition's side can be compared with it directly.
  const int32_t null_side = def->GetColumn(0).Descending ? 1 : -1;
  bool leaks = false;
  bool bounded = false;
  for (const TVelScanSearchCondition* c : {request.Main(), request.Partner()}) {
    if (!c) continue;
    const bool key_null = FirstKeyFieldNull(*c);
    const int32_t side = BoundSide(c->kind);
    // In an ascending column x < 5 has side 1, so it leaks and nothing bounds the walk at -1. x >
    // 5 passes this test too, but the next line finds it bounded, because its walk begins or ends
    // past the nulls.
    if (c->derived && side != 0 && !key_null) leaks = true;
    if (!key_null && (side == 0 || side == null_side)) bounded = true;
    // "Key is not null" (IS NOT NULL, or the guard below): strictly past the null keys.
    const bool strict = c->kind == sckGreater || c->kind == sckLess;
    if (key_null && strict && side == null_side && c->key_field_count == 1) bounded = true;
  }
  if (!leaks || bounded) return;
  if (request.partner != -1) {
    detach_main = detach_partner = false;
    return;
  }
  auto guard = std::make_unique<TVelScanSearchCondition>(0);
  guard->kind = null_side == -1 ? sckGreater : sckLess;
  guard->key_size = main.key_size;
  guard->key = MemoryManager().AllocMem(guard->key_size);
  const TVelFieldDefs& fields = FieldManager->FieldDefs;
  const TVelFieldDef* field = fields.Find(def->GetColumn(0).FieldName);
  // The null mark on the first column is all the guard's key needs: key_field_count is 1, so the
  // other fields are not compared.
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (&fields.GetItem(i) == field) SetFieldNull(static_cast<uint8_t*>(guard->key), i, true);
  }
  guard->key_field_count = 1;
  guard->index_id = main.index_id;
  guard->derived = 1;
  request.Conditions().Append(std::move(guard));
  // The guard was appended at the end, so the position that main names is still right.
  request.partner = request.Conditions().Count() - 1;
  // The rule of ChooseIndex again, since that ran before the guard existed. For an ascending x < 5
  // going forward the guard becomes main and the walk starts just past the nulls; going backward x
  // < 5 stays main and the guard ends the walk.
  const bool main_is_lower =
      BoundSide(request.Main()->kind) == -1 || BoundSide(request.Partner()->kind) == 1;
  if (main_is_lower != request.forward) std::swap(request.main, request.partner);
}

// ---------------------------------------------------------------------------------------
// Testing records

bool TVelTableData::ConditionMatches(const TVelScanSearchCondition& condition,
                                     const uint8_t* buffer) {
  if (!IsKeyKind(condition.kind)) return false;
  const int32_t cmp = IndexOf(condition.index_id)
                          .CompareRecordKeys(buffer, static_cast<const uint8_t*>(condition.key),
                                             condition.key_field_count);
  return KindMatches(condition.kind, cmp);
}

bool TVelTableData::NeedsRecordCheck(const ScanRequest& request) {
  if (request.callback) return true;
  const TVelScanSearchConditionArray& conditions = *request.conditions;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (request.IsChosen(i)) continue;
    const TVelScanSearchCondition& c = conditions[i];
    // The cost estimate asks while the derived conditions are still in the array. The comparison
    // each came from also stands in an expression, which this loop looks at in its own turn.
    if (c.derived) continue;
    // An expression whose only comparison was detached is empty: the walk has settled it and no
    // record is needed for it.
    if (c.kind == sckExpression && (!c.expression || c.expression->IsEmpty())) continue;
    return true;
  }
  return false;
}

bool TVelTableData::CheckRemainingConditions(ScanRequest& request, const uint8_t* buffer) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  // RunScan fills the marks. If the sizes differ they do not belong to this array, and each
  // condition that is not chosen is tested.
  const bool known = request.tested.size() == static_cast<size_t>(conditions.Count());
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (request.IsChosen(i)) continue;
    if (known && !request.tested[static_cast<size_t>(i)]) continue;
    const TVelScanSearchCondition& c = conditions[i];
    if (c.kind == sckExpression) {
      // The expression reads the buffer that BindExpressions gave it and not the parameter.
      // Callers must pass that same buffer, or expressions and key conditions would be tested on
      // different records.
      if (c.expression && !c.expression->IsEmpty() && !c.expression->GetBooleanValue()) {
        return false;
      }
    } else if (!ConditionMatches(c, buffer)) {
      return false;
    }
  }
  // The callback comes last, so it sees only records that have passed the other conditions.
  return !request.callback || (*request.callback)(buffer);
}

bool TVelTableData::ReadCurrent(int32_t session_id, const TVelRecordID& record_id,
                                uint8_t* buffer) {
  // Relaxed order is enough, as this is a plain counter and no other memory depends on it.
  if (IsDiskTable()) RecordReads.fetch_add(1, std::memory_order_relaxed);
  TVelNavigationInfo info;
  info.Mode = grmCurrent;
  info.RecordID = record_id;
  info.Buffer = buffer;
  RecordManager->GetRecord(session_id, info);
  return info.Result == nrOK;
}

bool TVelTableData::PlaceCurrent(const ScanRequest& request, uint8_t* buffer) {
  const bool read = ReadCurrent(request.session_id, request.current, buffer);
  const uint8_t* kept =
      IndexManager->KeptCopyToPlaceBy(request.current_index_id, read, buffer, request.stood_on);
  // Nil leaves the buffer as the read left it. Otherwise the copy overwrites it, and the caller
  // takes the key to start from out of the same buffer.
  if (kept == nullptr) return false;
  std::memcpy(buffer, kept, static_cast<size_t>(IndexedRecordSize()));
  return true;
}

void TVelTableData::IncludeFound(ScanRequest& request, const TVelRecordID& record_id,
                                 const TVelKeyPath* path) {
  if (!request.bitmap) return;
  // A bitmap marks index positions or record positions, as InIndexOrder says. In index order a
  // match without a path is not marked; ScanIndexInRecordOrder passes none because it runs only
  // when the cursor has no current index.
  if (request.bitmap->InIndexOrder) {
    if (path) request.bitmap->IncludeKeyPath(request.current_index_id, *path);
  } else {
    request.bitmap->Include(record_id);
  }
}

// ---------------------------------------------------------------------------------------
// Scans

bool TVelTableData::RunScan(ScanRequest& request) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  // Worked out after the chosen nodes have left their expressions, so an expression emptied by
  // that is marked once here and not asked again at each record.
  request.tested.assign(static_cast<size_t>(conditions.Count()), 1);
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TVelScanSearchCondition& c = conditions[i];
    if (c.kind == sckExpression && (!c.expression || c.expression->IsEmpty())) {
      request.tested[static_cast<size_t>(i)] = 0;
    }
  }
  // Without a main condition the table is walked, in the current index's order if there is one.
  // Otherwise the scan depends on how the condition's index relates to the wanted order: record
  // order is wanted, it is the current index itself, or the current index is another one.
  if (request.main == -1) return ScanTable(request);
  if (request.main >= conditions.Count()) {
    RaiseFmt(kErrInvalidConditionNumber, {request.main, conditions.Count()});
  }
  if (request.current_index_id == -1) {
    return request.covered ? ScanIndexCovered(request) : ScanIndexInRecordOrder(request);
  }
  if (request.Main()->index_id == request.current_index_id) return ScanCurrentIndex(request);
  return ScanIndexInCurrentOrder(request);
}

namespace {

// Binds every expression condition to the scan's buffer.
void BindExpressions(TVelScanSearchConditionArray& conditions, const uint8_t* buffer) {
  // The scans call this with their own scratch buffer before the first test. An expression still
  // bound to another buffer would be evaluated on that buffer's record.
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (conditions[i].expression) conditions[i].expression->SetRecordBuffer(buffer);
  }
}

}  // namespace

bool TVelTableData::ScanTable(ScanRequest& request) {
  TVelScanSearchConditionArray& conditions = request.Conditions();
  // With nothing to test and no index order, a table that is not on disk can have its records
  // marked without a read. The answer is false because a fill reports through the bitmap.
  if (!IsDiskTable() && request.bitmap && request.fill && conditions.Count() == 0 &&
      !request.callback && request.current_index_id == -1) {
    request.bitmap->IncludeAll(request.session_id);
    return false;
  }
  ScratchBuffer buffer(GetRecordBufferSize());
  BindExpressions(conditions, buffer.get());
  // The scan has a position cache of its own and leaves the cursor's alone. The kept copy of the
  // cursor's record is carried over, so that a step from a deleted record can still be placed.
  TVelIndexPositionCache cache;
  if (request.stood_on) {
    cache.NoteStoodOn(request.current_index_id, request.current, request.stood_on,
                      static_cast<size_t>(IndexedRecordSize()));
  }
  TVelNavigationInfo info;
  info.Mode = request.forward ? grmNext : grmPrior;
  // A search from the end begins at BOF going forward and at EOF going backward. Otherwise both
  // flags are 0 and RecordID is the starting point.
  info.BOF = request.forward && request.from_end;
  info.EOF_ = request.from_end && !request.forward;
  info.RecordID = request.current;
  info.IndexID = request.current_index_id;
  info.Buffer = buffer.get();
  while (true) {
    NavigateRecord(request.session_id, info, RecordManager->ChangeCounter, &cache);
    // Running out is also the normal end of a fill, so false here does not mean that nothing was
    // marked.
    if (info.Result != nrOK) return false;
    info.Mode = request.forward ? grmNext : grmPrior;
    if (!CheckRemainingConditions(request, buffer.get())) continue;
    IncludeFound(request, info.RecordID, &cache.key_path);
    if (request.fill) continue;
    if (request.record_id) *request.record_id = info.RecordID;
    return true;
  }
}

bool TVelTableData::ScanCurrentIndex(ScanRequest& request) {
  TVelIndex& index = IndexOf(request.current_index_id);
  ScratchBuffer buffer(GetRecordBufferSize());
  BindExpressions(request.Conditions(), buffer.get());
  std::unique_ptr<TVelSearchState> state = index.CreateSearchState();
  TVelRecordID id = request.current;
  // Without a restart the walk goes on from the cursor's record, whose key must be in the buffer
  // before the first step.
  if (!request.from_end) PlaceCurrent(request, buffer.get());
  const bool needs_check = NeedsRecordCheck(request);
  bool restart = request.from_end;
  while (index.ScanNext(request.session_id, restart, state.get(), id, buffer.get(),
                        request.Partner(), request.Main(), request.forward)) {
    restart = false;
    // An entry whose record can no longer be read is passed over like one that fails a test. When
    // the walk settles all the conditions, this loop reads no record.
    if (needs_check && (!ReadCurrent(request.session_id, id, buffer.get()) ||
                        !CheckRemainingConditions(request, buffer.get()))) {
      continue;
    }
    IncludeFound(request, id, state->current_path.get());
    if (request.fill) continue;
    if (request.record_id) *request.record_id = id;
    // The walk runs in the cursor's own order, so the first match is the nearest one and ends the
    // search.
    return true;
  }
  return false;
}

bool TVelTableData::ScanIndexInRecordOrder(ScanRequest& request) {
  const TVelScanSearchCondition& main = *request.Main();
  TVelIndex& index = IndexOf(main.index_id);
  const bool single = main.kind == sckEqual && index.Def() && index.Def()->GetColumnCount() == 1;
  ScratchBuffer buffer(GetRecordBufferSize());
  BindExpressions(request.Conditions(), buffer.get());
  // Entries of one key follow record order, so after an equality on a one-column index
  // the walk can go on from the current record; otherwise every match is looked at.
  bool from_current = !request.from_end && single;
  TVelRecordID id = request.current;
  // A current record deleted meanwhile: every match is looked at, as for other conditions.
  if (from_current && !ReadCurrent(request.session_id, id, buffer.get())) from_current = false;
  // A search from the end marks the matches as it meets them, even when no fill was asked for, and
  // therefore starts from a reset bitmap in record order.
  if (request.bitmap && request.from_end) ResetBitmap(request.session_id, *request.bitmap, -1);
  const bool needs_check = NeedsRecordCheck(request);
  std::unique_ptr<TVelSearchState> state = index.CreateSearchState();
  bool restart = !from_current;
  bool have = false;
  TVelRecordID best;
  // Tells which record comes first in the direction of the search: of records 12, 4 and 9 going
  // forward it is 4, going backward 12.
  auto better = [&](const TVelRecordID& a, const TVelRecordID& b) {
    const int32_t c = RecordManager->CompareRecordIDs(a, b);
    return request.forward ? c < 0 : c > 0;
  };
  while (index.ScanNext(request.session_id, restart, state.get(), id, buffer.get(),
                        request.Partner(), &main, request.forward)) {
    restart = false;
    if (needs_check && (!ReadCurrent(request.session_id, id, buffer.get()) ||
                        !CheckRemainingConditions(request, buffer.get()))) {
      continue;
    }
    IncludeFound(request, id, nullptr);
    if (request.fill) continue;
    // Matches may come in key order, so some lie on the wrong side of the current record. From 9
    // going forward, 4 and 9 itself are skipped and 12 remains.
    if (!request.from_end && !better(request.current, id)) continue;
    if (!have || better(id, best)) {
      best = id;
      have = true;
    }
    // For an equality on a one-column index the entries come in record order, so the first match
    // to get this far is the nearest.
    if (single) break;
  }
  // The loop has seen all the matches, so the bitmap is a whole answer and later steps can go
  // through SearchInBitmap. After the early stop above it would be incomplete, and it stays
  // inactive.
  if (request.bitmap && !request.fill && request.from_end && !single) {
    request.bitmap->Active = 1;
  }
  if (request.fill || !have) return false;
  if (request.record_id) *request.record_id = best;
  return true;
}

bool TVelTableData::ScanIndexCovered(ScanRequest& request) {
  const TVelScanSearchCondition& main = *request.Main();
  TVelIndex& index = IndexOf(main.index_id);
  TVelCoveredRows& rows = *request.covered;
  const TVelRecordKeyRef& keys = *index.EntryKeys();
  // Begin comes first with the index's key layout, then Add for each passing entry, then Finish.
  // Search marks the rows active after that, so a scan that throws leaves them inactive.
  rows.Begin(keys);
  ScratchBuffer buffer(GetRecordBufferSize());
  BindExpressions(request.Conditions(), buffer.get());
  // The conditions the walk does not settle are tested on a buffer holding the entry's
  // columns: every field they read is one of them.
  const bool needs_check = NeedsRecordCheck(request);
  std::vector<uint8_t> key(static_cast<size_t>(keys.KeySize));
  std::unique_ptr<TVelSearchState> state = index.CreateSearchState();
  TVelRecordID id = request.current;
  bool restart = true;
  while (index.ScanNext(request.session_id, restart, state.get(), id, buffer.get(),
                        request.Partner(), &main, request.forward)) {
    restart = false;
    index.CopyScanKey(request.session_id, *state, key.data());
    if (needs_check) {
      // Spreads the entry's columns over the bound record buffer, so that expressions and key
      // conditions are tested just as on a record read from the table.
      rows.ExpandKey(key.data(), buffer.get());
      if (!CheckRemainingConditions(request, buffer.get())) continue;
    }
    rows.Add(id, RecordIDToPosition(id), key.data());
  }
  rows.Finish();
  return false;
}

bool TVelTableData::ScanIndexInCurrentOrder(ScanRequest& request) {
  const TVelScanSearchCondition& main = *request.Main();
  TVelIndex& current_index = IndexOf(request.current_index_id);
  TVelIndex& index = IndexOf(main.index_id);
  ScratchBuffer buffer(GetRecordBufferSize());
  BindExpressions(request.Conditions(), buffer.get());
  // Three places in the current index: the cursor's record, the match in hand and the nearest
  // match so far. Being paths of one index, they can be compared with one another.
  std::unique_ptr<TVelKeyPath> here = current_index.CreateKeyPath();
  std::unique_ptr<TVelKeyPath> candidate = current_index.CreateKeyPath();
  std::unique_ptr<TVelKeyPath> best = current_index.CreateKeyPath();
  auto raise_position = [&](int32_t code, const TVelRecordID& id) {
    RaiseFmt(code, "Cannot find record position in index %d, RecordID = %d %d",
             {request.current_index_id, id.page, static_cast<int32_t>(id.slot)});
  };
  if (!request.from_end) {
    // A row read as the cursor stood on it has its entry; the kept copy of one deleted or
    // replaced meanwhile places `here` between the entries stored now.
    const bool placed_by_copy = PlaceCurrent(request, buffer.get());
    // A missing entry is an error only if the row itself was read, since the index then disagrees
    // with the table. With the kept copy no entry is expected, and a place between the stored ones
    // is enough.
    if (!current_index.FindOrPlaceRecord(request.session_id, request.current, *here, buffer.get(),
                                         request.forward) &&
        !placed_by_copy) {
      raise_position(kErrCannotFindRecordPositionIndex, request.current);
    }
  }
  if (request.bitmap && request.from_end) {
    ResetBitmap(request.session_id, *request.bitmap, request.current_index_id);
  }
  // The matches come in the condition index's order: every one is looked at, and the
  // nearest in the current index's order is kept.
  std::unique_ptr<TVelSearchState> state = index.CreateSearchState();
  TVelRecordID id = request.current;
  TVelRecordID best_id;
  bool have = false;
  bool restart = true;
  auto before = [&](const TVelKeyPath& a, const TVelKeyPath& b) {
    const int32_t c = current_index.CompareKeyPaths(&a, &b);
    return request.forward ? c < 0 : c > 0;
  };
  while (index.ScanNext(request.session_id, restart, state.get(), id, buffer.get(),
                        request.Partner(), &main, request.forward)) {
    restart = false;
    // Each match is read even when no condition is left to test, because its key in the current
    // index is looked up from the record buffer.
    if (!ReadCurrent(request.session_id, id, buffer.get()) ||
        !CheckRemainingConditions(request, buffer.get())) {
      continue;
    }
    if (!current_index.FindRecord(request.session_id, id, *candidate, buffer.get())) {
      // A record without an entry in the current index has no place in the cursor's order. Raising
      // keeps it from dropping out of the answer unnoticed.
      raise_position(kErrFoundRecordNotInIndex, id);
    }
    IncludeFound(request, id, candidate.get());
    if (request.fill) continue;
    // Leaves out the cursor's own record and the matches behind it in the current index's order. A
    // search from the end has no such place and considers them all.
    if (!request.from_end && !before(*here, *candidate)) continue;
    if (!have || before(*candidate, *best)) {
      *best = *candidate;
      best_id = id;
      have = true;
    }
  }
  // This loop has no early stop, so after a search from the end the bitmap holds all the matches
  // and can serve the next steps.
  if (request.bitmap && !request.fill && request.from_end) request.bitmap->Active = 1;
  if (request.fill || !have) return false;
  if (request.record_id) *request.record_id = best_id;
  return true;
}

bool TVelTableData::SearchInBitmap(int32_t session_id, bool from_end, int32_t index_id,
                                   TVelRecordBitmap& bitmap, TVelRecordID* record_id,
                                   const TVelRecordID& current, bool forward) {
  TVelRecordID found;
  if (bitmap.InIndexOrder) {
    TVelIndex& index = IndexOf(index_id);
    std::unique_ptr<TVelKeyPath> here = index.CreateKeyPath();
    // A step from the cursor's record needs that record's place in the index first, and the lookup
    // raises when it has none. From the end there is no such record, and the path is handed on
    // unset together with from_end.
    if (!from_end) FindKeyPath(session_id, index_id, *here, current);
    std::unique_ptr<TVelKeyPath> path = index.CreateKeyPath();
    if (!bitmap.FindKeyPath(from_end, forward, index_id, *path, here.get())) return false;
    KeyPathToRecordID(session_id, index_id, found, *path);
  } else if (!bitmap.FindRecord(from_end, forward, found, current)) {
    return false;
  }
  // Written only after a record was found, so the caller's ID keeps its value when the answer is
  // false.
  if (record_id) *record_id = found;
  return true;
}

}  // namespace vel
