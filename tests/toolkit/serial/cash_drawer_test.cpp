/*
 * Checks how port numbers map to device paths, which byte reaches the port and what message comes
 * back when it cannot be opened. The device list is passed in as a lambda, so no serial hardware
 * is needed, and a pseudo-terminal plays the port where bytes must really arrive. An empty string
 * from OpenDrawer means success; any other string is the message.
 */
#include "toolkit/serial/cash_drawer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <string>

#include "tests/toolkit/serial/pseudo_terminal.h"
#include "tests/support/bounded_wait.h"

namespace toolkit::serial {
namespace {

QString OpenAsUnprivileged(const QString& device) {
  if (geteuid() != 0) return CashDrawer::OpenDrawerOnDevice(device);
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string text = "setuid failed";
    // The group is changed first, because setgid needs the root rights that setuid gives up.
    if (setgid(65534) == 0 && setuid(65534) == 0)
      text = CashDrawer::OpenDrawerOnDevice(device).toStdString();
    (void)!write(fds[1], text.data(), text.size());
    // Leaves without running the exit handlers and stream flushes the child inherited from the
    // test process.
    _exit(0);
  }
  // While the parent holds a write end too, the read loop below would never see end of file.
  close(fds[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  vel_testing::WaitChild(child);
  return QString::fromStdString(text);
}

TEST(CashDrawer, PortNumbersCountBuiltInThenUsbThenAcmDevices) {
  QStringList order = CashDrawer::InPortOrder(
      {"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2"});
  // ttyS2 comes before ttyS10, so the numbers are compared as numbers and not as text.
  EXPECT_EQ(order, QStringList({"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1",
                                "/dev/ttyACM0"}));
  CashDrawer drawer([] { return QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"}; });
  EXPECT_EQ(drawer.DeviceForPort(1), "/dev/ttyUSB0");
  EXPECT_EQ(drawer.DeviceForPort(2), "/dev/ttyACM0");
  // Ports count from 1, so with two devices both 3 and 0 name no device.
  EXPECT_EQ(drawer.DeviceForPort(3), "");
  EXPECT_EQ(drawer.DeviceForPort(0), "");
}

TEST(CashDrawer, WritesExactlyTheOneOpeningByteAndClosesThePort) {
  testing::PseudoTerminal pty;
  CashDrawer drawer([&] { return QStringList{pty.SlavePath()}; });
  EXPECT_EQ(drawer.OpenDrawer(1), "");
  EXPECT_EQ(pty.ReadAvailable(), std::string(1, '\x30'));
  EXPECT_FALSE(pty.SlaveOpenElsewhere()) << "the port is never held open";
  // A second press opens the port again.
  EXPECT_EQ(drawer.OpenDrawer(1), "");
  EXPECT_EQ(pty.ReadAvailable(), "0");
}

TEST(CashDrawer, APortThatCannotBeOpenedGivesAClearMessage) {
  CashDrawer none([] { return QStringList{}; });
  QString missing = none.OpenDrawer(3);
  EXPECT_TRUE(missing.contains("COM3")) << missing.toStdString();

  EXPECT_TRUE(CashDrawer::OpenDrawerOnDevice("/dev/ttyUSB97").contains("/dev/ttyUSB97"));

  // A device the user may not open. Root may open anything, so then the attempt runs in a
  // child that has given up root.
  testing::PseudoTerminal pty;
  ASSERT_EQ(chmod(pty.SlavePath().toUtf8().constData(), 0), 0);
  QString denied = OpenAsUnprivileged(pty.SlavePath());
  EXPECT_TRUE(denied.contains("dialout")) << denied.toStdString();
}

}  // namespace
}  // namespace toolkit::serial
