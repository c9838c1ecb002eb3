#pragma once
// The edit state every window of the shell and its registers keeps: browsing the stored
// rows, adding a new one, or editing the one in view.
namespace app::shell {

enum class EditState { Browsing, Adding, Editing };

// The state's name as the windows' callers know it: "normal", "add", "edit".
const char* EditStateName(EditState state);

}  // namespace app::shell
