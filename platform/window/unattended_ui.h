// Unattended answers (--yes): a user interface that passes the log, status
// line, pump, pointer and progress through to another one and answers every
// message box itself, without showing it.
//
// Yes to Yes/No, OK to OK. An OK/Cancel box (the request to close the
// practice program on all workstations before the exclusive open is tried
// again) is answered OK after a pause, at most kMaxRetries times in a row,
// and then Cancel, so that an unattended run never waits for ever. The count
// starts again after Cancel and whenever another box comes between.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/ui.h"

namespace tu::window {

class UnattendedUi : public UserInterface {
 public:
  static constexpr int kMaxRetries = 5;
  static constexpr std::chrono::milliseconds kRetryPause{2000};

  // `inner` must outlive this object; `wait` pauses (keeping the front end
  // alive) before each OK to an OK/Cancel box.
  UnattendedUi(UserInterface& inner, std::function<void(std::chrono::milliseconds)> wait)
      : inner_(inner), wait_(std::move(wait)) {}

  void logstr(const std::string& message) override { inner_.logstr(message); }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void pumpEvents() override { inner_.pumpEvents(); }
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons,
                    const std::string& title = "") override;
  void setPointer(Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total) override { inner_.showProgress(done, total); }

 private:
  UserInterface& inner_;
  std::function<void(std::chrono::milliseconds)> wait_;
  int retries_ = 0;         // OKs given in a row to the same OK/Cancel box
  std::string retryText_;   // the text of that box
};

}  // namespace tu::window
