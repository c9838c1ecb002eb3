#pragma once
// RegisterEditor: the customer, supplier and salesperson registers without their window.
// It holds the register's rows in code order with the row in view, the edit state, the
// code remembered for an update and the position to go back to; it checks what was typed
// and saves, deletes and finds through the register's store. The window shows what the
// editor holds and hands it what was typed; it shows the messages the editor returns.
//
// Calls that read or write the store let the store's errors through; the window runs them
// inside its error boundary, so a failed call leaves the editor as it was before it.
#include <optional>
#include <string>
#include <vector>

#include "app/shell/edit_state.h"
#include "app/shell/registers/register_definition.h"
#include "app/shell/registers/register_store.h"

namespace app::shell {

// What a save or a check found: empty message when all is well; otherwise the message to
// show and the column whose field takes the focus (none: the focus stays).
struct EditorVerdict {
  std::string message;
  std::string focus_column;
  bool ok() const { return message.empty(); }
};

// An edit's save whose row is no longer stored (deleted or renamed at another
// workstation): nothing was written.
inline EditorVerdict SaveGoneVerdict() {
  return {std::string(kSaveFailedMessage) + "\n" + kNotFoundMessage, {}};
}

namespace registers {
// Where a delete leaves the list, read again and standing on the code deleted when that is
// stored again, and what it says. Made anew or renamed to elsewhere (Changed): the row
// stored under the code stays in view, to be looked at before another delete. Otherwise
// the last row, as after every delete, with kNotFoundMessage when the row was already
// gone: no neighbour stands in its place for a second delete.
EditorVerdict AfterDelete(RowList& list, RowUpdate deleted, bool code_stored);
}  // namespace registers

class RegisterEditor {
 public:
  RegisterEditor(const RegisterDefinition& definition, RegisterStore& store)
      : definition_(definition), store_(store) {}

  const RegisterDefinition& definition() const { return definition_; }
  EditState State() const { return state_; }

  // Reads the rows again and stays on the row in view, found by its code: another
  // workstation's adds and deletes move it within the list. False when its code is no
  // longer stored (deleted or renamed elsewhere): the row in view is then another one, the
  // row now at its place or the last, and the caller says so (kNotFoundMessage).
  bool Reload();
  int Count() const { return list_.Count(); }
  int Current() const { return list_.current; }
  Row CurrentRow() const { return list_.Current(); }
  const std::vector<Row>& Rows() const { return list_.rows; }
  // Moves to a row (clamped). An open entry belongs to the row it began on until it is
  // saved or cancelled, whatever a save answered meanwhile: meanwhile every move is
  // refused (false), so nothing that steps can put the entry onto another row.
  bool MoveTo(int index);
  // Moves to the first row whose column equals text ignoring case (whole) or begins with
  // it (partial, case counts); false (and no move) when none, or while an entry is open.
  bool Locate(const char* column, const std::string& text, bool partial);
  // Moves to the row whose code is exactly code (a row chosen in a list: its case twin is
  // another row); false (and no move) when none, or while an entry is open.
  bool LocateCode(const std::string& code);

  // What the fields show for a row: each column as text, numbers in their shortest form.
  Row Shown(const Row& row) const;
  // Adding: the values of an empty entry (numbers 0, the first credit term).
  Row StartAdd();
  // Adding from the values in view: those the register does not copy are emptied.
  Row StartAddCopy(const Row& shown);
  // Editing the row in view, read again as it is stored now (the row in view takes it);
  // false when the list is empty or the row was deleted at another workstation (the list
  // is read again).
  bool StartEdit();
  // Back to browsing; the position to show (the row in view or the last row).
  int Cancel();

  // The code check: true when a row has this code (letter case ignored).
  bool CodeTaken(const std::string& code) { return store_.CodeTaken(code, std::nullopt); }
  // Checks the typed values (column -> text) and writes them; back to browsing at the
  // saved row, found by its code. A refused check returns its message; a failed write
  // throws. Either way the state and what was typed stay for another try or a cancel. A
  // row that another workstation saved since the edit began is not written:
  // kChangedElsewhereMessage, back to browsing with the stored row in view. Whenever the
  // row is no longer stored when the list is read again, the verdict says so
  // (kNotFoundMessage) and the row in view is another one, as Reload leaves it.
  EditorVerdict Save(const Row& typed);
  // Deletes the row in view and reads the list again; the position is the last row. Only
  // while it is stored as the list showed it in the columns a save writes: otherwise
  // nothing is deleted. Made anew or renamed to at another workstation:
  // kChangedElsewhereMessage, with the row stored under the code in view. Deleted there:
  // kNotFoundMessage, at the last row as after a delete, so that no neighbour stands in
  // its place for a second delete.
  EditorVerdict Delete();

  // The telephone quick search: the first row whose telephone or mobile equals text; as
  // Locate, nothing while an entry is open.
  bool FindPhone(const std::string& text);
  // The search list ordered by the chosen item's column.
  std::vector<Row> SearchRows(int item);

  // The envelope's texts for the row in view; without a business record, no sender.
  EnvelopeText EnvelopeOfCurrent();

 private:
  // Reads the rows again and stays on the row with this code; false when none has it.
  bool ReloadOn(const std::string& code);

  const RegisterDefinition& definition_;
  RegisterStore& store_;
  registers::RowList list_;
  EditState state_ = EditState::Browsing;
  std::string remembered_code_;
  Row read_;  // the row as it was when the edit began
  int saved_position_ = -1;
};

}  // namespace app::shell
