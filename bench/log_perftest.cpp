// Logging 100,000 entries into the shown window, each followed by an event
// pump as the reader does: the time per entry of the first and of the last
// 10,000 entries, and their ratio. Runs where a display is available, or
// under QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/main_form.h"
#include "platform/window/window_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tu::window::MainForm form;
  tu::window::WindowUi ui(form);
  form.show();
  QCoreApplication::processEvents();

  // Optional argument: the number of entries (a multiple of 10 and at least 10).
  const int kEntries = argc > 1 ? std::max(10, std::atoi(argv[1]) / 10 * 10) : 100000;
  const int kSlice = kEntries / 10;
  using Clock = std::chrono::steady_clock;
  double first = 0, last = 0;
  Clock::time_point sliceStart = Clock::now();
  for (int i = 0; i < kEntries; ++i) {
    ui.logstr(std::to_string(i + 1) + "\t12,50 \xE2\x82\xAC\t13,40 \xE2\x82\xAC\tTarifzeile " + std::to_string(i % 97));
    ui.pumpEvents();
    if ((i + 1) % kSlice == 0) {
      double micros = std::chrono::duration<double, std::micro>(Clock::now() - sliceStart).count() / kSlice;
      if (i + 1 == kSlice) first = micros;
      if (i + 1 == kEntries) last = micros;
      std::printf("entries %6d-%6d: %8.2f us per entry\n", i + 2 - kSlice, i + 1, micros);
      sliceStart = Clock::now();
    }
  }
  std::printf("first %d: %.2f us per entry, last %d: %.2f us per entry, ratio last/first %.3f\n", kSlice,
              first, kSlice, last, last / first);
  std::printf("log length: %lld characters\n", static_cast<long long>(form.logText().size()));
  return 0;
}
