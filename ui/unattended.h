// The answers of an unattended run (--yes), shared by the front ends.
#pragma once

#include <chrono>
#include <functional>

#include "ui/ui.h"

namespace tu {

// Yes to Yes/No, OK to OK. An OK/Cancel box (the request to close the
// practice program on all workstations before the exclusive open is tried
// again) is answered OK after a pause (RetryPause), at most kMaxRetries
// times in a row,
// and then Cancel, so that an unattended run never waits for ever. The count
// starts again after that Cancel and whenever another kind of box comes
// between.
class UnattendedAnswers {
 public:
  static constexpr int kMaxRetries = 5;
  // The pause before each OK to an OK/Cancel box, on average.
  static constexpr std::chrono::milliseconds kRetryPause{2000};

  // One pause: drawn afresh each time, evenly between half and one and a
  // half of kRetryPause. Two unattended runs started together that shut
  // each other out once would otherwise try again at the same moment each
  // time, and shut each other out again.
  static std::chrono::milliseconds RetryPause();

  // The answer to a box with `buttons`; `pause` is called before each OK to
  // an OK/Cancel box.
  Answer answer(Buttons buttons, const std::function<void()>& pause) {
    if (buttons != Buttons::okCancel) {
      retries_ = 0;
      return buttons == Buttons::yesNo ? Answer::yes : Answer::ok;
    }
    if (retries_ >= kMaxRetries) {
      retries_ = 0;
      return Answer::cancel;
    }
    ++retries_;
    if (pause) pause();
    return Answer::ok;
  }

 private:
  int retries_ = 0;
};

}  // namespace tu
