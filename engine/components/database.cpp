#include "engine/components/database.h"

#include <algorithm>
#include <filesystem>

#include "engine/components/components.h"
#include "engine/components/dataset.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/repair_questions.h"
#include "engine/components/session.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/storage/disk_table_files.h"
#include "platform/dataset/fields.h"
#include "platform/text/cp874.h"

namespace vel {

using platform::dataset::EDatabaseError;

namespace {
constexpr int32_t kWrongPassword = 30445;

bool IsProcessDatabase(const std::string& name) { return name == "MEMORY" || name == "TEMP"; }
}  // namespace

TVelDatabaseDialogs& DatabaseDialogs() {
  static TVelDatabaseDialogs dialogs;
  return dialogs;
}

TVelDatabase::TVelDatabase(TVelSession* session)
    : session_component_(session ? session : Sessions().FindSession(std::string())) {
  if (session_component_) session_component_->AddDatabase(this);
}

TVelDatabase::~TVelDatabase() {
  // The engine session is disconnected regardless; nobody is left to tell.
  CleanupQuietly([&] { Close(); });
  if (component_owner_) component_owner_->RemoveComponent(*this);
  if (session_component_) session_component_->RemoveDatabase(this);
}

void TVelDatabase::DetachSession() {
  ScopeGuard forget_session([this]() noexcept {
    session_component_ = nullptr;
    session_name_.clear();
  });
  Close();
}

const std::string& TVelDatabase::SessionName() const {
  return session_component_ ? session_component_->SessionName() : session_name_;
}

void TVelDatabase::SetSessionName(const std::string& name) {
  TVelSession* target = Sessions().FindSession(name);
  if (target == session_component_ && (target != nullptr || name == session_name_)) return;
  CheckInactive();
  // Validated before anything changes: a refused name leaves the component as it was.
  if (target != nullptr && target != session_component_ && !database_name_.empty())
    ValidateName(*target, database_name_);
  MoveToSession(target);
  session_name_ = name;
}

void TVelDatabase::MoveToSession(TVelSession* target) {
  if (target == session_component_) return;
  if (session_component_) session_component_->RemoveDatabase(this);
  session_component_ = target;
  if (target) target->AddDatabase(this);
}

void TVelDatabase::ResolveSession(bool activate) {
  const std::string name = SessionName();
  TVelSession* target = activate ? &Sessions().GetSession(name) : Sessions().FindSession(name);
  if (target != session_component_) {
    if (target != nullptr && !database_name_.empty()) ValidateName(*target, database_name_);
    MoveToSession(target);
  }
  if (activate && !target->Active()) target->SetActive(true);
}

TVelDatabase* TVelDatabase::NameClash(TVelSession& session, const std::string& name,
                                      bool free_unused) {
  for (int32_t i = 0; i < session.DatabaseCount(); ++i) {
    TVelDatabase* other = session.GetDatabase(i);
    if (other == this || !platform::dataset::SameName(other->DatabaseName(), name)) continue;
    // A pair that shares its handle stands by design.
    if (HandleShared && other->HandleShared) continue;
    // One the session made for a dataset stands for the name in the whole session; made
    // on demand and unused, it gives way.
    if (other->MadeBySession()) {
      if (other->RefCount() > 0) return other;
      if (!free_unused) continue;
      if (session.FreeUnusedMadeDatabase(other)) return NameClash(session, name, free_unused);
      return other;
    }
    // Windows of one class each have their own component of the name.
    if (other->Owner != Owner) continue;
    return other;
  }
  return nullptr;
}

void TVelDatabase::ValidateName(TVelSession& session, const std::string& name) {
  if (NameClash(session, name, true) != nullptr)
    throw EDatabaseError("Cannot perform this operation on an open database");
}

void TVelDatabase::CheckDatabaseName() const {
  if (database_name_.empty() && !made_by_session_) throw EDatabaseError("Database name missing");
}

void TVelDatabase::CheckInactive() const {
  if (Connected()) throw EDatabaseError("Cannot perform this operation on an open database");
}

void TVelDatabase::CheckActive() const {
  if (!Connected()) throw EDatabaseError("Cannot perform this operation on a closed database");
}

void TVelDatabase::SetDatabaseFileName(const std::string& name) {
  if (name == database_file_name_) return;
  Close();
  database_file_name_ = name;
}

void TVelDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  CheckInactive();
  if (session_component_ && !name.empty()) ValidateName(*session_component_, name);
  database_name_ = name;
}

std::unique_ptr<TVelLocalSession> TVelDatabase::MakeSession() const {
  auto s = std::make_unique<TVelLocalSession>();
  s->DatabaseName = database_name_;
  // The process databases are chosen by DatabaseName; the file name names a file.
  if (IsProcessDatabase(database_file_name_) && !IsProcessDatabase(database_name_))
    s->DatabaseName = database_file_name_;
  s->DatabaseFileName = database_file_name_;
  // The file keeps the password's CP874 bytes, as every other text of the engine.
  s->Password.text = ToEngineText(Password, "Password");
  s->Password.algorithm = CryptoAlgorithm;
  s->PageSize = PageSize;
  s->PagesPerExtent = PagesPerExtent;
  s->MaxConnections = MaxConnections;
  s->read_only = ReadOnly;
  s->exclusive = Exclusive;
  s->salvage = salvage_open_;
  s->multi_user = MultiUser;
  s->FileLayerFactory = FileLayerFactory;
  return s;
}

void TVelDatabase::Connect() {
  for (;;) {
    std::shared_ptr<TVelLocalSession> s = MakeSession();
    try {
      s->SetConnected(true);
    } catch (const EVelException& e) {
      if (e.NativeError() != kWrongPassword) throw;
      bool retry = false;
      if (OnPassword) {
        OnPassword(*this, retry);
      } else if (DatabaseDialogs().AskPassword) {
        std::string typed;
        retry = DatabaseDialogs().AskPassword(*this, typed);
        if (retry) Password = typed;
      }
      if (!retry) throw;
      continue;
    }
    needs_repair_ = s->needs_repair;
    session_ = std::move(s);
    return;
  }
}

bool TVelDatabase::TakeOverSharedSession() {
  if (!HandleShared || database_name_.empty()) return false;
  // The engine session is taken only where it is the one this component would open: the
  // same database, a password that is this component's too and the mode it asks (single-
  // or multi-user). Another file or password gets a session of its own (which checks the
  // password), never another file's data; another mode gets the answer of its own open
  // (20235 on a file this process has open in the other mode), never a session whose
  // locking it did not ask for. (A password no file can hold raises here as the own open
  // would.)
  const std::unique_ptr<TVelLocalSession> wanted = MakeSession();
  const bool process_db = IsProcessDatabase(wanted->DatabaseName);
  const std::string path = process_db ? std::string() : CanonicalDatabasePath(database_file_name_);
  for (int32_t i = 0; i < session_component_->DatabaseCount(); ++i) {
    TVelDatabase* other = session_component_->GetDatabase(i);
    if (other == this || !other->HandleShared || !other->Connected()) continue;
    if (!platform::dataset::SameName(other->DatabaseName(), database_name_)) continue;
    const TVelLocalSession& s = *other->session_;
    const bool same_database = process_db ? s.DatabaseName == wanted->DatabaseName
                                          : !IsProcessDatabase(s.DatabaseName) &&
                                                CanonicalDatabasePath(s.DatabaseFileName) == path;
    if (!same_database || s.Password.text != wanted->Password.text) continue;
    if (s.multi_user != wanted->multi_user) continue;
    session_ = other->session_;
    shared_session_ = true;
    // The mode obtained: read-only when either asked it (this one's cursors stay
    // read-only as it asked).
    ReadOnly = ReadOnly || session_->read_only;
    return true;
  }
  return false;
}

void TVelDatabase::Open() {
  if (Connected()) return;
  CheckDatabaseName();
  ResolveSession(true);
  TVelSession& session = *session_component_;
  session.LockSession();
  ScopeGuard unlock([&session]() noexcept { session.UnlockSession(); });
  if (TakeOverSharedSession()) return;
  const bool process_db =
      IsProcessDatabase(database_name_) || IsProcessDatabase(database_file_name_);
  if (!made_by_session_ && !process_db && !std::filesystem::exists(database_file_name_))
    throw EDatabaseFileMissing(database_file_name_);
  Connect();
  if (needs_repair_ && !SilentMode) {
    bool do_repair = false;
    TVelDiskDatabaseData* disk = session_->DiskDatabase();
    const bool old_format = disk && disk->DiskPageManager() &&
                            disk->DiskPageManager()->GetDatabaseHeader().version < kMinimumVersion;
    if (old_format) {
      if (!in_repair_) {
        if (DatabaseDialogs().Inform) {
          DatabaseDialogs().Inform(
              "Database file you are opening is of old format. It will be converted to the "
              "current Velmoran Database format now. It is recommended to make a backup of "
              "the database before continuing.");
        }
        do_repair = true;
      }
    } else if (OnNeedRepair) {
      OnNeedRepair(*this, do_repair);
    } else if (!in_repair_ && DatabaseDialogs().Confirm) {
      std::string question = "Database file was not correctly closed last time. ";
      question += kRepairQuestion;
      do_repair = DatabaseDialogs().Confirm(question);
    }
    if (do_repair) {
      session_.reset();
      in_repair_ = true;
      try {
        if (OnRepair)
          OnRepair(*this);
        else
          RepairFromOpen();
      } catch (const std::exception& e) {
        in_repair_ = false;
        RaiseFmt(kErrDatabaseConversionFailed, {std::string(e.what())});
      }
      in_repair_ = false;
      Connect();
    }
  }
  if (!session_->read_only && !needs_repair_ && !salvage_open_) AddMissingDefinitionCopies();
  ReadOnly = session_->read_only;
  CryptoAlgorithm = session_->Password.algorithm;
  PageSize = session_->PageSize;
  PagesPerExtent = session_->PagesPerExtent;
  MaxConnections = session_->MaxConnections;
}

void TVelDatabase::AddMissingDefinitionCopies() {
  // Made by the open that opens the file for this process, under the catalog's lock when
  // the file is shared; where another connection or workstation holds that lock, a later
  // open makes them. A table object already open keeps its definitions as read, so a copy
  // made under it could be made twice.
  TVelDiskDatabaseData* disk = session_->DiskDatabase();
  if (disk == nullptr || disk->Sessions().size() != 1 || disk->TableList() == nullptr) return;
  TVelDiskPageManager* pages = disk->DiskPageManager();
  const bool shared = pages->MultiUser();
  if (shared && !pages->LockTables()) return;
  ScopeGuard unlock([&]() noexcept {
    if (shared) CleanupQuietly([&] { pages->UnlockTables(); });
  });
  try {
    if (vel::AddMissingDefinitionCopies(pages, disk->TableList()->Entries()) > 0)
      pages->CommitSession(kSystemSessionID);
  } catch (const EVelException&) {
    // The copies are a safeguard, not the open's work: a file that cannot take them now
    // (a full disk, a page that does not read) opens as it is and gets them later.
    CleanupQuietly([&] { pages->RollbackSession(kSystemSessionID); });
  }
}

void TVelDatabase::Close() {
  if (!Connected()) return;
  CloseDataSets();
  // A dataset closing hands the component back to its session, which closes one that does
  // not keep its connection: that inner Close has done the work.
  if (!session_) return;
  std::shared_ptr<TVelLocalSession> s = std::move(session_);
  ref_count_ = 0;
  shared_session_ = false;
  if (s.use_count() > 1) {
    // Another component still works on the engine session: it stays connected. No change
    // of this component's outlives it, though: a transaction it began is rolled back.
    if (s->InTransaction() && s->transaction_starter == this) s->Rollback();
    return;
  }
  // Disconnecting rolls an open transaction back before the session goes.
  s->SetConnected(false);
}

void TVelDatabase::CloseDataSets() {
  // Queries first: their result tables may sit on tables the others have open. A dataset
  // may leave the list while another one closes, so each is looked up again.
  auto listed = [this](TVelDataSet* ds) {
    return std::find(datasets_.begin(), datasets_.end(), ds) != datasets_.end();
  };
  std::vector<TVelDataSet*> copy = datasets_;
  for (TVelDataSet* ds : copy)
    if (listed(ds) && ds->IsQuery()) ds->Disconnect();
  copy = datasets_;
  for (size_t i = copy.size(); i-- > 0;)
    if (listed(copy[i])) copy[i]->Disconnect();
}

void TVelDatabase::StartTransaction() {
  CheckActive();
  if (session_->InTransaction()) throw EDatabaseError("Database already in transaction");
  session_->StartTransaction();
  session_->transaction_starter = this;
}

void TVelDatabase::Commit(bool flush) {
  CheckActive();
  session_->Commit(flush);
}

void TVelDatabase::Rollback() {
  CheckActive();
  session_->Rollback();
}

bool TVelDatabase::InTransaction() const { return Connected() && session_->InTransaction(); }

void TVelDatabase::CreateDatabase() {
  CheckDatabaseName();
  CheckInactive();
  ResolveSession(true);
  TVelSession& session = *session_component_;
  session.LockSession();
  ScopeGuard unlock([&session]() noexcept { session.UnlockSession(); });
  std::unique_ptr<TVelLocalSession> s = MakeSession();
  if (!s) throw EDatabaseError("Cannot create database");
  s->CreateDatabase();
}

void TVelDatabase::DeleteDatabase() {
  CheckDatabaseName();
  CheckInactive();
  std::error_code ec;
  std::filesystem::remove(database_file_name_, ec);
}

void TVelDatabase::TruncateDatabase() {
  CheckDatabaseName();
  CheckInactive();
  Open();
  ScopeGuard close_on_failure([this]() noexcept { CleanupQuietly([this] { Close(); }); });
  if (TVelDiskDatabaseData* disk = session_->DiskDatabase()) disk->TruncateUnusedPages();
  close_on_failure.Dismiss();
  Close();
}

void TVelDatabase::GetTableNames(std::vector<std::string>& names) {
  // The file's names are CP874; the program, and the table component, speak UTF-8.
  const size_t from = names.size();
  auto in_utf8 = [&names, from] {
    for (size_t i = from; i < names.size(); ++i) names[i] = platform::text::Cp874ToUtf8(names[i]);
  };
  CleanupOnFailure listed_so_far(in_utf8);
  // A file that cannot be opened or read has no answer: its error goes to the caller, as
  // "no tables" would let a caller (a copy, a repair) carry on over a damaged file.
  if (Connected()) {
    session_->GetTableNames(names);
  } else {
    Open();
    ScopeGuard close_on_failure([this]() noexcept { CleanupQuietly([this] { Close(); }); });
    session_->GetTableNames(names);
    close_on_failure.Dismiss();
    Close();
  }
  listed_so_far.Dismiss();
  in_utf8();
}

bool TVelDatabase::TableExists(const std::string& table_name) {
  Open();
  return session_->TableExists(ToEngineText(table_name, "TableName"));
}

void TVelDatabase::AddDataSet(TVelDataSet* dataset) {
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end())
    datasets_.push_back(dataset);
}

void TVelDatabase::RemoveDataSet(TVelDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

}  // namespace vel
