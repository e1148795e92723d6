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

QMessageBox::StandardButton QtButton(Answer answer) {
  switch (answer) {
    case Answer::cancel: return QMessageBox::Cancel;
    case Answer::yes: return QMessageBox::Yes;
    case Answer::no: return QMessageBox::No;
    case Answer::ok: break;
  }
  return QMessageBox::Ok;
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
  form_.setWindowTitle(QString::fromStdString(CaptionOf(text)));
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
  const std::vector<Answer> answers = ButtonsIn(buttons);
  QMessageBox::StandardButtons standard;
  for (Answer answer : answers) standard |= QtButton(answer);
  box.setStandardButtons(standard);
  for (Answer answer : answers) box.button(QtButton(answer))->setText(QString::fromUtf8(ButtonLabel(answer)));
  box.setDefaultButton(QtButton(answers.front()));
  box.setEscapeButton(box.button(QtButton(answers.back())));

  if (hourglass_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (hourglass_) QApplication::restoreOverrideCursor();

  QAbstractButton* clicked = box.clickedButton();
  for (Answer answer : answers) {
    if (clicked && clicked == box.button(QtButton(answer))) return answer;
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
