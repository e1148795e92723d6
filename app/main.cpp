// tarifupdate: imports the tariff update files into the practice databases.
//
// Started without arguments it runs in its window where a display is
// available, otherwise on the console. The flags only choose the front end
// and the unattended mode; they change nothing of what the run does.

#include <cstdlib>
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
    "  --console  auch mit Bildschirm auf der Konsole arbeiten\n"
    "  --yes      unbeaufsichtigt: alle Fragen mit Ja bzw. OK beantworten\n"
    "  --help     diese Hilfe zeigen\n"
    "  --version  die Version zeigen\n"
    "\n"
    "Laufwerke: TARIFUPDATE_DRIVE_W (sonst /mnt/w). Rechnername: COMPUTERNAME.\n"
    "Exit-Status: 0 normal beendet, 1 Fehler, 2 falscher Aufruf.\n";

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool console = false;
  bool yes = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--console") {
      console = true;
    } else if (arg == "--yes") {
      yes = true;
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

#ifdef TARIFUPDATE_HAVE_WINDOW
  if (!console && DisplayAvailable()) return tu::RunWindow(argc, argv, yes);
#else
  (void)console;
  (void)DisplayAvailable;
#endif

  tu::Drives drives = tu::Drives::FromEnvironment();
  tu::ConsoleUi ui = tu::ConsoleUi::ForProcess(yes);
  return tu::RunSequence(ui, drives);
}
