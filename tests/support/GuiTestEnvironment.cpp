/*
 * Owns the one Qt application of a test binary: the first request builds it, later requests find
 * it, and a GoogleTest environment destroys it after the last test. CORVANE_TEST_WIDGETS decides
 * whether it is a QApplication or a QGuiApplication. The recorder makes its own thread the UI
 * thread, then collects echoed texts through a hook until it is destroyed.
 */
#include "GuiTestEnvironment.h"

#ifdef CORVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "foundation/Log.h"

#include <gtest/gtest.h>

namespace corvane::test {

namespace {

std::unique_ptr<TestApplication>& App() {
  static std::unique_ptr<TestApplication> app;
  return app;
}

// The application goes when the tests end, before the toolkit's own
// globals are torn down at exit.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { App().reset(); }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

void EnsureGuiApplication() {
  auto& app = App();
  if (app) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication and QGuiApplication keep a reference to argc and use argv for their whole life,
  // so these must outlive the call.
  static int argc = 1;
  static char name[] = "corvane_test";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<TestApplication>(argc, argv);
}

EchoRecorder::EchoRecorder() {
  SetUiThread(std::this_thread::get_id());
  // The hook captures this, so the destructor has to clear it.
  SetStatusEchoHook([this](const std::string& text) { texts_.push_back(text); });
}

EchoRecorder::~EchoRecorder() { SetStatusEchoHook(nullptr); }

bool EchoRecorder::Has(const std::string& text) const {
  return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

bool EchoRecorder::HasPrefix(const std::string& prefix) const {
  return std::any_of(texts_.begin(), texts_.end(),
                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

}  // namespace corvane::test
