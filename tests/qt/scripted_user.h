// A user who answers the real message boxes of the window: every few
// milliseconds it looks for the QMessageBox that waits, records what
// the box shows and clicks the button that `decide` names by its label.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace tu::window::test {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // labels, in the order shown
  QString defaultButton;
  QString focusButton;  // the button that has the keyboard focus, if one has
  bool blocksForm = false;  // the box is modal: no other window takes input
  QWidget* parent = nullptr;  // valid while the box's owner lives
  QString parentClass;        // the class name of that owner
  Qt::TextFormat textFormat = Qt::AutoText;
};

class ScriptedUser : public QObject {
 public:
  // `decide` returns the label of the button to click; it may look at the box
  // itself (to take its picture, say). An empty label clicks nothing: decide
  // has answered the box its own way (a key press, say).
  using Decide = std::function<QString(const SeenBox&, QMessageBox&)>;
  explicit ScriptedUser(Decide decide);

  // Answers with the first button every time.
  static QString FirstButton(const SeenBox& box, QMessageBox&) { return box.buttons.value(0); }

  const std::vector<SeenBox>& seen() const { return seen_; }
  // Labels asked for that no button of the box carried.
  const QStringList& missingButtons() const { return missing_; }

 private:
  void look();

  Decide decide_;
  QTimer timer_;
  std::vector<SeenBox> seen_;
  QStringList missing_;
};

// What the box shows, as the user sees it.
SeenBox Inspect(QMessageBox& box);

}  // namespace tu::window::test
