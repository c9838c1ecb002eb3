#pragma once
// The arrow keys of a pick list (a combo box the person picks an entry from by keyboard).
//
// Down or Up in a list whose text is empty, blank or names no entry picks the first
// non-empty entry: never the neighbour of an entry picked before the text was cleared (a
// cashier choosing cash by keyboard must not get a credit term). A text that names an
// entry steps on from that entry (from the entry chosen, when two read the same). Alt+Down
// and Alt+Up open and close the list as ever.
#include <functional>

class QComboBox;

namespace toolkit::forms {

void PickFromFirstOnArrows(QComboBox* box);

// Runs chosen when the person picks an entry in the box's drop-down list (a click on it, or
// Enter in the open list); the arrow keys stepping through the closed box do not run it,
// so a handler that moves the focus on leaves the person free to step to the entry wanted.
void OnChosenFromDropDown(QComboBox* box, std::function<void()> chosen);

}  // namespace toolkit::forms
