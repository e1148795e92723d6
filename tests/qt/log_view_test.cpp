#include "ui/qt/log_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tu::window {
namespace {

std::vector<std::string> Rows(const LogLines& lines) {
  std::vector<std::string> rows;
  for (int64_t row = 0; row < lines.count(); ++row) rows.emplace_back(lines.row(row));
  return rows;
}

TEST(LogLines, KeepsEveryLineNewestOnTop) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{}, {}},
      {{"A"}, {"A"}},
      {{"A", "B", "C"}, {"C", "B", "A"}},
      {{""}, {""}},
      {{"A", "", "B"}, {"B", "", "A"}},
      // The lines of one entry keep their order, its first line on top.
      {{"A", "eins\r\nzwei\rdrei\nvier"}, {"eins", "zwei", "drei", "vier", "A"}},
      {{"\r\n"}, {"", ""}},
      {{"x\n\ny"}, {"x", "", "y"}},
      {{"7\t12,50 \xe2\x82\xac", "Tarifupdate J\xc3\xa4nner"}, {"Tarifupdate J\xc3\xa4nner", "7\t12,50 \xe2\x82\xac"}},
  };
  for (const Case& c : cases) {
    LogLines lines;
    for (const std::string& entry : c.entries) lines.add(entry);
    EXPECT_EQ(Rows(lines), c.rows) << (c.entries.empty() ? "" : c.entries.back());
  }
}

TEST(LogLines, KeepsEveryLineAcrossManyBlocks) {
  // 300,000 lines of about 30 bytes fill several blocks.
  LogLines lines;
  const int kLines = 300000;
  auto text = [](int i) { return "Zeile " + std::to_string(i) + " des Tarifupdates"; };
  for (int i = 0; i < kLines; ++i) lines.add(text(i));
  ASSERT_EQ(lines.count(), kLines);
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(lines.row(kLines - 1 - i), text(i)) << i;
  }
}

TEST(LogLines, KeepsALongLineWholeBetweenShortOnes) {
  LogLines lines;
  const std::string longLine(20 << 20, 'x');
  lines.add("davor");
  lines.add(longLine);
  lines.add("danach");
  ASSERT_EQ(lines.count(), 3);
  EXPECT_EQ(lines.row(0), "danach");
  EXPECT_EQ(lines.row(1), longLine);
  EXPECT_EQ(lines.row(2), "davor");
}

// A log view with `count` lines "Zeile 0" (oldest) to "Zeile <count-1>" (top).
struct View {
  explicit View(int count) {
    view.resize(300, 200);
    for (int i = 0; i < count; ++i) view.add("Zeile " + std::to_string(i));
    view.show();
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &press);
  }
  void key(QKeySequence::StandardKey standard) {
    const QKeyCombination combination = QKeySequence(standard)[0];
    key(combination.key(), combination.keyboardModifiers());
  }
  void click(int64_t row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int y = static_cast<int>((row - view.topRow()) * view.fontMetrics().lineSpacing()) + 5;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, y), view.viewport()->mapToGlobal(QPointF(20, y)),
                      Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &press);
  }
  LogView view;
};

TEST(LogView, SelectedLinesAreCopiedWholeTopToBottom) {
  struct Step {
    std::function<void(View&)> act;
    QString selected;
  };
  const std::vector<Step> steps = {
      {[](View& v) { v.key(Qt::Key_Down); }, "Zeile 8"},
      {[](View& v) { v.key(Qt::Key_Down, Qt::ShiftModifier); }, "Zeile 8\nZeile 7"},
      {[](View& v) { v.key(Qt::Key_Down, Qt::ShiftModifier); }, "Zeile 8\nZeile 7\nZeile 6"},
      {[](View& v) { v.key(Qt::Key_Up, Qt::ShiftModifier); }, "Zeile 8\nZeile 7"},
      {[](View& v) { v.key(Qt::Key_Home, Qt::ShiftModifier); }, "Zeile 9\nZeile 8"},
      {[](View& v) { v.key(Qt::Key_End); }, "Zeile 0"},
      {[](View& v) { v.key(Qt::Key_Up, Qt::ShiftModifier); }, "Zeile 1\nZeile 0"},
      {[](View& v) { v.click(2); }, "Zeile 7"},
      {[](View& v) { v.click(4, Qt::ShiftModifier); }, "Zeile 7\nZeile 6\nZeile 5"},
      {[](View& v) { v.key(QKeySequence::SelectAll); },
       "Zeile 9\nZeile 8\nZeile 7\nZeile 6\nZeile 5\nZeile 4\nZeile 3\nZeile 2\nZeile 1\nZeile 0"},
  };
  View v(10);
  EXPECT_FALSE(v.view.hasSelection());
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].act(v);
    EXPECT_EQ(v.view.selectedText(), steps[i].selected) << "step " << i;
    QApplication::clipboard()->clear();
    v.key(QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), steps[i].selected) << "step " << i;
  }
}

TEST(LogView, TheContextMenuSavesTheLogAsATextFile) {
  View v(3);
  tu::test::TempDir dir;
  const std::string path = dir / "protokoll.txt";
  v.view.chooseSaveFile = [&] { return QString::fromStdString(path); };
  std::unique_ptr<QMenu> menu(v.view.createContextMenu());
  QStringList labels;
  QAction* save = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    labels << action->text();
    if (action->text().startsWith("Als Textdatei")) save = action;
  }
  EXPECT_EQ(labels, (QStringList{"Kopieren", "Alles markieren", QString::fromUtf8("Als Textdatei speichern\u2026")}));
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_EQ(tu::test::ReadFile(path), "Zeile 2\r\nZeile 1\r\nZeile 0\r\n");
  // Nothing chosen: nothing written.
  std::filesystem::remove(path);
  v.view.chooseSaveFile = [] { return QString(); };
  v.view.saveAs();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LogView, CopyWithoutSelectionLeavesTheClipboardAlone) {
  View v(3);
  QApplication::clipboard()->setText("vorher");
  v.key(QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "vorher");
}

TEST(LogView, ALongLineIsCopiedWhole) {
  View v(0);
  const std::string longLine = std::string(5 << 20, 'a') + "\xc3\xa4" + "Ende";
  v.view.add(longLine);
  v.view.add("kurz");
  v.key(Qt::Key_Down);
  EXPECT_EQ(v.view.selectedText(), QString::fromStdString(longLine));
  v.view.repaint();  // drawn cut at the edge
}

TEST(LogView, CaretMovesKeepItInSight) {
  View v(500);
  const int page = v.view.rowsInSight();
  ASSERT_GT(page, 2);
  EXPECT_EQ(v.view.verticalScrollBar()->maximum(), 500 - page);
  v.key(Qt::Key_End);
  EXPECT_EQ(v.view.caretRow(), 499);
  EXPECT_EQ(v.view.topRow(), 500 - page);
  v.key(Qt::Key_PageUp);
  EXPECT_EQ(v.view.caretRow(), 499 - page);
  EXPECT_EQ(v.view.topRow(), 499 - page);
  v.key(Qt::Key_Home);
  EXPECT_EQ(v.view.caretRow(), 0);
  EXPECT_EQ(v.view.topRow(), 0);
  v.key(Qt::Key_PageDown);
  EXPECT_EQ(v.view.caretRow(), page);
  EXPECT_EQ(v.view.topRow(), 1);
  v.key(Qt::Key_Up);
  v.key(Qt::Key_Up);
  EXPECT_EQ(v.view.caretRow(), page - 2);
  EXPECT_EQ(v.view.topRow(), 1);
  // A new entry puts the caret on top with nothing selected, and shows it.
  v.view.add("neu");
  EXPECT_EQ(v.view.caretRow(), 0);
  EXPECT_FALSE(v.view.hasSelection());
  EXPECT_EQ(v.view.topRow(), 0);
  EXPECT_EQ(v.view.line(0), "neu");
}

TEST(LogView, WheelScrollsThroughTheLog) {
  View v(500);
  QWheelEvent down(QPointF(20, 20), v.view.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(v.view.viewport(), &down);
  EXPECT_GT(v.view.topRow(), 0);
}

TEST(LogView, TextIsEveryLineNewestFirstWithCrLf) {
  View v(3);
  EXPECT_EQ(v.view.text(), "Zeile 2\r\nZeile 1\r\nZeile 0\r\n");
  EXPECT_EQ(v.view.lineCount(), 3);
}

}  // namespace
}  // namespace tu::window
