#include "ui/console/console_ui.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "base/text.h"
#include "os/env.h"

namespace tu {

namespace {

// Erases from the cursor to the end of the terminal line.
constexpr const char* kClearToEnd = "\x1b[K";

const char* KindOf(Icon icon) {
  switch (icon) {
    case Icon::critical:
      return "Stopp";
    case Icon::question:
      return "Frage";
    case Icon::none:
      break;
  }
  return "Info";
}

const char* PromptOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::okCancel:
      return "[O]K / [A]bbrechen: ";
    case Buttons::yesNo:
      return "[J]a / [N]ein: ";
    case Buttons::ok:
      break;
  }
  return "[O]K: ";
}

bool Offers(Buttons buttons, Answer answer) {
  switch (buttons) {
    case Buttons::ok:
      return answer == Answer::ok;
    case Buttons::okCancel:
      return answer == Answer::ok || answer == Answer::cancel;
    case Buttons::yesNo:
      return answer == Answer::yes || answer == Answer::no;
  }
  return false;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The button a typed answer names, in German or English, without regard to
// case and to blanks around it (a CR of Windows line ends included).
std::optional<Answer> ParseAnswer(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = line.find_last_not_of(" \t\r");
  std::string word(line.substr(first, last - first + 1));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Word {
    const char* text;
    Answer answer;
  };
  static constexpr Word kWords[] = {
      {"j", Answer::yes},
      {"ja", Answer::yes},
      {"y", Answer::yes},
      {"yes", Answer::yes},
      {"n", Answer::no},
      {"nein", Answer::no},
      {"no", Answer::no},
      {"o", Answer::ok},
      {"ok", Answer::ok},
      {"a", Answer::cancel},
      {"abbrechen", Answer::cancel},
      {"c", Answer::cancel},
      {"cancel", Answer::cancel},
  };
  for (const Word& w : kWords) {
    if (word == w.text) return w.answer;
  }
  return std::nullopt;
}

// What a terminal shows of `text` (base/text.h's Visible): a terminal
// takes control characters as commands, and a tariff file must not
// retitle, recolour or rewrite the user's screen.
std::string ForTerminal(std::string_view text, bool keepLineFeeds) {
  return Visible(text, VisibleOptions{.keepLineFeeds = keepLineFeeds});
}

}  // namespace

ConsoleUi::ConsoleUi(ConsoleOptions options) : options_(std::move(options)) {}

ConsoleUi ConsoleUi::ForProcess(bool yes) {
  ConsoleOptions options;
  options.in = &std::cin;
  options.out = &std::cout;
  options.err = &std::cerr;
  options.statusOnTerminal = Env::Default().isTerminal(StandardStream::err);
  options.outOnTerminal = Env::Default().isTerminal(StandardStream::out);
  options.yes = yes;
  options.waitBeforeRetry = [] { std::this_thread::sleep_for(UnattendedAnswers::RetryPause()); };
  return ConsoleUi(std::move(options));
}

ConsoleUi::ConsoleUi(ConsoleUi&& other) noexcept
    : options_(std::move(other.options_)),
      status_(std::move(other.status_)),
      percent_(other.percent_),
      statusDrawn_(std::exchange(other.statusDrawn_, false)),
      unattended_(other.unattended_) {}

ConsoleUi::~ConsoleUi() {
  if (statusDrawn_ && options_.err) *options_.err << '\n' << std::flush;
}

void ConsoleUi::logstr(const std::string& message) {
  // On a terminal that shows both streams the log line must not land behind
  // the status text.
  clearStatus();
  *options_.out << (options_.outOnTerminal ? ForTerminal(message, false) : message) << '\n' << std::flush;
  drawStatus();
}

void ConsoleUi::setStatus(const std::string& text) {
  // The status line is one terminal line, rewritten in place: line breaks
  // and tabs would break it, so they show as blanks.
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  status_ = ForTerminal(line, false);
  drawStatus();
}

void ConsoleUi::showProgress(int64_t done, int64_t total, int64_t) {
  if (!options_.statusOnTerminal) return;
  int percent = -1;
  if (total > 0) {
    const int64_t clamped = done < 0 ? 0 : (done > total ? total : done);
    percent = static_cast<int>(clamped * 100 / total);
  }
  // Redrawing only on a change keeps a long file from flooding the terminal.
  if (percent == percent_) return;
  percent_ = percent;
  drawStatus();
}

void ConsoleUi::showRunKind(RunKind kind) {
  const std::string notice = RunKindNotice(kind);
  if (!notice.empty()) logstr(notice);
}

void ConsoleUi::showSummary(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) logstr(line);
}

void ConsoleUi::warn(const std::string& text) {
  if (!options_.err) return;
  std::string line = text;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  clearStatus();
  *options_.err << "Warnung: " << line << '\n' << std::flush;
  drawStatus();
}

void ConsoleUi::drawStatus() {
  if (!options_.statusOnTerminal || !options_.err) return;
  if (status_.empty() && percent_ < 0) {
    clearStatus();
    return;
  }
  std::ostream& err = *options_.err;
  err << '\r' << status_;
  if (percent_ >= 0) err << (status_.empty() ? "" : " ") << percent_ << " %";
  err << kClearToEnd << std::flush;
  statusDrawn_ = true;
}

void ConsoleUi::clearStatus() {
  if (!statusDrawn_) return;
  *options_.err << '\r' << kClearToEnd << std::flush;
  statusDrawn_ = false;
}

Answer ConsoleUi::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                             DefaultButton) {
  clearStatus();
  std::ostream& out = *options_.out;
  std::string shownTitle = title.empty() ? kAppTitle : title;
  std::string shownText = WithLineFeeds(text);
  if (options_.outOnTerminal) {
    shownTitle = ForTerminal(shownTitle, false);
    shownText = ForTerminal(shownText, true);
  }
  out << '[' << KindOf(icon) << "] " << shownTitle << '\n' << shownText << '\n';
  const std::string prompt = PromptOf(buttons);
  const Answer answer = options_.yes ? askUnattended(buttons, prompt) : askUser(buttons, prompt);
  drawStatus();
  return answer;
}

Answer ConsoleUi::askUnattended(Buttons buttons, const std::string& prompt) {
  std::ostream& out = *options_.out;
  out << prompt << std::flush;
  const Answer answer = unattended_.answer(buttons, options_.waitBeforeRetry);
  out << ButtonLabel(answer) << '\n' << std::flush;
  return answer;
}

Answer ConsoleUi::askUser(Buttons buttons, const std::string& prompt) {
  std::ostream& out = *options_.out;
  std::string line;
  for (;;) {
    out << prompt << std::flush;
    const bool read = options_.in && std::getline(*options_.in, line);
    // Piped input is not echoed: end the prompt line ourselves.
    out << '\n' << std::flush;
    if (!read) return SafeButton(buttons);
    const std::optional<Answer> answer = ParseAnswer(line);
    // A box with OK alone takes an empty answer as OK, as Enter is in a window.
    if (!answer && buttons == Buttons::ok && IsBlank(line)) return Answer::ok;
    if (answer && Offers(buttons, *answer)) return *answer;
  }
}

}  // namespace tu
