// Helpers of the widget tests: waiting with the event loop turning, and
// answering the message boxes that open.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <thread>

namespace corvane::test {

template <class F>
bool WaitFor(F done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Answers every message box that opens with `button` and keeps its caption
// and text ("caption|text").
class MessageBoxes {
 public:
  explicit MessageBoxes(QMessageBox::StandardButton button = QMessageBox::Ok) : button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.append(box->text());
        captions.append(box->windowTitle());
        QAbstractButton* b = box->button(button_);
        if (b == nullptr) b = box->buttons().value(0);
        b->click();
      }
    });
    timer_.start(10);
  }
  void Answer(QMessageBox::StandardButton button) { button_ = button; }
  QString Take() {
    QString last = texts.isEmpty() ? QString() : texts.takeLast();
    texts.clear();
    captions.clear();
    return last;
  }
  QStringList texts;
  QStringList captions;

 private:
  QMessageBox::StandardButton button_;
  QTimer timer_;
};

}  // namespace corvane::test
