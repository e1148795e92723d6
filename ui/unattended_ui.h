// Unattended answers (--yes): a user interface that passes the log, status
// line, pump, pointer and progress through to another one and answers every
// message box itself, without showing it.
//
// The answers are those of UnattendedAnswers; the pause before each retry
// keeps the window alive.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "ui/ui.h"
#include "ui/unattended.h"

namespace tu {

class UnattendedUi : public UserInterface {
 public:
  // `inner` must outlive this object; `wait` pauses (keeping the front end
  // alive) before each OK to an OK/Cancel box.
  UnattendedUi(UserInterface& inner, std::function<void(std::chrono::milliseconds)> wait)
      : inner_(inner), wait_(std::move(wait)) {}

  void logstr(const std::string& message) override { inner_.logstr(message); }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void pumpEvents() override { inner_.pumpEvents(); }
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "",
                    DefaultButton focus = DefaultButton::first) override;
  void setPointer(Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total, int64_t line) override { inner_.showProgress(done, total, line); }
  void showWork(const Work& work) override { inner_.showWork(work); }
  void showRunKind(RunKind kind) override { inner_.showRunKind(kind); }
  void warn(const std::string& text) override { inner_.warn(text); }
  // Nobody waits for a box: the summary goes into the log.
  void showSummary(const std::vector<std::string>& lines) override {
    for (const std::string& line : lines) inner_.logstr(line);
  }
  // Answered OK, as every box: the run ends.
  std::string driveMissing(char letter, const std::string& text) override {
    (void)letter;
    messageBox(text, Icon::critical, Buttons::ok);
    return "";
  }

 private:
  UserInterface& inner_;
  std::function<void(std::chrono::milliseconds)> wait_;
  UnattendedAnswers answers_;
};

}  // namespace tu
