#pragma once
// How deep a statement may nest, told by the stack the running thread has left where it
// recurses (as PostgreSQL's check_stack_depth does), not by a count of levels.
//
// Every pass over a statement recurses per level of its nesting (subqueries, set
// operations, derived tables, parentheses of a query, of a FROM and of an expression, and
// the operations of a chain the parse reads in a loop): the parse, the plan (CreateAO), the
// binding, the evaluation, the filling and the freeing of its trees. Only the parse can
// refuse with nothing opened, so the parse is held to a share of the stack left where it
// began: it refuses a level once the stack it has taken, times kLaterPassShare, would not
// fit in what was left then, less a margin. Each later pass takes per level at most
// kLaterPassShare times what the parse took for it (measured on deep statements of each
// kind, docs/sql.md), so whatever the parse accepts the later passes and the destructors
// run through, and the parse refuses before any table is opened or written.
//
// What the parse reads in a loop builds a tree as deep as the loop is long, with its first
// member below every operation, while the parse itself took no stack for it: a chain of
// UNION, EXCEPT or INTERSECT, a chain of * and / (each a node over the one before; + and -,
// ||, AND and OR are one node over all their terms, comparisons do not chain), and the joins
// and comma items of a FROM (joined one over the other). ParseChain charges each operation
// its kind's bytes over the deepest level any member of the chain reached; a FROM's chain
// runs to the end of its query, as a condition placed at the bottom of the joins sits below
// every one of them.
//
// The later passes check the stack left as well, as a last guard should a new construct
// break that rule: CheckStackLeft where each query level and FROM reference is planned,
// where an operator is bound or filled, where an expression's tree is walked, and wherever
// an expression node is evaluated: every evaluation of a node, an operand's by its parent
// too, passes through TVelExprNode::GetValue, which checks before the node's own Evaluate,
// so no kind of node evaluates its operands unchecked. A statement refused there has
// opened what came before (an UPDATE or DELETE rolls its batch back). An expression tree
// is freed without recursion, so freeing it never goes deeper than building it. Raising
// the refusal takes little stack: the error texts are in static storage.
//
// The parse's budget is at most its share of 7/8 of the thread's whole stack (less the
// margin): a statement's parse begins within the top eighth of its thread, so whether it
// is accepted follows from the thread's size, not from where the kernel put the stack top
// in this run nor from the caller's frames.
#include <cstdint>

#include "engine/core/base/error_codes.h"

namespace vel {

class ParseDepth {
 public:
  // One level more of the parse at a place of the text: refused with code (30135 for
  // a query or an expression, 20353 for a FROM) when it would not fit. The outermost level
  // of a parse marks where it began.
  ParseDepth(TVelErrorCode code, int32_t line, int32_t column);
  ~ParseDepth();
  ParseDepth(const ParseDepth&) = delete;
  ParseDepth& operator=(const ParseDepth&) = delete;
};

// The kinds of chain the parse reads in a loop (see above).
enum class ChainKind { kSetOperations, kArithmetic, kJoins };

// A chain being read, itself a level of the parse (refused there with 30135): an operation
// that does not fit is refused with 30135 (20353 for joins).
class ParseChain {
 public:
  ParseChain(ChainKind kind, int32_t line, int32_t column);
  ~ParseChain();
  ParseChain(const ParseChain&) = delete;
  ParseChain& operator=(const ParseChain&) = delete;

  // One operation more, refused when the members read so far do not fit under it.
  void Add(int32_t line, int32_t column);
  // Refused when the members read so far, the last one too, do not fit under the chain.
  void Check(int32_t line, int32_t column) const;

 private:
  int64_t Height() const;

  ParseDepth level_;
  int64_t outer_peak_;
  TVelErrorCode code_;
  int64_t operation_bytes_;
  int64_t operations_ = 0;
};

// Raises 30135 at the place given when less than the later passes' margin of stack is left
// below the caller: the guard of the plan, the binding and the filling where they go a
// level deeper.
void CheckStackLeft(int32_t line, int32_t column);

// The lowest address a later pass may reach on the running thread (0 when the thread's
// stack cannot be told), and the refusal past it.
uintptr_t PassStackFloor();
[[noreturn]] void RaiseStackLeft(int32_t line, int32_t column);
int64_t PassMargin();

namespace stack_detail {
// PassStackFloor of the running thread once told; until then the highest address, so that
// the first check on a thread goes the slow way and tells it. A constant initializer, so
// reading it is one load of thread storage, no call.
inline constinit thread_local uintptr_t pass_floor = UINTPTR_MAX;
// Tells the thread's floor and raises the refusal when frame is below it.
[[gnu::noinline, gnu::cold]] void CheckFrameLeft(uintptr_t frame);
}  // namespace stack_detail

// The same guard without a place, cheap enough for the evaluation of every node: the stack
// pointer, a load of thread storage and a comparison, about four instructions (calling
// PassStackFloor there made rows of a few text functions a tenth slower).
[[gnu::always_inline]] inline void CheckStackLeft() {
  // The stack pointer itself: the frame's address would make every caller keep a frame
  // pointer.
  uintptr_t frame;
#if defined(__x86_64__)
  asm("mov %%rsp, %0" : "=r"(frame));
#elif defined(__aarch64__)
  asm("mov %0, sp" : "=r"(frame));
#else
  frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  if (frame < stack_detail::pass_floor) stack_detail::CheckFrameLeft(frame);
}

// Bytes of stack left below the caller's frame on the running thread (INT64_MAX when the
// thread's stack cannot be told).
int64_t StackLeft();

// What the parse may take of the stack left where it began (see above), and what a chain's
// operation is charged; for the tests and the measurements.
int64_t ParseStackShare();
int64_t SetOperationBytes();
int64_t ChainOperationBytes(ChainKind kind);
// The most stack the last parse on this thread took at its levels, in bytes from where it
// began (for the measurement).
int64_t LastParseStackTaken();
// What the last parse on this thread charged for the later passes at its deepest, chains'
// operations included, in bytes from where it began (for the measurement).
int64_t LastParseStackCharged();

}  // namespace vel
