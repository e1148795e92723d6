#include "ui/unattended_ui.h"

namespace tu {

Answer UnattendedUi::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                                DefaultButton focus) {
  (void)text, (void)icon, (void)title, (void)focus;
  return answers_.answer(buttons, [this] { wait_(kRetryPause); });
}

}  // namespace tu
