/*
 * Turns an edit state into static text callers must not free.
 */
#include "app/shell/edit_state.h"

namespace app::shell {

const char* EditStateName(EditState state) {
  switch (state) {
    case EditState::Adding:
      return "add";
    case EditState::Editing:
      return "edit";
    // Browsing lands here, as would any out-of-range value.
    default:
      return "normal";
  }
}

}  // namespace app::shell
