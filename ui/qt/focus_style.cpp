#include "ui/qt/focus_style.h"

#include <QPainter>
#include <QStyleOption>

namespace tu::window {

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  // Four bars along the edges, whole pixels at any scale.
  const QRect r = option->rect;
  const QColor colour = option->palette.color(QPalette::Highlight);
  const int w = kFocusFrameWidth;
  painter->fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
  painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
  painter->fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
  painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
}

}  // namespace tu::window
