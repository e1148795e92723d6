#include "ui/unattended_ui.h"

#include <mutex>
#include <random>

namespace tu {

std::chrono::milliseconds UnattendedAnswers::RetryPause() {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  const std::lock_guard lock(mutex);
  std::uniform_int_distribution<int64_t> share(kRetryPause.count() / 2, kRetryPause.count() * 3 / 2);
  return std::chrono::milliseconds(share(generator));
}

Answer UnattendedUi::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                                DefaultButton focus) {
  (void)text, (void)icon, (void)title, (void)focus;
  return answers_.answer(buttons, [this] { wait_(UnattendedAnswers::RetryPause()); });
}

}  // namespace tu
