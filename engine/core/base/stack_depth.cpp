#include "engine/core/base/stack_depth.h"

#include <algorithm>
#include <limits>

#include "platform/os/system.h"

namespace vel {

namespace {

// Whether the build's stack frames are the sanitized or unoptimised ones, several times
// larger than an optimised build's.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kLargeFrames = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLargeFrames = true;
#else
constexpr bool kLargeFrames = false;
#endif
#else
constexpr bool kLargeFrames = false;
#endif

// How many times the stack the parse takes for a level the heaviest later pass may take
// for it: measured at most 2.15 sanitized (a subquery's plan trying one that names its
// level's alias; a derived table's plan and fill 2.07), 1.05 at -O3
// (docs/sql.md). What a chain builds in a loop is charged apart (kChainOperationBytes).
constexpr int64_t kLaterPassShare = kLargeFrames ? 3 : 2;
// Kept free below the deepest level any pass reaches: the frames between where the parse
// began and where a later pass begins, and the work at the bottom of a pass (a sort, a
// read, an error being raised). At most a quarter of a small thread's stack.
constexpr int64_t kParseMargin = kLargeFrames ? 192 * 1024 : 64 * 1024;
// The parse's budget is at most this part of the thread's stack (less the margin): a
// statement's parse begins within the top eighth of its thread, so its bound follows from
// the thread's size alone, the same on every run.
constexpr int64_t kStackShareDenominator = 8;
// The later passes' own guard: past the parse's margin, so that what the parse accepted
// never meets it.
constexpr int64_t kPassMargin = kLargeFrames ? 64 * 1024 : 24 * 1024;
// What an operation of each kind of chain the parse reads in a loop takes over the later
// passes, which recurse along the chain's tree (docs/sql.md): a set operation measured 400 B
// sanitized, 127 B at -O3; a multiplication or division (its evaluation) 1,472 B and 496 B;
// a join or comma item (its fill) 4,816 B and 768 B.
constexpr int64_t kChainOperationBytes[] = {
    /* kSetOperations */ kLargeFrames ? 512 : 160,
    /* kArithmetic */ kLargeFrames ? 2048 : 640,
    /* kJoins */ kLargeFrames ? 6144 : 1024,
};
constexpr TVelErrorCode kChainCodes[] = {kErrExpressionNestedTooDeeplyAt,
                                         kErrExpressionNestedTooDeeplyAt,
                                         kErrFromNestedTooDeeplyAt};

[[gnu::always_inline]] inline uintptr_t StackPointer() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

int64_t LeftAt(uintptr_t pointer) {
  const platform::StackBounds bounds = platform::ThreadStackBounds();
  if (bounds.highest == 0 || pointer > bounds.highest) return std::numeric_limits<int64_t>::max();
  if (pointer < bounds.lowest) return 0;
  return static_cast<int64_t>(pointer - bounds.lowest);
}

int64_t ThreadStackBytes() {
  const platform::StackBounds bounds = platform::ThreadStackBounds();
  if (bounds.highest == 0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(bounds.highest - bounds.lowest);
}

// The parse under way on this thread: how many levels are open, where the outermost began,
// what it may take there, and the most any level since the innermost chain began needed
// (in later-pass bytes, chains' operations included).
thread_local int32_t parse_levels = 0;
thread_local uintptr_t parse_base = 0;
thread_local int64_t parse_budget = 0;
thread_local int64_t parse_peak = 0;
thread_local int64_t parse_taken = 0;  // the most the parse took, in bytes of the parse
thread_local int64_t parse_charged = 0;  // the most it charged, chains' operations included

// What the later passes need for the level open now.
int64_t Needed(uintptr_t pointer) {
  const int64_t taken = pointer < parse_base ? static_cast<int64_t>(parse_base - pointer) : 0;
  return taken * kLaterPassShare;
}

}  // namespace

int64_t StackLeft() { return LeftAt(StackPointer()); }

int64_t ParseStackShare() { return kLaterPassShare; }
int64_t SetOperationBytes() { return ChainOperationBytes(ChainKind::kSetOperations); }
int64_t ChainOperationBytes(ChainKind kind) { return kChainOperationBytes[static_cast<int>(kind)]; }
int64_t LastParseStackTaken() { return parse_taken; }
int64_t LastParseStackCharged() { return parse_charged; }

ParseDepth::ParseDepth(TVelErrorCode code, int32_t line, int32_t column) {
  const uintptr_t pointer = StackPointer();
  if (parse_levels == 0) {
    const int64_t left = LeftAt(pointer);
    const int64_t stack = ThreadStackBytes();
    const int64_t margin = std::min(kParseMargin, stack / 4);
    parse_base = pointer;
    parse_budget = left == std::numeric_limits<int64_t>::max() ? left : left - margin;
    // Where the parse begins high on its thread, as a statement's parse does, its budget
    // is a share of the thread's whole stack rather than of what is left there: the stack
    // left moves by some hundred bytes from run to run (where the kernel puts the stack
    // top) and from caller to caller, and a budget that followed it answered a statement
    // at the bound in one run and refused it in the next.
    if (stack != std::numeric_limits<int64_t>::max()) {
      parse_budget = std::min(parse_budget, stack / kStackShareDenominator *
                                                    (kStackShareDenominator - 1) -
                                                margin);
    }
    parse_peak = 0;
    parse_taken = 0;
    parse_charged = 0;
  }
  const int64_t needed = Needed(pointer);
  parse_taken = std::max(parse_taken, needed / kLaterPassShare);
  if (needed > parse_budget) RaiseFmt(code, {line, column});
  parse_peak = std::max(parse_peak, needed);
  parse_charged = std::max(parse_charged, needed);
  ++parse_levels;
}

ParseDepth::~ParseDepth() { --parse_levels; }

ParseChain::ParseChain(ChainKind kind, int32_t line, int32_t column)
    : level_(kErrExpressionNestedTooDeeplyAt, line, column),
      outer_peak_(parse_peak),
      code_(kChainCodes[static_cast<int>(kind)]),
      operation_bytes_(kChainOperationBytes[static_cast<int>(kind)]) {
  parse_peak = Needed(StackPointer());
}

ParseChain::~ParseChain() {
  parse_peak = std::max(outer_peak_, Height());
  parse_charged = std::max(parse_charged, Height());
}

void ParseChain::Add(int32_t line, int32_t column) {
  ++operations_;
  Check(line, column);
}

void ParseChain::Check(int32_t line, int32_t column) const {
  if (Height() > parse_budget) RaiseFmt(code_, {line, column});
}

int64_t ParseChain::Height() const { return parse_peak + operations_ * operation_bytes_; }

void CheckStackLeft(int32_t line, int32_t column) {
  if (StackLeft() < PassMargin()) RaiseStackLeft(line, column);
}

int64_t PassMargin() {
  thread_local const int64_t margin = std::min(kPassMargin, ThreadStackBytes() / 8);
  return margin;
}

uintptr_t PassStackFloor() {
  thread_local const uintptr_t floor = [] {
    const platform::StackBounds bounds = platform::ThreadStackBounds();
    if (bounds.highest == 0) return uintptr_t{0};
    return bounds.lowest + static_cast<uintptr_t>(PassMargin());
  }();
  return floor;
}

void stack_detail::CheckFrameLeft(uintptr_t frame) {
  pass_floor = PassStackFloor();
  if (frame < pass_floor) RaiseStackLeft(0, 0);
}

void RaiseStackLeft(int32_t line, int32_t column) {
  RaiseFmt(kErrExpressionNestedTooDeeplyAt, {line, column});
}

}  // namespace vel
