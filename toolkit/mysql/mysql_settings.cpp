/*
 * Locates the connection settings file, checks the opened file's kind, owner and mode, reads it
 * into memory and parses it line by line. Each refusal goes through one helper that throws, so the
 * descriptor is closed before it is called. Messages name the path and at most a line number,
 * never the line's text, which could be the password. Settings the file leaves out keep the
 * defaults of ConnectionSettings.
 */
#include "toolkit/mysql/mysql_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace toolkit::mysql {

namespace {

// Returns a view into the caller's text, which must outlive it. Dropping '\r' lets files with
// Windows line ends parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
  throw SettingsFileError("แฟ้มตั้งค่าการเชื่อมต่อ " + path.string() + " : " + why);
}

}  // namespace

std::filesystem::path DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : ".") / ".config";
  }
  return base / "korvane" / "mysql.conf";
}

ConnectionSettings LoadSettingsFile(const std::filesystem::path& path) {
  // Open first and check the open file, so the file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) Refuse(path, "ไม่พบแฟ้ม");
    // Also the answer for a symbolic link, which O_NOFOLLOW makes open reject.
    Refuse(path, "เปิดแฟ้มไม่ได้");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(path, "ไม่ใช่แฟ้มข้อมูลธรรมดา");
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    Refuse(path, "แฟ้มต้องเป็นของผู้ใช้ที่เปิดโปรแกรม");
  }
  // Tests the permission bits of group and others: 0640 leaves 040 and is refused, 0600 leaves 0
  // and passes.
  if ((st.st_mode & 077) != 0) {
    ::close(fd);
    Refuse(path, "แฟ้มนี้มีรหัสผ่าน ต้องให้อ่านได้เฉพาะเจ้าของเท่านั้น (chmod 600)");
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the read before any data came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > 65536) {
      ::close(fd);
      Refuse(path, "แฟ้มใหญ่เกินไป");
    }
  }
  ::close(fd);

  ConnectionSettings s;
  std::string_view rest = text;
  int line_no = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    // A last line without a newline leaves nothing behind, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++line_no;
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line, so a value may contain more: "password = a=b" gives
    // "a=b". A key given twice keeps its last value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      Refuse(path, "บรรทัดที่ " + std::to_string(line_no) + " ไม่มีเครื่องหมาย =");
    std::string_view key = Trim(line.substr(0, eq));
    std::string value(Trim(line.substr(eq + 1)));
    if (key == "host") {
      s.host = value;
    } else if (key == "port") {
      unsigned port = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      // The number must use up the whole value: "3306x" stops early and is refused, as are an
      // empty value, 0 and 70000.
      if (ec != std::errc() || p != value.data() + value.size() || port == 0 || port > 65535)
        Refuse(path, "หมายเลขพอร์ตไม่ถูกต้อง");
      s.port = port;
    } else if (key == "socket") {
      s.socket = value;
    } else if (key == "database") {
      s.database = value;
    } else if (key == "user") {
      s.user = value;
    } else if (key == "password") {
      s.password = value;
    } else {
      Refuse(path, "บรรทัดที่ " + std::to_string(line_no) + " มีชื่อค่าที่ไม่รู้จัก");
    }
  }
  if (s.database.empty()) Refuse(path, "ไม่ได้ระบุ database");
  if (s.user.empty()) Refuse(path, "ไม่ได้ระบุ user");
  return s;
}

}  // namespace toolkit::mysql
