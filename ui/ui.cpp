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

std::string TrialRunTitle(const std::string& title) {
  return "Probelauf – " + (title.empty() ? std::string(kAppTitle) : title);
}

std::string RunKindNotice(RunKind kind) {
  switch (kind) {
    case RunKind::trial:
      return "Probelauf: es wird nichts gespeichert";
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
  switch (kind) {
    case RunKind::trial:
      return TrialRunTitle(title);
    case RunKind::undo:
      return "Rücknahme – " + (title.empty() ? std::string(kAppTitle) : title);
    case RunKind::import:
      break;
  }
  return title;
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

std::string CaptionOf(std::string_view runKind) {
  return std::string(kAppTitle) + " \u2013 " + std::string(runKind);
}

std::string CaptionOf(RunKind kind) {
  switch (kind) {
    case RunKind::trial:
      return CaptionOf(RunKindNotice(kind));
    case RunKind::undo:
      return CaptionOf("Letzten Import zurücknehmen");
    case RunKind::import:
      break;
  }
  return kAppTitle;
}

std::string_view StatusShown(std::string_view text) {
  if (text.size() <= kMaxStatus) return text;
  size_t cut = kMaxStatus;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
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
