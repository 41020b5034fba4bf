#include "tocsin/ui/AlarmWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tocsin/AlarmRequest.h"

namespace corvane::tocsin {

namespace {
constexpr int kMaxAlarms = 1000;  // the oldest rows go first beyond this
}

AlarmWindow::AlarmWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("AlarmWindow");
  setWindowTitle(QStringLiteral("告警信息"));
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels(
      {QStringLiteral("时间"), QStringLiteral("标题"), QStringLiteral("地图"), QStringLiteral("内容")});
  list_->header()->setStretchLastSection(true);
  auto* clear = new QPushButton(QStringLiteral("清除"), this);
  clear->setObjectName("clearButton");
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  connect(clear, &QPushButton::clicked, list_, &QTreeWidget::clear);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(clear);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(640, 300);
}

void AlarmWindow::AddAlarm(const AlarmRequest& r) {
  auto* item = new QTreeWidgetItem({QString::fromStdString(r.time), QString::fromStdString(r.title),
                                    QString::fromStdString(r.mapName), QString::fromStdString(r.text)});
  list_->insertTopLevelItem(0, item);
  while (list_->topLevelItemCount() > kMaxAlarms) delete list_->takeTopLevelItem(kMaxAlarms);
  // Fitting the columns reads every row: only while the list is short.
  if (list_->topLevelItemCount() <= 16) {
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
  }
}

int AlarmWindow::AlarmCount() const { return list_->topLevelItemCount(); }

}  // namespace corvane::tocsin
