#pragma once
// TVelKeyCondition: what an index needs of a search condition to seek and bound a scan:
// the comparison kind and a record buffer whose leading index fields hold the key. The
// table search's scan conditions (engine/core/table/scan_conditions.h) extend it with
// what planning needs; the index sees only this part.
#include <cstdint>

namespace vel {

// Condition kinds: 0 an expression tested on each record (no key), 1 to 5 the record's key
// compared with the condition's key (equal, less, greater, less or equal, greater or
// equal), in index order.
enum TVelScanConditionKind : uint8_t {
  sckExpression = 0,
  sckEqual = 1,
  sckLess = 2,
  sckGreater = 3,
  sckLessOrEqual = 4,
  sckGreaterOrEqual = 5
};

struct TVelKeyCondition {
  uint8_t kind = sckExpression;
  void* key = nullptr;  // a record buffer holding the key in its leading index fields
  uint32_t key_size = 0;
  int32_t key_field_count = 0;
};

}  // namespace vel
