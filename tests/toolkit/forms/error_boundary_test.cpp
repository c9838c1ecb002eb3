/*
 * Runs handlers that fail in many different ways and checks what the person is shown for each. One
 * table of throwing callables feeds two parameterised tests, with and without a message of the
 * window's own, so a row added there is checked both ways. The other tests cover the log, the
 * outcomes that show nothing, and errors that leave an event handler with no Guarded around it.
 * Scripted dialogs are installed before an error is raised, and their recorded messages stand in
 * for the boxes.
 */
#include "toolkit/forms/error_boundary.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "engine/components/engine_error.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/dataset/value.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace toolkit::forms {
namespace {

// Every raise has to throw: both tests expect false from Guarded, so a callable that returned
// normally would fail them. The name becomes the end of the gtest name, so it must be unique in
// the table and free of spaces and punctuation.
struct ThrownCase {
  const char* name;
  std::function<void()> raise;
  QString shown;  // the text the boundary shows without a message of its own
};

// The dataset contract's own wording of a text that is not a number.
QString ConversionText() {
  // Provokes the same failure as the Conversion row and takes its text, so the expectation follows
  // the dataset's wording instead of repeating it here.
  try {
    platform::dataset::Value::Text("abc").AsInteger();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return "no error";
}

// gtest finds this by argument-dependent lookup, so it stays in the namespace of ThrownCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const ThrownCase& c, std::ostream* os) { *os << c.name; }

// Spelled out here, so a change of the program's wording fails the three full-disk rows. The lock
// and damage rows compare with named constants and follow a change of those.
const QString kDiskFullText = QStringLiteral(
    "ดิสก์เต็ม บันทึกข้อมูลไม่ได้ ข้อมูลที่ยังไม่ได้บันทึกไม่ถูกเก็บไว้ "
    "กรุณาเพิ่มพื้นที่ว่างในดิสก์แล้วลองใหม่อีกครั้ง");

class GuardedTest : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(GuardedTest, ShowsTheErrorAndReturnsFalse) {
  ScopedScriptedUi ui;
  EXPECT_FALSE(Guarded(GetParam().raise));
  // Comparing the whole list also fails on a second box for the same error.
  EXPECT_EQ(ui->Messages(), QStringList{GetParam().shown});
}

TEST_P(GuardedTest, ShowsTheWindowsOwnMessageWithTheReasonBelow) {
  ScopedScriptedUi ui;
  EXPECT_FALSE(Guarded(GetParam().raise, "บันทึกข้อมูลไม่สำเร็จ"));
  // An assertion, because front() below must not be called on an empty list.
  ASSERT_EQ(ui->Messages().size(), 1);
  EXPECT_TRUE(ui->Messages().front().startsWith("บันทึกข้อมูลไม่สำเร็จ\n"));
  EXPECT_TRUE(ui->Messages().front().endsWith(GetParam().shown));
}

// The Engine row shows the plain form: text "Table is locked" with code 10229 comes out as "Table
// is locked - Native error: 10229". Those words alone do not bring the Thai lock message. The
// lambda at the end makes names such as Errors/GuardedTest.ShowsTheErrorAndReturnsFalse/Engine.
INSTANTIATE_TEST_SUITE_P(
    Errors, GuardedTest,
    ::testing::Values(
        ThrownCase{"Engine", [] { vel::Raise(10229, "Table is locked"); },
                   "Table is locked - Native error: 10229"},
        ThrownCase{"Dataset", [] { vel::RaiseEngineError(-4, ""); },
                   QString::fromStdString(vel::EVelEngineError(-4, "").what())},
        ThrownCase{"Contract",
                   [] { throw platform::dataset::EDatabaseError("Field 'X' not found"); },
                   "Field 'X' not found"},
        ThrownCase{"Conversion", [] { platform::dataset::Value::Text("abc").AsInteger(); },
                   ConversionText()},
        ThrownCase{"Overflow", [] { throw vel::EIntOverflow(); }, "Integer overflow"},
        ThrownCase{"NotStandard", [] { throw 42; }, "Unknown error"},
        // A full disk is said in the program's words; the engine's text with the file's
        // path goes to the log only.
        ThrownCase{"DiskFull",
                   [] { vel::RaiseFmt(vel::kErrDiskFull, {4096, "/shop/data.vel", 8192}); },
                   kDiskFullText},
        ThrownCase{"RefusedWriteOnAFullDisk",
                   [] {
                     try {
                       vel::RaiseFmt(vel::kErrDiskFull, {4096, "/shop/data.vel", 8192});
                     } catch (const vel::EVelException& e) {
                       // Code -8 does not settle the message: this row, RefusedWriteOverALock and
                       // DamageUnderALockCode all raise it, and the text handed in decides between
                       // disk, lock and damage.
                       vel::RaiseEngineError(-8, e.Message());
                     }
                   },
                   kDiskFullText},
        // A lock held by another workstation says so in Thai, whatever the engine said.
        ThrownCase{"TableOpenLocked",
                   [] {
                     vel::RaiseFmt(20209, "Cannot open table '%s'. Table is locked",
                                   {std::string("customer")});
                   },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        ThrownCase{"RecordLocked", [] { vel::RaiseEngineError(-12, ""); },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        ThrownCase{"TableLocked", [] { vel::RaiseEngineError(-13, ""); },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        ThrownCase{"FileOpenElsewhere",
                   [] { vel::Raise(10462, "Error - database file /srv/shop/data.vel is in use."); },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        ThrownCase{"CommitLocksFailed",
                   [] { vel::Raise(20233, "Cannot commit changes. Locks of modified tables failed"); },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        // A refused write that passes a lock's text on inside the component's error.
        ThrownCase{"RefusedWriteOverALock",
                   [] { vel::RaiseEngineError(-8, "Table is locked - Native error: 20223"); },
                   QString::fromUtf8(kOtherWorkstationMessage)},
        // Damage is named as damage in Thai, with the way to repair, wherever it sits in
        // the chain: never a lock, never the engine's sentence.
        ThrownCase{"DamagedPage", [] { vel::RaiseFmt(vel::kErrPageChecksum, {7}); },
                   QString::fromUtf8(vel::kDamageMessage)},
        ThrownCase{"DamageUnderCannotOpenTable",
                   [] {
                     try {
                       vel::RaiseFmt(vel::kErrRecordPageNotTheTables, {9, 3});
                     } catch (const vel::EVelException& e) {
                       // The outermost error only says that a table cannot be opened; the damage
                       // is in the error it is raised over, and that one must win.
                       vel::RaiseFmtOver(e, vel::kErrCannotOpenTable, {"market", 0});
                     }
                   },
                   QString::fromUtf8(vel::kDamageMessage)},
        ThrownCase{"DamageUnderALockCode",
                   [] {
                     // Code 20223 at the end gives the lock message in the row
                     // RefusedWriteOverALock. Here the quoted 20284 inside it has to take
                     // precedence.
                     vel::RaiseEngineError(
                         -8, "Table is locked 'Page is damaged. Check CRC failed. PageNo: 4 - "
                             "Native error: 20284' - Native error: 20223");
                   },
                   QString::fromUtf8(vel::kDamageMessage)},
        ThrownCase{"DamageInAnotherErrorsText",
                   [] {
                     // A standard exception carries no engine code of its own, so only the 10474
                     // within its text tells of the damage.
                     throw std::runtime_error(
                         "read 'Cannot Read from file: '/srv/shop/data.vel' - Native error: "
                         "10474'");
                   },
                   QString::fromUtf8(vel::kDamageMessage)},
        // A full disk under the wrappers of a copy, as a compaction meets it.
        ThrownCase{"DiskFullUnderACopy",
                   [] {
                     // Three levels deep: 20199 quotes 30450, which quotes 20321, and the
                     // innermost one decides what is shown.
                     vel::Raise(20199, "Problem occured while copying table 'customer': 'Create "
                                       "table 'a.customer' error: 'The disk is full - Native "
                                       "error: 20321' - Native error: 30450'");
                   },
                   kDiskFullText},
        // Any other error keeps its text, without the folders of the file names in it.
        ThrownCase{"PathOfAnotherError",
                   [] {
                     // Both paths shrink to their file names, '/srv/shop/data.vel' to 'data.vel'
                     // and (/srv/shop/x.log) to (x.log), while the date 1/2/2566 must keep its
                     // slashes.
                     vel::Raise(20239, "Cannot open database '/srv/shop/data.vel' on 1/2/2566 "
                                       "(/srv/shop/x.log)");
                   },
                   "Cannot open database 'data.vel' on 1/2/2566 (x.log) - Native error: 20239"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log keeps what the box leaves out: the engine's whole text, path included.
TEST(Guarded, TheWholeTextGoesToTheLog) {
  // Static because a Qt message handler is a plain function pointer, so the lambda can capture
  // nothing. It is cleared since it outlives one run of the test.
  static QStringList logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
  ScopedScriptedUi ui;
  EXPECT_FALSE(Guarded([] { vel::Raise(10462, "Error - database file /srv/shop/data.vel is in use."); },
                       "บันทึกข้อมูลไม่สำเร็จ"));
  // Put back before the assertions, which return from the test early and would leave this handler
  // installed for later tests.
  qInstallMessageHandler(previous);
  ASSERT_EQ(ui->Messages().size(), 1);
  EXPECT_FALSE(ui->Messages().front().contains("/srv/shop"));
  // The handler takes Qt messages of all types, so an unrelated warning raised meanwhile would
  // fail this count too.
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.front().contains("/srv/shop/data.vel")) << logged.front().toStdString();
  EXPECT_TRUE(logged.front().contains("10462"));
}

TEST(Guarded, AHandlerThatFinishesShowsNothing) {
  ScopedScriptedUi ui;
  int runs = 0;
  EXPECT_TRUE(Guarded([&] { ++runs; }, "never shown"));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// A dataset error handler's abort answer stops the handler without a word.
TEST(Guarded, ASilentStopShowsNothing) {
  // False only says the handler did not finish; a caller cannot take it as a sign that the person
  // was told something, even when a message was passed.
  ScopedScriptedUi ui;
  EXPECT_FALSE(Guarded([] { throw platform::dataset::EAbort(); }, "never shown"));
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// An object whose event handling fails the way a handler without a boundary would.
class ThrowingReceiver : public QObject {
 public:
  int events = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      // Counted before the throw, so the count shows deliveries even though none of them
      // completes.
      ++events;
      vel::Raise(10229, "Table is locked");
    }
    // Queued calls reach an object as events too, so without this forwarding the functions queued
    // on the receiver would not run.
    return QObject::event(e);
  }
  void Fail() { vel::Raise(10229, "Table is locked"); }
};

// The two tests below depend on this: Qt passes events through the application object, and that is
// where an error escaping a handler can be caught. The cast gives null for another class or when
// no application exists.
TEST(Application, TheTestsRunUnderTheProgramsApplication) {
  EXPECT_NE(dynamic_cast<Application*>(QCoreApplication::instance()), nullptr);
}

TEST(Application, AnEscapedErrorIsShownAndDispatchGoesOn) {
  ScopedScriptedUi ui;
  ThrowingReceiver receiver;
  QEvent first(QEvent::User), second(QEvent::User);
  // The error does not reach the sender; it sees false, as for an event nobody handled. The second
  // event shows that the same receiver is still served.
  EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &first));
  EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &second));
  EXPECT_EQ(receiver.events, 2);
  // The same error twice gives two boxes; repeats are not merged.
  EXPECT_EQ(ui->Messages(), QStringList({"Table is locked - Native error: 10229",
                                         "Table is locked - Native error: 10229"}));
}

TEST(Application, AQueuedHandlerThatThrowsDoesNotEndTheEventLoop) {
  ScopedScriptedUi ui;
  ThrowingReceiver receiver;
  bool later_ran = false;
  // Both calls wait in the queue until processEvents and then run in the order posted, so the
  // throwing one comes first. The locals captured by reference are still alive at that point.
  QMetaObject::invokeMethod(&receiver, [&] { receiver.Fail(); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&receiver, [&] { later_ran = true; }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(ui->Messages(), QStringList{"Table is locked - Native error: 10229"});
}

}  // namespace
}  // namespace toolkit::forms
