// CLinkLabel: a text that is a link (the about box's). Underlined in the
// default GUI font; blue, green while the pointer is over it, blue again
// once visited; an optional cursor while the pointer is over it. A click
// marks it visited and opens the link with xdg-open (StartProgram), for
// http, https and mailto links only. The link forms are LinkOfText's
// (dialogs/NodeCommands.h).
// UI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

namespace corvane {

class CLinkLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr QRgb kNormal = 0x0000FF;   // COLORREF 0xFF0000
  static constexpr QRgb kHover = 0x00FF00;    // COLORREF 0x00FF00
  static constexpr QRgb kVisited = 0x0000FF;  // COLORREF 0xFF0000

  explicit CLinkLabel(const QString& text, QWidget* parent = nullptr);
  // Sets the link from a text; false (with "Error: wrong superlink format")
  // when the text has no link form; an empty text gives no link.
  bool SetLink(const QString& text);
  const QString& Link() const { return link_; }
  void SetHoverCursor(std::optional<Qt::CursorShape> cursor);
  bool Visited() const { return visited_; }
  QColor TextColour() const;

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Paint();

  QString link_;
  bool hover_ = false;
  bool visited_ = false;
};

}  // namespace corvane
