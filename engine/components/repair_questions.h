#pragma once
// The two questions of a repair, asked alike wherever a repair is offered (on opening a
// file that was not closed cleanly, at the program's start when the file cannot be read,
// from the maintenance tools): whether to repair, and, when not every record could be
// read, whether to put the records that could in the file's place.
#include <string>
#include <vector>

#include "engine/components/database.h"

namespace vel {

inline constexpr const char* kRepairQuestion = "Do you want to repair it?";

// log: what the repair met; database_file: the file, whose damaged copy stays beside it
// as ".bak"; losses: the repair's account by table (TVelDatabase::RepairTableLosses), of
// which each table that would lose rows gets a line.
std::string KeepPartialRepairQuestion(const std::string& log, const std::string& database_file,
                                      const std::vector<TVelRepairTableLoss>& losses = {});

}  // namespace vel
