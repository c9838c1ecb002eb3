// Repair and compact of a database file: every table is copied into a working file beside
// it, which then takes the file's place.
//
// Replacing the file is the dangerous moment, so it goes in an order where an
// interruption at any point leaves either the old file or the complete new one under the
// database's name: the new file is written and synced, the old one gets a second name
// (the backup, a hard link where the file system has them), and one rename puts the new
// file in place. A repair that could not read every row does not replace the file unless
// the caller accepts it, and a file another component or process has open is refused:
// its writes would be lost with the old file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/components/database.h"
#include "engine/components/local_cursor.h"
#include "engine/components/local_session.h"
#include "engine/components/progress.h"
#include "engine/components/repair_questions.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_format.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/definition_copy.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/table_list_file.h"
#include "engine/core/pages/rollback_journal.h"
#include "engine/core/storage/disk_table_data.h"

namespace vel {

namespace {

[[noreturn]] void RaiseIo(const std::string& what, const std::string& path) {
  RaiseFmt(kErrCannotReplaceFile, {what, path, std::string(std::strerror(errno))});
}

void SyncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDWR);
  if (fd < 0) RaiseIo("open", path);
  const int rc = directory ? ::fsync(fd) : ::fdatasync(fd);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  // Some file systems cannot sync a folder; the file itself is what matters most.
  if (rc != 0 && !(directory && (errno == EINVAL || errno == EBADF))) RaiseIo("sync", path);
}

// A second name for the old file (replacing an older backup) before the new file takes
// its name.
void MakeBackup(const std::string& file, const std::string& backup) {
  const std::string staging = backup + ".new";
  ::unlink(staging.c_str());
  if (::link(file.c_str(), staging.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(file, staging, std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) RaiseFmt(kErrCannotReplaceFile, {std::string("back up"), file, ec.message()});
    SyncPath(staging, false);
  }
  if (::rename(staging.c_str(), backup.c_str()) != 0) RaiseIo("back up", file);
}

std::string FolderOf(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

std::string ErrorOf(const std::exception& e) { return e.what(); }

[[noreturn]] void RaiseInUse(const std::string& file) { RaiseFmt(kErrDatabaseFileInUse, {file}); }

}  // namespace

struct TVelDatabase::CopyHandlers {
  const std::function<void(TVelDatabase&)>& before;
  const std::function<void(TVelDatabase&, int32_t, bool&)>& progress;
  const std::function<void(TVelDatabase&)>& after;
  const char* message;
};

void TVelDatabase::CheckSoleUser() {
  const std::string path = CanonicalDatabasePath(database_file_name_);
  std::lock_guard<std::recursive_mutex> lock(DatabaseDataList().Mutex());
  const TVelDatabaseData* open = DatabaseDataList().Find([&path](const TVelDatabaseData& db) {
    return dynamic_cast<const TVelDiskDatabaseData*>(&db) != nullptr && db.database_name == path;
  });
  if (open) RaiseInUse(database_file_name_);
}

bool TVelDatabase::CopyDatabase(const std::string& target, std::string& log, bool repair,
                                const CopyHandlers& handlers) {
  CheckDatabaseName();
  CheckInactive();
  log.clear();
  repair_lost_data_ = false;
  repair_list_unread_ = false;
  repair_kept_nothing_ = false;
  repair_losses_.clear();
  bool result = false;
  TVelWaitSteps wait(handlers.message, SilentMode);
  auto progress = [&](int32_t percent) {
    bool cont = true;
    if (handlers.progress)
      handlers.progress(*this, percent, cont);
    else
      cont = wait.Step(percent);
    return cont;
  };
  if (handlers.before)
    handlers.before(*this);
  else
    wait.Before();
  const bool exclusive = Exclusive;
  const bool silent = SilentMode;
  std::unique_ptr<TVelDatabase> dest;
  auto step = [this](int32_t n) {
    if (OnMaintenanceStep) OnMaintenanceStep(n);
  };
  // The copy itself; false when it cannot go on (the log says why).
  auto copy = [&]() -> bool {
    CheckSoleUser();
    Exclusive = true;
    SilentMode = true;
    {
      ScopeGuard restore_silent([&]() noexcept {
        SilentMode = silent;
        salvage_open_ = false;
      });
      // A repair finds what the catalog can no longer lead it to (TVelDatabaseSession).
      salvage_open_ = repair;
      Open();
    }
    // A single-user open beside another process's session only gets to read.
    if (session_->read_only && !ReadOnly) RaiseInUse(database_file_name_);
    // The new file takes the old one's own settings (the component's are for new files).
    dest = std::make_unique<TVelDatabase>(session_component_);
    dest->SetDatabaseName(MakeUniqueName("TempDatabase", [this](const std::string& n) {
      return session_component_ && session_component_->FindDatabase(n) != nullptr;
    }));
    dest->SetDatabaseFileName(target);
    dest->Password = Password;
    dest->CryptoAlgorithm = session_->Password.algorithm;
    dest->PageSize = session_->PageSize;
    dest->PagesPerExtent = session_->PagesPerExtent;
    dest->MaxConnections = session_->MaxConnections;
    dest->FileLayerFactory = FileLayerFactory;
    dest->SilentMode = true;
    try {
      std::filesystem::remove(target);
      dest->CreateDatabase();
      dest->Open();
      // The working file is thrown away whole when the copy is cut short and is synced once
      // before it takes the database's place: a journal and a sync per copied row would
      // only make the copy many times slower.
      if (TVelDiskDatabaseData* disk = dest->Session()->DiskDatabase()) {
        disk->DiskPageManager()->DurableCommits = false;
        disk->DiskPageManager()->JournalCommits = false;
      }
    } catch (const std::exception& e) {
      const std::string message = Format("Create database error: '%s'", {ErrorOf(e)});
      log = message;
      if (!repair) Raise(kErrCreateDatabaseError, message);
      throw;
    }
    session_->SetRepairMode(true);
    // Tables of an earlier build's file have no copy of their definitions to be found by:
    // a list made from the copies may miss some, so the user is asked.
    TVelDiskDatabaseData* const source = session_->DiskDatabase();
    if (source && source->TableList() && source->TableList()->EntriesGiven()) {
      log += "The list of tables could not be read; the tables were found by the copies of "
             "their definitions\r\n";
      repair_lost_data_ = true;
      repair_list_unread_ = true;
    }
    std::vector<std::string> names;
    try {
      session_->GetTableNames(names);
    } catch (const std::exception& e) {
      // Without the list nothing can be copied: an empty file must not replace this one.
      log += Format("Cannot read the list of tables: '%s'\r\n", {ErrorOf(e)});
      repair_lost_data_ = true;
      repair_list_unread_ = true;
      if (!repair) Raise(kErrProblemOccuredWhileCopyingTable, log);
      session_->SetRepairMode(false);
      Close();
      dest->Close();
      return false;
    }
    {
      bool cont = true;
      const auto n = static_cast<int32_t>(names.size());
      for (int32_t i = 0; i < n && cont; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        int64_t readable = -1;
        TVelDiskTableData::SalvageNotes salvaged;
        const size_t log_before = log.size();
        try {
          TVelTable table;
          table.SessionName = SessionName();
          table.SetDatabaseName(database_name_);
          table.SetTableName(name);
          table.Open();
          readable = table.RecordCount();
          if (const auto* disk = dynamic_cast<TVelDiskTableData*>(table.Cursor()->Table()))
            salvaged = disk->Salvaged();
          table.Close();
          table.OnCopyProgress = [&](platform::dataset::TDataSet&, int32_t percent, bool& c) {
            c = progress(percent);
          };
          table.BeforeCopy = [](platform::dataset::TDataSet&) {};
          table.AfterCopy = [](platform::dataset::TDataSet&) {};
          table.CopyTable(name, log, (i + 1) * 100 / n - 1, i * 100 / n, true, false, repair,
                          dest->Password, target, cont);
        } catch (const std::exception& e) {
          const std::string message =
              Format("Problem occured while copying table '%s': '%s'", {name, ErrorOf(e)});
          if (!repair) Raise(kErrProblemOccuredWhileCopyingTable, message);
          log += message + "\r\n";
          repair_lost_data_ = true;
        }
        // A value or record the copy had to leave out is a loss as much as a missing row.
        if (log.size() != log_before) {
          repair_lost_data_ = true;
          log.insert(log_before, Format("Table '%s':\r\n", {name}));
        }
        if (!cont) break;
        // Every row the table says it has must have arrived.
        TVelTable copied;
        copied.SessionName = SessionName();
        copied.SetDatabaseName(dest->DatabaseName());
        copied.SetTableName(name);
        int64_t arrived = -1;
        try {
          copied.Open();
          arrived = copied.RecordCount();
          copied.Close();
        } catch (const std::exception&) {
          // A copy that cannot be opened again counts as none arrived (-1).
        }
        if (readable >= 0 && arrived != readable) {
          log += Format("Table '%s': %d of %d records could not be read\r\n",
                        {name, readable - (arrived < 0 ? 0 : arrived), readable});
          repair_lost_data_ = true;
        }
        // What the table's own pages made up for: no row lost by it.
        if (salvaged.definitions_from_copy)
          log += Format("Table '%s': its definitions were read from their second copy\r\n", {name});
        if (salvaged.counters_lost)
          log += Format("Table '%s': its counters could not be read; its rows were counted on its pages\r\n", {name});
        const int64_t kept = arrived < 0 ? 0 : arrived;
        repair_losses_.push_back({name, kept,
                                  readable < 0 ? -1 : std::max<int64_t>(readable - kept, 0),
                                  arrived < 0});
        if (arrived < 0) log += Format("Table '%s' could not be copied at all\r\n", {name});
        step(1);
      }
      // A table its copy of the definitions still names that the list did not lead to
      // (tables found by their copies after a damaged list) is lost whole: it is said.
      if (cont && source != nullptr) {
        std::vector<TVelDefinitionCopy> copies;
        try {
          copies = FindDefinitionCopies(*source->DiskPageManager());
        } catch (const EVelException&) {
          // The pages that name the copies cannot be walked: the list's names stand alone.
        }
        for (const TVelDefinitionCopy& copy : copies) {
          const bool accounted =
              std::any_of(repair_losses_.begin(), repair_losses_.end(), [&](const auto& loss) {
                return TableNameKey(loss.table) == TableNameKey(copy.entry.name);
              });
          if (accounted) continue;
          log += Format("Table '%s' is named by the copy of its definitions but could not be "
                        "copied\r\n",
                        {copy.entry.name});
          repair_losses_.push_back({copy.entry.name, 0, -1, true});
          repair_lost_data_ = true;
        }
      }
      session_->SetRepairMode(false);
      Close();
      if (!cont) {
        dest->Close();
        return false;
      }
    }
    progress(100);
    dest->Close();
    dest->TruncateDatabase();
    return repair ? true : log.empty();
  };
  auto finish = [&] {
    dest.reset();
    Exclusive = exclusive;
    SilentMode = silent;
    if (handlers.after)
      handlers.after(*this);
    else
      wait.After();
  };
  {
    ScopeGuard close_on_failure([&]() noexcept {
      CleanupQuietly([&] {
        if (Connected()) {
          session_->SetRepairMode(false);
          Close();
        }
      });
      CleanupQuietly(finish);
    });
    result = copy();
    close_on_failure.Dismiss();
  }
  finish();
  return result;
}

namespace {

// Removes the working file of a repair or compact that did not take its place, with its
// journal; what cannot be removed is left for the next run, which starts it anew.
void RemoveWorkFile(const std::string& work) noexcept {
  CleanupQuietly([&] {
    std::error_code ec;
    std::filesystem::remove(work, ec);
    std::filesystem::remove(RollbackJournalPath(work), ec);
  });
}

// Puts the finished working file in the database file's place (see the file comment).
void ReplaceFile(const std::string& work, const std::string& file,
                 const std::function<void(int32_t)>& step) {
  SyncPath(work, false);
  if (step) step(2);
  MakeBackup(file, file + ".bak");
  if (step) step(3);
  // A journal beside the old file belongs to it and must never be applied to the new one.
  ::unlink(RollbackJournalPath(file).c_str());
  ::unlink(RollbackJournalPath(work).c_str());
  if (::rename(work.c_str(), file.c_str()) != 0) RaiseIo("replace", file);
  if (step) step(4);
  SyncPath(FolderOf(file), true);
}

}  // namespace

bool TVelDatabase::RepairDatabase(std::string& log, bool keep_partial) {
  log.clear();
  const std::string work = database_file_name_ + ".tmp";
  const CopyHandlers handlers{BeforeRepair, OnRepairProgress, AfterRepair, "Repairing Database..."};
  bool ok = false;
  {
    ScopeGuard remove_on_failure([&]() noexcept { RemoveWorkFile(work); });
    ok = CopyDatabase(work, log, true, handlers);
    // An empty result never replaces a file that named tables or whose names are unknown.
    const bool some_kept = std::any_of(repair_losses_.begin(), repair_losses_.end(),
                                       [](const TVelRepairTableLoss& l) { return !l.table_lost; });
    repair_kept_nothing_ = ok && !some_kept && (repair_list_unread_ || !repair_losses_.empty());
    if (repair_kept_nothing_) {
      log += "No table could be read, so the database file was left unchanged.\r\n";
      repair_lost_data_ = true;
      ok = false;
    }
    if (ok && repair_lost_data_ && !keep_partial) {
      log += "Not every record could be read, so the database file was left unchanged.\r\n";
      ok = false;
    }
    if (ok) ReplaceFile(work, database_file_name_, OnMaintenanceStep);
    remove_on_failure.Dismiss();
  }
  if (!ok) {
    if (log.empty()) log = "Unknown error";
    RemoveWorkFile(work);
  }
  return ok;
}

bool TVelDatabase::CompactDatabase() {
  CheckInactive();
  const std::string work = database_file_name_ + ".tmp";
  const CopyHandlers handlers{BeforeCompact, OnCompactProgress, AfterCompact,
                              "Compacting Database..."};
  std::string log;
  {
    ScopeGuard remove_on_failure([&]() noexcept { RemoveWorkFile(work); });
    const bool replaced = CopyDatabase(work, log, false, handlers) && !repair_lost_data_;
    if (replaced) ReplaceFile(work, database_file_name_, OnMaintenanceStep);
    remove_on_failure.Dismiss();
    if (replaced) return true;
  }
  RemoveWorkFile(work);
  RaiseFmt(kErrOperation, {std::string("CompactDatabase"), log});
}

std::string KeepPartialRepairQuestion(const std::string& log, const std::string& database_file,
                                      const std::vector<TVelRepairTableLoss>& losses) {
  std::string question = log;
  for (const TVelRepairTableLoss& loss : losses) {
    if (loss.table_lost) {
      question += Format("\r\nTable '%s' would be lost whole", {loss.table});
      continue;
    }
    if (loss.rows_lost == 0) continue;
    question += loss.rows_lost < 0
                    ? Format("\r\nTable '%s': %d rows kept, an unknown number lost",
                             {loss.table, loss.rows_kept})
                    : Format("\r\nTable '%s': %d rows kept, %d lost",
                             {loss.table, loss.rows_kept, loss.rows_lost});
  }
  question +=
      "\r\nReplace the database file with the records that could be read? "
      "The damaged file is kept as '";
  question += database_file;
  question += ".bak'.";
  return question;
}

void TVelDatabase::RepairFromOpen() {
  std::string log;
  const TVelDatabaseDialogs& ui = DatabaseDialogs();
  bool ok = RepairDatabase(log);
  // Keeping what could be read is offered only where something could.
  if (!ok && repair_lost_data_ && !repair_kept_nothing_ && ui.Confirm &&
      ui.Confirm(KeepPartialRepairQuestion(log, database_file_name_, repair_losses_))) {
    ok = RepairDatabase(log, true);
  }
  if (!log.empty() && ui.Inform) ui.Inform(log);
}

}  // namespace vel
