#pragma once
// An entry field limited to what its column holds. Line edits and editable combo boxes take
// Qt's own maximum length; a plain-text memo has none, so it cuts a longer text back as it
// is typed or pasted and carries the limit in its "maxLength" property. Counted in
// characters as the database counts them: every Thai character (a mark included) is one
// UTF-16 unit, as it is one CP874 byte. A field holding as many characters as it takes says
// so: its tooltip names the width, and a note shows when typing or pasting fills it and at
// every character typed into it while full.
class QWidget;

namespace toolkit::forms {

// width 0 leaves the field unlimited. The field also refuses Thai marks Thai does not
// write (see RefuseUnwrittenThai): every entry field bound to a column comes here.
void SetFieldWidth(QWidget* field, int width);

// A line edit (or an editable combo box's) refuses text with Thai marks in an order Thai
// never writes them ("ก่ำ้", a tone on a tone, marks on nothing): such text has no
// printed form, its marks climbing out of the line or piling up in a column. A memo drops
// such marks as they are typed or pasted. A field that already has a validator (numbers)
// keeps it: it takes no marks at all.
void RefuseUnwrittenThai(QWidget* field);
// The limit a field carries (0 for none).
int FieldWidth(const QWidget* field);
// Whether the field holds as many characters as it takes.
bool FieldIsFull(const QWidget* field);

}  // namespace toolkit::forms
