#include "ui/qt/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <memory>

#include "os/env.h"
#include "ui/ui.h"

namespace tu::window {

namespace {

// Space between the box's edge and the text.
constexpr int kMargin = 4;
// A row draws at most this many bytes of its line: far more than the widest
// box shows, and a 20 MB line costs no more to draw than a short one.
constexpr size_t kMaxDrawn = 1024;

// The start of `line` that a row can show, cut at a character boundary.
QString Shown(std::string_view line) {
  if (line.size() > kMaxDrawn) {
    size_t cut = kMaxDrawn;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut);
  }
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->setSingleStep(1);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void LogView::add(std::string_view entry) {
  lines_.add(entry);
  caret_ = anchor_ = lines_.count() - 1;
  selecting_ = false;
  // Setting the scroll bar costs more than the entry itself: that waits
  // for the next paint or use of the view.
  toTop_ = true;
  viewport()->update();
}

void LogView::catchUp() {
  if (!toTop_) return;
  toTop_ = false;
  updateScrollRange();
  verticalScrollBar()->setValue(0);
}

QString LogView::line(int64_t row) const {
  const std::string_view text = lines_.row(row);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString LogView::text() const {
  QString all;
  for (int64_t row = 0; row < lines_.count(); ++row) {
    all += line(row);
    all += QStringLiteral("\r\n");
  }
  return all;
}

int64_t LogView::caretRow() const { return caret_ < 0 ? 0 : indexOf(caret_); }

QString LogView::selectedText() const {
  if (!selecting_) return {};
  const int64_t first = indexOf(std::max(caret_, anchor_));
  const int64_t last = indexOf(std::min(caret_, anchor_));
  QStringList selected;
  for (int64_t row = first; row <= last; ++row) selected << line(row);
  return selected.join(QLatin1Char('\n'));
}

void LogView::moveCaret(int64_t row, bool extend) {
  catchUp();
  if (lines_.count() == 0) return;
  row = std::clamp<int64_t>(row, 0, lines_.count() - 1);
  caret_ = indexOf(row);
  if (!extend || !selecting_) anchor_ = extend && anchor_ >= 0 ? anchor_ : caret_;
  selecting_ = true;
  showRow(row);
  viewport()->update();
}

void LogView::selectAll() {
  if (lines_.count() == 0) return;
  anchor_ = lines_.count() - 1;
  caret_ = 0;
  selecting_ = true;
  viewport()->update();
}

void LogView::copy() const {
  if (selecting_) QApplication::clipboard()->setText(selectedText());
}

int64_t LogView::topRow() const { return toTop_ ? 0 : verticalScrollBar()->value(); }

int LogView::rowHeight() const { return fontMetrics().lineSpacing(); }

int LogView::rowsInSight() const {
  return std::max(1, (viewport()->height() - kMargin) / rowHeight());
}

int64_t LogView::rowAt(int y) const { return topRow() + std::max(0, y - kMargin / 2) / rowHeight(); }

void LogView::updateScrollRange() {
  const int64_t last = std::max<int64_t>(0, lines_.count() - rowsInSight());
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(rowsInSight());
  if (bar->maximum() != last) bar->setRange(0, static_cast<int>(std::min<int64_t>(last, INT32_MAX)));
}

void LogView::showRow(int64_t row) {
  if (row < topRow()) {
    verticalScrollBar()->setValue(static_cast<int>(row));
  } else if (row >= topRow() + rowsInSight()) {
    verticalScrollBar()->setValue(static_cast<int>(row - rowsInSight() + 1));
  }
}

void LogView::paintEvent(QPaintEvent*) {
  catchUp();
  QPainter painter(viewport());
  const int height = rowHeight();
  const int width = viewport()->width();
  const int64_t top = topRow();
  const int64_t selectedFirst = selecting_ ? indexOf(std::max(caret_, anchor_)) : -1;
  const int64_t selectedLast = selecting_ ? indexOf(std::min(caret_, anchor_)) : -2;
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
  for (int64_t row = top, y = kMargin / 2; row < lines_.count() && y < viewport()->height(); ++row, y += height) {
    const QRect rect(0, static_cast<int>(y), width, height);
    const bool selected = row >= selectedFirst && row <= selectedLast;
    if (selected) painter.fillRect(rect, palette().brush(QPalette::Highlight));
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(rect.adjusted(kMargin, 0, 0, 0), flags, Shown(lines_.row(row)));
    if (hasFocus() && row == caretRow()) {
      painter.setPen(palette().color(QPalette::Text));
      painter.drawLine(kMargin - 1, rect.top() + 1, kMargin - 1, rect.bottom() - 1);
    }
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  catchUp();
  updateScrollRange();
}

void LogView::wheelEvent(QWheelEvent* event) {
  catchUp();
  QAbstractScrollArea::wheelEvent(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  catchUp();
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const int64_t row = caretRow();
  const int64_t page = rowsInSight();
  switch (event->key()) {
    case Qt::Key_Up: moveCaret(row - 1, extend); return;
    case Qt::Key_Down: moveCaret(row + 1, extend); return;
    case Qt::Key_PageUp: moveCaret(row - page, extend); return;
    case Qt::Key_PageDown: moveCaret(row + page, extend); return;
    case Qt::Key_Home: moveCaret(0, extend); return;
    case Qt::Key_End: moveCaret(lines_.count() - 1, extend); return;
    default: break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  moveCaret(rowAt(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) moveCaret(rowAt(event->position().toPoint().y()), true);
}

QMenu* LogView::createContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copyAction = menu->addAction(QStringLiteral("Kopieren"), this, &LogView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(selecting_);
  QAction* allAction = menu->addAction(QStringLiteral("Alles markieren"), this, &LogView::selectAll);
  allAction->setShortcut(QKeySequence::SelectAll);
  allAction->setEnabled(lines_.count() > 0);
  menu->addSeparator();
  QAction* saveAction = menu->addAction(QString::fromUtf8("Als Textdatei speichern…"), this, &LogView::saveAs);
  saveAction->setEnabled(lines_.count() > 0);
  return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createContextMenu());
  menu->exec(event->globalPos());
}

void LogView::saveAs() {
  const QString path =
      chooseSaveFile ? chooseSaveFile()
                     : QFileDialog::getSaveFileName(this, QStringLiteral("Protokoll speichern"),
                                                    QDir::home().filePath(QStringLiteral("tarifupdate-protokoll.txt")),
                                                    QStringLiteral("Textdateien (*.txt)"));
  if (path.isEmpty()) return;
  const std::string problem = Env::Default().writeFile(path.toStdString(), text().toStdString());
  if (problem.empty()) return;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle),
                  QStringLiteral("Das Protokoll konnte nicht in ") + path + QStringLiteral(" gespeichert werden: ") +
                      QString::fromStdString(problem) + QStringLiteral("."),
                  QMessageBox::Ok, this);
  box.exec();
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace tu::window
