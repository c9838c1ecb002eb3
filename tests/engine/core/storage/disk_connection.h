#pragma once
// A connection of the disk table tests to a database file, and a child process that runs
// commands, behind plain types: the database's headers and the table layer's headers
// cannot meet in one translation unit yet (each declares its own record ID).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vel {
class TVelDatabaseData;
}

namespace vel::testing {

void CreateDiskDatabase(const std::string& path, int32_t max_connections);

class DiskConnection {
 public:
  DiskConnection(const std::string& path, bool multi_user);
  ~DiskConnection();
  TVelDatabaseData* Database() const;
  int32_t SessionID() const;
  bool TableListed(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class DiskChild {
 public:
  explicit DiskChild(std::function<std::string(const std::string&)> body);
  ~DiskChild();
  const std::string& FirstAnswer() const;
  std::string Ask(const std::string& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vel::testing
