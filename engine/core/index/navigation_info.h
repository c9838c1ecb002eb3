#pragma once
// TVelNavigationInfo: one step of a cursor through a table, in physical or index order.
// The caller fills Mode, RecordID, Buffer, BOF and EOF; the record manager or index sets
// Result (0 OK, 1 BOF, 2 EOF, 3 error or not found), the new RecordID and the flags.
#include <cstdint>
#include <functional>

#include "engine/core/pages/record_id.h"

namespace vel {

enum TVelGetRecordMode : uint8_t { grmCurrent = 0, grmNext = 1, grmPrior = 2 };

enum TVelNavigationResult : uint8_t { nrOK = 0, nrBOF = 1, nrEOF = 2, nrError = 3 };

struct TVelNavigationInfo {
  uint8_t Mode = grmCurrent;
  TVelRecordID RecordID;
  uint8_t* Buffer = nullptr;  // a record buffer of the table, not owned
  uint8_t BOF = 0;
  uint8_t EOF_ = 0;  // EOF is a macro of <cstdio>
  uint8_t Result = nrOK;
  int32_t IndexID = -1;  // ObjectID of the index to navigate by, -1 for physical order
  // A physical step may test the record found on its stored bytes where they lie before
  // it copies them into Buffer (nullptr: no test). A record the test refuses is found
  // (Result nrOK, RecordID set) but Buffer is left as it was and Refused is set; one it
  // passes sets StoredTested. Storage kinds that keep no separate stored form ignore the
  // test (and set neither).
  const std::function<bool(const uint8_t*)>* StoredTest = nullptr;
  bool Refused = false;
  bool StoredTested = false;
  // An index step from a record that cannot be read any more (another session or
  // workstation deleted it): the record as it was read last, whose key and RecordID place
  // the step in the index (nullptr: the step's record is read into Buffer for its key).
  const uint8_t* KeyRecord = nullptr;
};

}  // namespace vel
