#include "platform/window/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui.h"
#include "platform/window/log_view.h"

// The icon lives in the resources of this static library; a static library's
// resources must be registered by hand, or the linker drops them.
static void RegisterResources() { Q_INIT_RESOURCE(tarifupdate); }

namespace tu::window {

QString WorkBar::text() const {
  const int done = maximum() > minimum() ? (value() - minimum()) * 100 / (maximum() - minimum()) : 0;
  return QString::fromStdString(WorkText(database_, file_, done));
}

void WorkBar::setNames(const std::string& database, const std::string& file) {
  database_ = database;
  file_ = file;
  update();
}

MainForm::MainForm(QWidget* parent) : QWidget(parent) {
  setUpWindow();
  createStatusLine();
  createLog();
  createProgressBar();
  createPaintTimer();
}

void MainForm::setUpWindow() {
  RegisterResources();
  // A tool window: no task bar entry; with a close button only and a fixed
  // size, so neither minimize, maximize nor resizing.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tarifupdate/tarifupdate.svg")));
  setGeometry(FormLayout::kLeft, FormLayout::kTop, FormLayout::kWidth, FormLayout::kHeight);
  setFixedSize(FormLayout::kWidth, FormLayout::kHeight);
}

void MainForm::createStatusLine() {
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("Label"));
  label_->setGeometry(FormLayout::kLabelLeft, FormLayout::kLabelTop, FormLayout::kLabelWidth,
                      FormLayout::kLabelHeight);
  QFont font(QStringLiteral("MS Sans Serif"), 12);
  font.setStyleHint(QFont::SansSerif);
  label_->setFont(font);
  // The status line shows text from the tariff file; it is never markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setWordWrap(true);
}

void MainForm::createLog() {
  log_ = new LogView(this);
  log_->setObjectName(QStringLiteral("SQLLog"));
  log_->setGeometry(FormLayout::kLogLeft, FormLayout::kLogTop, FormLayout::kLogWidth,
                    FormLayout::kLogHeight);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MainForm::createProgressBar() {
  progress_ = new WorkBar(this);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setGeometry(FormLayout::kProgressLeft, FormLayout::kProgressTop,
                         FormLayout::kProgressWidth, FormLayout::kProgressHeight);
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

void MainForm::logstr(std::string_view message) {
  holdPaint(log_);
  log_->add(message);
  logDirty_ = true;
  paintIfDue();
}

void MainForm::setStatus(std::string_view text) {
  text = StatusShown(text);
  // Setting the label's text costs more than a log entry: it is set when
  // the change is painted.
  status_.assign(text);
  holdPaint(label_);
  labelDirty_ = true;
  paintIfDue();
}

void MainForm::showProgress(int64_t done, int64_t total) {
  int value = 0;
  if (total > 0 && done > 0) value = done >= total ? 1000 : static_cast<int>(done * 1000 / total);
  if (value == progress_->value()) return;
  holdPaint(progress_);
  progress_->setValue(value);
  progressDirty_ = true;
  paintIfDue();
}

void MainForm::showWork(const std::string& database, const std::string& file) {
  holdPaint(progress_);
  progress_->setNames(database, file);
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
