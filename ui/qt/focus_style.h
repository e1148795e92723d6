// The application's style with a focus that is plainly visible: the button
// that has the keyboard focus (the one Enter or Space presses) gets a frame
// in the highlight colour, two pixels wide, whatever the base style draws.
#pragma once

#include <QProxyStyle>

namespace tu::window {

class FocusStyle : public QProxyStyle {
 public:
  // Over the application's default style.
  FocusStyle() = default;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// Width of the focus frame, in pixels.
inline constexpr int kFocusFrameWidth = 2;

}  // namespace tu::window
