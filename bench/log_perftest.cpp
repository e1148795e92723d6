// The cost of one log entry in the shown window at the start and at the end
// of a long log: logs N entries (1,400,000 unless given as the argument),
// each followed by an event pump as the reader does, and prints the time per
// entry of the first and of the last 10,000 and their ratio. Runs where a
// display is available, or under QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/qt/main_form.h"
#include "ui/qt/window_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tu::window::MainForm form;
  tu::window::WindowUi ui(form);
  form.show();
  QCoreApplication::processEvents();

  constexpr int kSlice = 10000;
  const int entries = std::max(2 * kSlice, argc > 1 ? std::atoi(argv[1]) : 1400000);
  using Clock = std::chrono::steady_clock;
  auto perEntry = [](Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSlice;
  };
  double first = 0, last = 0;
  Clock::time_point sliceStart = Clock::now();
  for (int i = 0; i < entries; ++i) {
    if (i == entries - kSlice) sliceStart = Clock::now();
    ui.logstr(std::to_string(i % 30000 + 1) + "\t12,50 \xE2\x82\xAC\t13,40 \xE2\x82\xAC\t14,10 \xE2\x82\xAC");
    ui.setStatus("Leistung: " + std::to_string(i % 30000 + 1));
    ui.pumpEvents();
    ui.showProgress(i + 1, entries, i + 1);
    if (i + 1 == kSlice) first = perEntry(sliceStart);
  }
  last = perEntry(sliceStart);
  std::printf("log entries:          %d\n", entries);
  std::printf("first %d entries:  %.2f us per entry\n", kSlice, first);
  std::printf("last %d entries:   %.2f us per entry\n", kSlice, last);
  std::printf("ratio last/first:     %.3f (target <= 1.2)\n", last / first);
  return 0;
}
