#include "ui/ui.h"

#include <exception>
#include <new>

#include "base/errors.h"
#include "base/german.h"

namespace tu {

void UserInterface::showSummary(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  messageBox(text, Icon::none, Buttons::ok, kSummaryTitle);
}

std::string UserInterface::driveMissing(char letter, const std::string& text) {
  (void)letter;
  messageBox(text, Icon::critical, Buttons::ok);
  return "";
}

std::string RunKindNotice(RunKind kind) {
  switch (kind) {
    case RunKind::trial:
      return kTrialRunNotice;
    case RunKind::undo:
      return "Rücknahme: der letzte Import wird zurückgenommen";
    case RunKind::import:
      break;
  }
  return "";
}

std::string RunKindBand(RunKind kind) {
  switch (kind) {
    case RunKind::trial:
      return kTrialRunBand;
    case RunKind::undo:
      return "RÜCKNAHME – der letzte Import wird zurückgenommen";
    case RunKind::import:
      break;
  }
  return "";
}

std::string RunKindTitle(RunKind kind, const std::string& title) {
  const std::string shown = title.empty() ? std::string(kAppTitle) : title;
  switch (kind) {
    case RunKind::trial:
      return "Probelauf – " + shown;
    case RunKind::undo:
      return "Rücknahme – " + shown;
    case RunKind::import:
      break;
  }
  return shown;
}

std::string CaptionOf(RunKind kind) {
  if (kind == RunKind::undo) return std::string(kAppTitle) + " – Letzten Import zurücknehmen";
  return RunKindTitle(kind, kAppTitle);
}

std::string ProgressText(const Work& work, int64_t line, int percent) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : kProgressSeparator) + part; };
  if (work.database > 0) add("Datenbank " + std::to_string(work.database) + " von " + std::to_string(work.databases));
  if (!work.databaseName.empty()) add(work.databaseName);
  if (!work.file.empty()) add(work.file);
  if (line > 0) add("Zeile " + GermanNumber(line) + (work.lines > 0 ? " von " + GermanNumber(work.lines) : ""));
  add(std::to_string(percent) + " %");
  return text;
}

namespace {

// The offsets of the UTF-8 sequences of `text`, and its size at the end.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
  }
  starts.push_back(text.size());
  return starts;
}

// `text` cut to `keep` of its characters: the first half of them, "…", the
// rest from its end.
std::string MiddleCut(std::string_view text, const std::vector<size_t>& starts, size_t keep) {
  const size_t characters = starts.size() - 1;
  const size_t head = (keep + 1) / 2, tail = keep - head;
  return std::string(text.substr(0, starts[head])) + "\u2026" + std::string(text.substr(starts[characters - tail]));
}

// The most characters in [least, most] that `fits` takes, -1 where none: a
// binary search, the text's width grows with its characters.
long LongestThatFits(size_t least, size_t most, const std::function<bool(size_t)>& fits) {
  long found = -1;
  size_t low = least, high = most;
  while (low <= high) {
    const size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      found = static_cast<long>(middle);
      low = middle + 1;
    } else {
      if (middle == 0) break;
      high = middle - 1;
    }
  }
  return found;
}

// `name` cut in its middle to the most of its characters, kShortestName at
// least, that `fits` accepts; empty where the name has no more than
// kShortestName characters or `fits` takes none of the cuts.
std::string NameThatFits(const std::string& name, const std::function<bool(const std::string&)>& fits) {
  const std::vector<size_t> starts = CharacterStarts(name);
  const size_t characters = starts.size() - 1;
  if (characters <= kShortestName) return "";
  const long keep = LongestThatFits(kShortestName, characters - 1,
                                    [&](size_t k) { return fits(MiddleCut(name, starts, k)); });
  return keep < 0 ? "" : MiddleCut(name, starts, static_cast<size_t>(keep));
}

// `name` cut to kShortestName characters where it is longer.
std::string ShortestCut(const std::string& name) {
  const std::vector<size_t> starts = CharacterStarts(name);
  return starts.size() - 1 > kShortestName ? MiddleCut(name, starts, kShortestName) : name;
}

}  // namespace

std::string ShortenedInTheMiddle(std::string_view text, const Fits& fits) {
  if (fits(std::string(text))) return std::string(text);
  const std::vector<size_t> starts = CharacterStarts(text);
  const size_t characters = starts.size() - 1;
  if (characters == 0) return std::string(text);
  const long keep =
      LongestThatFits(0, characters - 1, [&](size_t k) { return fits(MiddleCut(text, starts, k)); });
  return MiddleCut(text, starts, keep < 0 ? 0 : static_cast<size_t>(keep));
}

std::string ProgressTextThatFits(const Work& work, int64_t line, int percent, const Fits& fits) {
  Work shown = work;
  auto text = [&] { return ProgressText(shown, line, percent); };
  if (fits(text())) return text();
  const auto withFile = [&](const std::string& file) {
    Work w = shown;
    w.file = file;
    return fits(ProgressText(w, line, percent));
  };
  if (std::string file = NameThatFits(shown.file, withFile); !file.empty()) {
    shown.file = file;
    return text();
  }
  shown.file = ShortestCut(shown.file);
  const auto withDatabase = [&](const std::string& database) {
    Work w = shown;
    w.databaseName = database;
    return fits(ProgressText(w, line, percent));
  };
  if (std::string database = NameThatFits(shown.databaseName, withDatabase); !database.empty()) {
    shown.databaseName = database;
    return text();
  }
  shown.databaseName = ShortestCut(shown.databaseName);
  line = 0;
  if (fits(text())) return text();
  shown.file.clear();
  if (fits(text())) return text();
  shown.databaseName.clear();
  return text();
}

std::string LogSeparator(const Work& work) {
  std::string text = "\u2014\u2014\u2014 Datenbank " + std::to_string(work.database) + " von " +
                     std::to_string(work.databases);
  if (!work.databaseName.empty()) text += kProgressSeparator + work.databaseName;
  return text + " \u2014\u2014\u2014";
}

bool StartsAnotherDatabase(const Work& previous, const Work& work, bool logEmpty) {
  return !logEmpty && previous.database > 0 && work.database > 0 && work.database != previous.database;
}

Answer SafeButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::yesNo:
      return Answer::no;
    case Buttons::okCancel:
      return Answer::cancel;
    case Buttons::ok:
      break;
  }
  return Answer::ok;
}

std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<Answer> ButtonsIn(Buttons buttons) {
  switch (buttons) {
    case Buttons::okCancel:
      return {Answer::ok, Answer::cancel};
    case Buttons::yesNo:
      return {Answer::yes, Answer::no};
    case Buttons::ok:
      break;
  }
  return {Answer::ok};
}

Answer DefaultAnswer(Buttons buttons, DefaultButton focus) {
  return focus == DefaultButton::safe ? SafeButton(buttons) : ButtonsIn(buttons).front();
}

const char* ButtonLabel(Answer answer) {
  switch (answer) {
    case Answer::yes:
      return "Ja";
    case Answer::no:
      return "Nein";
    case Answer::cancel:
      return "Abbrechen";
    case Answer::ok:
      break;
  }
  return "OK";
}

std::string StatusShown(std::string_view text) {
  if (text.size() <= kMaxStatus) return std::string(text);
  auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  size_t head = kMaxStatus / 2, tail = text.size() - (kMaxStatus / 2 - 3);
  while (head > 0 && continues(head)) --head;
  while (tail < text.size() && continues(tail)) ++tail;
  return std::string(text.substr(0, head)) + "\u2026" + std::string(text.substr(tail));
}

int GuardedRun(UserInterface& ui, const std::function<int(UserInterface&)>& run) {
  auto report = [&ui](const Error& error) {
    ui.setPointer(Pointer::normal);
    ui.messageBox(RuntimeErrorMessage(error), Icon::critical, Buttons::ok);
    return 1;
  };
  try {
    return run(ui);
  } catch (const Error& error) {
    return report(error);
  } catch (const std::bad_alloc&) {
    return report(Error(kOutOfMemory));
  } catch (const std::exception& unexpected) {
    return report(Error(kInternal).withContext(unexpected.what()));
  } catch (...) {
    return report(Error(kInternal));
  }
}

}  // namespace tu
