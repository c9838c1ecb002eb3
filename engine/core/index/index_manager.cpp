#include "engine/core/index/index_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/btree_index.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/field_defs.h"

namespace vel {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A stale temporary index (-1) stays stale: counting on from -1 could meet the table's
// counter while the index still misses the changes that made it stale.
void CountIndexChange(TVelIndexDef& def) {
  if (def.ChangeCount != -1) def.ChangeCount = CheckedAdd32(def.ChangeCount, 1);
}

}  // namespace

void TVelIndex::CreateIndex(int32_t /*session_id*/, TVelIndexDef& index_def) {
  if (def_.get() == &index_def) return;
  auto copy = std::make_unique<TVelIndexDef>();
  copy->Assign(index_def);
  def_ = std::move(copy);
}

void TVelIndex::OpenIndex(const TVelIndexDef& index_def) {
  auto copy = std::make_unique<TVelIndexDef>();
  copy->Assign(index_def);
  def_ = std::move(copy);
}

TVelBaseIndexManager::TVelBaseIndexManager(TVelIndexOwner* table,
                                           TVelPageManager* temporary_page_manager)
    : table_(table),
      table_page_manager_(table ? table->GetTablePageManager() : nullptr),
      temporary_page_manager_(temporary_page_manager) {}

TVelBaseIndexManager::~TVelBaseIndexManager() {
  while (!indexes_.empty()) indexes_.erase(indexes_.begin());
}

void TVelBaseIndexManager::LoadFromStream(TVelStream& stream) {
  index_defs_.LoadFromStream(stream);
}

void TVelBaseIndexManager::SaveToStream(TVelStream& stream) const {
  index_defs_.SaveToStream(stream);
}

void TVelBaseIndexManager::SetIndexDefs(const TVelIndexDefs& index_defs) {
  index_defs_.Assign(index_defs);
}

TVelPageManager* TVelBaseIndexManager::GetIndexPageManager(const TVelIndex& index) const {
  if (index.Def() && index.Def()->Temporary) return temporary_page_manager_;
  return table_page_manager_;
}

int32_t TVelBaseIndexManager::FindTemporaryIndex(const std::vector<std::string>& field_names,
                                                 const std::vector<std::string>& directions,
                                                 const TVelFieldDefs& field_defs,
                                                 int32_t session_id,
                                                 const std::vector<std::string>& cases) const {
  return index_defs_.FindIndexForColumns(field_names, directions, field_defs, session_id, cases);
}

int32_t TVelBaseIndexManager::CreateTemporaryIndex(int32_t session_id,
                                                   const std::vector<std::string>& field_names,
                                                   const std::vector<std::string>& cases,
                                                   const std::vector<std::string>& directions) {
  TVelIndexDef def;
  def.Name = MakeUniqueName(kTemporaryIndexPrefix, [this](const std::string& name) {
    const std::string wanted = Upper(name);
    for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
      if (Upper(index_defs_.GetItem(i).Name) == wanted) return true;
    }
    return false;
  });
  def.Temporary = true;
  def.IndexKind = 0;
  def.IsUnique = false;
  def.IsPrimary = false;
  def.SetColumns(field_names, directions, cases);
  def.OwnerSessionID = session_id;
  def.ChangeCount = table_->GetChangeCounter();
  return AddIndex(session_id, def, true);
}

int32_t TVelBaseIndexManager::FindOrCreateTemporaryIndex(
    int32_t session_id, const TVelFieldDefs* field_defs,
    const std::vector<std::string>& field_names, const std::vector<std::string>& cases,
    const std::vector<std::string>& directions) {
  if (!field_defs) field_defs = table_->GetIndexFieldDefs();
  if (field_defs) {
    const int32_t id = FindTemporaryIndex(field_names, directions, *field_defs, session_id, cases);
    if (id != -1) return id;
  }
  return CreateTemporaryIndex(session_id, field_names, cases, directions);
}

int32_t TVelBaseIndexManager::AddIndex(int32_t session_id, TVelIndexDef& index_def, bool fill) {
  index_def.ObjectID = table_->GetNextObjectID();
  index_defs_.AddIndexDef().Assign(index_def);
  CreateIndexObject(session_id, index_def, fill);
  return index_def.ObjectID;
}

void TVelBaseIndexManager::CreateAllIndexes(int32_t session_id, bool fill) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    CreateIndexObject(session_id, index_defs_.GetItem(i), fill);
  }
}

int32_t TVelBaseIndexManager::FillIndex(int32_t session_id, TVelIndex& index) {
  const TVelIndexDef* def = index.Def();
  // A unique index over rows that already repeat a key would promise what the table does
  // not hold; the constraint it brings would never be checked against those rows.
  const bool unique = def != nullptr && (def->IsUnique || def->IsPrimary);
  const auto refuse = [&] {
    RaiseFmt(def->IsPrimary ? kErrPrimaryKeyDuplicate : kErrUniqueDuplicate,
             {ProgramName(def->Name)});
  };
  // A read of a shared file first brings the table's counters up to date: the rows are
  // read at the counter the first read saw, while no other read saw it move.
  bool read = false;
  int32_t read_at = -1;
  const auto each_record = [&](const TVelIndexOwner::RecordVisitor& visit) {
    table_->ForEachRecord(session_id, [&](const uint8_t* buffer, const TVelRecordID& id) {
      if (!read) read_at = table_->GetChangeCounter();
      read = true;
      visit(buffer, id);
    });
    const int32_t now = table_->GetChangeCounter();
    return !read || read_at == now ? now : -1;
  };
  // A new index is empty: its entries go in sorted, in one pass, when its kind can.
  if (index.BeginSortedBuild(session_id, false)) {
    int32_t filled_at = -1;
    {
      CleanupOnFailure undo([&] { index.DropSortedBuild(); });
      filled_at = each_record([&](const uint8_t* buffer, const TVelRecordID& id) {
        index.InsertRecord(session_id, buffer, id);
      });
    }
    if (!index.FinishSortedBuild(session_id, unique)) refuse();
    return filled_at;
  }
  return each_record([&](const uint8_t* buffer, const TVelRecordID& id) {
    if (unique && !index.IsKeyUnique(session_id, buffer)) refuse();
    index.InsertRecord(session_id, buffer, id);
  });
}

void TVelBaseIndexManager::CheckIndexableColumns(const TVelIndexDef& index_def) const {
  const TVelFieldDefs* fields = table_->GetIndexFieldDefs();
  if (fields == nullptr) return;
  for (int32_t i = 0; i < index_def.GetColumnCount(); ++i) {
    const TVelFieldDef* field = fields->Find(index_def.GetColumn(i).FieldName);
    // BLOB and memo values have no key form: the record holds only their reference, so
    // every later insert or positioning through the index would fail.
    if (field != nullptr && IsBlobDataType(field->StorageType)) {
      RaiseFmt(kErrUnindexableField, {ProgramName(index_def.Name), ProgramName(field->Name),
                                      StorageTypeToName(field->StorageType)});
    }
  }
}

void TVelBaseIndexManager::CreateIndexObject(int32_t session_id, TVelIndexDef& index_def,
                                             bool fill) {
  const int32_t object_id = index_def.ObjectID;
  // The definition may be the list's own; the index writes RootPage into what it is given,
  // so work on a copy and store the copy back.
  TVelIndexDef built;
  built.Assign(index_def);
  std::unique_ptr<TVelIndex> transient;
  bool created = false;
  {
    CleanupOnFailure undo([&] {
      const int32_t position = index_defs_.IndexOfObjectID(object_id);
      if (position >= 0) index_defs_.Delete(position);
      // The refused index gives its pages back, so that nothing of it stays in the file.
      // The first failure is the one to report; a second one while dropping adds nothing.
      if (created) transient->DropIndex(session_id);
    });
    if (!built.Temporary) CheckIndexableColumns(built);
    transient = NewIndexObject();
    transient->CreateIndex(session_id, built);
    created = true;
    if (fill) {
      // Not rebuilt by a read of its own fill that finds another workstation's change
      // (RebuildTemporaryIndexes): its entry in the list has no root yet, and the fill
      // reads the rows as they are now.
      const int32_t was_creating = creating_;
      creating_ = object_id;
      ScopeGuard restore([&]() noexcept { creating_ = was_creating; });
      const int32_t filled_at = FillIndex(session_id, *transient);
      if (built.Temporary) built.ChangeCount = filled_at;
      built.RootPage = transient->Def()->RootPage;
    }
  }
  index_def.RootPage = built.RootPage;
  const int32_t position = index_defs_.IndexOfObjectID(object_id);
  if (position >= 0) index_defs_.GetItem(position).Assign(built);
  // An object opened before from the old definition would name the old root.
  FreeIndexObject(object_id);
}

TVelIndex* TVelBaseIndexManager::FindIndexObject(int32_t object_id) const {
  for (const auto& index : indexes_) {
    if (index->Def() && index->Def()->ObjectID == object_id) return index.get();
  }
  return nullptr;
}

TVelIndex* TVelBaseIndexManager::OpenIndexObject(int32_t object_id) {
  const int32_t position = index_defs_.IndexOfObjectID(object_id);
  if (position < 0) Raise(kErrIndexNotFound);
  std::unique_ptr<TVelIndex> index = NewIndexObject();
  index->OpenIndex(index_defs_.GetItem(position));
  indexes_.push_back(std::move(index));
  return indexes_.back().get();
}

void TVelBaseIndexManager::FreeIndexObject(int32_t object_id) {
  auto it = std::find_if(indexes_.begin(), indexes_.end(), [object_id](const auto& index) {
    return index->Def() && index->Def()->ObjectID == object_id;
  });
  if (it != indexes_.end()) indexes_.erase(it);
}

TVelIndex* TVelBaseIndexManager::GetIndex(int32_t object_id) {
  TVelIndex* index = FindIndexObject(object_id);
  return index ? index : OpenIndexObject(object_id);
}

void TVelBaseIndexManager::DropIndex(int32_t session_id, int32_t object_id) {
  GetIndex(object_id)->DropIndex(session_id);
  FreeIndexObject(object_id);
  const int32_t position = index_defs_.IndexOfObjectID(object_id);
  if (position >= 0) index_defs_.Delete(position);
}

void TVelBaseIndexManager::EmptyIndex(int32_t session_id, int32_t object_id) {
  GetIndex(object_id)->EmptyIndex(session_id);
  FreeIndexObject(object_id);
}

void TVelBaseIndexManager::EmptyAllIndexes(int32_t session_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    EmptyIndex(session_id, index_defs_.GetItem(i).ObjectID);
  }
}

void TVelBaseIndexManager::GetRecord(int32_t session_id, TVelNavigationInfo& info,
                                     int32_t change_counter, TVelIndexPositionCache* cache) {
  const uint8_t* key_record = nullptr;
  if (!info.BOF && !info.EOF_) {
    // The index builds the current record's key from the buffer.
    TVelNavigationInfo current = info;
    current.Mode = grmCurrent;
    current.BOF = 0;
    current.EOF_ = 0;
    // Read whole: a record a stored test refuses is not copied, and its key is needed.
    current.StoredTest = nullptr;
    table_->GetIndexedRecord(session_id, current);
    key_record =
        KeptCopyToPlaceBy(info.IndexID, current.Result == nrOK, info.Buffer,
                          cache != nullptr ? cache->StoodOn(info.IndexID, info.RecordID) : nullptr);
  }
  info.KeyRecord = key_record;
  ScopeGuard forget([&info]() noexcept { info.KeyRecord = nullptr; });
  GetIndex(info.IndexID)->GetRecord(session_id, info, change_counter, cache);
}

const uint8_t* TVelBaseIndexManager::KeptCopyToPlaceBy(int32_t index_id, bool read,
                                                       const uint8_t* buffer, const uint8_t* kept) {
  if (!read) {
    // Without the copy the step cannot know where it stood, and says so rather than
    // answer from a buffer the read left as it was.
    if (kept == nullptr) RaiseFmt(kErrCurrentRecordGone, {index_id});
    return kept;
  }
  if (kept == nullptr) return nullptr;
  // The same bytes are the same row: the usual step pays one comparison of the record.
  const int32_t size = table_->IndexedRecordSize();
  if (size > 0 && std::memcmp(buffer, kept, static_cast<size_t>(size)) == 0) return nullptr;
  TVelIndex* index = GetIndex(index_id);
  const int32_t columns = index->Def() != nullptr ? index->Def()->GetColumnCount() : 1;
  return index->CompareRecordKeys(buffer, kept, columns) == 0 ? nullptr : kept;
}

bool TVelBaseIndexManager::SameRowByUniqueKeys(const uint8_t* a, const uint8_t* b) {
  bool keyed = false;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    const TVelIndexDef& def = index_defs_.GetItem(i);
    if (def.Temporary || (!def.IsUnique && !def.IsPrimary)) continue;
    // Whole values, not the stored key's leading bytes: two codes that share their first
    // characters are two rows.
    if (GetIndex(def.ObjectID)->CompareRecordKeys(a, b, def.GetColumnCount()) != 0) return false;
    keyed = true;
  }
  return keyed;
}

void TVelBaseIndexManager::InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                                        const TVelRecordID& record_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TVelIndexDef& def = index_defs_.GetItem(i);
    TVelIndex* index = GetIndex(def.ObjectID);
    index->InsertRecord(session_id, record_buffer, record_id);
    CountIndexChange(def);
    if (def.RootPage != index->Def()->RootPage) def.RootPage = index->Def()->RootPage;
  }
}

void TVelBaseIndexManager::UpdateRecord(int32_t session_id, const uint8_t* old_buffer,
                                        const uint8_t* record_buffer,
                                        const TVelRecordID& record_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TVelIndexDef& def = index_defs_.GetItem(i);
    GetIndex(def.ObjectID)->UpdateRecord(session_id, old_buffer, record_buffer, record_id);
    CountIndexChange(def);
  }
}

void TVelBaseIndexManager::DeleteRecord(int32_t session_id, uint8_t* record_buffer,
                                        const TVelRecordID& record_id) {
  TVelNavigationInfo info;
  info.Mode = grmCurrent;
  info.RecordID = record_id;
  info.Buffer = record_buffer;
  table_->GetIndexedRecord(session_id, info);
  if (info.Result == nrError) return;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TVelIndexDef& def = index_defs_.GetItem(i);
    GetIndex(def.ObjectID)->DeleteRecord(session_id, record_buffer, record_id);
    CountIndexChange(def);
  }
}

void TVelBaseIndexManager::BeginSortedBuilds(int32_t session_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    const TVelIndexDef& def = index_defs_.GetItem(i);
    if (!def.Temporary) GetIndex(def.ObjectID)->BeginSortedBuild(session_id, true);
  }
}

void TVelBaseIndexManager::FinishSortedBuilds(int32_t session_id) {
  {
    CleanupOnFailure undo([&] { DropSortedBuilds(); });
    for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
      GetIndex(index_defs_.GetItem(i).ObjectID)->FinishSortedBuild(session_id, false);
    }
  }
}

void TVelBaseIndexManager::DropSortedBuilds() {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    if (TVelIndex* index = FindIndexObject(index_defs_.GetItem(i).ObjectID)) {
      index->DropSortedBuild();
    }
  }
}

void TVelBaseIndexManager::RebuildTemporaryIndexes() {
  if (rebuilding_) return;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TVelIndexDef& def = index_defs_.GetItem(i);
    const int32_t counter = table_->GetChangeCounter();
    if (!def.Temporary || def.ChangeCount == counter || def.ObjectID == creating_) continue;
    struct Guard {
      bool& flag;
      explicit Guard(bool& f) : flag(f) { flag = true; }
      ~Guard() { flag = false; }
    } guard(rebuilding_);
    TVelIndex* index = GetIndex(def.ObjectID);
    // Rebuilt for the session that owns it: that session alone uses the index, and only
    // its own pages are visible to it before they are committed.
    index->RebuildIndex(def.OwnerSessionID);
    FillIndex(def.OwnerSessionID, *index);
    // The rebuild freed the old root; the definition follows the new one at once.
    def.RootPage = index->Def()->RootPage;
    def.ChangeCount = counter;
  }
}

void TVelBaseIndexManager::InvalidateTemporaryIndexes() {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TVelIndexDef& def = index_defs_.GetItem(i);
    if (def.Temporary) def.ChangeCount = -1;
  }
}

void TVelBaseIndexManager::RenameField(const std::string& old_name, const std::string& new_name) {
  const std::string wanted = Lower(old_name);
  auto rename = [&](TVelIndexDef& def) {
    for (TVelIndexColumn& column : def.Columns) {
      if (Lower(column.FieldName) == wanted) column.FieldName = new_name;
    }
  };
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) rename(index_defs_.GetItem(i));
  for (auto& index : indexes_) {
    if (index->Def()) rename(*index->Def());
  }
}

std::unique_ptr<TVelIndex> TVelBaseIndexManager::NewIndexObject() {
  return std::make_unique<TVelBTreeIndex>(this);
}

}  // namespace vel
