#include "ui/qt/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/qt/log_view.h"
#include "ui/ui.h"

// The icon lives in the resources of this static library; a static library's
// resources must be registered by hand, or the linker drops them.
static void RegisterResources() { Q_INIT_RESOURCE(tarifupdate); }

namespace tu::window {

namespace {

// The most of a status text that the status line shows, in bytes.
constexpr size_t kMaxStatus = 300;

}  // namespace

QString WorkBar::text() const {
  const int done = maximum() > minimum() ? (value() - minimum()) * 100 / (maximum() - minimum()) : 0;
  if (!isVisible()) return QString::fromStdString(ProgressText(work_, line_, done));
  // Shown, it fits the bar, with room for the style's frame.
  const int room = contentsRect().width() - kTextMargin;
  const QFontMetrics metrics = fontMetrics();
  return QString::fromStdString(ProgressTextThatFits(work_, line_, done, [&](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text)) <= room;
  }));
}

void WorkBar::setWork(const Work& work) {
  work_ = work;
  line_ = 0;
  update();
}

MainForm::MainForm(QWidget* parent) : QWidget(parent) {
  setUpWindow();
  createTrialRunBand();
  createStatusLine();
  createLog();
  createProgressBar();
  createPaintTimer();
  layOut();
  fitToScreen();
}

void MainForm::setUpWindow() {
  RegisterResources();
  // A tool window: no task bar entry; with a close button only, so neither
  // minimize nor maximize, but it can be made larger.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tarifupdate/tarifupdate.svg")));
}

void MainForm::createTrialRunBand() {
  band_ = new QLabel(QString::fromUtf8(kTrialRunBand), this);
  band_->setObjectName(QStringLiteral("TrialRunBand"));
  band_->setTextFormat(Qt::PlainText);
  band_->setAlignment(Qt::AlignCenter);
  QFont font = band_->font();
  font.setBold(true);
  band_->setFont(font);
  // Dark text on amber, whatever the palette: a warning that stays in view.
  band_->setStyleSheet(QStringLiteral("QLabel { background: #ffc107; color: #1a1a1a; padding: 4px; }"));
  band_->hide();
}

void MainForm::createStatusLine() {
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("Label"));
  QFont font(QString::fromUtf8(form::kLabelFont), form::kLabelPoints);
  font.setStyleHint(QFont::SansSerif);
  label_->setFont(font);
  // The status line shows text from the tariff file; it is never markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setWordWrap(true);
  // Two lines of the status text.
  label_->setFixedHeight(std::max(FormLayout::kLabelHeight, 2 * label_->fontMetrics().lineSpacing()));
}

void MainForm::createLog() {
  log_ = new LogView(this);
  log_->setObjectName(QStringLiteral("SQLLog"));
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MainForm::createProgressBar() {
  progress_ = new WorkBar(this);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->setRange(0, 1000);
  progress_->setValue(0);
}

void MainForm::createPaintTimer() {
  paintTimer_ = new QTimer(this);
  paintTimer_->setSingleShot(true);
  paintTimer_->setInterval(kPaintIntervalMs);
  connect(paintTimer_, &QTimer::timeout, this, &MainForm::flushPaint);
}

void MainForm::layOut() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(FormLayout::kMargin, FormLayout::kMargin, FormLayout::kMargin, FormLayout::kMargin);
  column->setSpacing(FormLayout::kMargin);
  column->addWidget(band_);
  column->addWidget(label_);
  column->addWidget(log_, 1);
  column->addWidget(progress_);
  setMinimumSize(FormLayout::kMinimumWidth, FormLayout::kMinimumHeight);
}

void MainForm::fitToScreen() {
  // Wide enough for the progress text of a long database name and a long
  // file, as far as the screen allows.
  const Work longest{5, 5, "QuintaroGEXA.mdb", "tarif2026-korrektur.txt", 30000};
  const int textWidth =
      progress_->fontMetrics().horizontalAdvance(QString::fromStdString(ProgressText(longest, 30000, 100)));
  QSize size(std::max(FormLayout::kWidth, textWidth + 4 * FormLayout::kMargin + 24), FormLayout::kHeight);
  QPoint at(FormLayout::kLeft, FormLayout::kTop);
  if (QScreen* shown = screen()) {
    // The window manager's frame and title bar come on top of the form.
    const int titleBar = std::max(32, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect room = shown->availableGeometry().adjusted(0, titleBar, 0, 0);
    size = size.boundedTo(room.size() - QSize(8, 8)).expandedTo(minimumSize());
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
  }
  setGeometry(QRect(at, size));
}

void MainForm::showRunKind(RunKind kind) {
  const std::string band = RunKindBand(kind);
  band_->setText(QString::fromStdString(band));
  band_->setVisible(!band.empty());
  setWindowTitle(QString::fromStdString(CaptionOf(kind)));
}

void MainForm::logstr(std::string_view message) {
  holdPaint(log_);
  log_->add(message);
  logDirty_ = true;
  paintIfDue();
}

void MainForm::setStatus(std::string_view text) {
  // The label shows two lines; a status text of megabytes (a tariff file's
  // line) would be laid out whole for them.
  if (text.size() > kMaxStatus) {
    size_t cut = kMaxStatus;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  // Setting the label's text costs more than a log entry: it is set when
  // the change is painted.
  status_.assign(text);
  holdPaint(label_);
  labelDirty_ = true;
  paintIfDue();
}

void MainForm::showProgress(int64_t done, int64_t total, int64_t line) {
  int value = 0;
  if (total > 0 && done > 0) value = done >= total ? 1000 : static_cast<int>(done * 1000 / total);
  // The line counts only where the bar names a file: without one there is
  // nothing to redraw for it.
  const bool lineShown = !progress_->work().file.empty();
  if (value == progress_->value() && (!lineShown || line == lineShown_)) return;
  lineShown_ = lineShown ? line : 0;
  holdPaint(progress_);
  progress_->setLine(lineShown_);
  progress_->setValue(value);
  progressDirty_ = true;
  paintIfDue();
}

void MainForm::showWork(const Work& work) {
  if (StartsAnotherDatabase(progress_->work(), work, log_->lineCount() == 0)) logstr(LogSeparator(work));
  holdPaint(progress_);
  lineShown_ = 0;
  progress_->setWork(work);
  progress_->setValue(0);
  progressDirty_ = true;
  paintIfDue();
}

QString MainForm::logText() const { return log_->text(); }

bool MainForm::paintDue() const {
  return !lastPaint_.isValid() || lastPaint_.elapsed() >= kPaintIntervalMs;
}

void MainForm::holdPaint(QWidget* widget) {
  if (paintDue()) return;
  if (widget->updatesEnabled()) widget->setUpdatesEnabled(false);
  if (!paintTimer_->isActive()) paintTimer_->start();
}

void MainForm::paintIfDue() {
  if (paintDue()) flushPaint();
}

void MainForm::flushPaint() {
  paintTimer_->stop();
  for (QWidget* widget : {static_cast<QWidget*>(label_), static_cast<QWidget*>(log_),
                          static_cast<QWidget*>(progress_)}) {
    if (!widget->updatesEnabled()) widget->setUpdatesEnabled(true);
  }
  if (labelDirty_) label_->setText(QString::fromStdString(status_));
  log_->catchUp();
  if (isVisible()) {
    if (labelDirty_) label_->repaint();
    if (logDirty_) log_->repaint();
    if (progressDirty_) progress_->repaint();
  }
  if (labelDirty_ || logDirty_ || progressDirty_) lastPaint_.start();
  labelDirty_ = logDirty_ = progressDirty_ = false;
}

void MainForm::requestRun() {
  if (started_) return;
  started_ = true;
  emit runRequested();
}

bool MainForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) requestRun();
  return QWidget::event(event);
}

void MainForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    ++refusedCloses_;
    event->ignore();
    QApplication::beep();
    return;
  }
  event->accept();
  if (!started_) {
    started_ = true;  // a closed window starts no run
    emit closedBeforeRun();
  }
}

}  // namespace tu::window
