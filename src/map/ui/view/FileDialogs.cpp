/*
 * Shows Qt's own file dialog for opening or saving and returns the chosen path. Both public
 * functions go through Run, which differs only in accept mode and file mode, and which installs an
 * icon provider that works from names and stat() data.
 */
#include "map/ui/view/FileDialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>

#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

// Decides from the name and stat() alone; never opens a listed file.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  // Overriding this overload hides the base class's icon(IconType), which the call here needs; the
  // using line above brings it back.
  QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("文件夹");
    // suffix() is the part after the last dot, so "a.tar.gz" is listed as "GZ 文件".
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
  }
};

// Where a dialog starts: `start` when absolute, else taken in the program
// folder (never the current directory).
QString StartIn(const QString& start) {
  return QString::fromStdString(InProgramFolder(ResolveStoredPath(start.toStdString())));
}

QString Run(QWidget* parent, const QString& caption, const QString& start, const QString& filter, bool save) {
  // Declared before the dialog so that it is destroyed after it; the dialog keeps just a pointer.
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, caption, StartIn(start), filter);
  // A native dialog would not use the icon provider set below.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted) return {};
  // An empty selection gives an empty string, the same result as cancelling.
  return dialog.selectedFiles().value(0);
}

}  // namespace

QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
  return Run(parent, caption, start, filter, false);
}

QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
  return Run(parent, caption, start, filter, true);
}

}  // namespace corvane
