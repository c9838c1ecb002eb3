#pragma once
// Makes the main window's register entries open their windows.
namespace app::shell {

class TMAIN;
void RegisterRegisterWindows(TMAIN& main);

}  // namespace app::shell
