// Small helpers the sibling windows share: the suite's message boxes, text
// conversion and the export file choice. UI thread only.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace corvane::siblings {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// "提示" with the information icon.
void ShowNotice(QWidget* parent, const std::string& text);
// "错误" with the stop icon.
void ShowFailure(QWidget* parent, const std::string& text);
// "提示", Yes/No, question icon; true for Yes.
bool AskYesNo(QWidget* parent, const std::string& text);
// The path of a .xlsx or .csv export; empty when cancelled.
std::string ChooseExportFile(QWidget* parent, const std::string& suggestedName);

}  // namespace corvane::siblings
