#pragma once
// Panels a window shows later (a search panel with its list, an entry panel) have their room
// from the moment the window opens. The frame opens a window at its size hint, in which a
// hidden panel has no part, and a window does not grow when a panel shows: a panel shown in
// a window opened too small is squeezed, its choice a line and its list a sliver. A window
// marks each such panel (ShownLater); the frame opens it at OpeningSize, which holds every
// marked panel with each of its controls at its own minimum height.
#include <QSize>

class QTableView;
class QWidget;

namespace toolkit::forms {

// How many rows of a list a panel keeps in view under its header.
inline constexpr int kRowsInView = 5;

// Marks panel, a hidden part of its window's layout, as shown later; while it shows,
// replaced (when given) is hidden in its place.
void ShownLater(QWidget& panel, QWidget* replaced = nullptr);

// Keeps at least rows rows of list in view under its header, and a horizontal scroll bar
// when one is needed: its minimum height.
void KeepRowsInView(QTableView& list, int rows = kRowsInView);

// The size window opens at: its size hint, at least its minimum size, and at least what its
// layout needs with each panel marked ShownLater shown in turn (every control at its
// minimum). A panel is measured only while the window is hidden, before it opens: nothing
// is drawn, and a visible window answers its hint alone.
QSize OpeningSize(QWidget& window);

}  // namespace toolkit::forms
