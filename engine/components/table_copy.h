#pragma once
// The one record copy behind TVelTable's CopyTable, ImportTable and RestructureTable.
#include <cstdint>
#include <string>

#include "engine/components/progress.h"

namespace platform::dataset {
class TDataSet;
}

namespace vel {

// Appends every record of source to dest. Fields are matched by name (letter case
// ignored) or, with match_by_identity and two tables, through the source's restructure
// definitions. BLOBs are copied byte for byte. Progress goes from min_percent to
// max_percent about once per percent; a progress event that clears cont stops the copy
// ("Terminated by User." in the log). Field and record errors are logged; without
// ignore_errors the first one ends the copy and is raised. True when nothing failed and
// the copy was not stopped. The source keeps its current record.
bool CopyRecords(platform::dataset::TDataSet& source, platform::dataset::TDataSet& dest,
                 int32_t min_percent, int32_t max_percent, const TVelProgressEvent& progress,
                 bool match_by_identity, bool ignore_errors, bool& cont, std::string& log);

}  // namespace vel
