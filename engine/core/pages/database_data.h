#pragma once
// TVelDatabaseData: the engine's object for one open database (a disk file, "MEMORY" or
// "TEMP"). It owns the page manager and the re-entrant lock that serialises, within the
// process, all work on the database, its page manager, tables and cursors. Sessions connect
// and disconnect through it, table objects are found or made through it, and commit and
// rollback of a session go through it.
//
// DatabaseDataList: the process-wide list of open database objects, through which sessions
// naming the same database share one object. It does not own them; a database object
// leaves the list in its destructor. Whoever frees a database object (after
// FreeIfNoSessions says it may) takes the list's lock around finding, connecting,
// disconnecting and freeing.
//
// Also here: the routines that copy one field value between a record buffer and a caller's
// buffer. A record buffer is the null bitmap (ceil(field count / 8) bytes, bit n of byte
// n div 8 set = field n null) followed by the fields at their memory offsets.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/pages/database_session.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

// An open table object as its database sees it (the table layer's TVelTableData). The
// database owns its open table objects; a table object takes itself out of the list when
// it is destroyed.
class TVelDatabaseTable {
 public:
  virtual ~TVelDatabaseTable() = default;
  // The name the table was opened under.
  virtual const std::string& TableName() const = 0;
  // After the session's pages were rolled back: what the table keeps beside its pages.
  virtual void RollbackTable(int32_t session_id) = 0;
  // Gives back the read locks the table keeps between the reads of a run (every session of
  // the process); their next read takes them again. Nothing for tables without runs.
  virtual void GiveBackRunReadLocks() {}
  // The database file is about to close: nothing kept for a later open may outlive it.
  virtual void FileClosing() {}
};

class TVelDatabaseData {
 public:
  TVelDatabaseData() = default;
  // Frees the open table objects, the first one first, and leaves DatabaseDataList.
  virtual ~TVelDatabaseData();
  TVelDatabaseData(const TVelDatabaseData&) = delete;
  TVelDatabaseData& operator=(const TVelDatabaseData&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  std::recursive_mutex& Mutex() { return lock_; }

  // Adds the session (not owned) to the connected sessions; its session ID becomes 0.
  virtual void ConnectSession(TVelDatabaseSession* session);
  // Takes the session out of the list; nothing when it is not connected.
  virtual void DisconnectSession(TVelDatabaseSession* session);
  // True when no session is connected: the owner may then destroy the object (called after
  // each disconnect).
  virtual bool FreeIfNoSessions();
  // Appends the name of every open table object.
  virtual void GetTablesList(std::vector<std::string>& names);
  virtual void CreateDatabase() {}
  // Makes, registers and returns the table object for the name.
  virtual TVelDatabaseTable* CreateTableData(const std::string& table_name) = 0;
  // The first open table object whose name equals table_name with ASCII letters folded to
  // upper case (Thai has no case); nullptr when none.
  virtual TVelDatabaseTable* FindTableData(const std::string& table_name);
  // FindTableData, else CreateTableData.
  virtual TVelDatabaseTable* GetTableData(const std::string& table_name);
  virtual int32_t GetNextObjectID() = 0;
  // Commits the session's pages; the flush flag belongs to the disk database.
  virtual void Commit(int32_t session_id, bool flush);
  virtual void Rollback(int32_t session_id);
  virtual void Flush() {}

  // Whether GetTablesList names the table, compared without regard to ASCII case.
  bool TableExists(const std::string& name);

  // Takes ownership of an open table object.
  void AddTableData(std::unique_ptr<TVelDatabaseTable> table);
  // Takes a table object out of the list without freeing it; nothing when it is not there.
  void RemoveTableData(const TVelDatabaseTable* table);
  // Frees an open table object of this database; false (nothing done) when it is not in
  // the list.
  bool FreeTableData(const TVelDatabaseTable* table);
  int32_t TableDataCount() const { return static_cast<int32_t>(tables_.size()); }
  // GiveBackRunReadLocks of every open table object.
  void GiveBackRunReadLocks();
  const std::vector<TVelDatabaseSession*>& Sessions() const { return sessions_; }

  TVelPageManager* PageManager() const { return page_manager_.get(); }
  void SetPageManager(std::unique_ptr<TVelPageManager> manager) {
    page_manager_ = std::move(manager);
  }

  std::string database_name;
  bool read_only = false;
  bool multi_user = false;
  // Two settings carried for the database's users; nothing here reads them.
  int32_t setting_a = 20;
  int32_t setting_b = 50;

 protected:
  // Frees the open table objects, the first one first.
  void FreeAllTableData();

  std::recursive_mutex lock_;
  std::unique_ptr<TVelPageManager> page_manager_;
  std::vector<std::unique_ptr<TVelDatabaseTable>> tables_;
  std::vector<TVelDatabaseSession*> sessions_;
};

// Names of databases and tables compare with ASCII letters folded to upper case.
bool SameObjectName(const std::string& a, const std::string& b);

// The process-wide list of open database objects (not owned). Lock it around find,
// connect, disconnect and free; its lock is re-entrant.
class TVelDatabaseDataList {
 public:
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  std::recursive_mutex& Mutex() { return lock_; }

  void Add(TVelDatabaseData* database);
  // Nothing when the object is not in the list.
  void Remove(const TVelDatabaseData* database);
  bool Contains(const TVelDatabaseData* database);
  int32_t Count();
  // The first object, in list order, that the test accepts; nullptr when none.
  TVelDatabaseData* Find(const std::function<bool(const TVelDatabaseData&)>& test);

 private:
  std::recursive_mutex lock_;
  std::vector<TVelDatabaseData*> databases_;
};

TVelDatabaseDataList& DatabaseDataList();

// Where one field lives in a record buffer: its SQL type (1 to 36), memory offset and
// memory size, as the field definitions give them.
struct RecordFieldLayout {
  uint8_t sql_type = 0;
  int32_t memory_offset = 0;
  int32_t memory_size = 0;
};

// Copies field field_no out of record into destination with the engine's widenings
// (SHORTINT -> int16, CARDINAL -> int64, SINGLE and EXTENDED -> double). False when the
// field is null. The field number and the record buffer are checked before the null bit
// is read.
bool GetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        void* destination, const void* record);
// Copies source into field field_no of record with the mirror narrowings; a nil source or
// an empty string makes the field null.
void SetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        const void* source, void* record);
bool CompareBuffers(const void* a, const void* b, int64_t length);

}  // namespace vel
