/*
 * Moves records between datasets and builds three table operations on that: copying a table,
 * importing a dataset and restructuring a table. Each operation creates an empty target from field
 * and index definitions, opens it and hands it to CopyRecords, which matches the fields once and
 * then appends row after row. Trouble is told in two ways, as exceptions and as text added to the
 * caller's log. Steps sends the before, progress and after notices to assigned events or to the
 * wait window. Scope guards and catch blocks do the closing, unlocking and renaming back when a
 * step fails.
 */
#include "engine/components/table_copy.h"

#include <cmath>
#include <memory>

#include "engine/components/database.h"
#include "engine/components/local_session.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_format.h"
#include "engine/core/pages/database_data.h"
#include "platform/dataset/dataset.h"

namespace vel {

using platform::dataset::TDataSet;
using platform::dataset::TField;

namespace {

// An exception_ptr cannot be looked into, so the error is thrown again here to reach its what().
// Anything not derived from std::exception gives the fixed text.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Every byte of the value, whatever it begins with: a stored value that happens to look
// like a picture header is still data.
void CopyBlob(TField& from, TField& to) {
  if (from.IsNull()) {
    to.Clear();
    return;
  }
  auto in = from.DataSet()->CreateBlobStream(from, platform::dataset::bmRead);
  auto out = to.DataSet()->CreateBlobStream(to, platform::dataset::bmWrite);
  out->SetSize(0);
  std::string buffer(64 * 1024, '\0');
  // Goes in blocks of 65536 bytes: a blob of 150000 bytes is moved as 65536, 65536 and 18928, and
  // the next read, giving 0, ends the loop. A short write raises, so that CopyRecords logs the
  // field instead of keeping a cut-off value.
  for (;;) {
    const int32_t n = in->Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n <= 0) break;
    if (out->Write(buffer.data(), n) != n) RaiseFmt(kErrCopyBlobWrite, {to.FieldName()});
  }
}

void CopyField(TField& from, TField& to) {
  if (from.IsBlob() && to.IsBlob()) {
    CopyBlob(from, to);
    return;
  }
  to.SetValue(from.GetValue());
}

// The destination field of each source field (nullptr: skipped).
std::vector<TField*> MatchFields(TDataSet& source, TDataSet& dest, bool match_by_identity) {
  auto* src_table = dynamic_cast<TVelTable*>(&source);
  // Matching by identity needs a TVelTable on both sides; otherwise fields are matched by name
  // alone.
  const bool by_identity =
      match_by_identity && src_table && dynamic_cast<TVelTable*>(&dest) != nullptr;
  std::vector<TField*> targets;
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    TField& f = source.Fields(i);
    TField* target = nullptr;
    if (by_identity) {
      if (const TVelAdvFieldDef* def = src_table->AdvFieldDefs.FindFieldDef(f.FieldName());
          def && def->ObjectID >= 0) {
        // Follows a renamed field: if "Qty" has ObjectID 3 and the restructure definition with
        // ObjectID 3 is named "Amount", the values of "Qty" go to "Amount". Source names alone
        // would lose them.
        for (int32_t k = 0; k < src_table->RestructureFieldDefs.Count(); ++k) {
          const TVelAdvFieldDef& r = src_table->RestructureFieldDefs.GetItem(k);
          if (r.ObjectID == def->ObjectID) target = dest.FindField(r.Name);
        }
      }
    }
    // Names decide when identity gave no target. A source field with no counterpart stays nullptr,
    // and its values are left behind.
    if (!target && dest.FieldDefs().IndexOf(f.FieldName()) >= 0)
      target = dest.FindField(f.FieldName());
    if (target && target->IsCalculated()) target = nullptr;
    // One entry is pushed for each source field, skipped ones too, because CopyRecords reads this
    // list with the source's field index.
    targets.push_back(f.IsCalculated() ? nullptr : target);
  }
  return targets;
}

}  // namespace

// True only if no field or row failed and nobody stopped the run. With ignore_errors a failed
// field is set to null and its row still posted, while a row that fails to post is dropped;
// without it the first error is logged and thrown on. Rows posted before a stop or an error stay
// in dest.
bool CopyRecords(TDataSet& source, TDataSet& dest, int32_t min_percent, int32_t max_percent,
                 const TVelProgressEvent& progress, bool match_by_identity, bool ignore_errors,
                 bool& cont, std::string& log) {
  bool result = true;
  source.CheckBrowseMode();
  int64_t counter = 1;
  const int64_t count = source.RecordCount();
  // Rows between two progress reports, at least 1 for a rising percent range. For 1000 rows over 0
  // to 100 it is 1000 / 100 + 1 = 11, so reports come after rows 1, 12, 23 and so on; the last,
  // after row 991, says 99.
  const int64_t step = max_percent == min_percent ? 1 : count / (max_percent - min_percent) + 1;
  if (dynamic_cast<TVelTable*>(&source)) source.Refresh();
  const platform::dataset::TBookmark mark = source.GetBookmark();
  const std::vector<TField*> targets = MatchFields(source, dest, match_by_identity);
  // The source goes back to the record it was on however the copy ends; that move cannot
  // change the copy's answer or hide its error.
  ScopeGuard back_to_mark([&]() noexcept {
    CleanupQuietly([&] {
      if (source.BookmarkValid(mark)) source.GotoBookmark(mark);
    });
  });
  {
    source.First();
    while (!source.Eof()) {
      dest.Append();
      try {
        for (int32_t i = 0; i < source.FieldCount(); ++i) {
          TField* to = targets[static_cast<size_t>(i)];
          if (!to) continue;
          TField& from = source.Fields(i);
          try {
            CopyField(from, *to);
          } catch (...) {
            const std::exception_ptr error = std::current_exception();
            log += Format(
                "Error copying table. Record #%d, field '%s' was copied with Null "
                "value due to error: %s\r\n",
                {counter, from.FieldName(), ErrorText(error)});
            CleanupQuietly([&] { to->Clear(); });
            result = false;
            // Lands in the outer handler below, so a field error that ends the copy leaves two log
            // entries, one for the field and one for the record.
            if (!ignore_errors) throw;
          }
        }
        dest.Post();
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log += Format("Error copying table. Record #%d was not imported due to error: %s\r\n",
                      {counter, ErrorText(error)});
        log += "\r\n";
        result = false;
        // Drops the half-filled row, so the next Append does not meet it still pending. A failing
        // Cancel must not replace the error being handled.
        CleanupQuietly([&] { dest.Cancel(); });
        if (!ignore_errors) throw;
      }
      ++counter;
      source.Next();
      // The counter is already one past the row just copied, so subtracting 2 gives 0 after the
      // first row. cont is looked at only inside this branch: a stop takes effect at a report, not
      // between two.
      if ((counter - 2) % step == 0) {
        const double span = static_cast<double>(max_percent - min_percent);
        const auto position = static_cast<int32_t>(
            min_percent + (count > 0 ? std::lround(static_cast<double>(counter - 1) * span /
                                                   static_cast<double>(count))
                                     : 0));
        // The event receives the source as its dataset. In an import that is the foreign dataset,
        // while the before and after events receive the importing table.
        if (progress) progress(source, position, cont);
        if (!cont) {
          log += "Terminated by User.";
          log += "\r\n";
          result = false;
          break;
        }
      }
    }
  }
  return result;
}

// ---- TVelTable's operations

namespace {

bool SilentOf(const TVelTable& table) { return table.Database() && table.Database()->SilentMode; }

// The events of one operation, or the wait window when they are not assigned.
struct Steps {
  // The table and its events are held by reference, so both must outlive this object. Each event
  // is judged by itself: with only the progress event assigned, the wait window still gets Before
  // and After.
  TVelTable& table;
  const TDataSet::NotifyEvent& before;
  const TVelProgressEvent& progress;
  const TDataSet::NotifyEvent& after;
  TVelWaitSteps wait;
  Steps(TVelTable& t, const TDataSet::NotifyEvent& b, const TVelProgressEvent& p,
        const TDataSet::NotifyEvent& a, const char* message)
      : table(t), before(b), progress(p), after(a), wait(message, SilentOf(t)) {}
  void Before() {
    if (before)
      before(table);
    else
      wait.Before();
  }
  TVelProgressEvent Progress() {
    if (progress) return progress;
    // The returned function keeps a pointer to this object and must not be used after it is gone.
    return [this](TDataSet&, int32_t percent, bool& cont) { cont = wait.Step(percent); };
  }
  void After() {
    if (after)
      after(table);
    else
      wait.After();
  }
};

}  // namespace

// The table may be open or closed and is left as it was found, back on its row if the bookmark is
// still valid. True means the target was created, filled and closed; fields set to null, dropped
// rows and a stop by the user show only in log and cont.
bool TVelTable::CopyTable(const std::string& new_name, std::string& log, int32_t max_percent,
                          int32_t min_percent, bool copy_indexes, bool overwrite,
                          bool ignore_errors, const std::string& password,
                          const std::string& dest_file, bool& cont) {
  bool result = false;
  const bool was_open = Active();
  platform::dataset::TBookmark mark;
  if (was_open) {
    mark = GetBookmark();
    Close();
  }
  // Opening sets the restructure definitions to the table's present structure, and the target is
  // built from them below. Changes a caller prepared there for RestructureTable are therefore not
  // copied.
  Open();
  std::unique_ptr<TVelDatabase> dest_db;
  Steps steps(*this, BeforeCopy, OnCopyProgress, AfterCopy, "Copy Table...");
  bool before_done = false;
  // Every way out runs this once the table is open. After is sent only if Before was, so an early
  // refusal does not end a wait that never began.
  auto finish = [&] {
    if (before_done) steps.After();
    if (was_open && BookmarkValid(mark))
      GotoBookmark(mark);
    else if (!was_open)
      Close();
  };
  try {
    std::string dest_name = DatabaseName();
    std::string dest_file_name = Database() ? Database()->DatabaseFileName() : DatabaseName();
    if (dest_file == "MEMORY") {
      dest_name = dest_file_name = "MEMORY";
    } else if (!dest_file.empty()) {
      TVelSession* session = Database() ? Database()->SessionComponent() : nullptr;
      dest_db = std::make_unique<TVelDatabase>(session);
      // The temporary database needs a name the session does not know yet; the test answers true
      // for a name already taken. Without a session the first name offered is accepted.
      dest_db->SetDatabaseName(MakeUniqueName("TempDb", [session](const std::string& n) {
        return session && session->FindDatabase(n) != nullptr;
      }));
      dest_db->SetDatabaseFileName(dest_file);
      dest_db->Password = password;
      try {
        dest_db->Open();
      } catch (const std::exception& e) {
        dest_db.reset();
        if (!ignore_errors) throw;
        log += e.what();
        log += "\r\n";
        finish();
        return false;
      }
      dest_name = dest_db->DatabaseName();
      dest_file_name = dest_file;
    }
    // Copying a table onto itself would delete it (with overwrite) or fail half-way.
    const bool same_database =
        dest_file.empty() ||
        (dest_file != "MEMORY" && Database() &&
         CanonicalDatabasePath(dest_file) == CanonicalDatabasePath(Database()->DatabaseFileName()));
    if (same_database && SameObjectName(new_name, table_name_) &&
        InMemory == (dest_name == "MEMORY")) {
      const std::string message =
          Format("Cannot copy table '%s.%s' into it self", {dest_file_name, new_name});
      if (!ignore_errors) Raise(kErrCopyTableIntoItself, message);
      log += message + "\r\n";
      finish();
      return false;
    }
    steps.Before();
    before_done = true;
    {
      TVelTable target;
      target.SessionName = SessionName;
      target.SetTableName(new_name);
      target.InMemory = InMemory;
      target.SetTemporary(Temporary());
      target.SetDatabaseName(dest_name);
      target.AdvFieldDefs.Assign(RestructureFieldDefs);
      if (copy_indexes) target.AdvIndexDefs.Assign(RestructureIndexDefs, true);
      // Raises, or with ignore_errors only logs and comes back. The caller must then run finish
      // and return false itself; after a raise the outer catch does the finishing.
      auto refuse = [&](TVelErrorCode code, const std::vector<FormatArg>& args) {
        if (!ignore_errors) RaiseFmt(code, args);
        const std::string message = Format(ErrorCodeText(code), args);
        log += message;
        log += "\r\n";
      };
      if (target.Exists()) {
        if (overwrite) {
          target.DeleteTable();
        } else {
          refuse(kErrCopyTargetExists, {dest_file_name, new_name});
          finish();
          return false;
        }
      }
      try {
        target.CreateTable();
      } catch (const std::exception& e) {
        refuse(kErrCopyCreateTarget, {dest_file_name, new_name, std::string(e.what())});
        finish();
        return false;
      }
      target.Open();
      ScopeGuard close_on_failure([&]() noexcept { CleanupQuietly([&] { target.Close(); }); });
      CopyRecords(*this, target, min_percent, max_percent, steps.Progress(), false, ignore_errors,
                  cont, log);
      // Dismissed before the normal Close, so an error while closing reaches the caller instead of
      // being swallowed by the guard.
      close_on_failure.Dismiss();
      target.Close();
    }
    result = true;
  } catch (...) {
    CleanupQuietly([&] { finish(); });
    throw;
  }
  finish();
  return result;
}

// Needs this table closed, and replaces its definitions with those of the source before creating
// it. Bad fields and rows do not stop the import; they only turn the answer to false.
bool TVelTable::ImportTable(TDataSet& source, std::string& log,
                            const platform::dataset::TIndexDefs* source_index_defs) {
  SetFiltered(false);
  const std::string start_log = log;
  CheckInactive();
  index_defs_.Clear();
  AdvIndexDefs.Clear();
  FieldDefs().Clear();
  AdvFieldDefs.Clear();
  if (auto* table = dynamic_cast<TVelTable*>(&source)) {
    AdvFieldDefs.Assign(table->AdvFieldDefs);
    AdvIndexDefs.Assign(table->AdvIndexDefs, true);
  } else {
    const platform::dataset::TFieldDefs& defs = source.FieldDefs();
    for (int32_t i = 0; i < defs.Count(); ++i)
      FieldDefs().Add(defs[i].Name, defs[i].DataType, defs[i].Size, defs[i].Required);
    if (source_index_defs) {
      for (int32_t i = 0; i < source_index_defs->Count(); ++i) {
        const platform::dataset::TIndexDef& def = (*source_index_defs)[i];
        // An index without a field list, such as one built on an expression, is left out. The log
        // line also makes the final answer false, even if all rows arrive.
        if (def.Fields.empty()) {
          log += Format("Cannot import index '%s'. Index type is not supported, index skipped",
                        {def.Name});
          continue;
        }
        platform::dataset::TIndexDef& added = index_defs_.Add(def.Name, def.Fields, def.Options);
        added.DescFields = def.DescFields;
        added.CaseInsFields = def.CaseInsFields;
      }
    }
    // Only the first unnamed index gets this name, since a second one would clash with it.
    for (int32_t i = 0; i < index_defs_.Count(); ++i) {
      if (index_defs_[i].Name.empty()) {
        index_defs_[i].Name = "idxPrimaryKey";
        break;
      }
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& e) {
    log += Format("Error importing table. Cannot create table due to error: %s\r\n",
                  {std::string(e.what())});
    return false;
  }
  Open();
  if (!cursor_) Raise(kErrTableNotOpenImportTable);
  cursor_->Lock();
  Steps steps(*this, BeforeImport, OnImportProgress, AfterImport, "Import Table...");
  auto finish = [&] {
    steps.After();
    cursor_->Unlock();
  };
  {
    ScopeGuard finish_on_failure([&]() noexcept { CleanupQuietly([&] { finish(); }); });
    steps.Before();
    bool cont = true;
    std::string copy_log;
    CopyRecords(source, *this, 0, 100, steps.Progress(), false, true, cont, copy_log);
    if (!copy_log.empty())
      log += Format("Error importing table. Cannot copy data due to error: %s\r\n", {copy_log});
    finish_on_failure.Dismiss();
  }
  // Success is read from the log: any text added since the start, be it a skipped index, a bad row
  // or a stop by the user, gives false.
  const bool answer = log == start_log;
  finish();
  Close();
  return answer;
}

// The old table is renamed first, because the new one is created under the original name. Rows are
// then copied across and the old table is deleted last, so until that point the original can be
// put back.
bool TVelTable::RestructureTable(std::string& log) {
  CheckInactive();
  bool result = true;
  const std::string start_name = table_name_;
  RenameTable(MakeUniqueName("OLD_" + start_name + "_", [this](const std::string& n) {
    TVelTable probe;
    probe.SessionName = SessionName;
    probe.SetDatabaseName(DatabaseName());
    probe.InMemory = InMemory;
    probe.SetTableName(n);
    return probe.Exists();
  }));
  // Kept aside because opening this table further down overwrites RestructureFieldDefs with the
  // old structure.
  const TVelAdvFieldDefs target_fields = [this] {
    TVelAdvFieldDefs copy;
    copy.Assign(RestructureFieldDefs);
    return copy;
  }();
  TVelTable fresh;
  fresh.SessionName = SessionName;
  fresh.SetTableName(start_name);
  fresh.InMemory = InMemory;
  fresh.SetTemporary(Temporary());
  fresh.SetDatabaseName(DatabaseName());
  fresh.AdvFieldDefs.Assign(RestructureFieldDefs);
  fresh.AdvIndexDefs.Assign(RestructureIndexDefs, false);
  // Puts the old table back under its own name (a half-made new table goes first).
  auto give_back = [&] {
    // The new table bears start_name too. If the old one still has, or again has, that name, going
    // on would delete the original rows.
    if (table_name_ == start_name) return;
    if (Active()) Close();
    if (fresh.Active()) fresh.Close();
    if (fresh.Exists()) fresh.DeleteTable();
    RenameTable(start_name);
  };
  try {
    try {
      fresh.CreateTable();
    } catch (const EVelException& e) {
      // This raise leaves the inner handlers and reaches the outer catch, which puts the old table
      // back before the caller sees it.
      if (e.NativeError() == kErrCreateTableInTransaction)
        RaiseFmt(kErrCannotPerformOperationOn, {std::string("RestructureTable")});
      log += Format("Error restructuring table. Cannot create table due to error: %s\r\n",
                    {std::string(e.what())});
      give_back();
      return false;
    } catch (const std::exception& e) {
      log += Format("Error restructuring table. Cannot create table due to error: %s\r\n",
                    {std::string(e.what())});
      give_back();
      return false;
    }
    fresh.Open();
    Open();
    // Restores the wanted structure after the Open above. CopyRecords reads it to match by
    // identity, and without it the rows of renamed fields would find no target.
    RestructureFieldDefs.Assign(target_fields);
    Steps steps(*this, BeforeRestructure, OnRestructureProgress, AfterRestructure,
                "Restructure Table...");
    steps.Before();
    bool cont = true;
    {
      // Each step is guarded by itself, so a failing one does not keep the others from running.
      // Both tables are closed here before give_back deletes and renames.
      ScopeGuard close_on_failure([&]() noexcept {
        CleanupQuietly([&] { steps.After(); });
        CleanupQuietly([&] { Close(); });
        CleanupQuietly([&] { fresh.Close(); });
      });
      result = CopyRecords(*this, fresh, 0, 99, steps.Progress(), true, false, cont, log);
      close_on_failure.Dismiss();
    }
    steps.After();
    Close();
    fresh.Close();
    // Errors are thrown out of the copy above, as it runs without ignore_errors, so false here
    // means that the user stopped it.
    if (result) {
      try {
        DeleteTable();
      } catch (const std::exception& e) {
        log += Format("Error restructuring table. Cannot delete table due to error: %s\r\n",
                      {std::string(e.what())});
        result = false;
      }
      // Set even when the delete failed: the new table already holds all rows under this name, and
      // the old one then remains under its "OLD_" name.
      table_name_ = start_name;
    } else {
      fresh.DeleteTable();
      RenameTable(start_name);
    }
  } catch (...) {
    CleanupQuietly([&] { give_back(); });
    throw;
  }
  return result;
}

}  // namespace vel
