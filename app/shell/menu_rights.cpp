#include "app/shell/menu_rights.h"

namespace app::shell {

MenuState MenuBeforeLogin() {
  MenuState s;
  for (const char* on : {"mmlogin", "mmlogin1", "EXIT1", "mmabout"}) s.enabled[on] = true;
  for (const char* off :
       {"mmdatatools", "mmback", "mmref", "mmtools", "mmreport", "mminstock", "mmoutstock",
        "mmorder", "mmquotation", "mmpbill", "mmrbill", "mmcash", "mmdatabase", "mmbalance",
        "mmanalysis", "mmhistory", "mmhistory_group", "mmsalecom", "mmin_from_order"})
    s.enabled[off] = false;
  s.visible["mmin_from_order"] = false;
  return s;
}

MenuState MenuForLevel(int level) {
  if (level < 0 || level > 5) level = 0;
  // Columns: levels 1, 2, 3, 4, 5, then 0. Counter staff (level 5, the level a new account
  // gets) work at the sale screen: the daily-work menu opens for them with only the sale
  // under it, so nothing else of the daily work (purchases, orders, quotations, billing,
  // the drawer) comes with it.
  struct Row {
    const char* item;
    bool on[6];
  };
  // clang-format off
  static constexpr Row kRights[] = {
      {"mmlogin",          {1, 1, 1, 1, 1, 1}},
      {"mmdatatools",      {1, 1, 1, 0, 0, 0}},
      {"mmback",           {1, 1, 1, 1, 1, 0}},
      {"mminstock",        {1, 1, 1, 1, 0, 0}},
      {"mmoutstock",       {1, 1, 1, 0, 1, 0}},
      {"mmorder",          {1, 1, 1, 1, 0, 1}},
      {"mmquotation",      {1, 1, 1, 1, 0, 1}},
      {"mmpbill",          {1, 1, 1, 1, 0, 1}},
      {"mmrbill",          {1, 1, 1, 1, 0, 1}},
      {"mmcash",           {1, 1, 1, 0, 0, 0}},
      {"mmdatabase",       {0, 0, 0, 0, 0, 0}},
      {"mmref",            {1, 1, 1, 0, 0, 0}},
      {"mmtools",          {1, 1, 1, 0, 0, 0}},
      {"mmreport",         {1, 1, 0, 0, 0, 0}},
      {"mmsalecom",        {1, 1, 1, 1, 1, 1}},
      {"mmStockCard",      {1, 1, 1, 1, 1, 1}},
      {"mmbalance",        {1, 1, 1, 1, 1, 1}},
      {"mmanalysis",       {1, 1, 1, 1, 1, 1}},
      {"mmhistory",        {1, 1, 1, 1, 1, 1}},
      {"mmhistory_group",  {1, 1, 1, 1, 1, 1}},
      {"mmabout",          {1, 1, 1, 1, 1, 1}},
  };
  // clang-format on
  int column = level == 0 ? 5 : level - 1;
  MenuState s;
  for (const Row& row : kRights) s.enabled[row.item] = row.on[column];
  s.enabled["mmlogin1"] = true;
  s.enabled["EXIT1"] = true;
  s.user_panel = level == 1;
  return s;
}

bool MayUseDatabaseTools(int level) { return level >= 1 && level <= 3; }

bool MayChangeRegisters(int level) { return MenuForLevel(level).enabled.at("mmref"); }

bool MayManageAccounts(int level) { return MenuForLevel(level).user_panel; }

}  // namespace app::shell
