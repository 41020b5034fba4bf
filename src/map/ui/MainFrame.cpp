/*
 * Builds the main window and routes commands from its menus, toolbar and tray to the active map
 * window. Create must run before any map is attached: it fills actions_, the table from command id
 * to QAction that the other parts look up. Actions without a handler of their own go through
 * OnCommand to the active map, and UpdateMenus and UpdateCommandStates adjust what is offered. New
 * and opened maps both pass through Attach, which wires their signals. Shutdown takes back the
 * global hooks, hot keys and profile entry, once, from closeEvent or the destructor.
 */
#include "map/ui/MainFrame.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "dialogs/ui/LinkLabel.h"
#include "dialogs/ui/NodeCommandsUi.h"
#include "dialogs/ui/OptionsDlg.h"
#include "foundation/AppSettings.h"
#include "map/ui/view/CommandIds.h"
#include "foundation/GbkCodec.h"
#include "map/ui/BigMapControls.h"
#include "map/ui/HotKeys.h"
#include "map/ui/LinkedAlarmModule.h"
#include "foundation/Log.h"
#include "map/ui/MapFileTest.h"
#include "map/ui/MapWindow.h"
#include "map/ui/view/MeshboardView.h"
#include "foundation/ProfileFile.h"
#include "foundation/HelpFile.h"
#include "foundation/ProgramFolder.h"
#include "foundation/StartProgram.h"
#include "tocsin/Tocsin.h"
#include "map/ui/ToolIcons.h"
#include "map/ui/view/ViewCommands.h"

namespace corvane {

namespace {

constexpr int kRecentCount = 4;
constexpr int kCommandStatePeriodMs = 250;
// Part of the QSettings location of the recent file list; with another value the lists stored so
// far would no longer be found.
const char* kRecentOrganisation = "Local AppWizard-Generated Applications";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

// Sets up just the map area and the state timer. Actions, menus and panes come with Create, so the
// window is not usable before that.
CMainFrame::CMainFrame(AppSettings& settings, UserDialogs dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(std::move(dialogs)) {
  setObjectName("MainFrame");
  setWindowIcon(ProgramIcon());
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateMenus(); });
  // The run flags change while checks and scans run: the enable states of
  // the 操作 commands follow them.
  auto* states = new QTimer(this);
  // The timer may fire before Create has filled actions_ or after Shutdown, and
  // UpdateCommandStates dereferences actions it expects to exist.
  connect(states, &QTimer::timeout, this, [this] {
    if (!shutDown_ && !actions_.empty()) UpdateCommandStates();
  });
  states->start(kCommandStatePeriodMs);
  resize(1024, 700);
}

CMainFrame::~CMainFrame() { Shutdown(); }

// The order matters: menus, toolbar and tray look up actions by id, so CreateActions comes first,
// and BigMapControls needs the finished view menu and the status bar.
bool CMainFrame::Create() {
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  // Not stored, because the object makes itself a child of this frame and is deleted with it.
  new BigMapControls(*this, *mdi_, *viewMenu_, *statusBar());
  setAcceptDrops(true);
  CreateTray();
  hide();

  AppSettings& settings = settings_;
  if (!settings.userName.empty()) MB_INFO(true, "用户 %s 已经登录!", settings.userName.c_str());

  hotKeys_ = new HotKeys(this);
  connect(hotKeys_, &HotKeys::showPressed, this, &CMainFrame::ShowToFront);
  connect(hotKeys_, &HotKeys::hidePressed, this, &QWidget::hide);
  hotKeys_->Apply(settings.IsHotKey != 0);

  // The process id goes into the profile as MainHandle while the program runs, and Shutdown puts 0
  // back. A failed write is logged and startup goes on.
  settings.MainHandle = static_cast<int>(getpid());
  if (!WriteProfileString(settings.ConfigPath(), "Main", "MainHandle", std::to_string(settings.MainHandle))) {
    MB_ERROR(false, "写 MainHandle 失败: %s", settings.ConfigPath().c_str());
  }
  // The third text names the program folder, so that the module never
  // depends on the current directory.
  AlarmCreate(1, Utf8ToGbk(settings.Kestrel).c_str(), Utf8ToGbk(settings.programFolder).c_str());
  // Comes after AlarmCreate, since it asks the alarm module whether the interface settings item is
  // to be shown.
  UpdateMenus();
  return true;
}

// Creates an action owned by the frame and enters it in actions_. Without a handler, triggering it
// runs OnCommand with its id. Both connections have the frame as receiver, which CreateToolBar
// relies on when it replaces one.
QAction* CMainFrame::Add(int id, const QString& text, std::function<void()> handler) {
  auto* action = new QAction(text, this);
  action->setData(id);
  action->setObjectName(QStringLiteral("id_%1").arg(id));
  if (handler) {
    connect(action, &QAction::triggered, this, std::move(handler));
  } else {
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  actions_[id] = action;
  return action;
}

// Gives null for an unknown id. Callers that use the result unchecked depend on CreateActions
// having added that id.
QAction* CMainFrame::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions() {
  Add(ID_FILE_NEW, QStringLiteral("新建(&N)\tCtrl+N"), [this] {
    NewMap();
  })->setShortcut(QKeySequence("Ctrl+N"));
  Add(ID_FILE_OPEN, QStringLiteral("打开(&O)...\tCtrl+O"), [this] {
    const QString path = ChooseMapFile(this, false);
    if (!path.isEmpty()) OpenMap(path);
  })->setShortcut(QKeySequence("Ctrl+O"));
  Add(ID_FILE_CLOSE, QStringLiteral("关闭(&C)"), [this] {
    if (auto* map = ActiveMap()) map->close();
  });
  Add(ID_FILE_SAVE, QStringLiteral("保存(&S)\tCtrl+S"), [this] {
    if (auto* map = ActiveMap()) map->Save();
  })->setShortcut(QKeySequence("Ctrl+S"));
  Add(ID_FILE_SAVE_AS, QStringLiteral("另存为(&A)..."), [this] {
    if (auto* map = ActiveMap()) map->SaveAs();
  });
  Add(ID_SAVE_PICTURE, QStringLiteral("另存为图片(&B)"));
  Add(ID_APP_EXIT, QStringLiteral("退出(&X)"), [this] { close(); });

  Add(ID_CHECK_NETWORK, QStringLiteral("检测网络(&P)"));
  Add(ID_SCAN_ROUTE, QStringLiteral("扫描拓扑(&S)"));
  Add(ID_STOP_SCAN, QStringLiteral("停止扫描(&T)"));
  Add(ID_LOAD_BACKGROUND, QStringLiteral("加载背景(&B)"));
  Add(ID_CLEAR_LINES, QStringLiteral("清除连线(&C)"));
  Add(ID_BLANK_BACKGROUND, QStringLiteral("空白背景(&U)"));
  Add(ID_PRESET_PATH, QStringLiteral("预设路径(&A)"));
  Add(ID_PRESET_DONE, QStringLiteral("预设完成(&F)"));
  Add(ID_CLEAR_PATH, QStringLiteral("清除路径(&R)"));
  Add(ID_CONVERT_PATH, QStringLiteral("转换路径(&T)"));
  Add(ID_HISTORY_PATH, QStringLiteral("历史路径(&H)"));
  Add(ID_CLEAR_HISTORY, QStringLiteral("清除历史(&l)"));
  Add(ID_DRAW_TOPOLOGY, QStringLiteral("画拓朴图(&D)"));
  Add(ID_TOPOLOGY_DONE, QStringLiteral("完成拓朴(&F)"));
  Add(ID_SHOW_TOPOLOGY, QStringLiteral("显示拓朴(&V)"));
  Add(ID_HIDE_TOPOLOGY, QStringLiteral("隐藏拓朴(&H)"));
  Add(ID_CLEAR_TOPOLOGY, QStringLiteral("清除拓朴(&K)"));

  Add(ID_OPTIONS, QStringLiteral("选项(&O)"), [this] {
    // Declared before the dialog, which gets a pointer to it, so that it is destroyed after the
    // dialog.
    LinkedAlarmModule alarms;  // the sound tests
    COptionsDlg dialog(settings_, &alarms, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Reached after OK: the hot key switch may have changed, and the open maps are told to
    // reschedule.
    hotKeys_->Apply(settings_.IsHotKey != 0);
    SendReschedule();
  });
  Add(ID_INTERFACE_SETTINGS, QStringLiteral("接口设置(&I)"), [] { AlarmOptions(); });
  Add(ID_VIEW_ALARMS, QStringLiteral("告警信息(&A)"), [] { AlarmShowWindow(); });
  Add(ID_LOGIN, QStringLiteral("登录(&L)"), [this] {
    if (dialogs_.login) dialogs_.login(this, false);
    // The login callback's outcome is read from the settings, so the panes and menus are refreshed
    // whether or not the user changed.
    const AppSettings& settings = settings_;
    if (!settings.userName.empty()) MB_INFO(true, "用户 %s 已经登录!", settings.userName.c_str());
    SetUserPanes();
    UpdateMenus();
  });
  Add(ID_USER_MANAGE, QStringLiteral("用户管理(&U)"), [this] {
    if (settings_.userName.empty()) return;  // the right to manage needs a login
    if (dialogs_.userManage) dialogs_.userManage(this);
  });
  Add(ID_STATISTICS, QStringLiteral("统计报表(&S)"), [this] { StartSibling("Histora"); });
  Add(ID_SMS_RECORDS, QStringLiteral("短信记录(&M)"), [this] { StartSibling("Quillet"); });
  Add(ID_RECORD_MANAGE, QStringLiteral("记录管理(&V)"), [this] { StartSibling("Datawarden"); });
  Add(ID_DATABASE_SETTINGS, QStringLiteral("数据库设置(&D)"), [this] { StartSibling("Dataforge"); });

  // The handler uses toolBar_, which does not exist yet. That works because setChecked below does
  // not emit triggered; the handler first runs on a user's click.
  QAction* toolbar = Add(ID_VIEW_TOOLBAR, QStringLiteral("工具栏(&T)"),
                         [this] { toolBar_->setVisible(Action(ID_VIEW_TOOLBAR)->isChecked()); });
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* status = Add(ID_VIEW_STATUS_BAR, QStringLiteral("状态栏(&S)"),
                        [this] { statusBar()->setVisible(Action(ID_VIEW_STATUS_BAR)->isChecked()); });
  status->setCheckable(true);
  status->setChecked(true);

  Add(ID_WINDOW_NEW, QStringLiteral("新建窗口(&N)"), [this] {
    if (auto* map = ActiveMap(); map && !map->Path().isEmpty()) OpenMap(map->Path());
  });
  Add(ID_WINDOW_CASCADE, QStringLiteral("层叠(&C)"), [this] { mdi_->cascadeSubWindows(); });
  Add(ID_WINDOW_TILE_HORZ, QStringLiteral("平铺(&T)"), [this] { mdi_->tileSubWindows(); });
  Add(ID_WINDOW_ARRANGE, QStringLiteral("排列图标(&A)"), [this] { mdi_->tileSubWindows(); });

  Add(ID_HELP_FILE, QStringLiteral("帮助(&H)"), [this] { OpenHelp(); });
  Add(ID_APP_ABOUT, QStringLiteral("关于(&A)"), [this] { About(); });
  Add(ID_TRAY_OPEN, QStringLiteral("打    开(&O)"), [this] { ShowToFront(); });
  Add(ID_TRAY_EXIT, QStringLiteral("退    出(&Q)"), [this] { close(); });
  Add(ID_TRAY_ABOUT, QStringLiteral("关    于(&A)"), [this] { About(); });
  for (int i = 0; i < kRecentCount; ++i) {
    // The list is read again at the click, so the entry opens what slot i holds then; an empty
    // slot does nothing.
    auto open = [this, i] {
      const QStringList files = RecentFiles();
      if (i < files.size()) OpenMap(files[i]);
    };
    auto* a = Add(ID_FILE_MRU_FILE1 + i, QString(), open);
    recentActions_.append(a);
    // Kept out of actions_, where its twin already holds the id; UpdateRecentActions sets the text
    // and visibility of both.
    auto* b = new QAction(this);  // the same entry in the no-map menu
    b->setObjectName(QStringLiteral("id_%1_nomap").arg(ID_FILE_MRU_FILE1 + i));
    connect(b, &QAction::triggered, this, open);
    recentActionsNoMap_.append(b);
  }
}

// Builds two complete menu sets, one for an open map and one for none; UpdateMenus puts one of
// them in the menu bar. Most actions are shared, so a state set once holds in both sets.
void CMainFrame::CreateMenus() {
  // Adds a group of items with a separator in front, except in an empty menu, so no menu starts
  // with a separator.
  auto section = [](QMenu* menu, std::initializer_list<QAction*> items) {
    if (!menu->isEmpty()) menu->addSeparator();
    for (QAction* a : items) menu->addAction(a);
  };
  auto A = [this](int id) { return Action(id); };

  fileMenu_ = new QMenu(QStringLiteral("文件(&F)"), this);
  section(fileMenu_,
          {A(ID_FILE_NEW), A(ID_FILE_OPEN), A(ID_FILE_CLOSE), A(ID_FILE_SAVE), A(ID_FILE_SAVE_AS)});
  section(fileMenu_, {A(ID_SAVE_PICTURE)});
  // With no recent files the entries between the two separators are hidden, and QMenu collapses
  // neighbouring separators into one.
  fileMenu_->addSeparator();
  for (QAction* a : recentActions_) fileMenu_->addAction(a);
  section(fileMenu_, {A(ID_APP_EXIT)});

  operateMenu_ = new QMenu(QStringLiteral("操作(&O)"), this);
  section(operateMenu_, {A(ID_CHECK_NETWORK), A(ID_SCAN_ROUTE), A(ID_STOP_SCAN)});
  section(operateMenu_, {A(ID_LOAD_BACKGROUND), A(ID_CLEAR_LINES), A(ID_BLANK_BACKGROUND)});
  section(operateMenu_, {A(ID_PRESET_PATH), A(ID_PRESET_DONE), A(ID_CLEAR_PATH), A(ID_CONVERT_PATH)});
  section(operateMenu_, {A(ID_HISTORY_PATH), A(ID_CLEAR_HISTORY)});
  section(operateMenu_, {A(ID_DRAW_TOPOLOGY), A(ID_TOPOLOGY_DONE), A(ID_SHOW_TOPOLOGY), A(ID_HIDE_TOPOLOGY),
                         A(ID_CLEAR_TOPOLOGY)});

  toolsMenu_ = new QMenu(QStringLiteral("工具(&T)"), this);
  section(toolsMenu_, {A(ID_OPTIONS), A(ID_INTERFACE_SETTINGS)});
  section(toolsMenu_, {A(ID_LOGIN), A(ID_USER_MANAGE)});
  section(toolsMenu_, {A(ID_STATISTICS), A(ID_SMS_RECORDS), A(ID_RECORD_MANAGE), A(ID_DATABASE_SETTINGS)});
  // The answer of the alarm module and the login can change between two openings, so the menu is
  // brought up to date just before it shows.
  connect(toolsMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenus);
  connect(operateMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

  viewMenu_ = new QMenu(QStringLiteral("查看(&V)"), this);
  section(viewMenu_, {A(ID_VIEW_TOOLBAR), A(ID_VIEW_STATUS_BAR), A(ID_VIEW_ALARMS)});
  windowMenu_ = new QMenu(QStringLiteral("窗口(&W)"), this);
  section(windowMenu_,
          {A(ID_WINDOW_NEW), A(ID_WINDOW_CASCADE), A(ID_WINDOW_TILE_HORZ), A(ID_WINDOW_ARRANGE)});
  helpMenu_ = new QMenu(QStringLiteral("帮助(&H)"), this);
  section(helpMenu_, {A(ID_HELP_FILE)});
  section(helpMenu_, {A(ID_APP_ABOUT)});

  // Menu 128: no map open.
  fileMenuNoMap_ = new QMenu(QStringLiteral("文件(&F)"), this);
  section(fileMenuNoMap_, {A(ID_FILE_NEW), A(ID_FILE_OPEN)});
  fileMenuNoMap_->addSeparator();
  for (QAction* a : recentActionsNoMap_) fileMenuNoMap_->addAction(a);
  section(fileMenuNoMap_, {A(ID_APP_EXIT)});
  viewMenuNoMap_ = new QMenu(QStringLiteral("查看(&V)"), this);
  section(viewMenuNoMap_, {A(ID_VIEW_TOOLBAR), A(ID_VIEW_STATUS_BAR), A(ID_VIEW_ALARMS)});
  helpMenuNoMap_ = new QMenu(QStringLiteral("帮助(&H)"), this);
  // An action of its own because its text differs from the ID_APP_ABOUT action; it is not entered
  // in actions_.
  auto* aboutCorvane = new QAction(QStringLiteral("关于 Corvane(&A)..."), this);
  aboutCorvane->setData(ID_APP_ABOUT);
  aboutCorvane->setObjectName("id_57664_nomap");
  connect(aboutCorvane, &QAction::triggered, this, &CMainFrame::About);
  helpMenuNoMap_->addAction(aboutCorvane);
  // Fills in the recent entries, which were created without text; it needs both lists from
  // CreateActions.
  UpdateRecentActions();
}

void CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(QStringLiteral("工具栏"));
  toolBar_->setObjectName("toolBar");
  toolBar_->setMovable(true);
  toolBar_->setIconSize(QSize(24, 24));
  // (id, the command it triggers, fly-by text, tooltip)
  struct Button {
    int id;
    int command;
    const char* flyBy;
    const char* tip;
  };
  const Button buttons[] = {
      {ID_FILE_NEW, ID_FILE_NEW, "建立新地图", "新建"},
      {ID_FILE_OPEN, ID_FILE_OPEN, "打开一个地图文件", "打开"},
      {ID_FILE_SAVE, ID_FILE_SAVE, "保存当前地图", "保存"},
      {0, 0, nullptr, nullptr},
      {ID_TB_CHECK_NETWORK, ID_CHECK_NETWORK, "检测地图上所有节点的网络状态", "检测网络"},
      {ID_TB_SCAN_ROUTE, ID_SCAN_ROUTE, "扫描到目标节点的路由拓扑", "扫描拓扑"},
      {ID_TB_STOP_SCAN, ID_STOP_SCAN, "停止正在进行的扫描", "停止扫描"},
      {0, 0, nullptr, nullptr},
      {ID_TB_CLEAR_LINES, ID_CLEAR_LINES, "清除检测连线和当前路径", "清除连线"},
      {0, 0, nullptr, nullptr},
      {ID_TB_LOAD_BACKGROUND, ID_LOAD_BACKGROUND, "选择地图的背景图片", "加载背景"},
      {0, 0, nullptr, nullptr},
      {ID_TB_DRAW_TOPOLOGY, ID_DRAW_TOPOLOGY, "进入绘制拓扑图模式", "进入绘制拓扑图模式"},
      {ID_TB_END_MODE, ID_TB_END_MODE, "结束预设路径创建或绘制拓扑模式", "结束预设路径创建或绘制拓扑模式"},
      {0, 0, nullptr, nullptr},
      {ID_APP_ABOUT, ID_APP_ABOUT, "显示程序信息和版本", "关于"},
  };
  for (const Button& b : buttons) {
    // An id of 0 marks a separator in the table.
    if (b.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    // Button and menu item are the same QAction here, so they are enabled and disabled together.
    // The icon and tips set below then belong to the menu item as well.
    if (b.id == b.command && Action(b.id) != nullptr) {
      action = Action(b.id);
    } else {
      // Also reached when id and command are equal but no action exists yet, as for
      // ID_TB_END_MODE. Add enters the new id in actions_, so UpdateCommandStates covers it if it
      // is a view command.
      action = Add(b.id, QString::fromUtf8(b.tip));
      // A button of a view command is that command with its own id (its
      // enable rule may differ from the menu item's).
      const int command = IsViewCommand(b.id) ? b.id : b.command;
      // Removes the connection Add has just made; otherwise one click would run OnCommand twice.
      disconnect(action, &QAction::triggered, this, nullptr);
      connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    action->setIcon(CommandIcon(b.id));
    action->setToolTip(QString::fromUtf8(b.tip));
    action->setStatusTip(QString::fromUtf8(b.flyBy));
    toolBar_->addAction(action);
  }
}

// Besides the panes, this installs the hooks through which the log reaches the window, because
// they need pane 0 and the frame.
void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  const char* names[] = {"pane0", "pane1", "pane2", "pane3"};
  // The texts of panes 1 and 2 are placeholders until SetUserPanes replaces them with the user
  // name and login state.
  const char* start[] = {"就绪", "CAP", "NUM", "SCRL"};
  for (int i = 0; i < 4; ++i) {
    panes_[i] = new QLabel(QString::fromUtf8(start[i]), this);
    panes_[i]->setObjectName(names[i]);
    panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Pane 0 takes the free width on the left; the others are permanent widgets on the right,
    // which temporary messages do not cover.
    if (i == 0) {
      bar->addWidget(panes_[i], 1);
    } else {
      panes_[i]->setAlignment(Qt::AlignCenter);
      bar->addPermanentWidget(panes_[i]);
    }
  }
  panes_[1]->setMinimumWidth(60);
  panes_[2]->setMinimumWidth(40);
  // Result rows waiting for the database: shown while there are any.
  auto* records = new QLabel(this);
  records->setObjectName("recordsPane");
  records->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  records->hide();
  bar->insertPermanentWidget(1, records);  // after pane 0, the first of the permanent ones
  auto* recordsTimer = new QTimer(this);
  // Polled once a second. The label is the context object, so the connection ends when the label
  // is deleted.
  connect(recordsTimer, &QTimer::timeout, records, [records] {
    const QString text = MapRecorderStatusText();
    records->setText(text);
    records->setVisible(!text.isEmpty());
  });
  recordsTimer->start(1000);
  // Alarms the alarm window got since it was last looked at.
  auto* unseen = new QLabel(this);
  unseen->setObjectName("unseenAlarmsPane");
  unseen->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  unseen->hide();
  // Inserting at 1 again puts this pane in front of the records pane.
  bar->insertPermanentWidget(1, unseen);
  connect(recordsTimer, &QTimer::timeout, unseen, [unseen] {
    const int count = AlarmUnseenCount();
    unseen->setText(QStringLiteral("未看告警: %1").arg(count));
    unseen->setVisible(count > 0);
  });
  // Fly-by texts of menus and buttons show in pane 0 too.
  connect(bar, &QStatusBar::messageChanged, this, [this](const QString& text) {
    // An empty text means that the message was cleared; pane 0 then keeps its last line instead of
    // going blank.
    if (!text.isEmpty()) panes_[0]->setText(text);
  });
  QLabel* pane0 = panes_[0];
  SetStatusEchoHook([pane0](const std::string& text) {
    const QString line = Q(text);
    // Log calls can come from other threads, and a widget may be touched only on its own. Such a
    // line is queued to the UI thread and shown a little later.
    if (QThread::currentThread() == pane0->thread()) {
      pane0->setText(line);
    } else {
      QMetaObject::invokeMethod(
          pane0, [pane0, line] { pane0->setText(line); }, Qt::QueuedConnection);
    }
  });
  SetMessageBoxHook([this](const std::string& text, int level) {
    const LogBoxStyle style = LogBoxStyleFor(level);
    const QMessageBox::Icon icon = style.icon == LogBoxIcon::kStop          ? QMessageBox::Critical
                                   : style.icon == LogBoxIcon::kExclamation ? QMessageBox::Warning
                                                                            : QMessageBox::Information;
    // Captures copies of the caption and text, since a queued call runs after the hook has
    // returned and its arguments are gone.
    auto show = [this, icon, caption = QString::fromUtf8(style.caption.data(), static_cast<qsizetype>(style.caption.size())), line = Q(text)] {
      QMessageBox box(icon, caption, line, QMessageBox::Ok, this);
      box.exec();
    };
    // On the UI thread the caller waits until the box is closed; a call from another thread
    // returns at once and the box appears later.
    if (QThread::currentThread() == thread()) {
      show();
    } else {
      QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
    }
  });
  // Holds a reference to the settings and loads the mask at each call, so a later login takes
  // effect without setting the source again.
  SetRightsMaskSource([&settings = settings_] { return settings.rightsMask.load(); });
}

void CMainFrame::CreateTray() {
  auto* menu = new QMenu(this);
  // The tray menu uses the actions from CreateActions, so the icons set here belong to those
  // shared actions.
  for (int id : {ID_TRAY_OPEN, ID_TRAY_EXIT}) {
    Action(id)->setIcon(CommandIcon(id));
    menu->addAction(Action(id));
  }
  menu->addAction(Action(ID_VIEW_ALARMS));
  menu->addSeparator();
  Action(ID_TRAY_ABOUT)->setIcon(CommandIcon(ID_TRAY_ABOUT));
  menu->addAction(Action(ID_TRAY_ABOUT));
  tray_ = new QSystemTrayIcon(ProgramIcon(), this);
  tray_->setToolTip(Q(settings_.titleText));
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) ShowToFront();
  });
  tray_->show();
}

// Swaps the menu bar between the two sets, depending on whether a map is open, and then refreshes
// the command states.
void CMainFrame::UpdateMenus() {
  const bool mapOpen = ActiveMap() != nullptr;
  QMenuBar* bar = menuBar();
  // Takes the menus out of the bar without deleting them, as they are children of the frame; they
  // can be added again at the next change.
  bar->clear();
  if (mapOpen) {
    for (QMenu* m : {fileMenu_, operateMenu_, toolsMenu_, viewMenu_, windowMenu_, helpMenu_}) bar->addMenu(m);
  } else {
    for (QMenu* m : {fileMenuNoMap_, viewMenuNoMap_, helpMenuNoMap_}) bar->addMenu(m);
  }
  Action(ID_INTERFACE_SETTINGS)->setVisible(AlarmIsNotify() != 0);
  UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
  CChildFrame* map = ActiveMap();
  for (auto& [id, action] : actions_) {
    // For view commands the active map decides, and without a map they are disabled. Help is left
    // out because it works with no map open.
    if (IsViewCommand(id) && id != ID_HELP_FILE) {
      action->setEnabled(map != nullptr && map->IsCommandEnabled(id));
    }
  }
  // These are handled by the frame itself and so are not covered by the loop above; they need a
  // map but no further condition.
  for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_WINDOW_NEW, ID_WINDOW_CASCADE,
                 ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE}) {
    Action(id)->setEnabled(map != nullptr);
  }
  Action(ID_HELP_FILE)->setEnabled(true);
  Action(ID_USER_MANAGE)->setEnabled(!settings_.userName.empty());
}

void CMainFrame::OnCommand(int id) {
  // Asks the map again although the action was enabled: the states are refreshed by a timer and
  // can be out of date at the click. Without a map the command is dropped.
  if (CChildFrame* map = ActiveMap(); map && map->IsCommandEnabled(id)) map->OnCommand(id);
  UpdateCommandStates();
}

void CMainFrame::SendReschedule() {
  for (CChildFrame* map : Maps()) map->OnReschedule(kRescheduleParam);
}

CChildFrame* CMainFrame::NewMap() {
  // The empty path marks a map that has no file yet; the counter gives each new map the next
  // number in its title.
  auto* frame = new CChildFrame(settings_, QString(), QStringLiteral("Router%1").arg(++untitled_));
  Attach(frame);
  return frame;
}

// Gives the window for the file, or null when it is not a readable regular file. A window in the
// result does not mean the map loaded; openFinished reports that.
CChildFrame* CMainFrame::OpenMap(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("打开文件失败: ") + path);
    return nullptr;
  }
  // Windows are compared by absolute path, so a relative and a full spelling of one file lead to
  // the same window.
  const QString absolute = info.absoluteFilePath();
  for (CChildFrame* open : Maps()) {
    if (open->Path() == absolute) {  // already open: that window comes to the front
      mdi_->setActiveSubWindow(open);
      AddRecentFile(absolute);
      return open;
    }
  }
  auto* frame = new CChildFrame(settings_, absolute, info.fileName());
  Attach(frame);
  AddRecentFile(absolute);
  return frame;
}

// Shared last step of NewMap and OpenMap: puts the window into the map area, connects its signals
// and shows it.
void CMainFrame::Attach(CChildFrame* frame) {
  mdi_->addSubWindow(frame);
  InstallNodeCommands(*frame->View(), frame->Document());
  connect(frame, &CChildFrame::saved, this, &CMainFrame::AddRecentFile);
  // Passes the result on with the path, and refreshes the commands, whose enabling may depend on
  // the loaded map.
  connect(frame, &CChildFrame::openFinished, this, [this, frame](bool ok) {
    UpdateCommandStates();
    emit mapOpenFinished(frame->Path(), ok);
  });
  connect(frame->View(), &CMeshboardView::helpRequested, this, &CMainFrame::OpenHelp);
  // Queued, because at this signal the window is still being destroyed; the menus are rebuilt from
  // the event loop, after it is gone.
  connect(frame, &QObject::destroyed, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { UpdateMenus(); }, Qt::QueuedConnection);
  });
  frame->showMaximized();
  // The first map of the run replaces the placeholder texts in the user panes; later changes come
  // from the login command.
  if (firstView_) {
    firstView_ = false;
    SetUserPanes();
  }
  UpdateMenus();
}

CChildFrame* CMainFrame::ActiveMap() const {
  if (auto* active = qobject_cast<CChildFrame*>(mdi_->activeSubWindow())) return active;
  // Without focus (hidden or offscreen) the last added window is the active one.
  const auto list = mdi_->subWindowList(QMdiArea::StackingOrder);
  // Stacking order lists the topmost window last, so walking backwards finds the topmost map that
  // is not hidden.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (auto* frame = qobject_cast<CChildFrame*>(*it); frame && !frame->isHidden()) return frame;
  }
  return nullptr;
}

// Returns a list of its own, so a caller may close maps while going through it.
QList<CChildFrame*> CMainFrame::Maps() const {
  QList<CChildFrame*> maps;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (auto* frame = qobject_cast<CChildFrame*>(w)) maps.append(frame);
  }
  return maps;
}

void CMainFrame::ShowToFront() {
  // Minimising also hides the frame when there is a tray, so the minimised state has to be cleared
  // as well as the window shown.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// Brings the window up in any case; an empty path asks for nothing more. A path is stripped of
// quotes before the test, which decides between opening, a message and silence.
void CMainFrame::OnShowSignal(const QString& path) {
  MB_TRACE(true, "收到显示信号!");
  ShowToFront();
  if (path.isEmpty()) return;
  const QString name = StripQuotes(path);
  switch (TestMapFile(name)) {
    case MapFileVerdict::kPass:
      OpenMap(name);
      break;
    case MapFileVerdict::kFailWithMessage:
      QMessageBox::information(this, QStringLiteral("提示"), MapFileRefusal(name));
      break;
    case MapFileVerdict::kFailSilently:
      break;
  }
}

void CMainFrame::OnDropFiles(const QStringList& files) {
  QString refusal;
  // Keeps the files that can be opened. The refusal is shown only when none is left, so a mixed
  // drop opens its good files without a message.
  const QStringList open = FilesToOpen(files, &refusal);
  if (open.isEmpty()) {
    if (!refusal.isEmpty()) QMessageBox::information(this, QStringLiteral("提示"), refusal);
    return;
  }
  for (const QString& f : open) OpenMap(f);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Other URLs, such as a web link dragged from a browser, are skipped because they name no
    // local file.
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  if (!files.isEmpty()) OnDropFiles(files);
}

QString CMainFrame::PaneText(int pane) const {
  // A number outside 0 to 3, or a pane that is null, gives an empty string.
  return pane >= 0 && pane < 4 && panes_[pane] ? panes_[pane]->text() : QString();
}

void CMainFrame::SetUserPanes() {
  const AppSettings& settings = settings_;
  panes_[1]->setText(Q(settings.userName));
  panes_[2]->setText(Q(settings.loginStateText));
}

// Reads File1 to File4 and skips empty values, so the result has no gaps and may be shorter than
// kRecentCount.
QStringList CMainFrame::RecentFiles() const {
  QSettings store(kRecentOrganisation, "Meshboard");
  QStringList files;
  for (int i = 1; i <= kRecentCount; ++i) {
    const QString f = store.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
    if (!f.isEmpty()) files.append(f);
  }
  return files;
}

// Moves the path to the front of the stored list. From A B C D, adding C gives C A B D, and adding
// E gives E A B C, with D dropped.
void CMainFrame::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  // Without this a file opened again would take up two slots.
  files.removeAll(path);
  files.prepend(path);
  QSettings store(kRecentOrganisation, "Meshboard");
  for (int i = 0; i < kRecentCount; ++i) {
    // All four slots are written; unused ones get an empty string, so no older value stays behind.
    store.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1),
                   i < files.size() ? files[i] : QString());
  }
  UpdateRecentActions();
}

void CMainFrame::UpdateRecentActions() {
  const QStringList files = RecentFiles();
  for (int i = 0; i < kRecentCount; ++i) {
    const bool has = i < files.size();
    // Gives "&1 " and the path for the first entry, where & makes the digit the menu key. The path
    // is filled in last, so a %1 inside it is not replaced.
    const QString text = has ? QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]) : QString();
    for (QAction* a : {recentActions_[i], recentActionsNoMap_[i]}) {
      a->setText(text);
      a->setVisible(has);
    }
  }
}

void CMainFrame::OpenHelp() {
  // The configured name is kept for the warning, while the resolved path is what is opened. A
  // negative result means that the program could not be started.
  const std::string help = settings_.HelpFile;
  const std::string path = ResolveHelpFile(help, settings_.programFolder, ExecutableFolder());
  if (StartProgram("xdg-open", {path}) < 0) {
    MB_WARNING(true, "打开帮助文件失败: %s", help.c_str());
  }
}

void CMainFrame::StartSibling(const char* program) { StartProgram(program, {}); }

void CMainFrame::About() {
  // A modal dialog on the stack; the widgets and layouts become its children and go with it when
  // the function ends.
  QDialog box(this);
  box.setObjectName("AboutDialog");
  box.setWindowTitle(QStringLiteral("关于 Corvane"));
  auto* icon = new QLabel(&box);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  auto* line = new QLabel(QStringLiteral("Meshboard 2.0 版"), &box);
  line->setObjectName("aboutText");
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(line, 1);
  layout->addLayout(row);
  auto* link = new CLinkLabel(QStringLiteral("https://corvane.example.org"), &box);
  link->SetHoverCursor(Qt::PointingHandCursor);
  layout->addWidget(link);
  layout->addWidget(ok);
  box.exec();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimise to the tray only where there is a tray to come back from.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_ != nullptr &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    // Queued so that the state change is fully handled before the window is hidden.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The maps close before Shutdown, while the log hooks and the alarm module are still in place
  // for whatever they report.
  for (CChildFrame* map : Maps()) map->close();
  Shutdown();
  event->accept();
  emit closed();
}

// Called from closeEvent and again from the destructor, so the flag makes the second call a no-op.
// With no actions Create never ran, and there is nothing to undo.
void CMainFrame::Shutdown() {
  if (shutDown_ || actions_.empty()) return;
  shutDown_ = true;
  AlarmClose();
  if (tray_ != nullptr) tray_->hide();
  if (hotKeys_ != nullptr) hotKeys_->Unregister();
  // These hooks hold pointers to the frame, pane 0 and the settings, so they are cleared while
  // those still exist; a later log call must not reach them.
  SetStatusEchoHook({});
  SetMessageBoxHook({});
  SetRightsMaskSource({});
  AppSettings& settings = settings_;
  // Takes back the process id that Create stored, both in memory and in the profile.
  settings.MainHandle = 0;
  WriteProfileString(settings.ConfigPath(), "Main", "MainHandle", "0");
}

}  // namespace corvane
