/*
 * Draws a text as a link and opens it on a left click. The mouse events set the hover and visited
 * flags, and Paint turns these into the text colour, so it has to follow each change of a flag.
 * The link itself is kept apart from the shown text and changes in SetLink alone.
 */
#include "dialogs/ui/LinkLabel.h"

#include <QFontDatabase>
#include <QMouseEvent>

#include "dialogs/NodeCommands.h"
#include "dialogs/ui/QtText.h"
#include "foundation/Log.h"
#include "foundation/StartProgram.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName("linkLabel");
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setUnderline(true);
  setFont(font);
  setAutoFillBackground(false);
  SetLink(text);
  Paint();
}

// A refused text also drops the previous link, so later clicks still emit clicked() but open
// nothing.
bool CLinkLabel::SetLink(const QString& text) {
  const std::optional<std::string> link = LinkOfText(U(text));
  if (!link) {
    link_.clear();
    Prompts().information(this, QString::fromUtf8(kWrongLinkFormat));
    return false;
  }
  link_ = Q(*link);
  return true;
}

void CLinkLabel::SetHoverCursor(std::optional<Qt::CursorShape> cursor) {
  if (cursor)
    setCursor(*cursor);
  else
    unsetCursor();
}

QColor CLinkLabel::TextColour() const {
  // Visited wins over hover: with both flags set the colour is kVisited. fromRgb ignores the alpha
  // bits, which are 0 in these constants, so the colour is opaque.
  return QColor::fromRgb(hover_ && !visited_ ? kHover : visited_ ? kVisited : kNormal);
}

void CLinkLabel::Paint() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, TextColour());
  setPalette(p);
}

void CLinkLabel::enterEvent(QEnterEvent* event) {
  hover_ = true;
  Paint();
  QLabel::enterEvent(event);
}

void CLinkLabel::leaveEvent(QEvent* event) {
  hover_ = false;
  Paint();
  QLabel::leaveEvent(event);
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
  // Comes before the link is looked at, so a label without a link also turns visited and emits
  // clicked().
  visited_ = true;
  Paint();
  emit clicked();
  if (link_.isEmpty()) return;
  if (!IsOpenableLink(U(link_))) {
    MB_WARNING(true, "不打开此类链接: %s", U(link_).c_str());
    return;
  }
  StartProgram("xdg-open", {U(link_)});
}

}  // namespace corvane
