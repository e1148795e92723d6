#include "ui/qt/window_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "os/env.h"
#include "os/settings.h"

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

namespace {

// A box whose lines are long (the warnings of a file, the summary) is made
// wider, as far as the screen allows, so that each line wraps less.
void WidenForLongLines(QMessageBox& box) {
  constexpr int kLongLine = 60;  // characters
  const QStringList lines = box.text().split(QLatin1Char('\n'));
  const bool longLines = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.size() > kLongLine; });
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!longLines || !label) return;
  int width = label->fontMetrics().averageCharWidth() * 90;
  if (QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 2 / 3);
  label->setMinimumWidth(width);
}

}  // namespace

QString BoxText(const std::string& text) { return QString::fromStdString(WithLineFeeds(text)); }

WindowUi::~WindowUi() {
  if (hourglass_) QApplication::restoreOverrideCursor();
}

void WindowUi::logstr(const std::string& message) { form_.logstr(message); }

void WindowUi::setStatus(const std::string& text) { form_.setStatus(text); }

void WindowUi::showProgress(int64_t done, int64_t total, int64_t line) { form_.showProgress(done, total, line); }

void WindowUi::showWork(const Work& work) { form_.showWork(work); }

void WindowUi::showRunKind(RunKind kind) {
  runKind_ = kind;
  form_.showRunKind(kind);
}

std::string WindowUi::driveMissing(char letter, const std::string& text) {
  bool choose = false;
  const std::string offer =
      "\r\nOder wählen Sie mit „" + std::string(kChooseFolder) + "“ den Ordner, in dem sie liegt.";
  showBox(text + offer, Icon::critical, Buttons::ok, "", DefaultButton::first, QString::fromUtf8(kChooseFolder),
          &choose);
  if (!choose) return "";
  const std::string kept = KeptDriveRoot(letter);
  const QString start = kept.empty() ? QDir::homePath() : QString::fromStdString(kept);
  const QString folder =
      chooseFolder ? chooseFolder(start)
                   : QFileDialog::getExistingDirectory(&form_, QStringLiteral("Ordner für Laufwerk ") +
                                                                   QChar::fromLatin1(letter) + QStringLiteral(":"),
                                                       start);
  if (folder.isEmpty()) return "";
  if (Env::Default().settingsFile().empty()) return folder.toStdString();  // nowhere to keep it
  // Not kept, the folder still serves this run.
  KeepDriveRoot(letter, folder.toStdString());
  return folder.toStdString();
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

Answer WindowUi::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                            DefaultButton focus) {
  return showBox(text, icon, buttons, title, focus, QString(), nullptr);
}

Answer WindowUi::showBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                         DefaultButton focus, const QString& extraButton, bool* extraClicked) {
  // Whatever the log and status line say goes on the screen before the box.
  form_.flushPaint();

  QMessageBox box(&form_);
  box.setWindowTitle(QString::fromStdString(RunKindTitle(runKind_, title)));
  box.setTextFormat(Qt::PlainText);
  box.setText(BoxText(text));
  WidenForLongLines(box);
  box.setIcon(QtIcon(icon));
  std::vector<ButtonSpec> specs = ButtonsOf(buttons);
  QMessageBox::StandardButtons standard;
  for (const ButtonSpec& spec : specs) standard |= spec.button;
  box.setStandardButtons(standard);
  for (const ButtonSpec& spec : specs) box.button(spec.button)->setText(QString::fromUtf8(spec.label));
  const Answer preferred = DefaultAnswer(buttons, focus);
  for (const ButtonSpec& spec : specs) {
    if (spec.answer == preferred) box.setDefaultButton(spec.button);
  }
  box.setEscapeButton(box.button(specs.back().button));
  QPushButton* extra = extraButton.isEmpty() ? nullptr : box.addButton(extraButton, QMessageBox::ActionRole);

  // The run waits for the answer, but the log stays in reach: the box
  // blocks no window, so the log can still be scrolled, selected, copied
  // and saved. The form has nothing else to click, and refuses to close
  // while the run is busy.
  box.setWindowModality(Qt::NonModal);
  QEventLoop answered;
  QObject::connect(&box, &QMessageBox::finished, &answered, &QEventLoop::quit);
  if (hourglass_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.show();
  box.raise();
  box.activateWindow();
  answered.exec();
  if (hourglass_) QApplication::restoreOverrideCursor();

  QAbstractButton* clicked = box.clickedButton();
  if (extraClicked) *extraClicked = extra && clicked == extra;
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
