// tarifupdate: imports the tariff update files into the practice databases.
//
// Started without arguments it runs in its window where a display is
// available, otherwise on the console. The flags choose the front end and
// the unattended mode, ask for a trial run that stores nothing, and ask
// for a report of what the run changed.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "base/version.h"
#include "import/report_writer.h"
#include "os/drives.h"
#include "os/env.h"
#include "os/process_io.h"
#include "ui/console/console_ui.h"
#if defined(_WIN32)
#include "ui/win32/win32_front_end.h"
#elif defined(TARIFUPDATE_HAVE_WINDOW)
#include "ui/qt/window_front_end.h"
#endif

namespace {

constexpr const char* kUsage =
    "Aufruf: tarifupdate [--console] [--yes] [--dry-run] [--undo] [--report DATEI]\n"
    "Spielt die Tarifupdates (tarif*.txt) in die Praxisdatenbanken auf Laufwerk W: ein.\n"
    "\n"
    "  --console        auch mit Bildschirm auf der Konsole arbeiten\n"
    "  --yes            unbeaufsichtigt: alle Fragen mit Ja bzw. OK beantworten\n"
    "  --dry-run        Probelauf: alles wie sonst, aber nichts wird gespeichert\n"
    "  --undo           die zuletzt eingespielte Tarifdatei jeder Datenbank zur\xc3\xbc" "cknehmen\n"
    "  --report DATEI   am Ende einen Bericht der \xc3\x84nderungen und Warnungen schreiben,\n"
    "                   als Seite (DATEI endet auf .html) oder als JSON (.json)\n"
    "  -h, --help       diese Hilfe zeigen\n"
    "  --version        die Version zeigen\n"
    "\n"
    "Tarifdateien: zuerst im aktuellen Verzeichnis, sonst im Verzeichnis Updates\n"
    "neben jeder Datenbank (W:\\Quintaro\\Updates f\xc3\xbcr W:\\Quintaro\\Quintaro.mdb).\n"
#ifdef _WIN32
    "Laufwerk: W: (die Freigabe der Praxis). Rechnername: COMPUTERNAME.\n"
#else
    "Laufwerke: TARIFUPDATE_DRIVE_W (sonst /mnt/w). Rechnername: COMPUTERNAME.\n"
#endif
    "Exit-Status: 0 normal beendet, 1 Fehler (auch: Laufwerk W: nicht verbunden),\n"
    "2 falscher Aufruf, 3 mit --yes nicht alles eingespielt (eine Datenbank wurde\n"
    "nicht freigegeben) oder nicht zur\xc3\xbc" "ckgenommen (seitdem ge\xc3\xa4" "ndert).\n";

}  // namespace

int main(int argc, char** argv) {
  tu::UseConsoleStreams();
  const std::vector<std::string> args = tu::ProgramArguments(argc, argv);
  bool console = false;
  tu::RunOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--console") {
      console = true;
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--dry-run") {
      options.trialRun = true;
    } else if (arg == "--undo") {
      options.undo = true;
    } else if (arg == "--report") {
      if (i + 1 == args.size() || !tu::ReportFormatOf(args[i + 1])) {
        std::cerr << "tarifupdate: --report braucht einen Dateinamen, der auf .html oder .json endet\n\n" << kUsage;
        return 2;
      }
      // The run changes the current directory; the report goes where the
      // caller meant.
      options.reportPath = tu::Env::Default().absolutePath(args[++i]);
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "tarifupdate " << tu::kVersion << "\n";
      return 0;
    } else {
      std::cerr << "tarifupdate: unbekannte Option '" << arg << "'\n\n" << kUsage;
      return 2;
    }
  }

  tu::Drives drives = tu::Drives::FromEnvironment();
  auto run = [&](tu::UserInterface& ui) { return tu::RunSequence(ui, drives, options); };
#if defined(_WIN32)
  if (!console) {
    tu::win32::LeaveOwnConsole();
    return tu::win32::RunWindow(options.yes, run);
  }
#elif defined(TARIFUPDATE_HAVE_WINDOW)
  if (!console && tu::window::DisplayAvailable()) return tu::window::RunWindow(argc, argv, options.yes, run);
#else
  (void)console;  // without the window there is only the console
#endif
  tu::ConsoleUi ui = tu::ConsoleUi::ForProcess(options.yes);
  return run(ui);
}
