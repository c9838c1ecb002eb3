// A data folder or a data file this user may not write: the start and the login window say
// so in Thai, naming the folder or the file as it is spelled, never the engine's English.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/shell/data_folder.h"
#include "app/shell/main_window.h"
#include "app/shell/passwd_full.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_shell_data.h"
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
    toolkit::forms::ScopedScriptedUi ui;
    ui->AnswerPassword(QString::fromUtf8("n3w"));
    ui->AnswerPassword(QString::fromUtf8("n3w"));
    InstallSqlDataLayer();
    TMAIN main;
    RegisterShellWindows(main);
    FolderEnvironment env;
    env.home = "/nonexistent";
    env.working_directory = "/";
    main.FormCreate(data_folder + "/", env);
    main.OpenItem("mmlogin1");
    if (auto* login = main.FindChildWindow<Tpasswd_full>(); login && !name.empty()) {
      login->findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(name));
      login->findChild<QLineEdit*>("Edit2")->setText(QString::fromStdString(password));
      login->LoginClick();
    }
    QStringList texts;
    for (const auto& shown : ui->shown())
      if (shown.kind == "message") texts << shown.text;
    main.CloseAllChildren();
    return texts.join(kSeparator).toStdString();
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

// A data file this user may only read: the start reads it, the login reads the accounts,
// and the first change (the preset password replaced) says in Thai that the file cannot be
// written, naming it (before: the engine's English and 20327).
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
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.back(), said) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.size(), 2) << "the preset password's notice, then the refusal";
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains("Native error")) << text.toStdString();
    EXPECT_FALSE(text.contains("read-only")) << text.toStdString();
  }
}

// A data file gone from a folder this user may write is said missing, in Thai, with its path
// (this user may write the folder: root as it is, in this process).
TEST_F(DataRightsTest, AMissingDataFileInAWritableFolderIsSaidMissingWithItsPath) {
  toolkit::forms::ScopedScriptedUi ui;
  InstallSqlDataLayer();
  SetDatabaseBuilder(nullptr);  // nothing makes the file at start
  TMAIN main;
  RegisterShellWindows(main);
  FolderEnvironment env;
  env.home = (dir.path() / "home").string();
  env.working_directory = dir.path();
  fs::permissions(folder, fs::perms(0755));
  if (::access(folder.c_str(), W_OK) != 0) GTEST_SKIP() << "this user may not write the folder";
  main.FormCreate(folder + "/", env);
  ui->Clear();
  main.OpenItem("mmlogin1");
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8("ไม่มีแฟ้มข้อมูล ") + QString::fromStdString(file) +
                                        QString::fromUtf8("\nกรุณาเปิดโปรแกรมใหม่อีกครั้ง หรือติดต่อผู้ดูแลระบบ")})
      << ui->Messages().join(" | ").toStdString();
  main.CloseAllChildren();
}

}  // namespace
}  // namespace app::shell
