// Repair and compact of a database file: every table is copied into a working file beside
// it, which then takes the file's place.
//
// Replacing the file is the dangerous moment, so it goes in an order where an
// interruption at any point leaves either the old file or the complete new one under the
// database's name: the new file is written and synced, the old one gets a second name
// (the backup, a hard link where the file system has them), and one rename puts the new
// file in place. Every run keeps its own backup, named by the time it ran, so no run takes
// away the copy an earlier one kept. A repair that could not read every row does not
// replace the file unless the caller accepts it, and a file another component or process
// has open is refused: its writes would be lost with the old file.
//
// A run keeps the file to itself from its open to its replace. The copy closes the file,
// but a second descriptor of it keeps the share lock every open takes (the byte at
// TVelDatabaseFile::kShareSentinelOffset, held exclusively) until the new file has the
// name: another run, a till, a build of any age that opens the file in between is refused
// as it is while the copy runs. No new lock byte: every open of every build already takes
// that one, and one that opened the name just before the rename finds, once it has the
// lock, that the name is another file's (TVelDatabaseFile::OpenFile opens it again).
// Each run writes under names of its own (WorkFileName), so a run refused at its open has
// made nothing and removes nothing, and a run removes only what it made.
//
// Only what cannot be read from the old file is a loss. The new file is written through a
// watching file layer: any call of it that fails (a full disk, a quota, an I/O error) ends
// the run with kErrNewFileNotWritten, the old file as it was, whatever the copy made of the
// failure on its way (a table that "could not be copied", a record "not imported").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/local_cursor.h"
#include "engine/components/local_session.h"
#include "engine/components/progress.h"
#include "engine/components/repair_questions.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_format.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/database_file.h"
#include "engine/core/pages/definition_copy.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/file_layer.h"
#include "engine/core/pages/table_list_file.h"
#include "engine/core/pages/rollback_journal.h"
#include "engine/core/storage/disk_table_data.h"
#include "platform/os/file.h"
#include "platform/os/system.h"
#include "platform/text/cp874.h"

namespace vel {

namespace {

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// The new file (or a backup) could not be written: the disk's refusal under it when it was
// one, so the program says "the disk is full" as it does for a save; the folder it is made
// in when the system refused this user (no right to create or rename files there), so the
// program names the folder to ask rights for and never says the disk is full.
[[noreturn]] void RaiseNotWritten(const std::string& path, const std::string& what, int error) {
  const std::string reason = what + ": " + std::strerror(error);
  if (IsRefusedToThisUser(error))
    RaiseFmtAbout(platform::FolderOf(path), kErrNewFileNotWritten, {path, reason});
  if (NoRoom(error)) {
    const EVelException full =
        EVelException::CreateFmt(kErrDiskFull, ErrorCodeText(kErrDiskFull),
                                 {int64_t{0}, path, int64_t{0}});
    RaiseFmtOver(full, kErrNewFileNotWritten, {path, reason});
  }
  RaiseFmt(kErrNewFileNotWritten, {path, reason});
}

[[noreturn]] void RaiseIo(const std::string& what, const std::string& path) {
  RaiseFmt(kErrCannotReplaceFile, {what, path, std::string(std::strerror(errno))});
}

// The new file could not take the file's name: refused to this user, the folder is what it
// may not write (a folder whose sticky bit keeps another user's file in place).
[[noreturn]] void RaiseNotReplaced(const std::string& file) {
  const int error = errno;
  if (IsRefusedToThisUser(error))
    RaiseFmtAbout(platform::FolderOf(file), kErrCannotReplaceFile,
                  {std::string("replace"), file, std::string(std::strerror(error))});
  RaiseIo("replace", file);
}

// The first call of the new file's layers that failed.
struct NewFileFailure {
  bool failed = false;
  int error = 0;
  std::string what;
};

// The new file's layer (and its journal's): hands every call on and notes the first one
// that fails. Opening is not watched (a missing journal is looked for and not found); a
// create or an open that fails raises its own error.
class WatchedFileLayer final : public WrappingFileLayer {
 public:
  WatchedFileLayer(std::unique_ptr<FileLayer> inner, std::shared_ptr<NewFileFailure> failure)
      : WrappingFileLayer(std::move(inner)), failure_(std::move(failure)) {}

  bool Create(const std::string& path) override {
    path_ = path;
    return Noted(Inner().Create(path), "create");
  }
  bool Open(const std::string& path, bool write) override {
    path_ = path;
    return Inner().Open(path, write);
  }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    path_ = path;
    return Noted(Inner().OpenOrCreate(path, created), "create");
  }
  bool Close() override { return Noted(Inner().Close(), "close"); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    const int64_t n = Inner().ReadAt(offset, buffer, count);
    Noted(n >= 0, "read");
    return n;
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    errno = 0;
    const int64_t n = Inner().WriteAt(offset, buffer, count);
    // A short write without an error number is a disk that took what it had room for.
    if (n != count && errno == 0) errno = ENOSPC;
    Noted(n == count, "write");
    return n;
  }
  bool Truncate(int64_t size) override { return Noted(Inner().Truncate(size), "size"); }
  bool Reserve(int64_t size) override { return Noted(Inner().Reserve(size), "grow"); }
  bool SyncData() override { return Noted(Inner().SyncData(), "sync"); }

 private:
  bool Noted(bool ok, const char* what) {
    if (!ok && !failure_->failed) {
      failure_->failed = true;
      failure_->error = errno != 0 ? errno : EIO;
      failure_->what = std::string(what) + " '" + path_ + "'";
    }
    return ok;
  }

  std::shared_ptr<NewFileFailure> failure_;
  std::string path_;
};

// The time of a run as a backup's name carries it: YYYYMMDD-HHMMSS, local time.
std::string RunStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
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

// Writes a whole copy of file as staging (for file systems without hard links); false with
// errno when it cannot.
bool CopyWhole(const std::string& file, const std::string& staging) {
  std::error_code ec;
  std::filesystem::copy_file(file, staging, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  const int fd = ::open(staging.c_str(), O_RDWR);
  if (fd < 0) return false;
  const bool synced = ::fdatasync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

// The name a run stages its backup under before the backup's own name is taken: never a
// finished backup, so a staging file a killed run left behind is only in the way.
constexpr std::string_view kStagingInfix = ".bak-";
constexpr std::string_view kStagingSuffix = ".new";

// A run's working file: "<file>.tmp-" and a random number of its own, the new file's journal
// beside it ("-journal"). A killed run leaves them; an earlier build's run used
// "<file>.tmp" and "<file>.tmp-journal".
constexpr std::string_view kWorkSuffix = ".tmp";

std::string WorkFileName(const std::string& file) {
  uint8_t random[8];
  platform::RandomBytes(random, sizeof random);
  std::string name = file;
  name += kWorkSuffix;
  name += '-';
  static constexpr char kHex[] = "0123456789abcdef";
  for (const uint8_t byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

// The names beside database_file that begin with its own name followed by tail, in the
// folder's order.
std::vector<std::string> FilesBeside(const std::string& database_file,
                                     const std::function<bool(std::string_view tail)>& match) {
  namespace fs = std::filesystem;
  const std::string own = fs::path(database_file).filename().string();
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(platform::FolderOf(database_file), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > own.size() && name.compare(0, own.size(), own) == 0 &&
        match(std::string_view(name).substr(own.size())))
      found.push_back(it->path().string());
  }
  return found;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsStagingTail(std::string_view tail) {
  return tail.size() > kStagingInfix.size() + kStagingSuffix.size() &&
         StartsWith(tail, kStagingInfix) && EndsWith(tail, kStagingSuffix);
}

bool IsWorkTail(std::string_view tail) {
  return tail == kWorkSuffix || (StartsWith(tail, kWorkSuffix) && tail[kWorkSuffix.size()] == '-');
}

std::string StagingFileName(const std::string& file, const std::string& stamp) {
  std::string name = file;
  name += kStagingInfix;
  name += stamp;
  name += kStagingSuffix;
  return name;
}

// Removes what file's earlier runs left behind: their staging files (a third name of an
// old file, or a whole or partial copy of it where there are no hard links) and their
// working files with their journals. A run has the file to itself from its open to its
// replace, and has made nothing yet when it calls this, so none of them belongs to a run
// still going.
void RemoveStagingFiles(const std::string& file) {
  std::error_code ec;
  for (const std::string& left : FilesBeside(file, [](std::string_view tail) {
         return IsStagingTail(tail) || IsWorkTail(tail);
       }))
    std::filesystem::remove(left, ec);
}

// A second name for the old file before the new file takes its name: a name of its own
// for this run (BackupFileName), never one an earlier run's backup has. A backup that cannot
// be written ends the run with the file as it was.
std::string MakeBackup(const std::string& file, const std::function<void(int32_t)>& step) {
  const std::string stamp = RunStamp();
  const std::string staging = StagingFileName(file, stamp);
  ::unlink(staging.c_str());
  bool linked = ::link(file.c_str(), staging.c_str()) == 0;
  if (!linked && !CopyWhole(file, staging)) {
    const int error = errno;
    ::unlink(staging.c_str());
    RaiseNotWritten(staging, "back up", error);
  }
  if (step) step(3);
  // Never over another name: two runs of one second get "-2", "-3", ... link() refuses a
  // name that is there; a file system without hard links gets the name looked at first.
  for (int n = 1; n < 10000; ++n) {
    const std::string backup = BackupFileName(file, stamp, n);
    std::error_code ec;
    if (std::filesystem::exists(backup, ec) || ec) continue;
    if (::link(staging.c_str(), backup.c_str()) == 0) {
      ::unlink(staging.c_str());
      return backup;
    }
    if (errno == EEXIST) continue;
    if (::rename(staging.c_str(), backup.c_str()) == 0) return backup;
    const int error = errno;
    ::unlink(staging.c_str());
    RaiseNotWritten(backup, "back up", error);
  }
  ::unlink(staging.c_str());
  RaiseNotWritten(file, "back up", EEXIST);
}

std::string ErrorOf(const std::exception& e) { return e.what(); }

[[noreturn]] void RaiseInUse(const std::string& file) { RaiseFmt(kErrDatabaseFileInUse, {file}); }

// Removes the working file of a repair or compact that did not take its place, with its
// journal; what cannot be removed is left for the next run, which removes it.
void RemoveWorkFile(const std::string& work) noexcept {
  CleanupQuietly([&] {
    std::error_code ec;
    std::filesystem::remove(work, ec);
    std::filesystem::remove(RollbackJournalPath(work), ec);
  });
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && inode == o.inode;
  }
};

FileIdentity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino, true}; }

FileIdentity IdentityAt(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

}  // namespace

// One run of repair or compact: its own working file, and what it holds from its copy to
// its replace.
struct TVelDatabase::MaintenanceRun {
  explicit MaintenanceRun(const std::string& file) : work(WorkFileName(file)) {}
  // Removes the working file (and its journal) when this run made it; a run refused before
  // it made one touches nothing.
  void RemoveWork() noexcept {
    if (made) RemoveWorkFile(work);
  }

  const std::string work;
  bool made = false;
  // The working file as this run created it: only that file takes the database's name.
  FileIdentity made_file;
  // A second descriptor of the database file the copy read: keeps its share lock (held
  // exclusively) after the copy closed it, until the new file has the name.
  platform::File hold;
  int hold_error = 0;
};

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
                                const CopyHandlers& handlers, MaintenanceRun& run) {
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
  // A failure of the new file ends the run, whatever the copy made of it.
  const auto failure = std::make_shared<NewFileFailure>();
  auto check_new_file = [&] {
    if (!failure->failed) return;
    // What the copy counted before it stopped is no account of the old file.
    repair_lost_data_ = false;
    repair_losses_.clear();
    RaiseNotWritten(target, failure->what, failure->error);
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
    // What a killed run staged is no backup, and on a file system without hard links it
    // takes as much room as the file: gone before this run needs room of its own.
    RemoveStagingFiles(database_file_name_);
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
    // A file with fewer session slots than the owner asks of a rebuilt one gets them now.
    dest->MaxConnections = std::max(session_->MaxConnections, MinRebuiltConnections);
    dest->FileLayerFactory = [factory = FileLayerFactory, failure]() -> std::unique_ptr<FileLayer> {
      return std::make_unique<WatchedFileLayer>(factory ? factory() : MakePosixFileLayer(),
                                                failure);
    };
    dest->SilentMode = true;
    try {
      // The name is this run's own: nothing of another run's is there to replace.
      run.made = true;
      dest->CreateDatabase();
      dest->Open();
      run.made_file = IdentityAt(target);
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
        // The table component takes the name as the program speaks it (UTF-8); the log and
        // the account keep the file's own.
        const std::string component_name = platform::text::Cp874ToUtf8(name);
        int64_t readable = -1;
        TVelDiskTableData::SalvageNotes salvaged;
        const size_t log_before = log.size();
        try {
          TVelTable table;
          table.SessionName = SessionName();
          table.SetDatabaseName(database_name_);
          table.SetTableName(component_name);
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
          table.CopyTable(component_name, log, (i + 1) * 100 / n - 1, i * 100 / n, true, false,
                          repair, dest->Password, target, cont);
        } catch (const std::exception& e) {
          // The log keeps the file's spelling of the name; the error names it as the
          // program speaks it.
          const auto message = [&](const std::string& table) {
            return Format("Problem occured while copying table '%s': '%s'", {table, ErrorOf(e)});
          };
          if (!repair) Raise(kErrProblemOccuredWhileCopyingTable, message(component_name));
          log += message(name) + "\r\n";
          repair_lost_data_ = true;
        }
        // A value or record the copy had to leave out is a loss as much as a missing row.
        if (log.size() != log_before) {
          repair_lost_data_ = true;
          log.insert(log_before, Format("Table '%s':\r\n", {name}));
        }
        // A table the new file refused is no loss of the old one: the run ends here.
        check_new_file();
        if (!cont) break;
        // Every row the table says it has must have arrived.
        TVelTable copied;
        copied.SessionName = SessionName();
        copied.SetDatabaseName(dest->DatabaseName());
        copied.SetTableName(component_name);
        int64_t arrived = -1;
        try {
          copied.Open();
          arrived = copied.RecordCount();
          copied.Close();
        } catch (const std::exception&) {
          // A copy that cannot be opened again counts as none arrived (-1).
        }
        check_new_file();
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
      // The file stays this run's after the copy closes it, until the new file has its
      // name (see the file comment).
      if (source != nullptr) {
        run.hold = source->DiskPageManager()->File().KeepLocksPastClose();
        run.hold_error = run.hold.IsOpen() ? 0 : errno;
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
    check_new_file();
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
    try {
      result = copy();
    } catch (const std::exception&) {
      // Whatever error the new file's failure surfaced as, it is the new file's.
      check_new_file();
      throw;
    }
    close_on_failure.Dismiss();
  }
  finish();
  return result;
}

namespace {

[[noreturn]] void RaiseNotThisRuns(const std::string& work) {
  RaiseFmt(kErrCannotReplaceFile,
           {std::string("replace"), work, std::string("the working file is not this run's")});
}

}  // namespace

// Puts the finished working file in the database file's place (see the file comment).
// Answers the backup it kept.
std::string TVelDatabase::ReplaceFile(const MaintenanceRun& run, const std::string& file,
                                      const std::function<void(int32_t)>& step) {
  const std::string& work = run.work;
  // Without the file held nothing keeps another run or a till out until the rename.
  if (!run.hold.IsOpen()) {
    errno = run.hold_error != 0 ? run.hold_error : EBADF;
    RaiseIo("hold", file);
  }
  // The new file's last writes may surface only at its sync (a network share): still the
  // new file's failure, never the old file's.
  {
    const int fd = ::open(work.c_str(), O_RDWR);
    if (fd < 0) RaiseNotWritten(work, "open", errno);
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && IdentityOf(st) == run.made_file;
    const bool synced = own && ::fdatasync(fd) == 0;
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!own) RaiseNotThisRuns(work);
    if (!synced || !closed) RaiseNotWritten(work, "sync", synced ? errno : error);
  }
  if (step) step(2);
  const std::string backup = MakeBackup(file, step);
  if (step) step(4);
  // A journal beside the old file belongs to it and must never be applied to the new one.
  ::unlink(RollbackJournalPath(file).c_str());
  ::unlink(RollbackJournalPath(work).c_str());
  // A run that cannot be sure the file at its working name is the one it wrote never puts
  // it in place.
  if (!(IdentityAt(work) == run.made_file)) RaiseNotThisRuns(work);
  if (::rename(work.c_str(), file.c_str()) != 0) RaiseNotReplaced(file);
  if (step) step(5);
  SyncPath(platform::FolderOf(file), true);
  return backup;
}

bool TVelDatabase::RepairDatabase(std::string& log, bool keep_partial) {
  log.clear();
  last_backup_.clear();
  MaintenanceRun run(database_file_name_);
  const CopyHandlers handlers{BeforeRepair, OnRepairProgress, AfterRepair, "Repairing Database..."};
  bool ok = false;
  {
    ScopeGuard remove_on_failure([&]() noexcept { run.RemoveWork(); });
    ok = CopyDatabase(run.work, log, true, handlers, run);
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
    if (ok) last_backup_ = ReplaceFile(run, database_file_name_, OnMaintenanceStep);
    remove_on_failure.Dismiss();
  }
  if (!ok) {
    if (log.empty()) log = "Unknown error";
    run.RemoveWork();
  }
  return ok;
}

bool TVelDatabase::CompactDatabase() {
  CheckInactive();
  last_backup_.clear();
  MaintenanceRun run(database_file_name_);
  const CopyHandlers handlers{BeforeCompact, OnCompactProgress, AfterCompact,
                              "Compacting Database..."};
  std::string log;
  {
    ScopeGuard remove_on_failure([&]() noexcept { run.RemoveWork(); });
    const bool replaced = CopyDatabase(run.work, log, false, handlers, run) && !repair_lost_data_;
    if (replaced) last_backup_ = ReplaceFile(run, database_file_name_, OnMaintenanceStep);
    remove_on_failure.Dismiss();
    if (replaced) return true;
  }
  run.RemoveWork();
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
      "The damaged file is kept beside it as '";
  question += BackupFileName(database_file, "<date-time>", 1);
  question += "'.";
  return question;
}

std::string BackupFileName(const std::string& database_file, const std::string& stamp, int n) {
  std::string name = database_file;
  name += '.';
  name += stamp;
  if (n > 1) {
    name += '-';
    name += std::to_string(n);
  }
  name += ".bak";
  return name;
}

std::vector<std::string> BackupFilesOf(const std::string& database_file) {
  namespace fs = std::filesystem;
  // "." + YYYYMMDD-HHMMSS [+ "-n"] + ".bak" after the file's own name.
  auto is_backup = [](std::string_view tail) {
    if (tail.size() < 1 + 15 + 4 || tail[0] != '.' || !EndsWith(tail, ".bak")) return false;
    const std::string_view stamp = tail.substr(1, 15);
    return stamp[8] == '-' && std::all_of(stamp.begin(), stamp.end(), [](char c) {
             return c == '-' || (c >= '0' && c <= '9');
           });
  };
  std::vector<std::string> found = FilesBeside(database_file, is_backup);
  const size_t prefix = fs::path(database_file).filename().string().size() + 1;
  // Oldest first: the time, then the run of that second.
  auto run_of = [&](const std::string& p) {
    const std::string name = fs::path(p).filename().string();
    const std::string rest = name.substr(prefix + 15, name.size() - prefix - 15 - 4);
    return std::make_pair(name.substr(prefix, 15), rest.empty() ? 1 : std::atoi(rest.c_str() + 1));
  };
  std::sort(found.begin(), found.end(),
            [&](const std::string& a, const std::string& b) { return run_of(a) < run_of(b); });
  return found;
}

std::vector<std::string> StagingFilesOf(const std::string& database_file) {
  return FilesBeside(database_file, IsStagingTail);
}

std::vector<std::string> WorkFilesOf(const std::string& database_file) {
  return FilesBeside(database_file, IsWorkTail);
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
