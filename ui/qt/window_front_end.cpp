#include "ui/qt/window_front_end.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "os/env.h"
#include "ui/qt/focus_style.h"
#include "ui/qt/main_form.h"
#include "ui/qt/window_ui.h"
#include "ui/unattended_ui.h"

namespace tu::window {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool LocalXServerAnswers(const std::string& display) {
  std::string number = display.rfind("unix:", 0) == 0 ? display.substr(5) : display;
  if (number.empty() || number[0] != ':') return true;
  number = number.substr(1, number.find('.') == std::string::npos ? std::string::npos : number.find('.') - 1);
  return Env::Default().localSocketAnswers("/tmp/.X11-unix/X" + number);
}

// QApplication takes the user's locale for the C library. The core formats
// and parses numbers and dates with the C library as the console does, so
// everything but the character set goes back to "C".
void KeepClassicLocale() {
  for (int category : {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY}) std::setlocale(category, "C");
}

// Pauses while the window stays responsive.
void WaitResponsive(std::chrono::milliseconds pause) {
  QEventLoop loop;
  QTimer::singleShot(pause, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

bool DisplayAvailable() {
  if (IsSet("QT_QPA_PLATFORM") || IsSet("WAYLAND_DISPLAY")) return true;
  return IsSet("DISPLAY") && LocalXServerAnswers(std::getenv("DISPLAY"));
}

bool LoadQtGerman(QCoreApplication& app, const QString& folder) {
  auto* german = new QTranslator(&app);
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  if (!german->load(QLocale(QLocale::German, QLocale::Austria), QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
    delete german;
    return false;
  }
  return QCoreApplication::installTranslator(german);
}

int RunWindow(int& argc, char** argv, bool yes, const std::function<int(UserInterface&)>& run) {
  QApplication app(argc, argv);
  // The program speaks German whatever the user's locale, Qt's dialogs too.
  LoadQtGerman(app);
  QApplication::setStyle(new FocusStyle);
  KeepClassicLocale();
  QApplication::setApplicationName(QStringLiteral("tarifupdate"));
  QApplication::setDesktopFileName(QStringLiteral("tarifupdate"));
  // The program ends when the run is done, not when a window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  MainForm form;
  QApplication::setWindowIcon(form.windowIcon());
  WindowUi windowUi(form);
  std::unique_ptr<UnattendedUi> unattended;
  if (yes) unattended = std::make_unique<UnattendedUi>(windowUi, WaitResponsive);
  UserInterface& ui = yes ? static_cast<UserInterface&>(*unattended) : windowUi;

  // Queued, so that the run does not execute inside the activation event
  // itself; `started` is already set when it begins.
  QObject::connect(
      &form, &MainForm::runRequested, &form,
      [&] {
        form.setBusy(true);
        int status = GuardedRun(ui, run);
        form.setBusy(false);
        QCoreApplication::exit(status);
      },
      Qt::QueuedConnection);
  QObject::connect(&form, &MainForm::closedBeforeRun, &app, [] { QCoreApplication::exit(0); });

  form.show();
  form.raise();
  form.activateWindow();
  QTimer::singleShot(kActivationFallbackMs, &form, &MainForm::requestRun);
  return app.exec();
}

}  // namespace tu::window
