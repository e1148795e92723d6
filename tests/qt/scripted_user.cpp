#include "tests/qt/scripted_user.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <algorithm>

namespace tu::window::test {

ScriptedUser::ScriptedUser(Decide decide) : decide_(std::move(decide)) {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ScriptedUser::look);
  timer_.start();
}

SeenBox Inspect(QMessageBox& box) {
  SeenBox seen;
  seen.title = box.windowTitle();
  seen.text = box.text();
  seen.icon = box.icon();
  seen.blocksForm = box.isModal();
  seen.parent = box.parentWidget();
  if (seen.parent) seen.parentClass = QString::fromLatin1(seen.parent->metaObject()->className());
  seen.textFormat = box.textFormat();
  // The buttons in the order the box lays them out, left to right.
  QList<QAbstractButton*> buttons = box.buttons();
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
  });
  for (QAbstractButton* button : buttons) seen.buttons << button->text();
  if (box.defaultButton()) seen.defaultButton = box.defaultButton()->text();
  if (auto* focused = qobject_cast<QAbstractButton*>(box.focusWidget())) seen.focusButton = focused->text();
  return seen;
}

// The message box that waits for an answer: the one shown last.
QMessageBox* WaitingBox() {
  QMessageBox* waiting = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible() && !box->property("answered").toBool()) waiting = box;
  }
  return waiting;
}

void ScriptedUser::look() {
  // A modal box is the one that waits; another modal dialog (one that a
  // box opened) comes first.
  QWidget* modal = QApplication::activeModalWidget();
  QMessageBox* box = modal ? qobject_cast<QMessageBox*>(modal) : WaitingBox();
  if (!box || !box->isVisible() || box->property("answered").toBool()) return;
  box->setProperty("answered", true);
  SeenBox seen = Inspect(*box);
  seen_.push_back(seen);
  QString label = decide_(seen, *box);
  if (label.isEmpty()) return;  // decide has dealt with the box itself
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == label) {
      button->click();
      return;
    }
  }
  missing_ << label;
  box->reject();  // as Escape would
}

}  // namespace tu::window::test
