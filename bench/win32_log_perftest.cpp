// The Win32 window's log against the console on the same lines: logs N
// entries (1,400,000 unless given as the argument, about 50 MB) into the
// shown window, each followed by a status line, an event pump and the
// progress as the reader does, then the same into the console front end
// writing to a file; prints both times, their ratio, and the time per entry
// of the first and of the last 10,000 in the window. Under Wine:
//   bash scripts/with-wine.sh wine build-windows/tarifupdate_win32_log_perftest.exe
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/console/console_ui.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_ui.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSlice = 10000;

std::string Line(int i) {
  return std::to_string(i % 30000 + 1) + "\t12,50 \xE2\x82\xAC\t13,40 \xE2\x82\xAC\t14,10 \xE2\x82\xAC";
}

// Feeds `entries` lines to `ui` as the reader does; the seconds it took, and
// the microseconds per entry of the first and the last slice.
double Feed(tu::UserInterface& ui, int entries, double* first, double* last) {
  auto perEntry = [](Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSlice;
  };
  const Clock::time_point start = Clock::now();
  Clock::time_point sliceStart = start;
  for (int i = 0; i < entries; ++i) {
    if (i == entries - kSlice) sliceStart = Clock::now();
    ui.logstr(Line(i));
    ui.setStatus("Leistung: " + std::to_string(i % 30000 + 1));
    ui.pumpEvents();
    ui.showProgress(i + 1, entries, i + 1);
    if (i + 1 == kSlice && first) *first = perEntry(sliceStart);
  }
  if (last) *last = perEntry(sliceStart);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const int entries = std::max(2 * kSlice, argc > 1 ? std::atoi(argv[1]) : 1400000);
  size_t bytes = 0;
  for (int i = 0; i < entries; ++i) bytes += Line(i).size() + 1;

  double first = 0, last = 0, windowSeconds = 0;
  {
    tu::win32::MainWindow window;
    tu::win32::Win32Ui ui(window);
    window.show();
    tu::win32::PumpMessages();
    windowSeconds = Feed(ui, entries, &first, &last);
    window.flushPaint();
  }

  std::ofstream sink("win32_log_perftest.out", std::ios::binary);
  tu::ConsoleOptions options;
  std::istringstream none;
  options.in = &none;
  options.out = &sink;
  options.err = &sink;
  tu::ConsoleUi console(std::move(options));
  const double consoleSeconds = Feed(console, entries, nullptr, nullptr);
  sink.close();
  std::remove("win32_log_perftest.out");

  std::printf("log entries:            %d (%.1f MB)\n", entries, bytes / 1e6);
  std::printf("console, to a file:     %.2f s\n", consoleSeconds);
  std::printf("Win32 window:           %.2f s\n", windowSeconds);
  std::printf("window / console:       %.2f (target <= 2)\n", windowSeconds / consoleSeconds);
  std::printf("first %d entries:    %.2f us per entry\n", kSlice, first);
  std::printf("last %d entries:     %.2f us per entry\n", kSlice, last);
  std::printf("ratio last/first:       %.3f (target <= 1.2)\n", last / first);
  return 0;
}
