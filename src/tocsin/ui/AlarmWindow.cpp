/*
 * Shows alarms as rows of a tree widget and reports the ones the user acknowledges. AddAlarm
 * stores the whole request in its row, and AcknowledgeSelected later takes it from there, adds the
 * time and passes it to the acknowledged_ callback. PlaceOnScreen fits the columns, asks
 * WantedSize for the space the newest rows need and sets the window's geometry. unseen_ grows
 * while the window is hidden or inactive and returns to 0 on activation or MarkSeen.
 */
#include "tocsin/ui/AlarmWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tocsin/AlarmKind.h"
#include "tocsin/AlarmRequest.h"

// Lets a QVariant hold an AlarmRequest, as AddAlarm and AcknowledgeSelected need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(corvane::tocsin::AlarmRequest)

namespace corvane::tocsin {

namespace {
constexpr int kMaxAlarms = 1000;  // the oldest rows go first beyond this
constexpr int kFitRows = 16;      // the newest rows the columns are fitted to
// The order must match the header labels and the texts given to each new row. kText stays last:
// loops up to kText cover the columns fitted to their contents, and the text column takes the
// remaining width.
enum Column { kTime, kKind, kTitle, kMap, kText, kColumns };
// Both roles are kept on the kTime column of a row and must be read from there.
constexpr int kRequestRole = Qt::UserRole;
constexpr int kAcknowledgedRole = Qt::UserRole + 1;

QColor ToneColour(AlarmTone tone) {
  switch (tone) {
    case AlarmTone::kRed:
      return QColor(0xFF, 0xD6, 0xD6);
    case AlarmTone::kAmber:
      return QColor(0xFF, 0xEB, 0xB8);
    case AlarmTone::kGreen:
      return QColor(0xD4, 0xF5, 0xD4);
    case AlarmTone::kPlain:
      break;
  }
  // An invalid colour tells AddAlarm to leave the row's background alone.
  return QColor();
}

QScreen* MainWindowScreen() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("MainFrame") && w->isVisible()) return w->screen();
  }
  return QGuiApplication::primaryScreen();
}
}  // namespace

AlarmWindow::AlarmWindow(std::function<void(const AlarmRequest&)> acknowledged, QWidget* parent)
    : QWidget(parent, Qt::Window), acknowledged_(std::move(acknowledged)) {
  setObjectName("AlarmWindow");
  setWindowTitle(QStringLiteral("告警信息"));
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("类别"), QStringLiteral("标题"),
                          QStringLiteral("地图"), QStringLiteral("内容")});
  list_->header()->setStretchLastSection(true);
  auto* acknowledge = new QPushButton(QStringLiteral("确认"), this);
  acknowledge->setObjectName("acknowledgeButton");
  auto* clear = new QPushButton(QStringLiteral("清除"), this);
  clear->setObjectName("clearButton");
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  connect(acknowledge, &QPushButton::clicked, this, &AlarmWindow::AcknowledgeSelected);
  connect(clear, &QPushButton::clicked, list_, &QTreeWidget::clear);
  // Closing only hides the window, so its rows are still there when it is shown again.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(acknowledge);
  buttons->addWidget(clear);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(640, 300);
}

void AlarmWindow::AddAlarm(const AlarmRequest& r) {
  const AlarmKind kind = KindOfAlarm(r.text);
  auto* item = new QTreeWidgetItem({QString::fromStdString(r.time), QString::fromUtf8(AlarmKindText(kind)),
                                    QString::fromStdString(r.title), QString::fromStdString(r.mapName),
                                    QString::fromStdString(r.text)});
  item->setToolTip(kText, QString::fromStdString(r.text));
  item->setData(kTime, kRequestRole, QVariant::fromValue(r));
  const QColor colour = ToneColour(ToneOfAlarm(kind));
  if (colour.isValid())
    for (int c = 0; c < kColumns; ++c) item->setBackground(c, colour);
  // Inserting at row 0 keeps the newest first, so the rows beyond kMaxAlarms that are deleted
  // below are the oldest.
  list_->insertTopLevelItem(0, item);
  if (!isVisible() || !isActiveWindow()) ++unseen_;
  while (list_->topLevelItemCount() > kMaxAlarms) delete list_->takeTopLevelItem(kMaxAlarms);
  // Fitting the columns reads every row: only while the list is short.
  if (list_->topLevelItemCount() <= kFitRows) {
    for (int c = 0; c < kText; ++c) list_->resizeColumnToContents(c);
  }
}

bool AlarmWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) unseen_ = 0;
  return QWidget::event(e);
}

int AlarmWindow::AlarmCount() const { return list_->topLevelItemCount(); }

bool AlarmWindow::IsAcknowledged(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  // A row outside the list gives a null item and counts as not acknowledged.
  return item != nullptr && item->data(kTime, kAcknowledgedRole).toBool();
}

void AlarmWindow::AcknowledgeSelected() {
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  for (QTreeWidgetItem* item : list_->selectedItems()) {
    // Rows acknowledged earlier stay selectable, so they are skipped here to avoid a second report
    // and a new time.
    if (item->data(kTime, kAcknowledgedRole).toBool()) continue;
    item->setData(kTime, kAcknowledgedRole, true);
    for (int c = 0; c < kColumns; ++c) {
      // An empty brush removes the colour of the alarm's kind.
      item->setBackground(c, QBrush());
      item->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
    }
    item->setToolTip(kKind, QStringLiteral("已确认 ") + now);
    // This is a copy: the request stored in the row keeps its empty acknowledgedAt.
    AlarmRequest request = item->data(kTime, kRequestRole).value<AlarmRequest>();
    request.acknowledgedAt = now.toStdString();
    if (acknowledged_) acknowledged_(request);
  }
  list_->clearSelection();
}

// Measures at most the 16 newest rows. With four columns of 100 and a longest text of 300, the
// width is 40 + 400 + 324 = 764. With rows 20 high, three rows still get room for six, 120 + 120 =
// 240, and sixteen get 120 + 320 = 440.
QSize AlarmWindow::WantedSize() const {
  const int rows = std::min(list_->topLevelItemCount(), kFitRows);
  int textWidth = 0;
  const QFontMetrics metrics = list_->fontMetrics();
  for (int i = 0; i < rows; ++i)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(list_->topLevelItem(i)->text(kText)) + 24);
  int width = 40;
  for (int c = 0; c < kText; ++c) width += list_->columnWidth(c);
  width += std::max(textWidth, 200);
  // An empty list has no row to give a height hint, so the font's height sets the minimum.
  const int rowHeight = std::max(list_->sizeHintForRow(0), metrics.height() + 4);
  return QSize(width, 120 + rowHeight * std::max(rows, 6));
}

bool AlarmWindow::NeedsWider() const { return WantedSize().width() > width(); }

void AlarmWindow::PlaceOnScreen() {
  // WantedSize adds up the current column widths, so the columns have to be fitted first.
  for (int c = 0; c < kText; ++c) list_->resizeColumnToContents(c);
  const QSize wanted = WantedSize();
  const int width = wanted.width(), height = wanted.height();
  QScreen* screen = MainWindowScreen();
  if (screen == nullptr) {
    resize(width, height);
    return;
  }
  const QRect area = screen->availableGeometry();
  // The frame of the window manager comes on top of the client area.
  const QMargins frame =
      frameGeometry().size() == size()
          ? QMargins(8, 32, 8, 8)
          : QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                     frameGeometry().right() - geometry().right(),
                     frameGeometry().bottom() - geometry().bottom());
  // The rectangle is worked out with the frame included, using guessed margins while the window
  // has no measurable frame. A wanted 700 x 240 with margins 8, 32, 8, 8 is passed as 716 x 280.
  const ScreenRect r =
      AlarmWindowRect({0, 0, width + frame.left() + frame.right(), height + frame.top() + frame.bottom()},
                      {area.x(), area.y(), area.width(), area.height()});
  // setGeometry takes the client area, so the margins come off again: an outer 716 x 280 at (100,
  // 50) gives 700 x 240 at (108, 82).
  setGeometry(r.x + frame.left(), r.y + frame.top(), r.width - frame.left() - frame.right(),
              r.height - frame.top() - frame.bottom());
}

}  // namespace corvane::tocsin
