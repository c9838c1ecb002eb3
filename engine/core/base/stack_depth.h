#pragma once
// How deep a statement may nest, told by the stack the running thread has left where it
// recurses (as PostgreSQL's check_stack_depth does), not by a count of levels.
//
// Every pass over a statement recurses per level of its nesting (subqueries, set
// operations, derived tables, parentheses of a query, of a FROM and of an expression): the
// parse, the plan (CreateAO), the binding, the filling and the freeing of its trees. Only
// the parse can refuse with nothing opened, so the parse is held to a share of the stack
// left where it began: it refuses a level once the stack it has taken, times
// kLaterPassShare, would not fit in what was left then, less a margin. Each later pass
// takes per level at most kLaterPassShare times what the parse took for it (measured on
// deep statements of each kind, docs/sql.md), so whatever the parse accepts the later
// passes and the destructors run through. Those passes check the stack left as well
// (CheckStackLeft), as a last guard: a statement they refuse has opened what came before.
//
// A chain of UNION, EXCEPT or INTERSECT is read in a loop, without a frame per operation,
// but its tree is as deep as the chain is long and puts its first member below every
// operation: ParseChain adds kSetOperationBytes per operation over the deepest level any
// member of the chain reached.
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

// A chain of set operations being read (see above), itself a level of the parse.
class ParseChain {
 public:
  ParseChain(int32_t line, int32_t column);
  ~ParseChain();
  ParseChain(const ParseChain&) = delete;
  ParseChain& operator=(const ParseChain&) = delete;

  // One operation more, refused (30135) when the members read so far do not fit under it.
  void Add(int32_t line, int32_t column);
  // Refused when the members read so far, the last one too, do not fit under the chain.
  void Check(int32_t line, int32_t column) const;

 private:
  int64_t Height() const;

  ParseDepth level_;
  int64_t outer_peak_;
  int64_t operations_ = 0;
};

// Raises 30135 at the place given when less than the later passes' margin of stack is left
// below the caller: the guard of the plan, the binding and the filling where they go a
// level deeper.
void CheckStackLeft(int32_t line, int32_t column);

// Bytes of stack left below the caller's frame on the running thread (INT64_MAX when the
// thread's stack cannot be told).
int64_t StackLeft();

// What the parse may take of the stack left where it began (see above), and what a chain's
// operation is charged; for the tests and the measurements.
int64_t ParseStackShare();
int64_t SetOperationBytes();
// The most stack the last parse on this thread took at its levels, in bytes from where it
// began (for the measurement).
int64_t LastParseStackTaken();

}  // namespace vel
