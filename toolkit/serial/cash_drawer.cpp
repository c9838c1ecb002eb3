/*
 * Turns a port number into a device path and pulses the cash drawer on it. The lister supplies the
 * paths, the number picks one by position, and the static open routine then opens, configures,
 * writes and closes the port within a single call. Errors travel back as message text, so an empty
 * result means success. Nothing is cached between calls, so a number can mean another device once
 * adapters are plugged in or removed.
 */
#include "toolkit/serial/cash_drawer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>

namespace toolkit::serial {
namespace {

// Rank of a device family and its number, for sorting; family 3 for anything else.
std::pair<int, int> PortRank(const QString& device) {
  // The anchors demand the whole path, so /dev/ttyS0 matches but /dev/ttySAC0 falls to family 3.
  static const QRegularExpression re("^/dev/tty(S|USB|ACM)(\\d+)$");
  QRegularExpressionMatch m = re.match(device);
  if (!m.hasMatch()) return {3, 0};
  const QString family = m.captured(1);
  int rank = family == "S" ? 0 : family == "USB" ? 1 : 2;
  // Comparing the number as an integer puts /dev/ttyUSB2, {1, 2}, before /dev/ttyUSB10, {1, 10};
  // plain text order would reverse them.
  return {rank, m.captured(2).toInt()};
}

}  // namespace

CashDrawer::CashDrawer(DeviceLister lister) : lister_(std::move(lister)) {}

QStringList CashDrawer::InPortOrder(QStringList devices) {
  // Unrecognised paths all rank {3, 0}, so they go last and the stable sort keeps their given
  // order.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const QString& a, const QString& b) { return PortRank(a) < PortRank(b); });
  return devices;
}

QStringList CashDrawer::SystemSerialDevices() {
  QStringList devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    QString path = info.systemLocation();
    if (PortRank(path).first < 3) devices << path;
  }
  return InPortOrder(devices);
}

QString CashDrawer::DeviceForPort(int port) const {
  QStringList devices = lister_ ? lister_() : QStringList();
  // With ttyS0 and ttyUSB0 listed, port 2 gives ttyUSB0, while 0 and 3 give an empty string.
  if (port < 1 || port > devices.size()) return {};
  return devices[port - 1];
}

QString CashDrawer::OpenDrawer(int port) const {
  QString device = DeviceForPort(port);
  if (device.isEmpty()) {
    return QString::fromUtf8(
               "ไม่พบพอร์ต COM%1 สำหรับลิ้นชักเก็บเงิน: เครื่องนี้มีพอร์ตอนุกรม %2 พอร์ต "
               "(/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*)")
        .arg(port)
        .arg(lister_ ? lister_().size() : 0);
  }
  return OpenDrawerOnDevice(device);
}

QString CashDrawer::OpenDrawerOnDevice(const QString& device) {
  QSerialPort port;
  port.setPortName(device);
  if (!port.open(QIODevice::WriteOnly)) {
    if (port.error() == QSerialPort::PermissionError) {
      return QString::fromUtf8(
                 "ไม่มีสิทธิ์ใช้พอร์ต %1 ของลิ้นชักเก็บเงิน: ให้ผู้ดูแลเครื่องเพิ่มผู้ใช้นี้เข้ากลุ่ม dialout "
                 "(sudo usermod -aG dialout ชื่อผู้ใช้) แล้วออกจากระบบและเข้าใหม่\n"
                 "No permission to open %1: join the 'dialout' group and log in again.")
          .arg(device);
    }
    if (port.error() == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(device))
      return QString::fromUtf8("ไม่พบพอร์ต %1 ของลิ้นชักเก็บเงิน").arg(device);
    return QString::fromUtf8("เปิดพอร์ต %1 ของลิ้นชักเก็บเงินไม่ได้: %2").arg(device, port.errorString());
  }
  bool set = port.setBaudRate(QSerialPort::Baud9600) && port.setDataBits(QSerialPort::Data8) &&
             port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
             port.setFlowControl(QSerialPort::SoftwareControl);
  if (!set) {
    // Copied before close(), which resets the error string.
    QString why = port.errorString();
    port.close();
    return QString::fromUtf8("ตั้งค่าพอร์ต %1 ไม่ได้: %2").arg(device, why);
  }
  const char byte = kOpenByte;
  // write() may only buffer the byte, so the wait pushes it out before the port closes.
  bool written = port.write(&byte, 1) == 1 && port.waitForBytesWritten(kWriteTimeoutMs);
  QString why = port.errorString();
  port.close();
  if (!written) return QString::fromUtf8("ส่งสัญญาณเปิดลิ้นชักทางพอร์ต %1 ไม่ได้: %2").arg(device, why);
  return {};
}

}  // namespace toolkit::serial
