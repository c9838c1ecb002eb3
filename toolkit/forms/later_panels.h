#pragma once
// Panels a window shows later (a search panel with its list, an entry panel) have their room
// from the moment the window opens. The frame opens a window at its size hint, in which a
// hidden panel has no part, and a window does not grow when a panel shows: a panel shown in
// a window opened too small is squeezed, its choice a line and its list a sliver. A window
// marks each such panel (ShownLater); the frame opens it at OpeningSize, which holds every
// marked panel with each of its controls at its own minimum height.
#include <QSize>

class QPlainTextEdit;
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

// Keeps a note (read-only text) whole: at least as wide as its longest line and as tall as
// all its lines, at its font, so nothing of it hides behind a scroll bar. Call it again
// when the text changes.
void KeepTextWhole(QPlainTextEdit& note);

// The size window opens at: its size hint, at least its minimum size, and at least what its
// layout needs with each panel marked ShownLater shown in turn (every control at its
// minimum). A panel is measured only while the window is hidden, before it opens: nothing
// is drawn, and a visible window answers its hint alone.
QSize OpeningSize(QWidget& window);

// How much wider window, shown, must be for each list it shows to show all its columns
// whole (beside its row numbers and a vertical scroll bar) and each page control all its
// tabs without the tab bar's arrows; 0 when it is wide enough. The frame widens a window
// by this as it opens, where it has the room, after the window's first activation has
// set its columns (a report's mode decides them).
int MissingWidth(QWidget& window);

}  // namespace toolkit::forms
