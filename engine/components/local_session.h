#pragma once
// TVelLocalSession: a session on a database object of this process. Every session naming
// the same file, and every session naming "MEMORY" or "TEMP", shares one object of
// DatabaseDataList, so a file is opened once per process however many components use it.
//
// File identity is the canonical path (absolute, symbolic links and ".." resolved): two
// spellings of one file must never become two database objects, which would each keep
// their own page cache and counters over the same file.
//
// The "MEMORY" and "TEMP" objects live as long as the components (components.h); a disk
// object is freed when its last session disconnects.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/base_session.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/file_layer.h"

namespace vel {

class TVelDiskDatabaseData;

class TVelLocalSession : public TVelBaseSession {
 public:
  TVelLocalSession() = default;
  // Disconnects (rolling an open transaction back first).
  ~TVelLocalSession() override;

  bool GetConnected() const override { return Database != nullptr; }
  std::string_view GivenPassword() const override { return Password.text; }
  void SetConnected(bool value) override;
  bool GetRepairMode() override;
  void SetRepairMode(bool value) override;
  // 20092 when a database object for the file is already open.
  void CreateDatabase() override;
  void GetTableNames(std::vector<std::string>& names) override;
  bool TableExists(const std::string& table_name) override;
  void StartTransaction() override {
    in_transaction = true;
    commit_failed_ = false;
  }
  // 20229 outside a transaction. A commit that fails leaves the transaction open but given
  // up as a whole: nothing of it was saved, and every later commit of it raises 20326 until
  // it is rolled back (its statements after the failure must not be saved as if they were
  // the transaction).
  void Commit(bool flush) override;
  // Out of the transaction; the file as before it began.
  void Rollback() override;
  void Flush() override;

  // The disk database object when connected to one, else nullptr.
  TVelDiskDatabaseData* DiskDatabase() const;

  TVelDatabaseData* Database = nullptr;  // not owned
  // The component that began the open user transaction (compared only); cleared when the
  // transaction ends. Where components share this session, closing that one rolls the
  // transaction back and closing another leaves it.
  const void* transaction_starter = nullptr;
  TVelPassword Password;
  int32_t PageSize = 4096;
  int32_t PagesPerExtent = 8;
  // Makes the file layer of a disk database this session creates; empty = the OS's.
  std::function<std::unique_ptr<FileLayer>()> FileLayerFactory;

 private:
  // The object of DatabaseDataList this session means, made (and listed) when there is
  // none. Runs with the list locked.
  TVelDatabaseData* FindOrCreateDatabase(bool& created);
  TVelDatabaseData* FindDatabase() const;
  // Frees a disk object that no session uses (MEMORY and TEMP stay).
  static void FreeIfUnused(TVelDatabaseData* database);

  bool commit_failed_ = false;
};

// The canonical form of a database file path (see the header comment).
std::string CanonicalDatabasePath(const std::string& path);

}  // namespace vel
