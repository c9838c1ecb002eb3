#pragma once
// Registers the windows of the shell (login, database tools, cash drawer, settings,
// business record) with the main window's menu.
namespace app::shell {

class TMAIN;

void RegisterShellWindows(TMAIN& main);

}  // namespace app::shell
