// A map view over a map document (MonitoredMap) on a scratch program
// folder, with scripted probes (no traffic leaves the process), a clock the
// test moves, and prompts that record what they were asked and answer as
// told.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestEnvironment.h"
#include "engine/MonitoredMap.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/render/LabelCache.h"
#include "map/render/NodePictureCache.h"
#include "map/ui/view/MeshboardView.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane::test {

// Every echo answers in 5 ms, every TCP probe in 7 ms.
class ScriptedProbes : public Probes {
 public:
  // The asked host is handed back as the answering address, so a scripted reply never seems to
  // come from another machine. The results go out through from and rtt; the return value stays 0.
  int Echo(const std::string& host, int, std::string& from, int& rtt) override {
    from = host;
    rtt = 5;
    return 0;
  }
  int Probe(const std::string&, int) override { return 7; }
};

// The prompts and the clock are lambdas that hold this, so the fixture must stay at one address
// while the view lives. Members are declared in the order of need: settings, then the document
// built on them, then the view over the document's engine.
class ViewFixture {
 public:
  ViewFixture() {
    EnsureGuiApplication();
    // Both caches are reached through free functions, so pictures and labels from an earlier test
    // would otherwise carry over into this one.
    ClearNodePictureCache();
    ClearLabelCache();
    folder = dir.path().toStdString() + "/";
    QDir(dir.path()).mkpath("icon");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::magenta);
    // The folder has to hold the default icon before nodes are made. Its 32 x 32 size is what the
    // tests' coordinates are worked out from.
    icon.save(dir.path() + "/icon/默认.ico", "ico");
    settings = std::make_unique<AppSettings>(folder);
    SetUiThread(std::this_thread::get_id());  // as a program's main() does
    settings->rightsMask = 0;
    settings->IsShowPingLine = 1;
    ViewPrompts p;
    p.information = [this](QWidget*, const QString& t) { shown.push_back(t.toStdString()); };
    p.warning = [this](QWidget*, const QString& t) { shown.push_back("!" + t.toStdString()); };
    p.question = [this](QWidget*, const QString& t) {
      shown.push_back("?" + t.toStdString());
      return answerYes;
    };
    p.openFile = [this](QWidget*, const QString&, const QString&) {
      return QString::fromStdString(openAnswer);
    };
    p.saveFile = [this](QWidget*, const QString&) { return QString::fromStdString(saveAnswer); };
    SetViewPrompts(p);
    document = std::make_unique<MonitoredMap>(
        *settings, [](const ProbeOptions&) { return std::make_unique<ScriptedProbes>(); });
    view = std::make_unique<CMeshboardView>(document->Engine(), nullptr, [this] { return now.load(); });
    view->resize(800, 600);
    view->show();
  }
  ~ViewFixture() {
    // The view was built on the document's engine and has to be gone before the document is.
    view.reset();
    document.reset();
    // The installed prompts capture this fixture; left in place they would be called on a
    // destroyed object by whatever asks next.
    SetViewPrompts(DefaultViewPrompts());
  }

  CNetMap& map() { return document->Map(); }
  MonitorEngine& engine() { return document->Engine(); }
  QWidget* port() { return view->viewport(); }
  // The local node and the engine started, without resolving any name.
  NodePtr Start(const std::function<bool()>& open = {}) {
    NodePtr local = map().AddLocalNode("127.0.0.1", 300);
    view->StartUp(open);
    return local;
  }
  // x is the icon's left edge but y its vertical middle: Node(address, 200, 200) covers 200..232
  // by 184..216, and its centre is (216, 200).
  NodePtr Node(const char* address, int x, int y, const char* name = "n") {
    return map().AddNode(address, x, y, kNodeTypeDefaultIcon, name, false, false);
  }
  void Press(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(port(), b, m, p);
  }
  void Move(QPoint p, Qt::MouseButtons buttons = Qt::LeftButton) {
    // The event is built by hand so that the held buttons are stated: a move has no button of its
    // own, and without LeftButton in the state it would not look like a drag.
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(port(), &e);
  }
  void Release(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(port(), b, m, p);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
    Press(from, m);
    // A point halfway comes before the end point, so the view sees a drag in progress and not one
    // jump: (150, 150) to (400, 300) passes (275, 225).
    Move((from + to) / 2);
    Move(to);
    Release(to, m);
  }
  // Runs queued messages until `done` or 5 s pass.
  template <typename F>
  bool WaitFor(F done) {
    // The 5 s are 500 sleeps of 10 ms; handling events adds to that. The sleep itself runs no
    // events, so messages posted meanwhile wait for the next round or for the last call after the
    // loop.
    for (int i = 0; i < 500 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qSleep(10);
    }
    QCoreApplication::processEvents();
    return done();
  }
  // The whole text must match, with the mark the prompt put in front: "!" for a warning, "?" for a
  // question, none for information.
  bool Shown(const std::string& text) const {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }

  QTemporaryDir dir;
  std::string folder;
  std::unique_ptr<AppSettings> settings;
  std::atomic<int64_t> now{1000000};
  std::vector<std::string> shown;
  bool answerYes = true;
  std::string openAnswer, saveAnswer;
  std::unique_ptr<MonitoredMap> document;
  std::unique_ptr<CMeshboardView> view;  // goes before the document
};

inline QPoint Centre(const NodePtr& n) {
  return QPoint((n->rcIcon.left + n->rcIcon.right) / 2, (n->rcIcon.top + n->rcIcon.bottom) / 2);
}

}  // namespace corvane::test
