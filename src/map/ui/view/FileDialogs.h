// The file dialogs of Meshboard (打开, 另存为, 加载背景, 另存为图片).
//
// Always Qt's own dialog, with an icon provider that takes icons and type
// names from the file name alone. Qt's default provider, like a desktop's
// native dialog running in our process, reads the first bytes of every file
// it lists to guess its type; in the program folder that includes the
// result database, and closing those descriptors drops our SQLite locks
// (foundation/DatabaseFiles.h).
//
// Threads: UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace corvane {

// `start` is a folder, or a file to preselect; empty: the working folder.
// Both return the chosen path, or an empty string when cancelled.
QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter);

}  // namespace corvane
