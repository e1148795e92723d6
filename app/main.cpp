// tarifupdate: imports the tariff update files into the practice databases.
//
// Started without arguments it runs in its window where a display is
// available, otherwise on the console. The flags only choose the front end
// and the unattended mode; they change nothing of what the run does.

#include <iostream>
#include <string_view>

#include "app/run.h"
#include "platform/console_ui.h"
#include "platform/drives.h"
#ifdef TARIFUPDATE_HAVE_WINDOW
#include "platform/window/window_front_end.h"
#endif

namespace {

constexpr const char* kUsage =
    "Aufruf: tarifupdate [--console] [--yes]\n"
    "Spielt die Tarifupdates (tarif*.txt) in die Praxisdatenbanken auf Laufwerk W: ein.\n"
    "\n"
    "  --console    auch mit Bildschirm auf der Konsole arbeiten\n"
    "  --yes        unbeaufsichtigt: alle Fragen mit Ja bzw. OK beantworten\n"
    "  -h, --help   diese Hilfe zeigen\n"
    "  --version    die Version zeigen\n"
    "\n"
    "Tarifdateien: zuerst im aktuellen Verzeichnis, sonst im Verzeichnis Updates\n"
    "neben jeder Datenbank (W:\\Quintaro\\Updates f\xc3\xbcr W:\\Quintaro\\Quintaro.mdb).\n"
    "Laufwerke: TARIFUPDATE_DRIVE_W (sonst /mnt/w). Rechnername: COMPUTERNAME.\n"
    "Exit-Status: 0 normal beendet, 1 Fehler (auch: Laufwerk W: nicht verbunden),\n"
    "2 falscher Aufruf.\n";

struct Options {
  bool console = false;
  bool yes = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--console") {
      options.console = true;
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "-h" || arg == "--help") {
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
  auto run = [&drives](tu::UserInterface& ui) { return tu::RunSequence(ui, drives); };
#ifdef TARIFUPDATE_HAVE_WINDOW
  if (!options.console && tu::window::DisplayAvailable()) return tu::window::RunWindow(argc, argv, options.yes, run);
#endif
  tu::ConsoleUi ui = tu::ConsoleUi::ForProcess(options.yes);
  return run(ui);
}
