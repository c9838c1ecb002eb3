#pragma once
// The cash drawer on a serial port: it opens when it receives the single byte 0x30 ("0")
// at 9600 baud, 8 data bits, no parity, 1 stop bit, XON/XOFF. The port is opened for
// each opening of the drawer and closed again at once, never held.
//
// The settings name the port as a number: 0 no drawer, 1 to 8 the first to eighth
// serial port of the machine. The machine's ports are counted in this order: built-in
// ports (/dev/ttyS*), then USB serial adapters (/dev/ttyUSB*), then USB modem-class
// devices (/dev/ttyACM*), each by its number.
#include <QString>
#include <QStringList>
#include <functional>

namespace toolkit::serial {

class CashDrawer {
 public:
  // The serial devices of the machine in port order (full paths).
  using DeviceLister = std::function<QStringList()>;

  static constexpr char kOpenByte = 0x30;
  static constexpr int kWriteTimeoutMs = 100;

  explicit CashDrawer(DeviceLister lister = SystemSerialDevices);

  // /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM* that the system reports, in port order.
  static QStringList SystemSerialDevices();
  // Sorts device paths into port order.
  static QStringList InPortOrder(QStringList devices);

  // The device of port 1..8, or "" when the machine has no such port.
  QString DeviceForPort(int port) const;

  // Sends the opening byte on port 1..8. Returns "" on success, otherwise a message for
  // the user (no such port; no permission, with the dialout group to join; other errors).
  QString OpenDrawer(int port) const;
  // The same on a device path.
  static QString OpenDrawerOnDevice(const QString& device);

 private:
  DeviceLister lister_;
};

}  // namespace toolkit::serial
