#pragma once
// The arrow keys of a pick list (a combo box the person picks an entry from by keyboard).
//
// Down or Up in a list whose text is empty, blank or names no entry picks the first
// non-empty entry: never the neighbour of an entry picked before the text was cleared (a
// cashier choosing cash by keyboard must not get a credit term). A text that names an
// entry steps on from that entry (from the entry chosen, when two read the same). Alt+Down
// and Alt+Up open and close the list as ever.
#include <functional>
#include <optional>

class QComboBox;
class QString;

namespace toolkit::forms {

// The entry at index, while text still reads as that entry (platform::dataset::HeldChoice);
// none for an index outside the list or a text typed over it. Two entries may read the
// same, so the entry is kept by its place, never found again by its text.
std::optional<int> HeldEntry(const QComboBox* box, int index, const QString& text);
// The box's current entry, while the box's text is still its own.
std::optional<int> HeldEntry(const QComboBox* box);

void PickFromFirstOnArrows(QComboBox* box);

// Runs chosen when the person picks an entry in the box's drop-down list (a click on it, or
// Enter in the open list); the arrow keys stepping through the closed box do not run it,
// so a handler that moves the focus on leaves the person free to step to the entry wanted.
void OnChosenFromDropDown(QComboBox* box, std::function<void()> chosen);

}  // namespace toolkit::forms
