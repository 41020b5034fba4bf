/*
 * Builds the record management window and carries out its buttons. The constructor lays out the
 * boxes, opens the window's own connection and fills the table through Refresh, which also runs
 * after a deletion or compaction. Deleting goes through right check, count, confirmation and
 * optional export before PruneTable runs, and a refusal or failure at one of these steps leaves
 * the records alone. The work is done on the UI thread, so a long deletion keeps the window alive
 * by processing events between batches.
 */
#include "siblings/datawarden/ui/DatawardenWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/AppSettings.h"
#include "records/LoginState.h"
#include "records/ResultDb.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/common/ui/SiblingUi.h"
#include "siblings/datawarden/CompactDatabase.h"
#include "siblings/datawarden/DatawardenSettings.h"
#include "siblings/datawarden/PruneRecords.h"
#include "siblings/datawarden/TableRange.h"
#include "siblings/datawarden/TableStats.h"

namespace corvane::datawarden {

using siblings::Q;
using siblings::S;

DatawardenWindow::DatawardenWindow(AppSettings& settings, const std::string& connectionString, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("记录管理"));
  setObjectName("DatawardenWindow");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  stats_ = new QTableWidget(0, 5, central);
  stats_->setHorizontalHeaderLabels({QStringLiteral("表"), QStringLiteral("记录数"), QStringLiteral("最早时间"),
                                     QStringLiteral("最新时间"), QStringLiteral("占用空间")});
  stats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  stats_->verticalHeader()->setVisible(false);
  stats_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(stats_, 1);
  databaseSize_ = new QLabel(central);
  layout->addWidget(databaseSize_);

  auto* prune = new QGroupBox(QStringLiteral("删除记录"), central);
  auto* grid = new QGridLayout(prune);
  tableChoice_ = new QComboBox(prune);
  // Items are added in kRecordTables order because ChosenTable uses the combo index directly as
  // the array index.
  for (const siblings::RecordTable& t : siblings::kRecordTables) tableChoice_->addItem(t.name);
  byDate_ = new QRadioButton(QStringLiteral("删除此日期之前的记录"), prune);
  before_ = new QDateEdit(QDate::currentDate().addMonths(-3), prune);
  before_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  before_->setCalendarPopup(true);
  byDays_ = new QRadioButton(QStringLiteral("只保留最近天数"), prune);
  days_ = new QSpinBox(prune);
  // Starts at 1, unlike keepDays_ below: 0 days here would put the cut-off at the present moment
  // and cover practically the whole table.
  days_->setRange(1, kMaxKeepDays);
  days_->setValue(90);
  byDate_->setChecked(true);
  exportFirst_ = new QCheckBox(QStringLiteral("删除前导出到文件 (.xlsx / .csv)"), prune);
  auto* remove = new QPushButton(QStringLiteral("删除记录"), prune);
  grid->addWidget(new QLabel(QStringLiteral("表:"), prune), 0, 0);
  grid->addWidget(tableChoice_, 0, 1);
  grid->addWidget(byDate_, 1, 0);
  grid->addWidget(before_, 1, 1);
  grid->addWidget(byDays_, 2, 0);
  grid->addWidget(days_, 2, 1);
  grid->addWidget(exportFirst_, 3, 0, 1, 2);
  grid->addWidget(remove, 4, 1);
  layout->addWidget(prune);

  auto* automatic = new QGroupBox(QStringLiteral("自动清理"), central);
  auto* row = new QHBoxLayout(automatic);
  keepDays_ = new QSpinBox(automatic);
  // 0 is allowed here because it stands for no automatic pruning.
  keepDays_->setRange(0, kMaxKeepDays);
  keepDays_->setValue(ReadKeepDays(settings_.programFolder));
  auto* save = new QPushButton(QStringLiteral("保存"), automatic);
  row->addWidget(new QLabel(QStringLiteral("保留天数 (0 = 不自动清理):"), automatic));
  row->addWidget(keepDays_);
  row->addWidget(save);
  row->addWidget(new QLabel(QStringLiteral("由定时任务 \"mbtool db prune\" 执行"), automatic), 1);
  layout->addWidget(automatic);

  auto* buttons = new QHBoxLayout;
  auto* refresh = new QPushButton(QStringLiteral("刷新"), central);
  auto* compact = new QPushButton(QStringLiteral("压缩数据库"), central);
  auto* close = new QPushButton(QStringLiteral("关闭"), central);
  buttons->addStretch(1);
  buttons->addWidget(refresh);
  buttons->addWidget(compact);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setCentralWidget(central);
  resize(760, 560);

  connect(remove, &QPushButton::clicked, this, &DatawardenWindow::DeleteRecords);
  connect(save, &QPushButton::clicked, this, &DatawardenWindow::SaveKeepDays);
  connect(refresh, &QPushButton::clicked, this, &DatawardenWindow::Refresh);
  connect(compact, &QPushButton::clicked, this, &DatawardenWindow::Compact);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // This only chooses the status text; the buttons stay enabled, and each action that changes
  // something checks the right again when clicked.
  const LoginState state = LoginStateOf(settings_);
  statusBar()->showMessage(siblings::MayDeleteRecords(state) ? QStringLiteral("当前用户: admin")
                                                             : QStringLiteral("只有admin管理员可以删除记录, 其他用户只能查看"));
  // A failed open does not close the window: the user gets the message, and Refresh returns at
  // once without a connection.
  if (!OpenDatabase(db_, connectionString)) siblings::ShowFailure(this, "打开数据库失败!");
  Refresh();
}

void DatawardenWindow::Refresh() {
  if (!db_.IsConnected()) return;
  const DatabaseStats stats = ReadStats(db_);
  stats_->setRowCount(static_cast<int>(stats.tables.size()));
  for (int r = 0; r < static_cast<int>(stats.tables.size()); ++r) {
    const TableStat& t = stats.tables[r];
    // The order of these five cells must match the header labels set in the constructor.
    const QString cells[] = {Q(t.name), t.rows < 0 ? QStringLiteral("无法读取") : QString::number(t.rows), Q(t.oldest),
                             Q(t.newest), Q(SizeText(t.bytes))};
    for (int c = 0; c < 5; ++c) stats_->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  databaseSize_->setText(QStringLiteral("数据库: ") + Q(db_.DbmsName()) + QStringLiteral(", 共 ") +
                         Q(SizeText(stats.databaseBytes)));
}

std::string DatawardenWindow::CutoffOfBoxes() const {
  // Keeps the current time of day: 90 days at 15:20 means 15:20 ninety days ago, whereas the date
  // choice below cuts at midnight, so the chosen day itself is kept.
  if (byDays_->isChecked()) return CutoffOfKeepDays(days_->value(), std::time(nullptr));
  return S(before_->date().toString(QStringLiteral("yyyy-MM-dd"))) + " 00:00:00";
}

siblings::RecordTable DatawardenWindow::ChosenTable() const {
  // currentIndex() is -1 when nothing is selected; max turns that into the first table.
  return siblings::kRecordTables[static_cast<size_t>(std::max(0, tableChoice_->currentIndex()))];
}

void DatawardenWindow::DeleteRecords() {
  const LoginState state = LoginStateOf(settings_);
  if (!siblings::MayDeleteRecords(state)) {
    siblings::ShowNotice(this, std::string(siblings::kAdminOnlyDelete));
    return;
  }
  const siblings::RecordTable table = ChosenTable();
  // Worked out once and reused for the count, the export and the deletion. With the days choice it
  // moves with the clock, so a second call could cover rows the user never confirmed.
  const std::string cutoff = CutoffOfBoxes();
  std::string error;
  // A negative count means the query failed, which must be told apart from 0, where there is
  // simply nothing to delete.
  const long long count = CountOlderThan(db_, table, cutoff, &error);
  if (count < 0) {
    siblings::ShowFailure(this, error);
    return;
  }
  if (count == 0) {
    siblings::ShowNotice(this, "没有 " + cutoff + " 之前的记录");
    return;
  }
  if (!siblings::AskYesNo(this, "确定删除 " + std::string(table.name) + " 中 " + cutoff + " 之前的 " +
                                    std::to_string(count) + " 条记录么?"))
    return;
  PruneOptions options;
  if (exportFirst_->isChecked()) {
    // The first 10 characters of the cut-off are its date, which keeps the colons of the time out
    // of the suggested file name.
    const std::string path =
        siblings::ChooseExportFile(this, settings_.programFolder + table.name + "_" + cutoff.substr(0, 10) + ".xlsx");
    // Cancelling the file choice cancels the deletion too, rather than deleting without the
    // export.
    if (path.empty()) return;
    siblings::ExportRow header;
    std::vector<siblings::ExportRow> rows;
    long long lastKey = -1;
    // The export runs only if the read succeeded, and either failure returns before anything is
    // deleted.
    if (!ReadTableRange(db_, table, "", cutoff, &header, &rows, &lastKey, &error) ||
        !siblings::ExportRows(path, table.name, header, rows, &error)) {
      siblings::ShowFailure(this, error + "\n记录未删除。");
      return;
    }
    // If the largest exported key is 5000, a row with key 5001 stays even when its time is before
    // the cut-off.
    options.upToKey = lastKey;  // only what the file holds
  }
  QProgressDialog progress(QStringLiteral("正在删除记录..."), QStringLiteral("停止"), 0, static_cast<int>(count), this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  // Runs inside PruneTable on this thread, so capturing locals by reference holds for the whole
  // run.
  options.progress = [&](long long deleted) {
    // Without an export, rows may still arrive below the cut-off after the count, so the deleted
    // total can pass the bar's maximum and is capped.
    progress.setValue(static_cast<int>(std::min(deleted, count)));
    // Lets the dialog repaint and take the click on its stop button; the answer is read just
    // after. Batches already deleted are not brought back by a stop.
    QApplication::processEvents();
    return !progress.wasCanceled();
  };
  const PruneResult result = PruneTable(state, db_, table, cutoff, options);
  // Takes the progress dialog away before the result message appears.
  progress.reset();
  if (!result.ok) siblings::ShowFailure(this, result.error + "\n已删除 " + std::to_string(result.deleted) + " 条记录");
  else siblings::ShowNotice(this, "已删除 " + std::to_string(result.deleted) + " 条记录");
  // Needed after a failure as well, since earlier batches may have removed rows.
  Refresh();
}

void DatawardenWindow::SaveKeepDays() {
  if (!siblings::MayDeleteRecords(LoginStateOf(settings_))) {
    siblings::ShowNotice(this, std::string(siblings::kAdminOnlyDelete));
    // Puts the stored value back so the box does not show a number that was not saved.
    keepDays_->setValue(ReadKeepDays(settings_.programFolder));
    return;
  }
  const int days = keepDays_->value();
  // 0 is saved without a question because it only switches pruning off.
  if (days > 0 && !siblings::AskYesNo(this, "自动清理将删除 " + std::to_string(days) + " 天之前的所有记录, 确定么?"))
    return;
  // The qualifier is needed: inside the class the plain name finds this member function, not the
  // free function that writes the file.
  if (!datawarden::SaveKeepDays(settings_.programFolder, days)) siblings::ShowFailure(this, "保存设置失败");
  else siblings::ShowNotice(this, "已保存");
}

void DatawardenWindow::Compact() {
  const LoginState state = LoginStateOf(settings_);
  if (!siblings::MayDeleteRecords(state)) {
    siblings::ShowNotice(this, std::string(siblings::kAdminOnlyDelete));
    return;
  }
  // The plan is made on each click, so the sizes in the question are current.
  const CompactPlan plan = PlanCompact(db_);
  if (!plan.supported) {
    siblings::ShowNotice(this, plan.description);
    return;
  }
  if (!siblings::AskYesNo(this, plan.description + "\n现在压缩么?")) return;
  // The compaction blocks this thread until it ends. The override cursor is a stack, so it must be
  // restored once, before the success test, to cover both outcomes.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  const bool ok = CompactDatabase(state, db_, &error);
  QApplication::restoreOverrideCursor();
  if (!ok) siblings::ShowFailure(this, error);
  else siblings::ShowNotice(this, "压缩完成");
  Refresh();
}

}  // namespace corvane::datawarden
