// A data folder or a data file this user may not read, write or make: the start, the login
// window and the database tools say so in Thai, naming the folder or the file as it is
// spelled, never the engine's English, never damage or a full disk, and offer no repair.
// Root writes anything whatever the rights say, so as root the person is played by a child
// process become the user "nobody", for whom root's folders and files are what they say.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/data_folder.h"
#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/passwd_full.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/engine_error.h"
#include "engine/core/pages/page.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

// What work answers, run as a user for whom a folder of mode 0755 and a file of mode 0444
// that root owns cannot be written: this user when it is not root, else a child process
// become "nobody" (the answer comes back through a pipe).
std::string AsUserWithoutRights(const std::function<std::string()>& work) {
  if (::getuid() != 0) return work();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "no user 'nobody' to act as";
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string answer;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      answer = "could not become 'nobody'";
    } else {
      try {
        answer = work();
      } catch (const std::exception& e) {
        answer = std::string("threw: ") + e.what();
      }
    }
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = ::write(pipe_ends[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);  // nothing of the parent's (Qt, the test framework) is torn down twice
  }
  ::close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += " (the child ended abnormally)";
  return answer;
}

constexpr char kSeparator = '\x1e';
// Before the text of a question asked (a message has none).
const QString kAsked = QStringLiteral("? ");

class DataRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every folder on the way may be entered by everyone; the data folder is made below.
    fs::permissions(dir.path(), fs::perms(0755));
    folder = (dir.path() / "ร้าน–สาขา").string();
    file = folder + "/data.vel";
    fs::create_directories(folder);
    std::ofstream(folder + "/app_cash.txt") << "0\n";
  }

  // The program started on the folder, then the login window opened and, when name is
  // given, a login with it: every text shown, in order, as the person read them.
  static std::string StartAndLogIn(const std::string& data_folder, const std::string& name,
                                   const std::string& password) {
    return Started(data_folder, true, name, password);
  }

  // The program started on the folder and nothing else: every text shown, in order.
  static std::string StartOnly(const std::string& data_folder) {
    return Started(data_folder, false, "", "");
  }

  // confirms: the answers to the questions asked, in order (a repair offered).
  static std::string Started(const std::string& data_folder, bool open_login,
                             const std::string& name, const std::string& password,
                             const std::vector<bool>& confirms = {}) {
    toolkit::forms::ScopedScriptedUi ui;
    ui->AnswerPassword(QString::fromUtf8("n3w"));
    ui->AnswerPassword(QString::fromUtf8("n3w"));
    for (bool yes : confirms) ui->AnswerConfirm(yes);
    InstallSqlDataLayer();
    TMAIN main;
    RegisterShellWindows(main);
    FolderEnvironment env;
    env.home = "/nonexistent";
    env.working_directory = "/";
    main.FormCreate(data_folder + "/", env);
    if (open_login) main.OpenItem("mmlogin1");
    if (auto* login = main.FindChildWindow<Tpasswd_full>(); login && !name.empty()) {
      login->findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(name));
      login->findChild<QLineEdit*>("Edit2")->setText(QString::fromStdString(password));
      login->LoginClick();
    }
    QStringList texts;
    for (const auto& shown : ui->shown())
      if (shown.kind == "message") texts << shown.text;
      else if (shown.kind == "confirm") texts << kAsked + shown.text;
    main.CloseAllChildren();
    return texts.join(kSeparator).toStdString();
  }

  // A shop's file made and its first password set (the preset one changed to "n3w"), as
  // root or this user: a shop in use.
  void MakeShopInUse() {
    {
      SqlDatabaseBuilder builder;
      CreateDatabaseIfMissing(file, builder);
    }
    const QStringList texts = Split(StartAndLogIn(folder, "admin", "1234"));
    // The preset password's notice, then that no salesperson is set yet.
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    ASSERT_TRUE(fs::exists(file));
  }

  static QStringList Split(const std::string& joined) {
    return QString::fromStdString(joined).split(kSeparator, Qt::SkipEmptyParts);
  }

  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    SetDatabaseBuilder(nullptr);
    Shared().ClearUser();
  }

  testing::TempDir dir;
  std::string folder, file;
};

// A folder this user may not write: no data file can be made there, and the start and the
// login window both say so, naming the folder (before: "Database file 'data.vel' does not
// exist" at the login window).
TEST_F(DataRightsTest, AnUnwritableDataFolderIsSaidInThaiWithItsPath) {
  fs::permissions(folder, fs::perms(::getuid() == 0 ? 0755 : 0555));
  const std::string data_folder = folder;
  const QStringList texts =
      Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "", ""); }));
  fs::permissions(folder, fs::perms(0755));
  const QString said = QString::fromUtf8("ผู้ใช้นี้เขียนโฟลเดอร์ข้อมูล ") + QString::fromStdString(folder) +
                       QString::fromUtf8(" ไม่ได้ จึงสร้างหรือบันทึกแฟ้มข้อมูล (data.vel) ในโฟลเดอร์นี้ไม่ได้\n"
                                         "กรุณาขอสิทธิ์เขียนโฟลเดอร์นี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง");
  EXPECT_EQ(texts, (QStringList{said, said})) << texts.join(" | ").toStdString();
  EXPECT_FALSE(fs::exists(file));
}

// A data file this user may only read: the start says so before anyone logs in, the login
// reads the accounts, and the first change (the preset password replaced) says again in
// Thai that the file cannot be written, naming it (before: the engine's English and 20327,
// and nothing at the start).
TEST_F(DataRightsTest, AReadOnlyDataFileIsSaidInThaiWithItsPath) {
  {
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
  }
  fs::permissions(folder, fs::perms(0777));
  fs::permissions(file, fs::perms(0444));
  const std::string data_folder = folder;
  const QStringList texts =
      Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "admin", "1234"); }));
  const QString said = QString::fromUtf8("ผู้ใช้นี้อ่านแฟ้มข้อมูล ") + QString::fromStdString(file) +
                       QString::fromUtf8(" ได้อย่างเดียว เขียนไม่ได้ จึงบันทึกข้อมูลไม่ได้\n"
                                         "กรุณาขอสิทธิ์เขียนแฟ้มนี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง");
  EXPECT_EQ(texts, (QStringList{said, said}))
      << "the start, then the login refused with the same words: "
      << texts.join(" | ").toStdString();
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains("Native error")) << text.toStdString();
    EXPECT_FALSE(text.contains("read-only")) << text.toStdString();
  }
}

// What the start says of a folder this user may not write, and of a file it may only read.
QString FolderSaid(const std::string& folder) {
  return QString::fromUtf8("ผู้ใช้นี้เขียนโฟลเดอร์ข้อมูล ") + QString::fromStdString(folder) +
         QString::fromUtf8(" ไม่ได้ จึงสร้างหรือบันทึกแฟ้มข้อมูล (data.vel) ในโฟลเดอร์นี้ไม่ได้\n"
                           "กรุณาขอสิทธิ์เขียนโฟลเดอร์นี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง");
}
QString FileSaid(const std::string& file) {
  return QString::fromUtf8("ผู้ใช้นี้อ่านแฟ้มข้อมูล ") + QString::fromStdString(file) +
         QString::fromUtf8(" ได้อย่างเดียว เขียนไม่ได้ จึงบันทึกข้อมูลไม่ได้\n"
                           "กรุณาขอสิทธิ์เขียนแฟ้มนี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง");
}

// A data.vel this user may write, restored alone into a folder this user may not write (no
// journal beside it, and none can be made): the file is sound, and nothing can be saved
// into it. The start says the folder cannot be written, naming it, and offers no repair;
// a login anyway says the same (before: "the file may be damaged" with the repair offered,
// the repair failing, then the engine's English 20311 at the login with half its path).
TEST_F(DataRightsTest, AFileAloneInAFolderThisUserMayNotWriteIsNeverCalledDamaged) {
  MakeShopInUse();
  fs::remove(file + "-journal");
  fs::permissions(file, fs::perms(0666));
  fs::permissions(folder, fs::perms(::getuid() == 0 ? 0755 : 0555));
  const std::string data_folder = folder;
  const QStringList started = Split(AsUserWithoutRights([&] { return StartOnly(data_folder); }));
  const QStringList logged_in =
      Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "admin", "n3w"); }));
  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(started, QStringList{FolderSaid(folder)}) << started.join(" | ").toStdString();
  ASSERT_FALSE(logged_in.isEmpty());
  EXPECT_EQ(logged_in.front(), FolderSaid(folder)) << logged_in.join(" | ").toStdString();
  for (const QString& text : logged_in) {
    EXPECT_FALSE(text.startsWith(kAsked)) << "no question, no repair: " << text.toStdString();
    EXPECT_TRUE(text == FolderSaid(folder) || text.isEmpty()) << text.toStdString();
  }
  EXPECT_FALSE(fs::exists(file + "-journal"));
}

// A data file this user may only read, of a shop whose password is set: the start says so,
// naming the file, before anyone logs in (before: the login went through, and every window
// then said "Cannot open database in multi-user and signle-user mode at the same time",
// the Thai words reached only by a first login's password change).
TEST_F(DataRightsTest, AReadOnlyFileOfAShopInUseIsSaidAtTheStart) {
  MakeShopInUse();
  fs::permissions(folder, fs::perms(0777));
  fs::permissions(file, fs::perms(0444));
  const std::string data_folder = folder;
  const QStringList texts = Split(AsUserWithoutRights([&] { return StartOnly(data_folder); }));
  EXPECT_EQ(texts, QStringList{FileSaid(file)}) << texts.join(" | ").toStdString();
  // A login anyway is refused with the same words: every window after it would be refused
  // its connection beside the login's (the file opens for one user only).
  const QStringList logged =
      Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "admin", "n3w"); }));
  EXPECT_EQ(logged, (QStringList{FileSaid(file), FileSaid(file)}))
      << logged.join(" | ").toStdString();
}

// A data file gone, from a folder this user may write or with its folder (a share not
// mounted, a folder renamed), is said missing, in Thai, with its path: a folder that is not
// there is no folder this user may not write, and asking for rights would not help.
TEST_F(DataRightsTest, AMissingDataFileIsSaidMissingWithItsPath) {
  for (bool folder_gone : {false, true}) {
    SCOPED_TRACE(folder_gone ? "its folder gone too" : "its folder writable");
    toolkit::forms::ScopedScriptedUi ui;
    InstallSqlDataLayer();
    SetDatabaseBuilder(nullptr);  // nothing makes the file at start
    TMAIN main;
    RegisterShellWindows(main);
    FolderEnvironment env;
    env.home = (dir.path() / "home").string();
    env.working_directory = dir.path();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    if (::access(folder.c_str(), W_OK) != 0) GTEST_SKIP() << "this user may not write the folder";
    main.FormCreate(folder + "/", env);
    if (folder_gone) fs::remove_all(folder);
    ui->Clear();
    main.OpenItem("mmlogin1");
    EXPECT_EQ(ui->Messages(),
              QStringList{QString::fromUtf8("ไม่มีแฟ้มข้อมูล ") + QString::fromStdString(file) +
                          QString::fromUtf8("\nกรุณาเปิดโปรแกรมใหม่อีกครั้ง หรือติดต่อผู้ดูแลระบบ")})
        << ui->Messages().join(" | ").toStdString();
    main.CloseAllChildren();
  }
}

// What a folder holds, for "nothing changed": every name with its size, last write and mode.
std::string Snapshot(const std::string& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    lines.push_back(entry.path().filename().string() + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    " " + std::to_string(st.st_mode));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The file given to the user that plays the person (root plays it as "nobody"), as its own.
void GiveToThePerson(const std::string& path) {
  if (::getuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
}

// What a file this user may not read says, naming it.
QString UnreadableSaid(const std::string& file) {
  return QString::fromUtf8("ผู้ใช้นี้อ่านแฟ้มข้อมูล ") + QString::fromStdString(file) +
         QString::fromUtf8(" ไม่ได้ จึงเปิดฐานข้อมูลไม่ได้\n"
                           "กรุณาขอสิทธิ์อ่านและเขียนแฟ้มนี้จากผู้ดูแลระบบ แล้วเปิดโปรแกรมใหม่อีกครั้ง");
}

// A data.vel this user may not read at all: the start says so, naming the file, and offers
// no repair; the login window says the same (before: "the file may be damaged" with the
// repair offered as the default, the repair failing, then the engine's English 30364 at the
// login). The file and its folder are left as they were.
TEST_F(DataRightsTest, AFileThisUserMayNotReadIsSaidSoAndNeverRepaired) {
  MakeShopInUse();
  fs::permissions(folder, fs::perms(0777));
  struct Case {
    const char* name;
    bool own;  // the person's own file, else another account's
    unsigned mode;
  };
  const Case cases[] = {{"its own file at mode 000", true, 0000},
                        {"another account's file at mode 600", false, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.own && ::getuid() != 0) continue;  // only root can give a file to another account
    if (c.own) GiveToThePerson(file);
    fs::permissions(file, fs::perms(c.mode));
    const std::string before = Snapshot(folder);
    const std::string data_folder = folder;
    const QStringList started = Split(AsUserWithoutRights([&] { return StartOnly(data_folder); }));
    const QStringList logged =
        Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "admin", "n3w"); }));
    EXPECT_EQ(Snapshot(folder), before) << "nothing changed";
    fs::permissions(file, fs::perms(0644));
    if (::getuid() == 0) {
      ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(started, QStringList{UnreadableSaid(file)}) << started.join(" | ").toStdString();
    EXPECT_EQ(logged, (QStringList{UnreadableSaid(file), UnreadableSaid(file)}))
        << "the start, then the login window: " << logged.join(" | ").toStdString();
  }
}

// The repair and the compaction, from the database tools and from the start, in a folder
// this user may not write while the file and its journal may be written: the new file
// cannot be made beside the old one, and that is said with the folder to ask rights for
// (before: "not enough free disk space" though the disk had room). Nothing is changed.
TEST_F(DataRightsTest, RepairAndCompactInAFolderThisUserMayNotWriteNameTheFolder) {
  MakeShopInUse();
  ASSERT_TRUE(fs::exists(file + "-journal"));
  const QString said = QString::fromUtf8(kToolsNotAllowedHeading) + FolderSaid(folder);
  const auto tools = [](const std::string& data_folder, bool compact) {
    return AsUserWithoutRights([&] {
      toolkit::forms::ScopedScriptedUi ui;
      InstallSqlDataLayer();
      Shared().SetDataFolder(data_folder + "/");
      Shared().gUserLevel = 1;
      {
        Tdata_tools window(nullptr);
        compact ? window.CompactClick() : window.RepairClick();
      }
      return ui->Messages().join(kSeparator).toStdString();
    });
  };
  // The settings record spoilt as a bad sector would: the start finds damage and asks.
  const auto damage_settings = [this] {
    std::string bytes = [this] {
      std::ifstream f(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    const std::string before = bytes;
    SqlConnection(file).Exec("UPDATE prismsys SET OF_NAME = 'x'");
    {
      std::ifstream f(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    int spoilt = 0;
    for (size_t page = 380; page + 4096 <= std::min(bytes.size(), before.size()); page += 4096) {
      uint16_t type = 0;
      std::memcpy(&type, bytes.data() + page + vel::kPageTypeOffset, sizeof type);
      if (type != vel::ptTableRecord || bytes.compare(page, 4096, before, page, 4096) == 0)
        continue;
      for (size_t i = 64; i < 400; ++i) bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0x5a);
      ++spoilt;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return spoilt;
  };
  for (const char* which : {"compact", "repair", "the start's repair"}) {
    SCOPED_TRACE(which);
    const bool at_start = std::strcmp(which, "the start's repair") == 0;
    if (at_start) {
      ASSERT_GE(damage_settings(), 1);
    }
    fs::permissions(file, fs::perms(0666));
    fs::permissions(file + "-journal", fs::perms(0666));
    fs::permissions(folder, fs::perms(::getuid() == 0 ? 0755 : 0555));
    const std::string before = Snapshot(folder);
    const std::string data_folder = folder;
    const QStringList texts =
        at_start ? Split(AsUserWithoutRights([&] {
          return Started(data_folder, false, "", "", {true});
        }))
                 : Split(tools(data_folder, std::strcmp(which, "compact") == 0));
    EXPECT_EQ(Snapshot(folder), before) << "nothing changed";
    fs::permissions(folder, fs::perms(0755));
    const QStringList expected =
        at_start ? QStringList{kAsked + QString::fromStdString(StartRepairQuestion()), said}
        : std::strcmp(which, "compact") == 0 ? QStringList{said}
                                             : QStringList{said, said};
    EXPECT_EQ(texts, expected) << texts.join(" | ").toStdString();
  }
}

// A shared folder (sticky, writable by everyone) where the file is another account's that
// this user may write: the compaction makes its new file, but the system refuses it the
// file's name. That is said with the folder, never as a full disk or a failure to look up
// in the log, and the file keeps its bytes (the run's backup of it stays beside it).
TEST_F(DataRightsTest, AReplaceRefusedInASharedFolderNamesTheFolder) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can leave another account's file here";
  MakeShopInUse();
  fs::permissions(file, fs::perms(0666));
  fs::permissions(file + "-journal", fs::perms(0666));
  fs::permissions(folder, fs::perms(01777));
  const std::string bytes = [this] {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  const std::string data_folder = folder;
  const QStringList texts = Split(AsUserWithoutRights([&] {
    toolkit::forms::ScopedScriptedUi ui;
    InstallSqlDataLayer();
    Shared().SetDataFolder(data_folder + "/");
    Shared().gUserLevel = 1;
    {
      Tdata_tools window(nullptr);
      window.CompactClick();
    }
    return ui->Messages().join(kSeparator).toStdString();
  }));
  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(texts, QStringList{QString::fromUtf8(kToolsNotAllowedHeading) + FolderSaid(folder)})
      << texts.join(" | ").toStdString();
  std::ifstream f(file, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(f), {}) == bytes) << "the file as it was";
}

// A data folder that cannot be made, its parent not writable by this user: the start names
// the folder and the one it would be made in, and the login window says the same, never
// that the data file is missing (before: "the data folder cannot be made" naming none, then
// "no data file" at the login).
TEST_F(DataRightsTest, ADataFolderThatCannotBeMadeIsNamedAtTheStartAndAtLogin) {
  fs::permissions(folder, fs::perms(::getuid() == 0 ? 0755 : 0555));
  const std::string data_folder = folder + "/สาขา 2";
  const QStringList texts =
      Split(AsUserWithoutRights([&] { return StartAndLogIn(data_folder, "", ""); }));
  fs::permissions(folder, fs::perms(0755));
  const QString said = QString::fromUtf8("ไม่มีโฟลเดอร์ข้อมูล ") + QString::fromStdString(data_folder) +
                       QString::fromUtf8(" และผู้ใช้นี้สร้างโฟลเดอร์นี้ไม่ได้ เพราะเขียนโฟลเดอร์ ") +
                       QString::fromStdString(folder) +
                       QString::fromUtf8(" ไม่ได้\nกรุณาตรวจสอบว่าตั้งโฟลเดอร์ข้อมูลถูกต้อง "
                                         "หรือขอให้ผู้ดูแลระบบสร้างโฟลเดอร์นี้ให้ผู้ใช้นี้เขียนได้ "
                                         "แล้วเปิดโปรแกรมใหม่อีกครั้ง");
  ASSERT_GE(texts.size(), 2) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.front(), said) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.back(), said) << "the login window: " << texts.join(" | ").toStdString();
  for (const QString& text : texts)
    EXPECT_FALSE(text.contains(QString::fromUtf8("ไม่มีแฟ้มข้อมูล"))) << text.toStdString();
  EXPECT_FALSE(fs::exists(data_folder));
}

// Below the login (which refuses such a file), a change written into a data file this user
// may only read is said in Thai with the file's path, as every window's error boundary
// shows it (20327), and the file is left as it was.
TEST_F(DataRightsTest, AWriteIntoAFileThisUserMayOnlyReadIsSaidWithItsPath) {
  MakeShopInUse();
  fs::permissions(folder, fs::perms(0777));
  fs::permissions(file, fs::perms(0444));
  const std::string before = Snapshot(folder);
  const std::string database_file = file;
  const QStringList texts = Split(AsUserWithoutRights([&] {
    toolkit::forms::ScopedScriptedUi ui;
    toolkit::forms::Guarded([&] {
      SqlConnection sql(database_file);
      sql.Exec("UPDATE prismsys SET OF_NAME = 'ร้านใหม่'");
    });
    return ui->Messages().join(kSeparator).toStdString();
  }));
  EXPECT_EQ(Snapshot(folder), before) << "nothing changed";
  fs::permissions(file, fs::perms(0644));
  EXPECT_EQ(texts, QStringList{FileSaid(file)}) << texts.join(" | ").toStdString();
}

}  // namespace
}  // namespace app::shell
