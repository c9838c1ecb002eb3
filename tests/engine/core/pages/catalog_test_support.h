#pragma once
// Helpers of the catalog tests: a forked process that runs commands against its own
// connection to a database file, a probe that looks at a byte of the file through a fresh
// open file description (so it sees this process's own locks as another process would),
// and a database fixture on a temporary file.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "page_test_support.h"
#include "platform/os/byte_range_lock.h"
#include "platform/os/file.h"
#include "tests/support/bounded_wait.h"

namespace vel::testing {

// A child process running body(request) for each line the parent sends and answering
// with its result. body's first call gets "" (the start); an exception becomes
// "EXC <native code>". The child ends at "quit" or when killed.
class ChildProcess {
 public:
  using Body = std::function<std::string(const std::string& request)>;

  explicit ChildProcess(Body body) {
    // A child that died must not take the test down with a write to its closed pipe.
    ::signal(SIGPIPE, SIG_IGN);
    int to_child[2], to_parent[2];
    if (::pipe(to_child) != 0 || ::pipe(to_parent) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      RunChild(body);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    out_ = to_child[1];
    in_ = to_parent[0];
    first_answer_ = ReadLine();
  }
  ~ChildProcess() {
    if (pid_ > 0) Ask("quit");
    ::close(in_);
    ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  const std::string& FirstAnswer() const { return first_answer_; }
  // Sends one request and returns the answer; "quit" also waits for the child to end.
  std::string Ask(const std::string& request) {
    if (pid_ <= 0) return "EOF";
    WriteLine(request);
    std::string answer = ReadLine();
    if (request == "quit") Wait();
    return answer;
  }
  // Ends the child without letting it clean up, as a crash would.
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

 private:
  [[noreturn]] void RunChild(const Body& body) {
    std::string request;
    bool first = true;
    while (first || ReadLineInto(request)) {
      std::string answer;
      try {
        answer = body(first ? std::string() : request);
      } catch (const EVelException& e) {
        answer = "EXC " + std::to_string(e.NativeError());
      } catch (const std::exception& e) {
        answer = std::string("EXC ") + e.what();
      }
      first = false;
      WriteLine(answer);
      if (request == "quit") break;
    }
    ::_exit(0);
  }
  void Wait() {
    vel_testing::WaitChild(pid_);
    pid_ = -1;
  }
  void WriteLine(const std::string& line) {
    std::string data = line + "\n";
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(out_, p, left);
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  bool ReadLineInto(std::string& line) {
    line.clear();
    char c;
    while (true) {
      if (!vel_testing::ReadWithin(in_, &c)) return false;
      if (c == '\n') return true;
      line.push_back(c);
    }
  }
  std::string ReadLine() {
    std::string line;
    if (!ReadLineInto(line)) return "EOF";
    return line;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string first_answer_;
};

// Looks at bytes of a file through its own open file description.
class RawProbe {
 public:
  explicit RawProbe(const std::string& path) {
    file_.Open(path, platform::FileAccess::ReadWrite);
    lock_.Attach(file_.Descriptor());
  }
  bool IsLocked(int64_t offset, int64_t count = 1) const {
    return lock_.Probe(offset, count) == platform::ProbeStatus::Locked;
  }
  bool Lock(int64_t offset) { return lock_.Lock(offset, 1) == platform::LockStatus::Done; }
  bool Unlock(int64_t offset) { return lock_.Unlock(offset, 1) == platform::LockStatus::Done; }

 private:
  platform::File file_;
  platform::ByteRangeLock lock_;
};

// A session that records what happened when it was rolled back.
class TestSession : public TVelDatabaseSession {
 public:
  void RollbackTransaction(TVelDatabaseData& database) override {
    ++rollbacks;
    if (on_rollback) on_rollback();
    TVelDatabaseSession::RollbackTransaction(database);
  }
  int rollbacks = 0;
  std::function<void()> on_rollback;
};

inline TestSession MakeSession(bool multi_user, bool exclusive = false) {
  TestSession session;
  session.multi_user = multi_user;
  session.exclusive = exclusive;
  return session;
}

// Creates a database file with the given number of connections.
inline void CreateDatabaseFile(const std::string& path, int32_t max_connections,
                               int32_t page_size = 4096) {
  TVelDiskDatabaseData db;
  db.database_name = path;
  db.max_connections = max_connections;
  db.page_size = page_size;
  db.CreateDatabase();
}

// The answer "ID <n>" of a connect, or the exception's "EXC <code>".
inline std::string ConnectAnswer(TVelDiskDatabaseData& db, TVelDatabaseSession& session) {
  db.ConnectSession(&session);
  std::string answer = "ID " + std::to_string(session.session_id);
  if (db.read_only) answer += " RO";
  return answer;
}

// A child with its own database object and one session, connected at start; it answers
// "ID <n>" (with " RO" when read-only) or "EXC <code>" and disconnects at "quit".
inline ChildProcess::Body ConnectedChild(
    const std::string& path, bool multi_user,
    std::function<std::string(TVelDiskDatabaseData&, TVelDatabaseSession&, const std::string&)>
        extra = nullptr) {
  return [path, multi_user, extra, db = std::make_shared<TVelDiskDatabaseData>(),
          session = std::make_shared<TestSession>()](const std::string& request) {
    if (request.empty()) {
      // A quiet sleeper: a child never waits for real.
      static CountingSleeper sleeper;
      platform::SetSleeper(&sleeper);
      db->database_name = path;
      session->multi_user = multi_user;
      return ConnectAnswer(*db, *session);
    }
    if (request == "quit") {
      if (session->session_id != -1) db->DisconnectSession(session.get());
      return std::string("bye");
    }
    if (extra) return extra(*db, *session, request);
    return std::string("?");
  };
}

}  // namespace vel::testing
