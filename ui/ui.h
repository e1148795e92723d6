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

// The title of the box with the summary at the end of a run.
inline constexpr const char* kSummaryTitle = "Zusammenfassung";

// What a window shows across its form for the whole of a trial run.
inline constexpr const char* kTrialRunBand = "PROBELAUF – es wird nichts gespeichert";

// What a run does: import the tariff files, try them without storing
// anything, or take back the file stored last.
enum class RunKind { import, trial, undo };

// Where the run is, for a front end that shows it beside the progress.
struct Work {
  int database = 0;   // the database's place in the run, from 1; 0: not named
  int databases = 0;  // of how many
  std::string databaseName;  // "Quintaro.mdb"; empty: not named
  std::string file;          // "tarif2026.txt"; empty: not named
  int64_t lines = 0;         // the lines of the file; 0: not known
};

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
  // How much of the current tariff file has been handled, in bytes, and
  // the number of the line read last.
  virtual void showProgress(int64_t done, int64_t total, int64_t line) { (void)done, (void)total, (void)line; }
  // Names the practice database and the tariff file that the progress is
  // about, for a front end that shows them beside the percentage
  // (ProgressText).
  virtual void showWork(const Work& work) { (void)work; }
  // Says, before the run, what kind of run it is (not called for a plain
  // import): the console writes RunKindNotice as its first line; a window
  // shows RunKindBand across its form, CaptionOf as its caption and
  // RunKindTitle as the title of every box.
  virtual void showRunKind(RunKind kind) { (void)kind; }
  // The summary at the end of a run, one line per database and file: by
  // default one box kSummaryTitle with OK alone; the console writes the
  // lines as log entries, so that its boxes stay as they are.
  virtual void showSummary(const std::vector<std::string>& lines);
  // Drive `letter` is not connected: shows `text` critically with OK. A
  // front end that can choose a folder offers that too, keeps the choice
  // in the settings ("W" in "[Laufwerke]", os/settings.h) for later
  // runs and returns the folder's host path; empty for OK.
  virtual std::string driveMissing(char letter, const std::string& text);
  // A warning about the tariff file being imported, as it arises; the
  // console writes it to stderr, one line each. The report has them all.
  virtual void warn(const std::string& text) { (void)text; }
};

// Rules that every front end follows.

// The button taken when a box gets no answer (end of input, Escape, the
// title bar's close): the one that changes nothing. No, Cancel, or OK where
// OK is the only button.
Answer SafeButton(Buttons buttons);

// The title of a box in a trial run: "Probelauf – " before `title`, or
// before kAppTitle where the box names none.
std::string TrialRunTitle(const std::string& title);

// What each kind of run says of itself; a plain import says nothing.
// The console's first line: "Probelauf: es wird nichts gespeichert",
// "Rücknahme: der letzte Import wird zurückgenommen".
std::string RunKindNotice(RunKind kind);
// The band across a window's form: kTrialRunBand, "RÜCKNAHME – der letzte
// Import wird zurückgenommen"; empty for an import.
std::string RunKindBand(RunKind kind);
// The title of a box: TrialRunTitle in a trial run, "Rücknahme – " before
// the title (or kAppTitle) in an undo, the title as it is in an import.
std::string RunKindTitle(RunKind kind, const std::string& title);

// The progress bar's text: "Datenbank 2 von 5 · Quintaro.mdb ·
// tarif2026.txt · Zeile 1.234 von 30.000 · 45 %"; what `work` does not
// name is left out, the line while `line` is 0. Its parts are separated by
// kProgressSeparator.
std::string ProgressText(const Work& work, int64_t line, int percent);
inline constexpr const char* kProgressSeparator = " \u00b7 ";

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
// The caption of a window for `kind`: kAppTitle for an import,
// "Tarifupdate – <RunKindNotice>" for a trial run, "Tarifupdate – Letzten
// Import zurücknehmen" for an undo.
std::string CaptionOf(RunKind kind);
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
