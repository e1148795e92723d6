// Records what a widget showed when it was last painted, so that a test can
// tell whether a change reached the screen.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <functional>

namespace tu::window::test {

class PaintProbe : public QObject {
 public:
  // `state` says what the widget shows now; it is taken at every paint.
  PaintProbe(QWidget* widget, std::function<QString()> state) : state_(std::move(state)) {
    widget->installEventFilter(this);
  }
  // The state at the last paint; empty before the first.
  const QString& painted() const { return painted_; }
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      painted_ = state_();
      ++paints_;
    }
    return false;
  }

 private:
  std::function<QString()> state_;
  QString painted_;
  int paints_ = 0;
};

}  // namespace tu::window::test
