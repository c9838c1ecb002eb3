#pragma once
// A pseudo-terminal standing in for a serial port: the code under test opens the slave
// by its path, the test reads what arrived on the master.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <string>

namespace toolkit::serial::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    char name[256] = {};
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      // Raw, so the byte arrives as written; then let the slave go, the code under test
      // opens it by name.
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
      close(slave);
      slave_path_ = QString::fromUtf8(name);
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const QString& SlavePath() const { return slave_path_; }

  // Everything the slave side wrote so far (waits briefly for the first byte).
  std::string ReadAvailable() {
    std::string data;
    pollfd p{master_, POLLIN, 0};
    int timeout = 1000;
    while (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN)) {
      char buffer[64];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      timeout = 50;
    }
    return data;
  }

  // True while some process holds the slave open (the master then sees no hang-up).
  bool SlaveOpenElsewhere() const {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 0);
    return !(p.revents & POLLHUP);
  }

 private:
  int master_ = -1;
  QString slave_path_;
};

}  // namespace toolkit::serial::testing
