// The message boxes and file dialogs of the map view, replaceable so that
// tests answer them. Captions are "提示" (information, question) and
// "提示" with the warning icon for a failed picture.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace corvane {

struct ViewPrompts {
  std::function<void(QWidget*, const QString&)> information;
  std::function<void(QWidget*, const QString&)> warning;
  std::function<bool(QWidget*, const QString&)> question;  // Yes/No: true for Yes
  // An open-file dialog with `filter` preset with `current`; empty: cancelled.
  std::function<QString(QWidget*, const QString& filter, const QString& current)> openFile;
  std::function<QString(QWidget*, const QString& filter)> saveFile;
};

// The prompts in use (message boxes and file dialogs unless replaced).
ViewPrompts& Prompts();
void SetViewPrompts(ViewPrompts prompts);
ViewPrompts DefaultViewPrompts();

}  // namespace corvane
