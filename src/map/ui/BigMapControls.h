// What the main frame offers for big maps: the zoom and find items of the
// 查看 menu (Ctrl+"+"/"-", Ctrl+0, 适合窗口, Ctrl+F, F3) and two status-bar
// panes of the active map: its zoom and its node counts by state, which a
// click turns into the list of the nodes not good.
//
// Ownership: a child of the main frame; it only reads the map windows of
// `mdi` and acts on their views.
#pragma once

#include <QMetaObject>
#include <QObject>

class QLabel;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolButton;

namespace corvane {

class CMeshboardView;

class BigMapControls : public QObject {
  Q_OBJECT

 public:
  BigMapControls(QMainWindow& frame, QMdiArea& mdi, QMenu& viewMenu, QStatusBar& bar);

  QToolButton* CountsPane() const { return counts_; }
  // Lists the active map's nodes that are down or warning; picking one
  // shows it on the map.
  void ListNotGood();
  void UpdatePanes();

 private:
  CMeshboardView* ActiveView() const;
  void Follow(QMdiSubWindow* window);

  QMdiArea& mdi_;
  QToolButton* counts_;
  QLabel* zoom_;
  QMetaObject::Connection results_, zoomed_;
};

}  // namespace corvane
