/*
 * Shows SMS records page by page and lets the user export the shown page or resend a row. Query
 * turns the boxes into a checked filter, stores it in filter_ and counts the matches into total_;
 * the page buttons then only move filter_.offset. All of them end in ShowPage, which refills rows_
 * and the table together, so that a table row number is also an index into rows_. Export and
 * resend work from rows_, not from the table cells.
 */
#include "siblings/quillet/ui/QuilletWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/AppSettings.h"
#include "records/LoginState.h"
#include "records/ResultDb.h"
#include "siblings/common/RowExport.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/common/ui/SiblingUi.h"
#include "siblings/quillet/SmsResend.h"

namespace corvane::quillet {

using siblings::Q;
using siblings::S;

namespace {

// Used both for display and for the filter texts, so it has to stay in the "Y-m-d H:M:S" form that
// SmsFilter expects.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTimeEdit* TimeBox(QWidget* parent, const QDateTime& value) {
  auto* box = new QDateTimeEdit(value, parent);
  box->setDisplayFormat(kTimeFormat);
  box->setCalendarPopup(true);
  return box;
}

}  // namespace

QuilletWindow::QuilletWindow(AppSettings& settings, const std::string& connectionString, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("短信记录"));
  setObjectName("QuilletWindow");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* filters = new QHBoxLayout;
  const QDateTime today(QDate::currentDate(), QTime(0, 0));
  useFrom_ = new QCheckBox(QStringLiteral("从"), central);
  from_ = TimeBox(central, today.addDays(-7));
  useTo_ = new QCheckBox(QStringLiteral("到"), central);
  // The last second of today: midnight plus one day less one second, so 23:59:59. Together with
  // the start seven days back, the preset range covers eight calendar days.
  to_ = TimeBox(central, today.addDays(1).addSecs(-1));
  receiver_ = new QLineEdit(central);
  receiver_->setPlaceholderText(QStringLiteral("接收号码"));
  status_ = new QComboBox(central);
  // -1 stands for "any", because 0 is a real status code (failed). FilterOfBoxes sets a status
  // only for codes of 0 and above.
  status_->addItem(QStringLiteral("全部状态"), -1);
  for (int code : {1, 0, 2, 3}) status_->addItem(Q(StatusText(code)), code);
  search_ = new QLineEdit(central);
  search_->setPlaceholderText(QStringLiteral("内容包含"));
  auto* query = new QPushButton(QStringLiteral("查询"), central);
  for (QWidget* w : std::initializer_list<QWidget*>{useFrom_, from_, useTo_, to_, receiver_, status_, search_, query})
    filters->addWidget(w);
  layout->addLayout(filters);

  table_ = new QTableWidget(0, 4, central);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("时间"), QStringLiteral("接收号码"), QStringLiteral("内容"), QStringLiteral("状态")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->verticalHeader()->setVisible(false);
  layout->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout;
  previous_ = new QPushButton(QStringLiteral("上一页"), central);
  page_ = new QLabel(central);
  next_ = new QPushButton(QStringLiteral("下一页"), central);
  auto* exportButton = new QPushButton(QStringLiteral("导出..."), central);
  resend_ = new QPushButton(QStringLiteral("重发"), central);
  auto* close = new QPushButton(QStringLiteral("关闭"), central);
  buttons->addWidget(previous_);
  buttons->addWidget(page_);
  buttons->addWidget(next_);
  buttons->addStretch(1);
  buttons->addWidget(exportButton);
  buttons->addWidget(resend_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setCentralWidget(central);
  resize(900, 560);

  connect(query, &QPushButton::clicked, this, &QuilletWindow::Query);
  connect(previous_, &QPushButton::clicked, this, &QuilletWindow::PreviousPage);
  connect(next_, &QPushButton::clicked, this, &QuilletWindow::NextPage);
  connect(exportButton, &QPushButton::clicked, this, &QuilletWindow::Export);
  connect(resend_, &QPushButton::clicked, this, &QuilletWindow::ResendSelected);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const int row = table_->currentRow();
    // The bounds are tested before rows_ is indexed, since ShowPage replaces rows_ before it
    // resizes the table and the current row may then have no entry.
    resend_->setEnabled(row >= 0 && row < static_cast<int>(rows_.size()) && IsResendable(rows_[row]));
  });

  const LoginState state = LoginStateOf(settings_);
  statusBar()->showMessage(IsLoggedIn(state) ? QStringLiteral("当前用户: ") + Q(state.userName)
                                                      : QStringLiteral("未登录: 只能查看"));
  // A failed open is reported but the window stays up; Query and ShowPage test IsConnected and
  // give an empty page when there is no connection.
  if (!OpenDatabase(db_, connectionString)) siblings::ShowFailure(this, "打开数据库失败!");
  Query();
}

QuilletWindow::~QuilletWindow() = default;

SmsFilter QuilletWindow::FilterOfBoxes() const {
  SmsFilter filter;
  if (useFrom_->isChecked()) filter.from = S(from_->dateTime().toString(kTimeFormat));
  if (useTo_->isChecked()) filter.to = S(to_->dateTime().toString(kTimeFormat));
  filter.receiver = S(receiver_->text().trimmed());
  if (const int code = status_->currentData().toInt(); code >= 0) filter.status = code;
  filter.search = S(search_->text().trimmed());
  filter.limit = kRowsPerPage;
  return filter;
}

void QuilletWindow::Query() {
  // Works on a local copy, so a filter that CheckFilter rejects leaves filter_, total_ and the
  // shown page as they were, and the page buttons go on with the last accepted filter.
  SmsFilter filter = FilterOfBoxes();
  std::string error;
  if (!CheckFilter(filter, &error)) {
    siblings::ShowNotice(this, error);
    return;
  }
  // The new filter has offset 0, so each query starts again at the first page.
  filter_ = filter;
  total_ = db_.IsConnected() ? CountSmsLog(db_, filter_, &error) : 0;
  // CountSmsLog gives -1 on failure; total_ is set back to 0 because the page arithmetic needs a
  // count that is not negative.
  if (total_ < 0) {
    siblings::ShowFailure(this, error);
    total_ = 0;
  }
  ShowPage();
}

void QuilletWindow::NextPage() {
  // total_ is the count taken by the last Query, not a fresh one. With 250 rows and a limit of 100
  // the offsets are 0, 100 and 200; at 200 the sum 300 reaches past 250 and the step is refused.
  if (filter_.offset + filter_.limit >= total_) return;
  filter_.offset += filter_.limit;
  ShowPage();
}

void QuilletWindow::PreviousPage() {
  if (filter_.offset == 0) return;
  filter_.offset = std::max<long long>(0, filter_.offset - filter_.limit);
  ShowPage();
}

// Loads and draws the page at filter_.offset. If the query fails, the error is shown and the table
// takes whatever rows_ then holds.
void QuilletWindow::ShowPage() {
  rows_.clear();
  std::string error;
  if (db_.IsConnected() && !QuerySmsLog(db_, filter_, &rows_, &error)) siblings::ShowFailure(this, error);
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const SmsRow& row = rows_[r];
    const QString cells[] = {Q(row.sendTime), Q(row.phone), Q(row.content), Q(StatusText(row.result))};
    for (int c = 0; c < 4; ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    if (row.result == 0 || row.result == 2) table_->item(r, 3)->setForeground(Qt::red);
  }
  table_->resizeColumnToContents(0);
  table_->resizeColumnToContents(1);
  // Rounds up: 250 rows give (250 + 99) / 100 = 3 pages, and 100 rows give 199 / 100 = 1. An empty
  // result still counts as one page, so the label reads 1/1.
  const long long pages = std::max<long long>(1, (total_ + filter_.limit - 1) / filter_.limit);
  page_->setText(QStringLiteral("第 %1/%2 页, 共 %3 条").arg(filter_.offset / filter_.limit + 1).arg(pages).arg(total_));
  previous_->setEnabled(filter_.offset > 0);
  next_->setEnabled(filter_.offset + filter_.limit < total_);
  // Each new page starts with resending off; the selection handler turns it on when a resendable
  // row is picked.
  resend_->setEnabled(false);
}

void QuilletWindow::Export() {
  if (rows_.empty()) {
    siblings::ShowNotice(this, "无记录");
    return;
  }
  const std::string path = siblings::ChooseExportFile(this, settings_.programFolder + "短信记录.xlsx");
  if (path.empty()) return;
  std::vector<siblings::ExportRow> cells;
  // Only the loaded page is exported, not everything the filter selects. The order of the cells
  // must match the headings passed to ExportRows.
  for (const SmsRow& row : rows_) cells.push_back({row.sendTime, row.phone, row.content, StatusText(row.result)});
  std::string error;
  if (!siblings::ExportRows(path, "短信记录", {"时间", "接收号码", "内容", "状态"}, cells, &error))
    siblings::ShowFailure(this, error);
  else
    siblings::ShowNotice(this, "文件导出到: " + path);
}

// Runs mbtool as a child process and returns its verdict while the child may still be running.
// This blocks the UI thread: up to 5 seconds for the start, then up to 20 seconds for each wait
// for output.
bool QuilletWindow::SendThroughMbtool(const std::string& text, int type, std::string* reason) {
  // The child keeps the modem open a while for the send result; OnSend's
  // answer is its first line, Kestrel's last error the second.
  auto* process = new QProcess(this);
  process->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/mbtool"));
  process->setArguments({QStringLiteral("notify"), QStringLiteral("send"), QStringLiteral("--folder"),
                         Q(settings_.programFolder), QStringLiteral("--wait"), QStringLiteral("30"), Q(text),
                         QString::number(type)});
  // The child can outlive this call because of its --wait time, so the process object deletes
  // itself once the child has finished.
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
  bool accepted = false;
  if (process->waitForStarted(5000)) {
    QByteArray out;
    while (out.count('\n') < 2 && process->waitForReadyRead(20000)) out += process->readAll();
    // Reading stops after two line ends, or when a wait brings no more output. An output of
    // "0\nX\n" splits into "0", "X" and an empty part, so the message is refused with reason X;
    // "1\n" counts as accepted. With no output at all the first part is empty, which is a refusal
    // without a reason.
    const QList<QByteArray> lines = out.split('\n');
    accepted = !lines.isEmpty() && lines[0].trimmed() == "1";
    if (!accepted && lines.size() > 1) *reason = lines[1].trimmed().toStdString();
  } else {
    *reason = "无法启动 mbtool: " + S(process->program());
  }
  // A child that failed to start never emits finished, so the object is released here. If finished
  // has already asked for the deletion, a second deleteLater does no harm.
  if (process->state() == QProcess::NotRunning) process->deleteLater();
  return accepted;
}

void QuilletWindow::ResendSelected() {
  const int r = table_->currentRow();
  if (r < 0 || r >= static_cast<int>(rows_.size())) return;
  // A copy, because ShowPage clears and refills rows_, while this row is needed through the
  // question and the sending.
  const SmsRow row = rows_[r];
  const LoginState state = LoginStateOf(settings_);
  // Checked before the question so that a user without the right is not asked in vain; Resend
  // makes the same check again.
  if (!siblings::MayChangeRecords(state)) {
    siblings::ShowNotice(this, std::string(siblings::kNoChangeRight));
    return;
  }
  if (!siblings::AskYesNo(this, "把短信重发给 " + row.phone + " 么?\n" + row.content)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const ResendOutcome outcome = Resend(state, row, [this](const std::string& text, int type, std::string* reason) {
    return SendThroughMbtool(text, type, reason);
  });
  QApplication::restoreOverrideCursor();
  if (outcome.sent) siblings::ShowNotice(this, outcome.message);
  else siblings::ShowFailure(this, outcome.message);
  // Runs after a failure as well as a success, to show the current state of the log. It reads the
  // boxes afresh and returns to the first page.
  Query();
}

}  // namespace corvane::quillet
