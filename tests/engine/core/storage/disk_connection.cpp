/*
 * Ties a database object and one session to the life of a DiskConnection: the constructor connects
 * and the destructor disconnects. DiskChild does the same for a child process, handing it a body
 * to run and passing requests and answers through.
 */
#include "tests/engine/core/storage/disk_connection.h"

#include "engine/core/pages/disk_database.h"
#include "tests/engine/core/pages/catalog_test_support.h"

namespace vel::testing {

void CreateDiskDatabase(const std::string& path, int32_t max_connections) {
  CreateDatabaseFile(path, max_connections);
}

struct DiskConnection::Impl {
  TVelDiskDatabaseData db;
  TestSession session;
};

DiskConnection::DiskConnection(const std::string& path, bool multi_user)
    : impl_(std::make_unique<Impl>()) {
  // The file name and the multi-user flag have to be in place before ConnectSession.
  impl_->db.database_name = path;
  impl_->session.multi_user = multi_user;
  impl_->db.ConnectSession(&impl_->session);
}

DiskConnection::~DiskConnection() {
  // A session ID of -1 means there is no connection left to close.
  if (impl_->session.session_id != -1) impl_->db.DisconnectSession(&impl_->session);
}

TVelDatabaseData* DiskConnection::Database() const { return &impl_->db; }

int32_t DiskConnection::SessionID() const { return impl_->session.session_id; }

// Any EVelException from the lookup counts as not listed, whatever its cause.
bool DiskConnection::TableListed(const std::string& name) {
  try {
    impl_->db.GetTableInfo(name);
    return true;
  } catch (const EVelException&) {
    return false;
  }
}

struct DiskChild::Impl {
  explicit Impl(ChildProcess::Body body) : child(std::move(body)) {}
  ChildProcess child;
};

DiskChild::DiskChild(std::function<std::string(const std::string&)> body)
    : impl_(std::make_unique<Impl>(std::move(body))) {}

DiskChild::~DiskChild() = default;

const std::string& DiskChild::FirstAnswer() const { return impl_->child.FirstAnswer(); }

std::string DiskChild::Ask(const std::string& request) { return impl_->child.Ask(request); }

}  // namespace vel::testing
