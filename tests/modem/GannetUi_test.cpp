// libgannet.so in a Qt application: the settings dialog through SetSms, and
// received messages delivered on the application's thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "foundation/GbkCodec.h"
#include "ModemSimulator.h"
#include "ModemTestSupport.h"
#include "foundation/ProfileFile.h"
#include "TestPdu.h"

namespace corvane::gannet {
namespace {

namespace fs = std::filesystem;

// The settings start without a [Log] section, so a stored RecordSms of 1 can only come from the
// dialog. The port is a link that the message test later points at its simulator.
struct Loaded {
  std::string folder = test::MakeTempFolder();
  std::string link = folder + "modem";
  void* handle = nullptr;
  Loaded() {
    std::ofstream(folder + "Config.ini") << "[SMS]\r\nCOM=" << link << "\r\nRATE=115200\r\n";
    setenv("CORVANE_HOME", folder.c_str(), 1);
    handle = dlopen(CORVANE_BIN_DIR "/libgannet.so", RTLD_NOW | RTLD_LOCAL);
  }
  // The caller names the function pointer type, and nothing checks it against the library. An
  // unknown name gives a null pointer.
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

Loaded& Library() {
  static Loaded loaded;
  return loaded;
}

// Qt keeps references to argc and argv for the application's lifetime, hence the statics. The
// final 0 of setenv leaves a platform chosen by the caller in place.
QApplication& App() {
  static int argc = 1;
  static char name[] = "gannet_ui_test";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no display needed
  static QApplication app(argc, argv);
  return app;
}

// Runs `step` on the next modal dialog or message box that opens; the
// timer is returned so that a watch for a box that never came can end.
QTimer* OnNextModal(std::function<void(QWidget*)> step) {
  // SetSms blocks in the dialog's own event loop, so the test can act only from a timer that this
  // loop runs.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before the step, which may open another modal window; a running timer would apply
      // the step to that one too. deleteLater is used because the timer is still emitting its
      // signal.
      timer->stop();
      timer->deleteLater();
      step(w);
    }
  });
  timer->start(20);
  return timer;
}

TEST(GannetUi, SettingsDialogSavesAndAsksForARestartOnlyForPortOrRate) {
  App();
  ASSERT_NE(Library().handle, nullptr) << dlerror();
  auto setSms = Library().Get<void (*)()>("SetSms");
  int boxes = 0;
  QTimer* boxWatch = nullptr;

  // Only the log check: saved, no restart message.
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("短信设置"));
    dialog->findChild<QCheckBox*>("recordSms")->setChecked(true);
    // Armed before accept, since a message box would block until someone closes it. The first tick
    // needs the event loop, so it comes after accept has closed the settings dialog.
    boxWatch = OnNextModal([&](QWidget* box) {
      ++boxes;
      qobject_cast<QDialog*>(box)->reject();
    });
    dialog->accept();
  });
  setSms();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes, 0);
  // With no box seen, this watch is still polling and would reject the next settings dialog.
  delete boxWatch;
  std::string ini = Library().folder + "Config.ini";
  EXPECT_EQ(ProfileFile::Load(ini).GetInt("Log", "RecordSms", 0), 1);

  // A typed rate: stored as typed, and the restart message shows.
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    auto* rate = dialog->findChild<QComboBox*>("rate");
    EXPECT_EQ(rate->count(), 12);
    rate->setCurrentText("14400");
    OnNextModal([&](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->text(), QStringLiteral("设置发生了改变，请重起软件以使设置生效!"));
      EXPECT_EQ(message->windowTitle(), QStringLiteral("提示"));
      ++boxes;
      message->accept();
    });
    dialog->accept();
  });
  setSms();
  // The first part left the count at 0, so this one box belongs to the rate change.
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(ProfileFile::Load(ini).GetString("SMS", "RATE", ""), "14400");

  // Cancelled: nothing changes.
  OnNextModal([&](QWidget* w) {
    w->findChild<QComboBox*>("port")->setCurrentText("COM4");
    qobject_cast<QDialog*>(w)->reject();
  });
  setSms();
  // The typed COM4 is dropped, which also keeps the link in place for the message test.
  EXPECT_EQ(ProfileFile::Load(ini).GetString("SMS", "COM", ""), Library().link);
}

// Atomic because the callback could run on a thread other than the one that polls them.
std::atomic<bool> deliveredOnAppThread{false};
std::atomic<int> delivered{0};
void OnReceive(int, std::string, std::string, std::string, unsigned long) {
  deliveredOnAppThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  ++delivered;
}

TEST(GannetUi, ReceivedMessagesArriveOnTheApplicationThread) {
  App();
  ASSERT_NE(Library().handle, nullptr) << dlerror();
  test::ModemSimulator sim;
  sim.Store(1, test::Ucs2DeliverPdu("8613912345678", "12050113451032", "到达"));
  // The link may not exist yet; remove then simply returns false.
  fs::remove(Library().link);
  fs::create_symlink(sim.DevicePath(), Library().link);
  // The settings test may have changed the rate; the simulator takes any.
  auto ini =
      Library()
          .Get<int (*)(void (*)(int, int, unsigned long),
                       void (*)(int, std::string, std::string, std::string, unsigned long), unsigned long)>(
              "IniSms");
  auto close = Library().Get<void (*)()>("CloseSms");
  ASSERT_EQ(ini(nullptr, OnReceive, 0), 1);
  QElapsedTimer waited;
  waited.start();
  // Events must be processed while waiting, or a delivery handed to this thread would never run.
  // The loop gives up after 15 seconds.
  while (delivered == 0 && waited.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Closed while the simulator still exists, because sim is destroyed at the end of the test.
  close();
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(deliveredOnAppThread);
}

}  // namespace
}  // namespace corvane::gannet
