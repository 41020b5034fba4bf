/*
 * Implements combo boxes that show a 32 x 32 picture beside each name. AddItem checks the name,
 * obtains the picture from a file or the installed loader, and stores it with the resource id
 * under private item roles; IconItemDelegate later paints the list from those roles. The loader is
 * shared by all boxes and has to be installed before items that need built-in icons are added.
 */
#include "map/ui/view/IconComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "foundation/GbkCodec.h"
#include "map/NodePictures.h"
#include "map/render/PictureLoader.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
// The 32-pixel picture with one pixel above and one below.
constexpr int kItemHeight = 34;
constexpr int kMaxNameBytes = 64;

IconResourceLoader& ResourceLoader() {
  // Created on first use and empty until SetIconResourceLoader fills it, which AddItem tests
  // before calling it.
  static IconResourceLoader loader;
  return loader;
}

// Selected: the highlight colour; otherwise white. Icon 1 pixel in from the
// item's corner, the name at x + 34, y + 1.
class IconItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole item without the base class, so other states such as hover or focus get no
  // look of their own.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(r, selected ? option.palette.highlight() : QBrush(Qt::white));
    const QImage icon = index.data(kIconRole).value<QImage>();
    if (!icon.isNull()) p->drawImage(QRect(r.x() + 1, r.y() + 1, 32, 32), icon);
    p->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
    p->drawText(QRect(r.x() + 34, r.y() + 1, r.width() - 34, r.height() - 1),
                Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base width covers the text; 34 pixels are added for the picture column that paint()
    // leaves free.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 34, kItemHeight);
  }
};

}  // namespace

void SetIconResourceLoader(IconResourceLoader loader) { ResourceLoader() = std::move(loader); }

CSmallIconComboBox::CSmallIconComboBox(QWidget* parent) : CSmallIconComboBox(18, parent) {}

CSmallIconComboBox::CSmallIconComboBox(int fieldHeight, QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new IconItemDelegate(this));
  setFixedHeight(fieldHeight);
  // The 18-pixel field gets 16-pixel icons and the 34-pixel field gets 32-pixel ones, so the icon
  // fits inside either.
  setIconSize(QSize(fieldHeight > 20 ? 32 : 16, fieldHeight > 20 ? 32 : 16));
}

CLargeIconComboBox::CLargeIconComboBox(QWidget* parent) : CSmallIconComboBox(kItemHeight, parent) {}

int CSmallIconComboBox::AddItem(int resourceId, const QString& name, const std::string& iconFile) {
  // Counted in GBK bytes, not characters: 31 Chinese characters take 62 bytes and pass, 32 take 64
  // and are refused.
  if (Utf8ToGbk(name.toStdString()).size() >= kMaxNameBytes) {
    Prompts().information(this, "Max string len must < 64");
    return -1;
  }
  QImage icon;
  // The file counts only for id 0; id 0 without a file is asked of the loader like any other id.
  if (resourceId == 0 && !iconFile.empty())
    icon = LoadNodePicture(iconFile, true, QSize(32, 32));
  else if (ResourceLoader())
    icon = ResourceLoader()(resourceId);
  if (icon.isNull()) return -1;
  addItem(QIcon(QPixmap::fromImage(icon)), name);
  const int index = count() - 1;
  setItemData(index, resourceId, kIdRole);
  // The picture is kept a second time as a QImage, because the delegate and ItemIcon read it from
  // this role and not from the item's QIcon.
  setItemData(index, icon, kIconRole);
  return index;
}

int CSmallIconComboBox::SelectedResourceId() const {
  const int index = currentIndex();
  // Items loaded from a file also carry id 0, so 0 does not by itself mean that nothing is
  // selected.
  return index < 0 ? 0 : itemData(index, kIdRole).toInt();
}

int CSmallIconComboBox::SelectByName(const QString& name) {
  for (int i = 0; i < count(); ++i) {
    if (itemText(i) == name) {
      setCurrentIndex(i);
      return i;
    }
  }
  // Without a match the current selection stays as it was.
  return -1;
}

QImage CSmallIconComboBox::ItemIcon(int index) const { return itemData(index, kIconRole).value<QImage>(); }

void FillIconComboBox(CSmallIconComboBox& box, const std::vector<std::string>& iconList, int iconNum,
                      const std::string& folder, const QString& selected) {
  int added = 0;
  for (const std::string& name : iconList) {
    if (added >= iconNum) break;
    box.AddItem(0, QString::fromStdString(name), IconPath(name, folder));
    // Counts names tried, not items added: with iconNum 3 and one icon that fails to load, the box
    // gains two items. Items already in the box are kept.
    ++added;
  }
  box.SelectByName(selected);
}

}  // namespace corvane
