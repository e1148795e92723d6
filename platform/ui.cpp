#include "platform/ui.h"

namespace tu {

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

}  // namespace tu
