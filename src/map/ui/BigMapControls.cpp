/*
 * Adds zoom and find actions to a menu it is given and keeps two status-bar panes in step with the
 * active map. Actions look up the active view when triggered, so a single set serves the open maps
 * in turn. Activating a map window runs Follow, which moves the two view signals to the new view,
 * and both signals lead to UpdatePanes. With no active map the actions do nothing and the panes
 * are hidden.
 */
#include "map/ui/BigMapControls.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include "engine/NodeHealth.h"
#include "map/ui/MapWindow.h"
#include "map/ui/view/MeshboardView.h"

namespace corvane {
namespace {

constexpr int kListedAtMost = 40;  // a longer list does not fit a screen

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

BigMapControls::BigMapControls(QMainWindow& frame, QMdiArea& mdi, QMenu& viewMenu, QStatusBar& bar)
    : QObject(&frame), mdi_(mdi) {
  struct Item {
    const char* text;
    QList<QKeySequence> keys;
    // Null stands for the one entry without a plain member function, the 100% zoom, which the
    // handler below turns into SetZoom(100).
    void (CMeshboardView::*act)();
  } items[] = {
      {"放大", {QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}, &CMeshboardView::ZoomIn},
      {"缩小", {QKeySequence("Ctrl+-")}, &CMeshboardView::ZoomOut},
      {"实际大小 (100%)", {QKeySequence("Ctrl+0")}, nullptr},
      {"适合窗口", {}, &CMeshboardView::ZoomToFit},
      {"查找节点...", {QKeySequence("Ctrl+F")}, &CMeshboardView::OpenFind},
  };
  viewMenu.addSeparator();
  for (const Item& item : items) {
    QAction* action = viewMenu.addAction(QString::fromUtf8(item.text));
    action->setShortcuts(item.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The view is fetched at trigger time and not captured, because the active map can change or
    // close after this connection is made.
    connect(action, &QAction::triggered, this, [this, act = item.act] {
      CMeshboardView* view = ActiveView();
      if (!view) return;
      if (act)
        (view->*act)();
      else
        view->SetZoom(100);
    });
  }
  QAction* again = viewMenu.addAction(QStringLiteral("查找下一个"));
  again->setShortcut(QKeySequence(Qt::Key_F3));
  connect(again, &QAction::triggered, this, [this] {
    if (CMeshboardView* view = ActiveView()) view->FindAgain();
  });

  counts_ = new QToolButton(&frame);
  counts_->setObjectName("countsPane");
  counts_->setAutoRaise(true);
  counts_->setToolTip(QStringLiteral("点击列出中断和告警的节点"));
  connect(counts_, &QToolButton::clicked, this, &BigMapControls::ListNotGood);
  zoom_ = new QLabel(&frame);
  zoom_->setObjectName("zoomPane");
  zoom_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bar.insertPermanentWidget(0, counts_);
  bar.insertPermanentWidget(1, zoom_);
  connect(&mdi_, &QMdiArea::subWindowActivated, this, &BigMapControls::Follow);
  // Sets the state before the first activation signal; without an active map both panes start
  // hidden.
  UpdatePanes();
}

CMeshboardView* BigMapControls::ActiveView() const {
  auto* window = qobject_cast<CChildFrame*>(mdi_.activeSubWindow());
  return window ? window->View() : nullptr;
}

void BigMapControls::Follow(QMdiSubWindow*) {
  // Drops the links to the previous view, so a map in the background no longer refreshes the
  // panes. On the first call both connections are still empty and disconnecting them has no
  // effect.
  disconnect(results_);
  disconnect(zoomed_);
  if (CMeshboardView* view = ActiveView()) {
    results_ = connect(view, &CMeshboardView::checkResultsChanged, this, &BigMapControls::UpdatePanes);
    zoomed_ = connect(view, &CMeshboardView::zoomChanged, this, &BigMapControls::UpdatePanes);
  }
  UpdatePanes();
}

void BigMapControls::UpdatePanes() {
  CMeshboardView* view = ActiveView();
  counts_->setVisible(view != nullptr);
  zoom_->setVisible(view != nullptr);
  if (!view) return;
  counts_->setText(Q(HealthCountsText(CountHealth(view->Map().Nodes()))));
  zoom_->setText(QStringLiteral("%1%").arg(view->Zoom()));
}

// Builds the list afresh on each click, from the active map's nodes at that moment.
void BigMapControls::ListNotGood() {
  CMeshboardView* view = ActiveView();
  if (!view) return;
  const std::vector<NodePtr> nodes = NodesNotGood(view->Map().Nodes());
  QMenu menu(counts_);
  menu.setObjectName("notGoodList");
  if (nodes.empty()) menu.addAction(QStringLiteral("没有中断或告警的节点"))->setEnabled(false);
  // With 43 such nodes, 40 get an entry and the disabled last line says that 3 more remain.
  const size_t listed = std::min<size_t>(nodes.size(), kListedAtMost);
  for (size_t i = 0; i < listed; ++i) {
    const NodePtr node = nodes[i];
    // The view is the context object, so the connection ends with it; the handler keeps its own
    // NodePtr.
    connect(menu.addAction(Q(NotGoodLine(*node))), &QAction::triggered, view,
            [view, node] { view->ShowNode(node); });
  }
  if (nodes.size() > listed)
    menu.addAction(QStringLiteral("... 还有 %1 个 (用查找节点)").arg(nodes.size() - listed))
        ->setEnabled(false);
  // Subtracting the menu's height puts its lower edge at the top of the pane, so it opens upwards
  // from the status bar.
  menu.exec(counts_->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu.sizeHint().height()));
}

}  // namespace corvane
