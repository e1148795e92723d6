// The console front end: the log on stdout, the status line on a terminal's
// stderr, message boxes as a prompt that reads one line of input.
//
// On a terminal, control characters that a tariff file or a file name may
// carry are shown as visible placeholders: C0 controls other than TAB as the
// control pictures U+2400-U+241F (ESC as U+241B), DEL as U+2421, and a C1
// control in its seven-bit form, U+241B followed by its final character
// (CSI U+009B as U+241B "["). Line breaks inside a message box stay line
// breaks. On a pipe or a file nothing is changed.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/unattended.h"

namespace tu {

struct ConsoleOptions {
  std::istream* in = nullptr;   // answers to message boxes
  std::ostream* out = nullptr;  // log entries and message boxes
  std::ostream* err = nullptr;  // warnings; the status line, when statusOnTerminal
  // The status line is shown (rewritten in place) only on a terminal.
  bool statusOnTerminal = false;
  // Unattended: boxes are answered without reading input.
  bool yes = false;
  // Called before each unattended OK to the close-the-program prompt, so
  // that the retries are spread out in time.
  std::function<void()> waitBeforeRetry;
  // `out` is a terminal: control characters in log entries and message
  // texts are shown as visible placeholders instead of reaching it. On a
  // pipe or a file the bytes stay exactly as they are.
  bool outOnTerminal = false;
};

class ConsoleUi : public UserInterface {
 public:
  explicit ConsoleUi(ConsoleOptions options);
  // The console of this process: stdin, stdout, stderr (status line when
  // stderr is a terminal), two seconds between unattended retries.
  static ConsoleUi ForProcess(bool yes);

  ConsoleUi(ConsoleUi&& other) noexcept;
  ConsoleUi(const ConsoleUi&) = delete;
  ConsoleUi& operator=(const ConsoleUi&) = delete;
  ConsoleUi& operator=(ConsoleUi&&) = delete;
  // Ends a status line left on the terminal, so that what follows starts on
  // a line of its own.
  ~ConsoleUi() override;

  // Writes the entry as one line, at once: a console shows the log oldest
  // first.
  void logstr(const std::string& message) override;
  void setStatus(const std::string& text) override;
  void pumpEvents() override {}
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "",
                    DefaultButton focus = DefaultButton::first) override;
  void setPointer(Pointer) override {}
  void showProgress(int64_t done, int64_t total, int64_t line) override;
  // The kind of run (RunKindNotice) as a line of its own on stdout; nothing
  // for an import.
  void showRunKind(RunKind kind) override;
  // The summary as log entries, one per line: the console's boxes stay as
  // they are.
  void showSummary(const std::vector<std::string>& lines) override;
  // "Warnung: <text>" as one line on stderr, control characters as blanks.
  void warn(const std::string& text) override;

 private:
  void drawStatus();
  void clearStatus();
  Answer askUnattended(Buttons buttons, const std::string& prompt);
  Answer askUser(Buttons buttons, const std::string& prompt);

  ConsoleOptions options_;
  std::string status_;
  int percent_ = -1;          // -1: no progress shown
  bool statusDrawn_ = false;  // something of the status line is on the terminal
  UnattendedAnswers unattended_;
};

}  // namespace tu
