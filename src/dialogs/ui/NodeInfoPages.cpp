/*
 * Implements four pages of the node dialog: basic data, device data, network check and SNMP
 * monitors. A constructor fills its boxes from the record, and ReadBack carries them into the
 * record the dialog passes in, with a PageRefusal shown to the user where the rules reject the
 * input. The basic page does more: a timer starts a worker thread that looks up the address, and
 * the result is queued back to the UI thread. It also creates and removes the custom icon's file.
 * Its ReadBack replaces the whole record, so it has to run before the other pages'.
 */
#include "dialogs/ui/NodeInfoPages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>

#include "dialogs/IpLocation.h"
#include "dialogs/ui/QtText.h"
#include "engine/HostAddress.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "foundation/SteadyClock.h"
#include "map/NodePictures.h"
#include "map/render/PictureLoader.h"
#include "map/ui/view/IconComboBox.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

constexpr int kLookupDelayMs = 50;
constexpr int kFrameSide = 110;
// Filters are written as pairs of text and pattern split by bars, and go through QtFilter before
// the file prompt gets them.
constexpr const char* kCustomIconFilter =
    "Jpeg Files(*.jpg)|*.jpg|Bmp Files(*.bmp)|*.bmp|all Files(*.*)|*.*|";
constexpr const char* kPictureFilter =
    "Jpeg Files(*.jpg)|*.jpg|Gif Files(*.gif)|*.gif|Bmp Files(*.bmp)|*.bmp|all Files(*.*)|*.*|";

// Empty unless SetNodeLookup filled it; StartLookup then builds the default lookup itself.
NodeLookup& LookupHook() {
  static NodeLookup hook;
  return hook;
}

QLineEdit* ReadOnlyLine(QWidget* parent, const char* name) {
  auto* line = new QLineEdit(parent);
  line->setObjectName(name);
  line->setReadOnly(true);
  return line;
}

// A maxChars of 0 leaves the line edit's own limit. The limit is set after the text, so a longer
// stored text is cut to it when the page opens.
QLineEdit* Line(QWidget* parent, const char* name, const std::string& text, int maxChars = 0) {
  auto* line = new QLineEdit(Q(text), parent);
  line->setObjectName(name);
  if (maxChars > 0) line->setMaxLength(maxChars);
  return line;
}

// The CRLF line breaks of the status texts, as the box shows them.
QString BoxText(const std::string& text) { return Q(text).replace("\r\n", "\n"); }

// True means refused and already reported, so the ReadBack methods return its opposite. The trace
// is written only for refusals that ask for it.
bool RefusedBy(QWidget* page, const std::optional<PageRefusal>& refusal) {
  if (!refusal) return false;
  if (refusal->logTrace) MB_TRACE(false, "%s", refusal->message.c_str());
  Prompts().information(page, Q(refusal->message));
  return true;
}

}  // namespace

void SetNodeLookup(NodeLookup lookup) { LookupHook() = std::move(lookup); }

// ---- 基本信息 ----

NodeBasicPage::NodeBasicPage(const HOSTINFO& record, bool addMode, AppSettings& settings, QWidget* parent)
    : QWidget(parent), record_(record), settings_(settings) {
  setObjectName("basicPage");
  // Has to come before the boxes are built, since they take their texts from record_.
  if (addMode) OpenForAdd(record_);
  name_ = Line(this, "name", GetText(record_.szName), kNodeNameMaxChars);
  addresses_ = Line(this, "addresses", AddressListText(record_), kAddressBoxMaxChars);
  icon_ = new CLargeIconComboBox(this);
  icon_->setObjectName("icon");
  FillIconComboBox(*icon_, settings_.iconList, settings_.IconNum, settings_.programFolder,
                   Q(GetText(record_.szIconName)));
  if (icon_->currentText() !=
      Q(GetText(record_.szIconName))) {  // not in the list: shown, kept unless changed
    icon_->setPlaceholderText(Q(GetText(record_.szIconName)));
    // Index -1 is also what ReadBack looks for: it then keeps the record's icon name and type
    // instead of taking them from the list.
    icon_->setCurrentIndex(-1);
  }
  customIcon_ = new QCheckBox(QStringLiteral("自定义图标"), this);
  customIcon_->setObjectName("customIcon");
  routeTarget_ = new QCheckBox(QStringLiteral("作为路由扫描目标节点"), this);
  routeTarget_->setObjectName("routeTarget");
  routeTarget_->setChecked(record_.bRouteTarget != 0);
  locked_ = new QCheckBox(QStringLiteral("锁定节点"), this);
  locked_->setObjectName("locked");
  locked_->setChecked(record_.bLocked != 0);
  frame_ = new QLabel(this);
  frame_->setObjectName("customIconFrame");
  frame_->setFixedSize(kFrameSide, kFrameSide);
  frame_->setFrameShape(QFrame::Box);
  frame_->setAlignment(Qt::AlignCenter);
  resolved_ = ReadOnlyLine(this, "resolved");
  rtt_ = ReadOnlyLine(this, "rtt");
  location_ = ReadOnlyLine(this, "location");
  status_ = new QPlainTextEdit(this);
  status_->setObjectName("status");
  status_->setReadOnly(true);
  if (!addMode) status_->setPlainText(BoxText(NodeStatusText(record_)));

  if (record_.nCustomIcon != 0) {
    if (ShowCustomIcon())
      icon_->setEnabled(false);
    else
      record_.nCustomIcon = 0;
    customIcon_->setChecked(true);
  }
  // clicked reports the user's clicks only. The setChecked calls, above and in the handler's
  // cancel branch, therefore neither open the file prompt nor delete a file.
  connect(customIcon_, &QCheckBox::clicked, this, &NodeBasicPage::OnCustomIconClicked);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("节点名称"), this), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("节点地址"), this), 1, 0);
  grid->addWidget(addresses_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("节点图标"), this), 2, 0);
  auto* iconRow = new QHBoxLayout;
  iconRow->addWidget(icon_, 1);
  iconRow->addWidget(customIcon_);
  grid->addLayout(iconRow, 2, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(routeTarget_);
  checks->addWidget(locked_);
  checks->addStretch();
  grid->addLayout(checks, 3, 1);
  auto* lines = new QVBoxLayout;
  lines->addWidget(resolved_);
  lines->addWidget(rtt_);
  lines->addWidget(location_);
  auto* lookupRow = new QHBoxLayout;
  lookupRow->addWidget(frame_);
  lookupRow->addLayout(lines, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(lookupRow);
  layout->addWidget(status_, 1);

  // Single shot: one lookup per opened page, started from the event loop after the constructor is
  // done. StartsLookup decides from the mode and the address text whether there is one at all.
  lookupTimer_ = new QTimer(this);
  lookupTimer_->setSingleShot(true);
  connect(lookupTimer_, &QTimer::timeout, this, &NodeBasicPage::StartLookup);
  if (StartsLookup(addMode, U(addresses_->text()))) lookupTimer_->start(kLookupDelayMs);
}

// The worker holds this and posts to it, so it has to end before the page does; destroying a
// thread that is still joinable would also terminate the program. The join waits as long as the
// lookup still takes. A result already queued is dropped with the page.
NodeBasicPage::~NodeBasicPage() {
  lookupTimer_->stop();
  if (lookup_.joinable()) lookup_.join();
}

void NodeBasicPage::StartLookup() {
  // The thread stays joinable until ShowLookup joins it, so a second lookup cannot start before
  // the first one's result is shown.
  if (lookup_.joinable()) return;
  // The box and the record are read here, on the UI thread, and the worker gets copies; widgets
  // must not be touched from another thread.
  const std::string text = U(addresses_->text());
  const int rtt = record_.nRtt;
  NodeLookup lookup = LookupHook();
  if (!lookup) {
    // The default lookup carries its own copy of the data file's path, so it does not read the
    // settings from the worker. The inner lambda's reference points to that copy, which lives as
    // long as the lookup does.
    const std::string dataFile = settings_.programFolder + settings_.IPDataFile;
    lookup = [dataFile](const std::string& addressText, int nodeRtt) {
      return LookupNode(
          addressText, nodeRtt, [](const std::string& host) { return FirstHostAddress(host); },
          [&dataFile](const std::string& address) { return LookupLocation(address, dataFile); });
    };
  }
  lookup_ = std::thread([this, lookup, text, rtt] {
    const LookupLines lines = lookup(text, rtt);
    // The worker only posts; the boxes are filled in ShowLookup on the page's thread.
    QMetaObject::invokeMethod(
        this, [this, lines] { ShowLookup(lines); }, Qt::QueuedConnection);
  });
}

void NodeBasicPage::ShowLookup(const LookupLines& lines) {
  resolved_->setText(Q(lines.resolved));
  rtt_->setText(Q(lines.rtt));
  location_->setText(Q(lines.location));
  if (lookup_.joinable()) lookup_.join();  // it has posted: its work is done
}

// Draws the picture that belongs to record_.nCustomIcon, so the number has to be set first. On
// false the frame keeps what it showed before.
bool NodeBasicPage::ShowCustomIcon() {
  const QImage picture = LoadNodePicture(CustomIconPath(record_.nCustomIcon, settings_.programFolder), false,
                                         {kFrameSide, kFrameSide});
  if (picture.isNull()) return false;
  frame_->setPixmap(QPixmap::fromImage(picture));
  return true;
}

void NodeBasicPage::OnCustomIconClicked(bool ticked) {
  const std::string& folder = settings_.programFolder;
  if (!ticked) {
    icon_->setEnabled(true);
    frame_->clear();
    // The file's path is built from the number, so the removal comes before the number is reset to
    // 0. With an error_code remove does not throw, and a file that is missing or cannot be deleted
    // is passed over.
    if (MayDeleteCustomIcon(record_.nCustomIcon, settings_.rightsMask.load())) {
      std::error_code ec;
      std::filesystem::remove(CustomIconPath(record_.nCustomIcon, folder), ec);
    }
    record_.nCustomIcon = 0;
    return;
  }
  icon_->setEnabled(false);
  if (record_.nCustomIcon != 0) return;
  const QString chosen = Prompts().openFile(this, QtFilter(kCustomIconFilter), Q(folder + "网络图标/"));
  // A cancelled prompt takes the tick back and gives the icon list back to the user, as if the box
  // had not been clicked.
  if (chosen.isEmpty()) {
    customIcon_->setChecked(false);
    icon_->setEnabled(true);
    return;
  }
  using namespace std::chrono;
  // The new number must be stored before the conversion, because both the target path and
  // ShowCustomIcon derive from it. NewCustomIconNumber is handed the clock, a test for an icon
  // file already using a number, and a wait of 1 ms.
  record_.nCustomIcon = NewCustomIconNumber(
      [] { return SteadyMs(); },
      [&folder](int n) { return std::filesystem::exists(CustomIconPath(n, folder)); },
      [] { std::this_thread::sleep_for(milliseconds(1)); });
  std::error_code ec;
  std::filesystem::create_directories(folder + "CustomIcon", ec);
  // The picture is loaded back from the converted file, and only when the conversion worked. If
  // either step fails the number returns to 0, so the record does not point to an unusable file.
  if (!ConvertPicture(U(chosen), CustomIconPath(record_.nCustomIcon, folder), 0, 0) || !ShowCustomIcon()) {
    record_.nCustomIcon = 0;
    Prompts().warning(this, QString::fromUtf8(kLoadPictureFailed));
  }
}

// Works on a copy of record_, so a refusal leaves the page's own record as it was and a second OK
// starts from the same state.
bool NodeBasicPage::ReadBack(HOSTINFO& record) {
  BasicPageBoxes boxes;
  boxes.name = U(name_->text());
  boxes.addresses = U(addresses_->text());
  if (icon_->currentIndex() < 0) {  // no icon list, or the node's icon is not in it: the icon stays
    boxes.iconName = GetText(record_.szIconName);
    boxes.iconType = record_.nType;
  } else {
    const QString iconName = icon_->currentText();
    boxes.iconName = U(iconName);
    // The default icon's name has a type of its own; any other entry takes the resource id of the
    // selected item.
    boxes.iconType =
        iconName == QString::fromUtf8(kDefaultIconName) ? kNodeTypeDefaultIcon : icon_->SelectedResourceId();
  }
  boxes.customIcon = customIcon_->isChecked();
  boxes.customIconNumber = record_.nCustomIcon;
  boxes.locked = locked_->isChecked();
  boxes.routeTarget = routeTarget_->isChecked();
  HOSTINFO edited = record_;
  const std::optional<PageRefusal> refusal = ReadBackBasicPage(boxes, edited);
  // The box gets the cleaned address text, selected and focused, before the message appears, so
  // the user can type over it once the message is closed.
  if (refusal && refusal->focusAddresses) {
    addresses_->setText(Q(CleanAddressText(boxes.addresses)));
    addresses_->selectAll();
    addresses_->setFocus();
  }
  if (RefusedBy(this, refusal)) return false;
  record_ = edited;
  // Assigns every field, not only those of this page, because record_ is a full copy taken when
  // the page was built. Fields that other pages wrote into the record earlier would be lost.
  record = record_;
  return true;
}

// ---- 设备信息 ----

NodeDevicePage::NodeDevicePage(const HOSTINFO& record, AppSettings& settings, QWidget* parent)
    : QWidget(parent), record_(record), settings_(settings) {
  setObjectName("devicePage");
  deviceNo_ = Line(this, "deviceNo", GetText(record_.szDeviceNo), kNodeNameMaxChars);
  location_ = Line(this, "deviceLocation", GetText(record_.szLocation), kDeviceLocationMaxChars);
  description_ = new QPlainTextEdit(Q(GetText(record_.szDescription)), this);
  description_->setObjectName("description");
  picture_ = Line(this, "picture", GetText(record_.szPicture), kPictureMaxChars);
  // Read-only, so after opening the path changes in Browse alone, once a picture has been copied.
  picture_->setReadOnly(true);
  auto* browse = new QPushButton(QStringLiteral("浏览"), this);
  browse->setObjectName("browsePicture");
  connect(browse, &QPushButton::clicked, this, &NodeDevicePage::Browse);
  frame_ = new QLabel(this);
  frame_->setObjectName("pictureFrame");
  frame_->setMinimumSize(200, 150);
  frame_->setFrameShape(QFrame::Box);
  frame_->setAlignment(Qt::AlignCenter);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("设备编号"), this), 0, 0);
  grid->addWidget(deviceNo_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("设备位置"), this), 1, 0);
  grid->addWidget(location_, 1, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("设备说明"), this), 2, 0, Qt::AlignTop);
  grid->addWidget(description_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("设备图片"), this), 3, 0);
  grid->addWidget(picture_, 3, 1);
  grid->addWidget(browse, 3, 2);
  grid->addWidget(frame_, 4, 1, 1, 2);
  grid->setRowStretch(4, 1);
  ShowPicture();
}

// An empty path or a picture that does not load clears the frame, so an earlier picture is not
// left standing beside a path it does not belong to.
void NodeDevicePage::ShowPicture() {
  const std::string path = U(picture_->text());
  QImage image;
  int w = 0, h = 0;
  if (path.empty() || !LoadPicture(ResolveStoredPath(path), &image, w, h)) {
    frame_->clear();
    return;
  }
  // Stretched to the frame's size at this moment without keeping the proportions: a 400 x 400
  // picture in a 200 x 150 frame is drawn 200 x 150.
  frame_->setPixmap(
      QPixmap::fromImage(image.scaled(frame_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void NodeDevicePage::Browse() {
  const QString chosen = Prompts().openFile(this, QtFilter(kPictureFilter), QString());
  if (chosen.isEmpty()) return;
  // The target is worked out from the record as it was when the page opened, not from what the
  // boxes hold now. The path box receives the target, not the chosen file, and only after the copy
  // succeeded.
  const std::string target = DevicePictureTarget(settings_.programFolder, record_, U(chosen));
  if (!CopyDevicePicture(U(chosen), target)) return;
  picture_->setText(Q(target));
  ShowPicture();
}

// Has no rules that could refuse; it writes its four fields and leaves the rest of the record to
// the other pages.
bool NodeDevicePage::ReadBack(HOSTINFO& record) {
  SetText(record.szDeviceNo, U(deviceNo_->text()));
  SetText(record.szPicture, U(picture_->text()));
  SetText(record.szLocation, U(location_->text()));
  SetText(record.szDescription, U(description_->toPlainText()));
  return true;
}

// ---- 网络监测 ----

NodeNetworkPage::NodeNetworkPage(const HOSTINFO& record, QWidget* parent) : QWidget(parent) {
  setObjectName("networkPage");
  icmp_ = new QRadioButton(QStringLiteral("使用ICMP（Ping）检测网络"), this);
  icmp_->setObjectName("icmp");
  tcp_ = new QRadioButton(QStringLiteral("使用TCP连接检测网络  连接端口:"), this);
  tcp_->setObjectName("tcp");
  // Five characters are enough for the highest port, 65535.
  port_ = Line(this, "port", std::to_string(PortShown(record.nTcpPort)), 5);
  port_->setMaximumWidth(80);
  noPing_ = new QCheckBox(QStringLiteral("关闭Ping"), this);
  noPing_->setObjectName("noPing");
  noPing_->setChecked(record.bNoPing != 0);
  noAlarm_ = new QCheckBox(QStringLiteral("关闭告警"), this);
  noAlarm_->setObjectName("noAlarm");
  noAlarm_->setChecked(record.bNoAlarm != 0);
  alarm_ = Line(this, "alarmAddresses", AlarmAddressShown(GetText(record.szAlarmAddr)), 255);
  alarm_->installEventFilter(this);
  // textChanged also fires when code sets or clears the text, so the colour follows when the event
  // filter empties the box.
  connect(alarm_, &QLineEdit::textChanged, this, &NodeNetworkPage::ShowAlarmHintColour);
  (record.bTcpCheck ? tcp_ : icmp_)->setChecked(true);
  // Set by hand because the toggled connection is made after the radio button was checked; from
  // then on the port box follows the TCP button.
  port_->setEnabled(record.bTcpCheck != 0);
  connect(tcp_, &QRadioButton::toggled, port_, &QWidget::setEnabled);
  ShowAlarmHintColour();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(icmp_);
  auto* tcpRow = new QHBoxLayout;
  tcpRow->addWidget(tcp_);
  tcpRow->addWidget(port_);
  tcpRow->addStretch();
  layout->addLayout(tcpRow);
  layout->addWidget(noPing_);
  layout->addWidget(noAlarm_);
  auto* alarmRow = new QHBoxLayout;
  alarmRow->addWidget(new QLabel(QStringLiteral("告警地址"), this));
  alarmRow->addWidget(alarm_, 1);
  layout->addLayout(alarmRow);
  layout->addStretch();
}

// The hint is real text in the box, not a placeholder, so it is recognised by its content and
// drawn grey. Any other text gets the application's normal text colour back.
void NodeNetworkPage::ShowAlarmHintColour() {
  QPalette palette = alarm_->palette();
  const bool hint = IsAlarmAddressHint(U(alarm_->text()));
  palette.setColor(QPalette::Text,
                   hint ? QColor(0xC3, 0xC3, 0xC3) : QApplication::palette().color(QPalette::Text));
  alarm_->setPalette(palette);
}

// Empties the box when it gains focus while showing the hint, so typing does not add to the hint.
// The event is passed on, and the line edit still handles its focus as usual.
bool NodeNetworkPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == alarm_ && event->type() == QEvent::FocusIn && IsAlarmAddressHint(U(alarm_->text())))
    alarm_->clear();
  return QWidget::eventFilter(watched, event);
}

bool NodeNetworkPage::ReadBack(HOSTINFO& record) {
  const NetworkPageBoxes boxes{tcp_->isChecked(), U(port_->text()), noPing_->isChecked(),
                               noAlarm_->isChecked(), U(alarm_->text())};
  // Works directly on the passed record; the dialog hands in a scratch copy that it drops when a
  // page refuses.
  const std::optional<PageRefusal> refusal = ReadBackNetworkPage(boxes, record);
  if (refusal) {
    // A disabled box cannot take the focus, and the port box is disabled while ICMP is chosen, so
    // it is enabled first.
    port_->setEnabled(true);
    port_->selectAll();
    port_->setFocus();
  }
  return !RefusedBy(this, refusal);
}

// ---- SNMP监测 ----

NodeSnmpMonitorPage::NodeSnmpMonitorPage(const HOSTINFO& record, QWidget* parent) : QWidget(parent) {
  setObjectName("snmpMonitorPage");
  auto* layout = new QVBoxLayout(this);
  // The position is the button id and, cast, the MonitorCond value: "<" is 1 and "不判断" is 3. A
  // change of order here has to match that enum.
  static const char* kCondTexts[] = {">", "<", "=", "不判断"};
  for (int i = 0; i < kSnmpMonitorCount; ++i) {
    const SNMPMONITOR& mon = record.snmpMon[i];
    auto* box = new QGroupBox(QStringLiteral("监测%1").arg(i + 1), this);
    Group& g = groups_[i];
    // Object names count monitors from 1 but conditions from 0: the ">" button of the second
    // monitor is monitorCond2_0.
    const std::string n = std::to_string(i + 1);
    g.name = Line(box, ("monitorName" + n).c_str(), GetText(mon.szName), 47);
    g.oid = Line(box, ("monitorOid" + n).c_str(), GetText(mon.szOid), 47);
    // Eleven characters hold any 32-bit number with its sign, such as -2147483648.
    g.threshold = Line(box, ("monitorThreshold" + n).c_str(), std::to_string(mon.nThreshold), 11);
    // Shown only: the current value is not among the boxes that ReadBack collects.
    g.value = ReadOnlyLine(box, ("monitorValue" + n).c_str());
    g.value->setText(Q(GetText(mon.szValue)));
    g.cond = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("监测名称"), box), 0, 0);
    grid->addWidget(g.name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("OID值"), box), 0, 2);
    grid->addWidget(g.oid, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("告警阀值"), box), 1, 0);
    grid->addWidget(g.threshold, 1, 1);
    auto* conds = new QHBoxLayout;
    conds->addWidget(new QLabel(QStringLiteral("判断条件"), box));
    for (int c = 0; c < 4; ++c) {
      auto* radio = new QRadioButton(QString::fromUtf8(kCondTexts[c]), box);
      radio->setObjectName(QString("monitorCond%1_%2").arg(i + 1).arg(c));
      g.cond->addButton(radio, c);
      conds->addWidget(radio);
    }
    g.cond->button(static_cast<int>(CondOf(mon.nCond)))->setChecked(true);
    grid->addLayout(conds, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("当前值"), box), 2, 0);
    grid->addWidget(g.value, 2, 1, 1, 3);
    layout->addWidget(box);
  }
  snmpCheck_ = new QCheckBox(QStringLiteral("启用SNMP检测"), this);
  snmpCheck_->setObjectName("snmpCheck");
  snmpCheck_->setChecked(record.bSnmpCheck != 0);
  layout->addWidget(snmpCheck_);
  layout->addStretch();
}

bool NodeSnmpMonitorPage::ReadBack(HOSTINFO& record) {
  std::vector<MonitorBoxes> boxes;
  // Entries follow the order in which the constructor filled groups_ from record.snmpMon.
  // checkedId gives -1 when no button is checked, and that counts as 3, "不判断".
  for (const Group& g : groups_)
    boxes.push_back({U(g.name->text()), U(g.oid->text()), U(g.threshold->text()),
                     static_cast<MonitorCond>(g.cond->checkedId() < 0 ? 3 : g.cond->checkedId())});
  return !RefusedBy(this, ReadBackSnmpMonitorPage(boxes, snmpCheck_->isChecked(), record));
}

}  // namespace corvane
