/*
 * Builds the query form in code, gathers its controls into a QueryForm, runs the query on the UI
 * thread and opens the page it wrote. The mode is stored only in the radio buttons: Mode() casts
 * the checked button's id, and ApplyMode() adapts the other controls to it. Initialise() has to
 * run before the dialog is used, because Run() and Clear() work on the connection and dialect it
 * sets up. The working times are read from the settings while the controls are built and written
 * back when the dialog is destroyed.
 */
#include "viewer/ui/QueryDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "map/ui/view/FileDialogs.h"
#include "records/ResultDb.h"
#include "viewer/TempFolder.h"
#include "viewer/ViewerTime.h"
#include "viewer/chart/ChartPicture.h"

namespace corvane::histora {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Only the time of day counts; the date is a fixed filler that FromTime() drops again. 08:30:00
// becomes 2000-01-01 08:30:00 local time and comes back as 08:30:00.
std::time_t ToTime(const QTime& t) { return LocalTime(2000, 1, 1, t.hour(), t.minute(), t.second()); }
QTime FromTime(std::time_t t) {
  std::tm f = LocalFields(t);
  return QTime(f.tm_hour, f.tm_min, f.tm_sec);
}

const char* kExportText = "导出到Excel文件";

}  // namespace

// Build() must come first, since the two calls after it use the controls it creates. The folder
// needs its trailing separator, because names such as "~Temp" are appended to it directly.
QueryDialog::QueryDialog(ViewerSettings& settings, std::string programFolder, const StartRequest& start,
                         QWidget* parent)
    : QDialog(parent), settings_(settings), folder_(std::move(programFolder)) {
  Build();
  host_->setEditText(Q(start.host));
  SelectMode(start.mode);
}

// Runs however the dialog was closed, so Cancel keeps changed working times too. The controls can
// still be read here because QWidget deletes its children only after this body; the settings are
// held by reference and must outlive the dialog.
QueryDialog::~QueryDialog() {
  settings_.workStart = ToTime(workStart_->time());
  settings_.workEnd = ToTime(workEnd_->time());
}

void QueryDialog::Build() {
  setWindowTitle("记录查看");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  layout->addLayout(top);

  top->addWidget(new QLabel("主机地址"), 0, 0);
  host_ = new QComboBox;
  host_->setObjectName("c1017");
  host_->setEditable(true);
  host_->setMinimumWidth(220);
  top->addWidget(host_, 0, 1, 1, 2);

  // One clock reading serves both ends, so the default range runs from this time yesterday to now.
  const QDateTime now = QDateTime::currentDateTime();
  top->addWidget(new QLabel("开始时间"), 1, 0);
  startDate_ = new QDateEdit(now.date().addDays(-1));
  startDate_->setObjectName("c1001");
  startDate_->setDisplayFormat("yyyy-MM-dd");
  startDate_->setCalendarPopup(true);
  startTime_ = new QTimeEdit(now.time());
  startTime_->setObjectName("c1004");
  startTime_->setDisplayFormat("HH:mm:ss");
  top->addWidget(startDate_, 1, 1);
  top->addWidget(startTime_, 1, 2);

  endLabel_ = new QLabel("结束时间");
  endLabel_->setObjectName("c1020");
  top->addWidget(endLabel_, 2, 0);
  endDate_ = new QDateEdit(now.date());
  endDate_->setObjectName("c1005");
  endDate_->setDisplayFormat("yyyy-MM-dd");
  endDate_->setCalendarPopup(true);
  endTime_ = new QTimeEdit(now.time());
  endTime_->setObjectName("c1006");
  endTime_->setDisplayFormat("HH:mm:ss");
  top->addWidget(endDate_, 2, 1);
  top->addWidget(endTime_, 2, 2);

  limitLabel_ = new QLabel("最多显示");
  limitLabel_->setObjectName("c1015");
  top->addWidget(limitLabel_, 3, 0);
  limit_ = new QSpinBox;
  limit_->setObjectName("c1003");
  // The spin box clamps to this range, so the limit in the form is never zero or negative.
  limit_->setRange(1, 100000);
  limit_->setSingleStep(10);
  limit_->setValue(100);
  top->addWidget(limit_, 3, 1);
  unitLabel_ = new QLabel("个记录");
  unitLabel_->setObjectName("c1016");
  top->addWidget(unitLabel_, 3, 2);

  modes_ = new QButtonGroup(this);
  // The QueryMode value becomes the button's group id, which Mode() casts back, while the number
  // passed as id only forms the object name. A single QButtonGroup makes the choice exclusive
  // across all three boxes; without it each box would keep a checked button of its own.
  auto radio = [&](const char* text, int id, QueryMode mode, QLayout* into) {
    auto* r = new QRadioButton(text);
    r->setObjectName(QString("c%1").arg(id));
    modes_->addButton(r, static_cast<int>(mode));
    into->addWidget(r);
    return r;
  };
  auto* listings = new QGroupBox("记录查看");
  auto* listingsRow = new QHBoxLayout(listings);
  radio("查看Ping记录", 1002, QueryMode::kPingListing, listingsRow);
  snmpRadio_ = radio("查看SNMP记录", 1007, QueryMode::kSnmpListing, listingsRow);
  layout->addWidget(listings);

  auto* reports = new QGroupBox("统计报表");
  auto* reportsGrid = new QGridLayout(reports);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  reportsGrid->addLayout(row1, 0, 0);
  reportsGrid->addLayout(row2, 1, 0);
  radio("周报表", 1009, QueryMode::kWeekReport, row1);
  radio("月报表", 1010, QueryMode::kMonthReport, row1);
  radio("年报表", 1011, QueryMode::kYearReport, row1);
  radio("周统计", 1012, QueryMode::kWeekStats, row2);
  radio("月统计", 1013, QueryMode::kMonthStats, row2);
  radio("年统计", 1014, QueryMode::kYearStats, row2);
  layout->addWidget(reports);

  auto* outages = new QGroupBox("断网统计");
  auto* outageGrid = new QGridLayout(outages);
  auto* outageRow = new QHBoxLayout;
  radio("断网统计", 1019, QueryMode::kOutages, outageRow);
  outageGrid->addLayout(outageRow, 0, 0, 1, 3);
  workLabel_ = new QLabel("工作时间");
  workLabel_->setObjectName("c1023");
  workStart_ = new QTimeEdit(FromTime(settings_.workStart));
  workStart_->setObjectName("c1024");
  workStart_->setDisplayFormat("HH:mm:ss");
  workEnd_ = new QTimeEdit(FromTime(settings_.workEnd));
  workEnd_->setObjectName("c1025");
  workEnd_->setDisplayFormat("HH:mm:ss");
  outageGrid->addWidget(workLabel_, 1, 0);
  outageGrid->addWidget(workStart_, 1, 1);
  outageGrid->addWidget(workEnd_, 1, 2);
  allHosts_ = new QCheckBox("统计所有IP的断网情况");
  allHosts_->setObjectName("c1022");
  export_ = new QCheckBox(kExportText);
  export_->setObjectName("c1021");
  outageGrid->addWidget(allHosts_, 2, 0, 1, 3);
  outageGrid->addWidget(export_, 3, 0, 1, 3);
  layout->addWidget(outages);

  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton("确定");
  ok_->setObjectName("c1");
  ok_->setDefault(true);
  clear_ = new QPushButton("清除");
  clear_->setObjectName("c1008");
  cancel_ = new QPushButton("取消");
  cancel_->setObjectName("c2");
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(clear_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  // idClicked comes from clicks and not from setChecked(), which is why SelectMode() calls
  // ApplyMode() itself.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int) { ApplyMode(); });
  connect(ok_, &QPushButton::clicked, this, &QueryDialog::Run);
  connect(clear_, &QPushButton::clicked, this, &QueryDialog::Clear);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(export_, &QCheckBox::clicked, this, &QueryDialog::ExportToggled);
}

// A failed open is reported and the rest still runs, so the dialog appears in any case. The
// dialect is taken after the open attempt and before the host list, which needs it.
void QueryDialog::Initialise() {
  std::string error;
  RecreateTempFolder(folder_ + "~Temp", &error);
  if (!OpenDatabase(db_, ViewerConnectionString(settings_, folder_))) Tell("提示", kOpenDbFailed);
  dialect_ = StatementDialect(db_.dialect(), settings_.db.DSN);
  // Adding the first item to an empty editable combo box makes it current and overwrites the edit
  // text, so the host from the command line is saved and put back.
  const QString typed = host_->currentText();
  for (const std::string& host : LoadHostList(db_, dialect_)) host_->addItem(Q(host));
  host_->setEditText(typed);
  snmpRadio_->setVisible(settings_.isSnmp != 0);
  // Hiding a radio button doesn't uncheck it, so an SNMP start mode would stay active with no
  // visible choice; the ping listing takes its place.
  if (settings_.isSnmp == 0 && Mode() == QueryMode::kSnmpListing) SelectMode(QueryMode::kPingListing);
}

QueryMode QueryDialog::Mode() const { return static_cast<QueryMode>(modes_->checkedId()); }

// A mode without a button leaves the checked one alone, and the controls are refreshed either way.
void QueryDialog::SelectMode(QueryMode mode) {
  if (QAbstractButton* b = modes_->button(static_cast<int>(mode))) b->setChecked(true);
  ApplyMode();
}

// The enabled flags are applied on each call, but an empty string in the state means "keep what is
// shown". A non-empty limitText replaces a limit the user typed and must be a number, since
// std::stoi throws otherwise.
void QueryDialog::ApplyMode() {
  ControlState s = ControlStateFor(Mode());
  for (QWidget* w : std::initializer_list<QWidget*>{endDate_, endTime_, endLabel_}) w->setEnabled(s.endEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{limit_, limitLabel_, unitLabel_}) w->setEnabled(s.limitEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{workLabel_, workStart_, workEnd_, allHosts_, export_})
    w->setEnabled(s.workEnabled);
  if (!s.limitLabel.empty()) limitLabel_->setText(Q(s.limitLabel));
  if (!s.unitLabel.empty()) unitLabel_->setText(Q(s.unitLabel));
  if (!s.limitText.empty()) limit_->setValue(std::stoi(s.limitText));
}

// Dates and times are joined as text, for example "2024-05-01 08:30:00". Disabled controls still
// deliver their values, so it is the mode that tells which fields matter. sheetPath_ outlives an
// unticked export box and is therefore passed on only while the box is checked.
QueryForm QueryDialog::Form() const {
  QueryForm form;
  form.mode = Mode();
  form.host = host_->currentText().trimmed().toStdString();
  form.startText = (startDate_->date().toString("yyyy-MM-dd") + " " + startTime_->time().toString("HH:mm:ss")).toStdString();
  form.endText = (endDate_->date().toString("yyyy-MM-dd") + " " + endTime_->time().toString("HH:mm:ss")).toStdString();
  form.limit = limit_->value();
  form.workStart = ToTime(workStart_->time());
  form.workEnd = ToTime(workEnd_->time());
  form.allHosts = allHosts_->isChecked();
  form.sheetPath = export_->isChecked() ? sheetPath_ : "";
  return form;
}

void QueryDialog::Run() {
  QueryForm form = Form();
  // An empty host is accepted only for the outage statistics over all hosts.
  if (form.host.empty() && !(form.mode == QueryMode::kOutages && form.allHosts)) {
    Tell("提示", kNoHostMessage);
    return;
  }
  std::string warning = ReportWarning(form.mode);
  if (!warning.empty() && !Ask("提示", Q(warning), false)) return;
  // RunQuery() blocks the UI thread until it returns. The buttons and the cursor are restored
  // before any message box, so the user never answers one under a wait cursor.
  for (QPushButton* b : {ok_, clear_, cancel_}) b->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ViewerContext context;
  context.db = &db_;
  context.dialect = dialect_;
  context.templateFolder = folder_;
  // This is the folder Initialise() recreates, here with the slash that file names are appended
  // to.
  context.outFolder = folder_ + "~Temp/";
  context.drawChart = DrawChart;
  RunOutcome outcome = RunQuery(context, form);
  QApplication::restoreOverrideCursor();
  for (QPushButton* b : {ok_, clear_, cancel_}) b->setEnabled(true);
  // Without a page the dialog stays open, so the user can change the form and try again; after a
  // written page it closes through accept().
  if (!outcome.pageWritten) {
    if (!outcome.message.empty()) Tell("提示", Q(outcome.message));
    return;
  }
  OpenPage(outcome.pagePath);
  if (!outcome.notice.empty()) Tell("提示", Q(outcome.notice));
  accept();
}

// Both questions must be answered with Yes before anything is deleted. The first depends on the
// selected mode, and so does what ClearRecords() removes.
void QueryDialog::Clear() {
  if (!Ask("警告", Q(ClearQuestion(Mode())), false)) return;
  if (!Ask("警告", kClearAgain, true)) return;
  std::string error;
  if (!ClearRecords(db_, dialect_, Mode(), &error)) Tell("错误", Q(error));
}

// Connected to clicked rather than toggled, so the setChecked(false) below doesn't call this
// again.
void QueryDialog::ExportToggled(bool on) {
  if (!on) {
    export_->setText(kExportText);
    return;
  }
  QString path = ChooseFileToSave(this, kExportText, Q(folder_ + "断网统计.xlsx"), "xlsx Files(*.xlsx)");
  // The click has already ticked the box, so a cancelled file dialog has to untick it.
  if (path.isEmpty()) {
    export_->setText(kExportText);
    export_->setChecked(false);
    return;
  }
  // "a" becomes "a.xlsx", while "a.XLSX" stays as typed.
  if (!path.endsWith(".xlsx", Qt::CaseInsensitive)) path += ".xlsx";
  std::remove(path.toStdString().c_str());  // the export replaces the file
  sheetPath_ = path.toStdString();
  export_->setText(QString(kExportText) + ": " + QFileInfo(path).fileName());
}

// Only Yes gives true; closing the box counts as a refusal.
bool QueryDialog::Ask(const QString& caption, const QString& text, bool warningIcon) {
  return QMessageBox(warningIcon ? QMessageBox::Warning : QMessageBox::Question, caption, text,
                     QMessageBox::Yes | QMessageBox::No, this)
             .exec() == QMessageBox::Yes;
}

// The caption selects the icon: "错误" shows the critical one, any other caption the information
// one.
void QueryDialog::Tell(const QString& caption, const QString& text) {
  QMessageBox(caption == "错误" ? QMessageBox::Critical : QMessageBox::Information, caption, text, QMessageBox::Ok,
              this)
      .exec();
}

// fromLocalFile() treats the text as a path, so a # or % in a folder name isn't read as URL
// syntax.
void QueryDialog::OpenPage(const std::string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))); }

}  // namespace corvane::histora
