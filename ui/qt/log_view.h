// The log box of the main form: read-only lines, newest on top, with a caret,
// line selection and copying.
//
// Every line is one row of the same height and only the rows in sight are
// drawn, so adding an entry costs the same however long the log or the
// line. A line wider than the box is drawn cut at its edge; selecting and
// copying it gives the whole line.
//
// Keys as a reader expects them: the arrows, Page Up/Down, Home/End (also
// with Ctrl) move the caret line, with Shift they extend the selection;
// Ctrl+A selects every line, Ctrl+C copies the selected lines. A click puts
// the caret on a line and selects it, dragging or Shift+click selects a
// range; the wheel scrolls. The context menu offers copying, selecting all
// and saving the log as a text file.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/log_lines.h"

class QMenu;

namespace tu::window {

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  // Adds `entry` on top (see LogLines::add), puts the caret on the top line
  // with an empty selection and scrolls to the top. The scroll bar follows
  // at the next paint or use of the view, or at catchUp().
  void add(std::string_view entry);
  // Brings the scroll bar up to date with the entries added.
  void catchUp();

  int64_t lineCount() const { return lines_.count(); }
  // Line `row` from the top, whole.
  QString line(int64_t row) const;
  // Every line, newest first, each followed by CR LF.
  QString text() const;

  // The caret's line, from the top.
  int64_t caretRow() const;
  bool hasSelection() const { return selecting_; }
  // The selected lines, top to bottom, separated by line feeds; empty
  // without a selection.
  QString selectedText() const;
  // Moves the caret to `row` (clamped to the lines); `extend` selects from
  // the anchor to it, otherwise only that line is selected.
  void moveCaret(int64_t row, bool extend);
  void selectAll();
  // Puts the selected lines on the clipboard; nothing without a selection.
  void copy() const;
  // Asks for a file and writes the log into it, as text() gives it (UTF-8);
  // a file that cannot be written is said in a box.
  void saveAs();
  // Where to save the log; empty: not at all. The save dialog by default;
  // tests answer it themselves.
  std::function<QString()> chooseSaveFile;
  // The menu the context menu shows; the caller owns it.
  QMenu* createContextMenu();

  // The first row in sight.
  int64_t topRow() const;
  // How many whole rows fit into the box.
  int rowsInSight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int rowHeight() const;
  int64_t rowAt(int y) const;
  // The lines are addressed by their index, oldest first: new entries on
  // top leave the caret and the selection where they were.
  int64_t indexOf(int64_t row) const { return lines_.count() - 1 - row; }
  void updateScrollRange();
  void showRow(int64_t row);

  LogLines lines_;
  int64_t caret_ = -1;   // index of the caret line; -1 in an empty log
  int64_t anchor_ = -1;  // index where the selection began
  bool selecting_ = false;
  bool toTop_ = false;  // entries added since the scroll bar was set
};

}  // namespace tu::window
