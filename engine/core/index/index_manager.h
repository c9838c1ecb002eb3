#pragma once
// TVelBaseIndexManager: the indexes of one table object. It keeps the index definitions
// (temporary ones included), opens index objects on demand (at most one per ObjectID,
// shared by every cursor of the table), creates, empties and drops indexes, builds
// temporary indexes for sorted or keyed access by field lists, keeps every index in step
// with inserts, updates and deletes, and navigates in index order.
//
// Pages: a temporary index lives in the temporary page manager given to the constructor
// (disk tables pass one made for the table; memory and temporary tables pass their own
// page manager), every other index in the table's page manager.
//
// Invariants:
//   - a definition's RootPage always names the live root of its index (a rebuild copies the
//     new root back at once), so an index object opened again never uses a freed page;
//   - a temporary definition's ChangeCount equals the table's change counter only while the
//     index holds exactly the table's records; -1 (never a counter value) forces a rebuild.
//
// The manager takes no lock: callers hold the owning database object's lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/index/index.h"
#include "engine/core/index/index_owner.h"
#include "engine/core/schema/index_defs.h"

namespace vel {

class TVelFieldDefs;
class TVelPageManager;
class TVelStream;

class TVelBaseIndexManager {
 public:
  static constexpr const char* kTemporaryIndexPrefix = "TEMPORARY_INDEX_";

  // table and temporary_page_manager are borrowed and must outlive the manager.
  TVelBaseIndexManager(TVelIndexOwner* table, TVelPageManager* temporary_page_manager);
  virtual ~TVelBaseIndexManager();
  TVelBaseIndexManager(const TVelBaseIndexManager&) = delete;
  TVelBaseIndexManager& operator=(const TVelBaseIndexManager&) = delete;

  virtual void LoadFromStream(TVelStream& stream);
  // Temporary indexes are not written.
  virtual void SaveToStream(TVelStream& stream) const;
  // A repeated name raises 10424.
  virtual void SetIndexDefs(const TVelIndexDefs& index_defs);

  TVelPageManager* GetIndexPageManager(const TVelIndex& index) const;
  TVelIndexOwner* Table() const { return table_; }
  TVelIndexDefs& IndexDefs() { return index_defs_; }
  const TVelIndexDefs& IndexDefs() const { return index_defs_; }

  // ObjectID of an index whose leading columns serve the fields (another session's
  // temporary index never does), or -1.
  int32_t FindTemporaryIndex(const std::vector<std::string>& field_names,
                             const std::vector<std::string>& directions,
                             const TVelFieldDefs& field_defs, int32_t session_id,
                             const std::vector<std::string>& cases) const;
  // Builds and fills a temporary index owned by the session; its ObjectID.
  int32_t CreateTemporaryIndex(int32_t session_id, const std::vector<std::string>& field_names,
                               const std::vector<std::string>& cases,
                               const std::vector<std::string>& directions);
  // field_defs: the fields the names refer to (the table's when nullptr).
  int32_t FindOrCreateTemporaryIndex(int32_t session_id, const TVelFieldDefs* field_defs,
                                     const std::vector<std::string>& field_names,
                                     const std::vector<std::string>& cases,
                                     const std::vector<std::string>& directions);
  // Gives the definition a new ObjectID, appends a copy and builds the index (with fill,
  // filled with the records the session sees); a failure leaves no definition behind.
  int32_t AddIndex(int32_t session_id, TVelIndexDef& index_def, bool fill);
  // Builds every listed index (a table being created).
  void CreateAllIndexes(int32_t session_id, bool fill);

  // The open object, opened now when it was not (20018 when no definition has the ID).
  TVelIndex* GetIndex(int32_t object_id);
  void DropIndex(int32_t session_id, int32_t object_id);
  void EmptyIndex(int32_t session_id, int32_t object_id);
  void EmptyAllIndexes(int32_t session_id);

  // Navigation in the order of info.IndexID (Mode grmNext or grmPrior).
  void GetRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                 TVelIndexPositionCache* cache);
  // What a step from a cursor's record places itself by in the order of index_id: nil
  // for the record read again by its ID (`read`: whether there was one, into `buffer`)
  // while it is the row the cursor stood on, the same key (the same ID is given); else
  // `kept`, the copy of that row as the cursor read it (TVelIndexPositionCache::StoodOn).
  // Another session or workstation may have deleted the row, and a new row taken its slot
  // under the same ID, or moved its key: a step placed by the read would jump there, so it
  // goes on from where the row stood, to the next (prior) entry stored now. Gone with no
  // copy kept raises 20334.
  const uint8_t* KeptCopyToPlaceBy(int32_t index_id, bool read, const uint8_t* buffer,
                                   const uint8_t* kept);
  // Whether two buffers of the table's records, read from one record slot at two times,
  // hold the same row with other values, as the table's keys tell rows apart: the table
  // has a unique (or primary) index, and every such index gives both the same key. A slot
  // a delete freed may hold a new row of another key; without a unique index nothing but
  // the values tells rows apart, and the answer is false.
  bool SameRowByUniqueKeys(const uint8_t* a, const uint8_t* b);

  void InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                    const TVelRecordID& record_id);
  // old_buffer: the record before the edit (nullptr refuses a key change, 20250).
  void UpdateRecord(int32_t session_id, const uint8_t* old_buffer, const uint8_t* record_buffer,
                    const TVelRecordID& record_id);
  // Reads the stored record into the buffer first, so the entries to delete are found by
  // the stored values; a record that no longer exists changes nothing.
  void DeleteRecord(int32_t session_id, uint8_t* record_buffer, const TVelRecordID& record_id);
  // Rows inserted from BeginSortedBuilds to FinishSortedBuilds have the entries of every
  // index that was empty at the start (not a temporary one) written at the end in key
  // order (TVelBTreeRecordIndex::BeginSortedBuild); uniqueness is checked row by row as
  // before. DropSortedBuilds forgets the collected entries when the rows are rolled back.
  void BeginSortedBuilds(int32_t session_id);
  void FinishSortedBuilds(int32_t session_id);
  void DropSortedBuilds();
  // Rebuilds every temporary index that missed changes of the table (its ChangeCount is
  // not the table's change counter); nothing while a rebuild runs, nor the index being
  // made. Each is rebuilt for the session that owns it.
  void RebuildTemporaryIndexes();
  // After a rollback the change counter can come back to a value it had before: makes every
  // temporary index stale so the next RebuildTemporaryIndexes builds it again.
  void InvalidateTemporaryIndexes();
  // Renames the field in every index column that names it, ignoring case.
  void RenameField(const std::string& old_name, const std::string& new_name);

  // Index objects open now (for tests and diagnostics).
  int32_t OpenIndexCount() const { return static_cast<int32_t>(indexes_.size()); }

 protected:
  // A new index object of the kind every index of the engine uses.
  virtual std::unique_ptr<TVelIndex> NewIndexObject();

 private:
  TVelIndex* FindIndexObject(int32_t object_id) const;
  TVelIndex* OpenIndexObject(int32_t object_id);
  void FreeIndexObject(int32_t object_id);
  void CreateIndexObject(int32_t session_id, TVelIndexDef& index_def, bool fill);
  // Inserts every record the session sees.
  // Inserts every record; a unique or primary index refuses a repeated key (30320, 30319).
  // Returns the table's change counter the records were read at (-1: it moved meanwhile,
  // another workstation's change read in part).
  int32_t FillIndex(int32_t session_id, TVelIndex& index);
  // A new index over a BLOB or memo column is refused (20041).
  void CheckIndexableColumns(const TVelIndexDef& index_def) const;

  TVelIndexOwner* table_;
  TVelIndexDefs index_defs_;
  std::vector<std::unique_ptr<TVelIndex>> indexes_;
  TVelPageManager* table_page_manager_;
  TVelPageManager* temporary_page_manager_;
  bool rebuilding_ = false;
  // The index whose first fill runs (-1: none), which RebuildTemporaryIndexes leaves alone.
  int32_t creating_ = -1;
};

}  // namespace vel
