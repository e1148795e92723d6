#include "platform/window/unattended_ui.h"

namespace tu::window {

Answer UnattendedUi::messageBox(const std::string& text, Icon icon, Buttons buttons,
                                const std::string& title) {
  (void)icon, (void)title;
  if (buttons != Buttons::okCancel) {
    retries_ = 0;
    return buttons == Buttons::yesNo ? Answer::yes : Answer::ok;
  }
  if (text != retryText_) {
    retries_ = 0;
    retryText_ = text;
  }
  if (retries_ >= kMaxRetries) {
    retries_ = 0;
    return Answer::cancel;
  }
  ++retries_;
  wait_(kRetryPause);
  return Answer::ok;
}

}  // namespace tu::window
