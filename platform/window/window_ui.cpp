#include "platform/window/window_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace tu::window {

namespace {

QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::critical: return QMessageBox::Critical;
    case Icon::question: return QMessageBox::Question;
    case Icon::none: break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  const char* label;
  Answer answer;
};

std::vector<ButtonSpec> ButtonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::okCancel:
      return {{QMessageBox::Ok, "OK", Answer::ok}, {QMessageBox::Cancel, "Abbrechen", Answer::cancel}};
    case Buttons::yesNo:
      return {{QMessageBox::Yes, "Ja", Answer::yes}, {QMessageBox::No, "Nein", Answer::no}};
    case Buttons::ok: break;
  }
  return {{QMessageBox::Ok, "OK", Answer::ok}};
}

}  // namespace

QString BoxText(const std::string& text) { return QString::fromStdString(WithLineFeeds(text)); }

WindowUi::~WindowUi() {
  if (hourglass_) QApplication::restoreOverrideCursor();
}

void WindowUi::logstr(const std::string& message) { form_.logstr(message); }

void WindowUi::setStatus(const std::string& text) { form_.setStatus(text); }

void WindowUi::showProgress(int64_t done, int64_t total) { form_.showProgress(done, total); }

void WindowUi::showWork(const std::string& database, const std::string& file) { form_.showWork(database, file); }
void WindowUi::showRunKind(const std::string& text) {
  form_.setWindowTitle(QString::fromUtf8(kAppTitle) + QStringLiteral(" – ") + QString::fromStdString(text));
}

void WindowUi::pumpEvents() {
  // Asking Qt for events costs microseconds even when there are none, and
  // the reader pumps after every line: events are handled at most once per
  // pump interval, which keeps the window as responsive as a person sees.
  // Held paints are done here by the form's paint timer once it is due.
  if (lastPump_.isValid() && lastPump_.nsecsElapsed() < kPumpIntervalNs) return;
  QCoreApplication::processEvents();
  lastPump_.start();
}

Answer WindowUi::messageBox(const std::string& text, Icon icon, Buttons buttons,
                            const std::string& title) {
  // Whatever the log and status line say goes on the screen before the box.
  form_.flushPaint();

  QMessageBox box(&form_);
  box.setWindowTitle(QString::fromStdString(title.empty() ? std::string(kAppTitle) : title));
  box.setTextFormat(Qt::PlainText);
  box.setText(BoxText(text));
  box.setIcon(QtIcon(icon));
  std::vector<ButtonSpec> specs = ButtonsOf(buttons);
  QMessageBox::StandardButtons standard;
  for (const ButtonSpec& spec : specs) standard |= spec.button;
  box.setStandardButtons(standard);
  for (const ButtonSpec& spec : specs) box.button(spec.button)->setText(QString::fromUtf8(spec.label));
  box.setDefaultButton(specs.front().button);
  box.setEscapeButton(box.button(specs.back().button));

  if (hourglass_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (hourglass_) QApplication::restoreOverrideCursor();

  QAbstractButton* clicked = box.clickedButton();
  for (const ButtonSpec& spec : specs) {
    if (clicked && clicked == box.button(spec.button)) return spec.answer;
  }
  return SafeButton(buttons);
}

void WindowUi::setPointer(Pointer pointer) {
  bool hourglass = pointer == Pointer::hourglass;
  if (hourglass == hourglass_) return;
  hourglass_ = hourglass;
  if (hourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace tu::window
