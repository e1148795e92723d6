// tarifupdate: imports the tariff update files into the practice databases.
//
// Started without arguments it runs in its window where a display is
// available, otherwise on the console. The flags choose the front end and
// the unattended mode, make the run a trial run that stores nothing, or ask
// for a report of what the run changed.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "app/run.h"
#include "import/report_writer.h"
#include "platform/console_ui.h"
#include "platform/drives.h"
#ifdef TARIFUPDATE_HAVE_WINDOW
#include "platform/window/window_front_end.h"
#endif

namespace {

constexpr const char* kUsage =
    "Aufruf: tarifupdate [--console] [--yes] [--dry-run] [--report DATEI]\n"
    "Spielt die Tarifupdates (tarif*.txt) in die Praxisdatenbanken auf Laufwerk W: ein.\n"
    "\n"
    "  --console        auch mit Bildschirm auf der Konsole arbeiten\n"
    "  --yes            unbeaufsichtigt: alle Fragen mit Ja bzw. OK beantworten\n"
    "  --dry-run        Probelauf: alles wie sonst, aber nichts wird gespeichert\n"
    "  --report DATEI   am Ende einen Bericht der Änderungen und Warnungen schreiben,\n"
    "                   als Seite (DATEI endet auf .html) oder als JSON (.json)\n"
    "  --help           diese Hilfe zeigen\n"
    "  --version        die Version zeigen\n"
    "\n"
    "Laufwerke: TARIFUPDATE_DRIVE_W (sonst /mnt/w). Rechnername: COMPUTERNAME.\n"
    "Exit-Status: 0 normal beendet, 1 Fehler, 2 falscher Aufruf,\n"
    "3 mit --yes nicht alles eingespielt (eine Datenbank wurde nicht freigegeben).\n";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A local X display (":0", "unix:0.0") whose server socket does not answer
// cannot open a window; the program then works on the console instead of
// aborting. Remote displays are taken as they are.
bool LocalXServerAnswers(const std::string& display) {
  std::string number = display.rfind("unix:", 0) == 0 ? display.substr(5) : display;
  if (number.empty() || number[0] != ':') return true;
  number = number.substr(1, number.find('.') == std::string::npos ? std::string::npos : number.find('.') - 1);
  const std::string path = "/tmp/.X11-unix/X" + number;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

[[maybe_unused]] bool DisplayAvailable() {
  if (IsSet("QT_QPA_PLATFORM") || IsSet("WAYLAND_DISPLAY")) return true;
  return IsSet("DISPLAY") && LocalXServerAnswers(std::getenv("DISPLAY"));
}

}  // namespace

int main(int argc, char** argv) {
  bool console = false;
  tu::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--console") {
      console = true;
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--dry-run") {
      options.trialRun = true;
    } else if (arg == "--report") {
      if (i + 1 == argc || !tu::ReportFormatOf(argv[i + 1])) {
        std::cerr << "tarifupdate: --report braucht einen Dateinamen, der auf .html oder .json endet\n\n" << kUsage;
        return 2;
      }
      // The run changes the current directory; the report goes where the
      // caller meant.
      options.reportPath = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "tarifupdate " << TARIFUPDATE_VERSION << "\n";
      return 0;
    } else {
      std::cerr << "tarifupdate: unbekannte Option '" << arg << "'\n\n" << kUsage;
      return 2;
    }
  }

  tu::Drives drives = tu::Drives::FromEnvironment();
#ifdef TARIFUPDATE_HAVE_WINDOW
  if (!console && DisplayAvailable()) {
    return tu::window::RunWindowWith(argc, argv, options.yes,
                                     [&](tu::UserInterface& ui) { return tu::RunSequence(ui, drives, options); });
  }
#else
  (void)console;
#endif

  tu::ConsoleUi ui = tu::ConsoleUi::ForProcess(options.yes);
  return tu::RunSequence(ui, drives, options);
}
