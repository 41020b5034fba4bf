// The map view's drawing, offscreen: a full repaint of a 2,000-node map
// with paths and links, a drag of a 200-node group (one mouse move and the
// repaint it causes), and opening a 10,000-node map until it is drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <random>

#include "engine/MonitoredMap.h"
#include "foundation/AppSettings.h"
#include "map/NetMap.h"
#include "map/render/MapGrid.h"
#include "map/render/MapPainter.h"
#include "map/ui/view/MeshboardView.h"

namespace corvane {
namespace {

// A program folder with the installed pictures and icons.
struct Folder {
  Folder() {
    const QString data = QString(CORVANE_BENCH_DATA) + "/";
    path = dir.path() + "/";
    QDir().mkpath(path + "icon");
    for (const QString& name : QDir(data).entryList({"*.bmp"}, QDir::Files))
      QFile::copy(data + name, path + name);
    for (const QString& name : QDir(data + "icon").entryList(QDir::Files))
      QFile::copy(data + "icon/" + name, path + "icon/" + name);
    settings = std::make_unique<AppSettings>(path.toStdString());
    settings->rightsMask = 0;
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<AppSettings> settings;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

const char* kIcons[] = {"Router", "Switch", "Server", "PC", "Firewall", "默认", "Printer", "Gateway"};

// `count` nodes on the 2600 x 1600 area with names, a current path of
// every tenth node, a preset path, the history and `links` links.
void Populate(CNetMap& map, int count, int links) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(20, 2540), y(20, 1560);
  map.AddLocalNode("127.0.0.1", 800);
  std::vector<NodePtr> nodes;
  for (int i = 0; i < count; ++i) {
    HOSTINFO h = ZeroHostInfo();
    h.nType = 0;
    SetText(h.szIconName, kIcons[i % 8]);
    SetText(h.szName, (i % 3 ? "节点" : "core-") + std::to_string(i));
    SetText(h.addr[0].szAddr, "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    h.nAddrCount = 1;
    const int left = x(rng), top = y(rng);
    h.rcIcon = {left, top, left + 32, top + 32};
    h.nRtt = i % 17 == 0 ? -1 : 5;
    h.bRouteTarget = i % 50 == 0;
    h.crPath = kPathColours[i % 10];
    h.nHop = i % 20;
    nodes.push_back(map.AddNodeRecord(h));
  }
  std::vector<NodePtr> current{map.LocalNode()}, preset{map.LocalNode()};
  for (int i = 0; i < count; i += 10) current.push_back(nodes[i]);
  for (int i = 5; i < count; i += 40) preset.push_back(nodes[i]);
  map.SetPath(CNetMap::PathKind::kCurrent, current);
  map.SetPath(CNetMap::PathKind::kPreset, preset);
  map.SetPath(CNetMap::PathKind::kHistory, current);
  std::uniform_int_distribution<int> pick(0, count - 1);
  for (int i = 0; i < links; ++i) map.AddLink(nodes[pick(rng)], nodes[pick(rng)]);
}

// The whole 2600 x 1600 area drawn onto an image, every node, path and link.
void BM_FullAreaRepaint2000(benchmark::State& state) {
  AppSettings& s = *TheFolder().settings;
  PainterCanvas canvas(QSize(32, 32));
  CNetMap map(s);
  map.SetCanvas(&canvas);
  Populate(map, 2000, 500);
  QImage image(2600, 1600, QImage::Format_RGB32);
  MapPaintOptions o;
  o.area = QSize(2600, 1600);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    PaintMap(map, canvas, p, o);
  }
}
BENCHMARK(BM_FullAreaRepaint2000)->Unit(benchmark::kMillisecond);

// The parts of that repaint: the grid alone, and the map without the grid.
void BM_GridOnly(benchmark::State& state) {
  QImage image(2600, 1600, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    PaintGrid(p, 2600, 1600);
  }
}
BENCHMARK(BM_GridOnly)->Unit(benchmark::kMillisecond);

void BM_FullAreaWithoutGrid2000(benchmark::State& state) {
  AppSettings& s = *TheFolder().settings;
  PainterCanvas canvas(QSize(32, 32));
  CNetMap map(s);
  map.SetCanvas(&canvas);
  Populate(map, 2000, 500);
  QImage image(2600, 1600, QImage::Format_RGB32);
  MapPaintOptions o;
  o.grid = false;
  for (auto _ : state) {
    QPainter p(&image);
    PaintMap(map, canvas, p, o);
  }
}
BENCHMARK(BM_FullAreaWithoutGrid2000)->Unit(benchmark::kMillisecond);

struct ViewOnMap {
  explicit ViewOnMap(int nodes, int links, QSize size = QSize(1600, 1000)) {
    AppSettings& s = *TheFolder().settings;
    document = std::make_unique<MonitoredMap>(s);
    view = std::make_unique<CMeshboardView>(document->Engine());
    view->resize(size);
    Populate(document->Map(), nodes, links);
    view->StartUp({});
    view->show();
    QCoreApplication::processEvents();
  }
  void Paint(QImage& into) { view->viewport()->render(&into); }
  std::unique_ptr<MonitoredMap> document;
  std::unique_ptr<CMeshboardView> view;  // goes before the document
};

// A full repaint of the view's window (1600 x 1000 of the area): the map
// drawn anew, then shown.
void BM_ViewRepaint2000(benchmark::State& state) {
  ViewOnMap v(2000, 500);
  QImage image(v.view->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    v.view->InvalidateMap();
    v.Paint(image);
  }
}
BENCHMARK(BM_ViewRepaint2000)->Unit(benchmark::kMillisecond);

// The same repaint zoomed: at 25 % the whole area is drawn and scaled down,
// at 200 % a quarter of the window's worth is drawn and scaled up.
void BM_ViewRepaintZoomed2000(benchmark::State& state) {
  ViewOnMap v(2000, 500);
  v.view->SetZoom(static_cast<int>(state.range(0)), QPoint(0, 0));
  QImage image(v.view->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    v.view->InvalidateMap();
    v.Paint(image);
  }
}
BENCHMARK(BM_ViewRepaintZoomed2000)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
               Qt::KeyboardModifiers m = {}) {
  QMouseEvent e(type, p, w->mapToGlobal(p), b, bs, m);
  QApplication::sendEvent(w, &e);
}

// One mouse move while a group of 200 nodes is dragged, with the repaint
// of the outlines it causes.
void BM_DragGroup200(benchmark::State& state) {
  ViewOnMap v(2000, 500);
  QWidget* port = v.view->viewport();
  // A rubber band from the top-left corner, as large as 200 nodes need.
  const std::vector<NodePtr> nodes = v.document->Map().Nodes();
  int x2 = 40;
  for (int picked = 0; x2 < 1000; x2 += 2) {
    picked = 0;
    for (const auto& n : nodes)
      if (n->rcIcon.right < x2 && n->rcIcon.bottom < x2 && n->rcIcon.left > 1 && n->rcIcon.top > 1) ++picked;
    if (picked >= 200) break;
  }
  SendMouse(port, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(port, QEvent::MouseMove, QPoint(x2, x2), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(port, QEvent::MouseButtonRelease, QPoint(x2, x2), Qt::LeftButton, Qt::NoButton,
            Qt::ShiftModifier);
  state.counters["group"] = static_cast<double>(v.view->Selection().size());
  SendMouse(port, QEvent::MouseButtonPress, QPoint(700, 700), Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    ++step;
    SendMouse(port, QEvent::MouseMove, QPoint(700 + step % 300, 700 + step % 200), Qt::NoButton,
              Qt::LeftButton);
    QCoreApplication::processEvents();  // the paint the move asked for
  }
  SendMouse(port, QEvent::MouseButtonRelease, QPoint(700, 700), Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragGroup200)->Unit(benchmark::kMillisecond);

// From a new view to the first drawn frame of a 10,000-node map file.
void BM_Open10000(benchmark::State& state) {
  AppSettings& s = *TheFolder().settings;
  const std::string path = (TheFolder().path + "big.mbd").toStdString();
  {
    CNetMap map(s);
    Populate(map, 10000, 2000);
    if (!map.Save(path)) state.SkipWithError("cannot write the map");
  }
  for (auto _ : state) {
    auto document = std::make_unique<MonitoredMap>(s);
    auto view = std::make_unique<CMeshboardView>(document->Engine());
    view->resize(1600, 1000);
    CNetMap& map = document->Map();
    view->StartUp([&map, &path] {
      const MapLoadResult loaded = map.Load(path);
      return loaded && loaded->records > 0;
    });
    QImage image(view->viewport()->size(), QImage::Format_RGB32);
    view->viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
    state.PauseTiming();
    view.reset();  // closing the view is not part of opening it
    document.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
