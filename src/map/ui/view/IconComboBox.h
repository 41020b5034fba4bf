// The icon pickers of the node dialog: owner-drawn combo boxes whose items
// carry an icon picture (32 x 32), a resource id and a name shorter than 64
// bytes (GBK). CSmallIconComboBox has an 18-pixel selection field,
// CLargeIconComboBox items and a selection field 34 pixels high.
//
// Threads: UI thread only.
#pragma once

#include <QComboBox>
#include <QImage>
#include <functional>
#include <string>

namespace corvane {

// The program's built-in icons by resource id (none unless installed).
using IconResourceLoader = std::function<QImage(int resourceId)>;
void SetIconResourceLoader(IconResourceLoader loader);

class CSmallIconComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit CSmallIconComboBox(QWidget* parent = nullptr);

  // Resource id 0 with a file: the icon from the file; otherwise the
  // built-in icon of that id. -1 (nothing added) when the name has 64 bytes
  // or more ("Max string len must < 64" is shown) or the icon cannot load.
  int AddItem(int resourceId, const QString& name, const std::string& iconFile);
  // The selected item's resource id, 0 when none is selected.
  int SelectedResourceId() const;
  // Selects the first item named exactly `name`; its index or -1.
  int SelectByName(const QString& name);
  QImage ItemIcon(int index) const;

 protected:
  explicit CSmallIconComboBox(int fieldHeight, QWidget* parent);
};

class CLargeIconComboBox : public CSmallIconComboBox {
  Q_OBJECT
 public:
  explicit CLargeIconComboBox(QWidget* parent = nullptr);
};

// Fills `box` with up to `iconNum` names of `iconList`, each with the icon
// file "<folder>icon/<name>.ico", and selects `selected`.
void FillIconComboBox(CSmallIconComboBox& box, const std::vector<std::string>& iconList, int iconNum,
                      const std::string& folder, const QString& selected);

}  // namespace corvane
