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
// The button that Enter presses and that has the focus when a box opens: the
// first of its buttons, or the one that changes nothing (SafeButton), for a
// question whose Yes should be a deliberate choice.
enum class DefaultButton { first, safe };

// The application's title: window caption and the title of message boxes
// that name none.
inline constexpr const char* kAppTitle = "Tarifupdate";

// The title of the box with the summary at the end of a run.
inline constexpr const char* kSummaryTitle = "Zusammenfassung";

// What kind of run this is: an import, a trial run that stores nothing, or
// the undo of the last import.
enum class RunKind { import, trial, undo };

// What a window shows across its form for the whole of a trial run.
inline constexpr const char* kTrialRunBand = "PROBELAUF – es wird nichts gespeichert";
// What the console writes first in a trial run.
inline constexpr const char* kTrialRunNotice = "Probelauf: es wird nichts gespeichert";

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
  // kAppTitle; `focus` says which button is the default. The console, which
  // has no default button, asks again on an empty answer whichever it is.
  virtual Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "",
                            DefaultButton focus = DefaultButton::first) = 0;
  virtual void setPointer(Pointer pointer) = 0;
  // How much of the current tariff file has been handled, in bytes, and
  // the number of the line read last.
  virtual void showProgress(int64_t done, int64_t total, int64_t line) { (void)done, (void)total, (void)line; }
  // Names the practice database and the tariff file that the progress is
  // about, for a front end that shows them beside the percentage
  // (ProgressText).
  virtual void showWork(const Work& work) { (void)work; }
  // Says, before the run, what kind of run it is: the console writes
  // RunKindNotice as its first line; a window shows RunKindBand across its
  // form, CaptionOf as its caption and RunKindTitle as the title of every
  // box.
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

// What the console writes first for a kind of run; empty for an import.
std::string RunKindNotice(RunKind kind);
// The band a window shows across its form; empty for an import.
std::string RunKindBand(RunKind kind);
// The title of a box: `title`, or kAppTitle where the box names none, with
// "Probelauf – " before it in a trial run and "Rücknahme – " in an undo.
std::string RunKindTitle(RunKind kind, const std::string& title);
// The window's caption: "Tarifupdate", "Probelauf – Tarifupdate" or
// "Tarifupdate – Letzten Import zurücknehmen".
std::string CaptionOf(RunKind kind);

// The progress bar's text: "Datenbank 2 von 5 · Quintaro.mdb ·
// tarif2026.txt · Zeile 1.234 von 30.000 · 45 %"; what `work` does not
// name is left out, the line while `line` is 0. Its parts are separated by
// kProgressSeparator.
std::string ProgressText(const Work& work, int64_t line, int percent);
inline constexpr const char* kProgressSeparator = " \u00b7 ";

// Whether a text fits where a front end shows it (its width in the font, or
// its lines).
using Fits = std::function<bool(const std::string& text)>;

// `text` with its middle replaced by "…" so that `fits` accepts it, keeping
// as much of its start and of its end as it can; `text` itself where it
// fits, "…" where nothing else does. Cut between UTF-8 sequences.
std::string ShortenedInTheMiddle(std::string_view text, const Fits& fits);

// ProgressText shortened until `fits` accepts it, never losing "Datenbank
// N von M" and the percentage: first the file's name, then the database's
// are cut in their middle (down to kShortestName characters), then the
// line, the file and the database are left out, in that order. Where even
// the count and the percentage do not fit, they are all that is left.
std::string ProgressTextThatFits(const Work& work, int64_t line, int percent, const Fits& fits);
inline constexpr size_t kShortestName = 8;

// The line the log of a window shows before the entries of the next
// database: "——— Datenbank 2 von 5 · QuintaroDIRF.mdb ———".
std::string LogSeparator(const Work& work);
// Whether `work` begins another database than the one of `previous`, in a
// log that has entries: the place for LogSeparator.
bool StartsAnotherDatabase(const Work& previous, const Work& work, bool logEmpty);

// `text` with every line break (CR LF, a bare CR, a bare LF) as one LF, as
// message texts and log entries are shown.
std::string WithLineFeeds(std::string_view text);

// The buttons of a box from left to right.
std::vector<Answer> ButtonsIn(Buttons buttons);
// The button of `buttons` that `focus` names.
Answer DefaultAnswer(Buttons buttons, DefaultButton focus);

// What the window front ends show, the same on every system.

// A button's label: "OK", "Abbrechen", "Ja", "Nein".
const char* ButtonLabel(Answer answer);
// The most of a status text that a status line shows, in bytes: `text`, or
// where it is longer than kMaxStatus bytes its start, "…" and its end, cut
// between UTF-8 sequences. A tariff file's line of megabytes would
// otherwise be laid out whole for two lines.
inline constexpr size_t kMaxStatus = 300;
std::string StatusShown(std::string_view text);

// Runs `run` and reports anything it lets escape as the error that ends the
// program: a critical box "Laufzeitfehler <number>: <description>", status
// 1. An exception must not unwind through a window's event loop.
int GuardedRun(UserInterface& ui, const std::function<int(UserInterface&)>& run);

}  // namespace tu
