#include "ui/unattended_ui.h"

namespace tu {

Answer UnattendedUi::messageBox(const std::string& text, Icon icon, Buttons buttons,
                                const std::string& title) {
  (void)text, (void)icon, (void)title;
  return answers_.answer(buttons, [this] { wait_(kRetryPause); });
}

}  // namespace tu
