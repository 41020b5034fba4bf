// CMainFrame: the main window. MDI area of map windows, toolbar, status bar
// with four panes, tray icon, hot keys, dropped files, the two menus (no map
// open / a map window active) and the Tools commands.
// UI thread only; the log facility's echo reaches pane 0 through a queued
// call when it comes from another thread.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;
class QToolBar;

namespace corvane {
class AppSettings;
}

namespace corvane {

class CChildFrame;
class HotKeys;

// The login and user-management dialogs (records_ui) as the frame calls them.
struct UserDialogs {
  std::function<void(QWidget* parent, bool autoLoginAttempt)> login;
  std::function<void(QWidget* parent)> userManage;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // `settings` (the program's, from main) must outlive the frame.
  CMainFrame(AppSettings& settings, UserDialogs dialogs, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The steps of the frame's creation (toolbar, status bar, tray, hot keys,
  // MainHandle, the alarm module). False when the frame cannot be used.
  bool Create();

  CChildFrame* NewMap();
  CChildFrame* OpenMap(const QString& path);
  CChildFrame* ActiveMap() const;
  QList<CChildFrame*> Maps() const;

  // The show signal of a second instance; `path` empty: only show.
  void OnShowSignal(const QString& path);
  void ShowToFront();
  // Dropped file names, in order.
  void OnDropFiles(const QStringList& files);

  QAction* Action(int id) const;
  // The current menu bar's menus as (title, [item texts]) for inspection.
  QMenu* ToolsMenu() const { return toolsMenu_; }
  QString PaneText(int pane) const;
  void SetUserPanes();
  QStringList RecentFiles() const;
  void AddRecentFile(const QString& path);
  // Refreshes the menu bar for the active window and the enable rules.
  void UpdateMenus();
  // The enable rules of the commands alone (also every 250 ms: the run
  // flags change while checks and scans run).
  void UpdateCommandStates();
  // WM_MONITOR_RESCHEDULE (wParam 203) to every map window: the options
  // changed, the views re-arm their run timers.
  void SendReschedule();
  static constexpr int kRescheduleParam = 203;

 signals:
  // The frame closed and shut down: the program ends.
  void closed();
  // A map window finished its open sequence (ok: the map is shown).
  void mapOpenFinished(const QString& path, bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateTray();
  QAction* Add(int id, const QString& text, std::function<void()> handler = {});
  void OnCommand(int id);
  void Attach(CChildFrame* frame);
  void UpdateRecentActions();
  void StartSibling(const char* program);
  void OpenHelp();
  void About();
  void Shutdown();

  AppSettings& settings_;
  UserDialogs dialogs_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  std::map<int, QAction*> actions_;
  QMenu* fileMenuNoMap_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* operateMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QMenu* viewMenuNoMap_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* helpMenuNoMap_ = nullptr;
  QList<QAction*> recentActions_;
  QList<QAction*> recentActionsNoMap_;
  QLabel* panes_[4] = {};
  QSystemTrayIcon* tray_ = nullptr;
  HotKeys* hotKeys_ = nullptr;
  int untitled_ = 0;
  bool firstView_ = true;
  bool shutDown_ = false;
};

}  // namespace corvane
