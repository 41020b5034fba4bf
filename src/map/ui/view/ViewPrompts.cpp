/*
 * Builds the Qt-backed set of prompts and keeps the one set in use, which Prompts hands out by
 * reference and SetViewPrompts overwrites in place.
 */
#include "map/ui/view/ViewPrompts.h"

#include <QMessageBox>

#include "map/ui/view/FileDialogs.h"

namespace corvane {

ViewPrompts DefaultViewPrompts() {
  ViewPrompts p;
  p.information = [](QWidget* w, const QString& text) { QMessageBox::information(w, "提示", text); };
  p.warning = [](QWidget* w, const QString& text) { QMessageBox::warning(w, "提示", text); };
  p.question = [](QWidget* w, const QString& text) {
    // Every result other than Yes counts as a refusal.
    return QMessageBox::question(w, "提示", text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  p.openFile = [](QWidget* w, const QString& filter, const QString& current) {
    return ChooseFileToOpen(w, QString(), current, filter);
  };
  p.saveFile = [](QWidget* w, const QString& filter) {
    return ChooseFileToSave(w, QString(), QString(), filter);
  };
  return p;
}

ViewPrompts& Prompts() {
  static ViewPrompts prompts = DefaultViewPrompts();
  return prompts;
}

// Replaces all five functions at once; calling one left empty throws std::bad_function_call, so
// start from DefaultViewPrompts to change just one.
void SetViewPrompts(ViewPrompts prompts) { Prompts() = std::move(prompts); }

}  // namespace corvane
