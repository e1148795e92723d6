// The user interface as the core sees it: the progress log, the status line,
// the event pump, modal message boxes and the screen pointer.
//
// Abstract so that the window and the console front ends, and the scripted
// user of the tests, can stand behind it. The core never talks to the user in
// any other way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tu {

enum class Icon { none, critical, question };
enum class Buttons { ok, okCancel, yesNo };
enum class Answer { ok, cancel, yes, no };
enum class Pointer { normal, hourglass };

// The application's title: window caption and the title of message boxes
// that name none.
inline constexpr const char* kAppTitle = "Tarifupdate";

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Adds one entry to the log, newest first; shown before returning.
  virtual void logstr(const std::string& message) = 0;
  // Replaces the status line.
  virtual void setStatus(const std::string& text) = 0;
  // Lets the front end handle pending events (repaint, input) and returns.
  virtual void pumpEvents() = 0;
  // Shows a modal box and returns the button pressed. An empty title means
  // kAppTitle.
  virtual Answer messageBox(const std::string& text, Icon icon, Buttons buttons,
                            const std::string& title = "") = 0;
  virtual void setPointer(Pointer pointer) = 0;
  // How much of the current tariff file has been handled, in bytes.
  virtual void showProgress(int64_t done, int64_t total) { (void)done, (void)total; }
  // Names the practice database and the tariff file that the progress is
  // about, as "Quintaro.mdb" and "tarif2026.txt", for a front end that shows
  // them beside the percentage.
  virtual void showWork(const std::string& database, const std::string& file) { (void)database, (void)file; }
  // Says, before the run, what kind of run it is (a trial run stores
  // nothing): the window in its caption, the console as its first line.
  virtual void showRunKind(const std::string& text) { (void)text; }
  // A warning about the tariff file being imported, as it arises; the
  // console writes it to stderr, one line each. The report has them all.
  virtual void warn(const std::string& text) { (void)text; }
};

// Rules that every front end follows.

// The button taken when a box gets no answer (end of input, Escape, the
// title bar's close): the one that changes nothing. No, Cancel, or OK where
// OK is the only button.
Answer SafeButton(Buttons buttons);

// `text` with every line break (CR LF, a bare CR, a bare LF) as one LF, as
// message texts and log entries are shown.
std::string WithLineFeeds(std::string_view text);

// The buttons of a box from left to right; the first is the default.
std::vector<Answer> ButtonsIn(Buttons buttons);

// What the window front ends show, the same on every system.

// A button's label: "OK", "Abbrechen", "Ja", "Nein".
const char* ButtonLabel(Answer answer);
// The window's caption for a kind of run: "Tarifupdate – <kind>".
std::string CaptionOf(std::string_view runKind);
// The progress bar's text: "<database> · <file> · <percent> %", empty names
// left out.
std::string WorkText(std::string_view database, std::string_view file, int percent);
// The most of a status text that a status line shows, in bytes: the start of
// `text`, cut before a UTF-8 sequence, at most kMaxStatus bytes. A tariff
// file's line of megabytes would otherwise be laid out whole for two lines.
inline constexpr size_t kMaxStatus = 300;
std::string_view StatusShown(std::string_view text);

// Runs `run` and reports anything it lets escape as the error that ends the
// program: a critical box "Laufzeitfehler <number>: <description>", status
// 1. An exception must not unwind through a window's event loop.
int GuardedRun(UserInterface& ui, const std::function<int(UserInterface&)>& run);

}  // namespace tu
