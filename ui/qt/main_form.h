// The program's one window: a status line, the log (newest entry on top) and
// a progress bar that names the database and the tariff file being read; in
// a trial run or an undo a band across the top says what the run does.
//
// The elements are laid out top to bottom; the log takes what the window
// grows or shrinks by. The window opens at the form's design size (in twips
// at 15 twips a pixel), wide enough for the progress text, within the
// screen it opens on, and can be made larger. The first
// activation asks for the run (runRequested); later ones do nothing. While
// the run is busy a close request is refused, so that the tariff file being
// imported is always either committed or rolled back by the import itself and
// never cut off halfway; the program ends by itself when the run is done.
#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/form_design.h"
#include "ui/ui.h"

class QLabel;

namespace tu::window {

class LogView;

// The progress bar: ProgressText of the work, the line and the percentage,
// or the percentage alone while nothing is named; shown, as much of it as
// fits the bar (ProgressTextThatFits). The names are shown as they are:
// unlike a QProgressBar format, nothing in them is a placeholder.
class WorkBar : public QProgressBar {
 public:
  // The room the text keeps from the bar's edges, in pixels.
  static constexpr int kTextMargin = 16;
  using QProgressBar::QProgressBar;
  QString text() const override;
  void setWork(const Work& work);
  void setLine(int64_t line) { line_ = line; }
  const Work& work() const { return work_; }

 private:
  Work work_;
  int64_t line_ = 0;
};

class MainForm : public QWidget {
  Q_OBJECT

 public:
  explicit MainForm(QWidget* parent = nullptr);

  // Adds `message` (UTF-8) as the newest entry on top of the log; line
  // breaks in it (CR LF, CR, LF) start new lines. The caret goes to the
  // start with an empty selection.
  void logstr(std::string_view message);
  // Replaces the status line with `text` (UTF-8); only its start is shown
  // where it is longer than the line can hold. Like every change, it
  // reaches the label when it is painted (flushPaint).
  void setStatus(std::string_view text);
  // How much of the current tariff file is done, and the line read last;
  // total <= 0 empties the bar.
  void showProgress(int64_t done, int64_t total, int64_t line = 0);
  // What the progress is about; the bar reads "Datenbank 2 von 5 ·
  // Quintaro.mdb · tarif2026.txt · Zeile 1.234 von 30.000 · 45 %", or only
  // the percentage while nothing is named. The bar starts again at zero.
  // Another database than the one before gets LogSeparator in the log.
  void showWork(const Work& work);
  // Shows the band of the kind of run (RunKindBand) across the top, none
  // for an import, and CaptionOf the kind as the caption.
  void showRunKind(RunKind kind);

  // The log as text: every entry followed by CR LF, newest first.
  QString logText() const;
  // Paints every change not yet on the screen, now.
  void flushPaint();

  bool started() const { return started_; }
  // While busy, close requests are refused.
  void setBusy(bool busy) { busy_ = busy; }
  // Close requests refused while busy, for the tests.
  int refusedCloses() const { return refusedCloses_; }

  QLabel* statusLabel() const { return label_; }
  LogView* logBox() const { return log_; }
  WorkBar* progressBar() const { return progress_; }
  QLabel* trialRunBand() const { return band_; }

 public slots:
  // What the first activation does: sets `started` and asks for the run,
  // once; does nothing when the run has been asked for already.
  void requestRun();

 signals:
  void runRequested();
  // The window was closed before the run began.
  void closedBeforeRun();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void setUpWindow();
  void createTrialRunBand();
  void createStatusLine();
  void createLog();
  void createProgressBar();
  void createPaintTimer();
  void layOut();
  void fitToScreen();
  bool paintDue() const;
  void holdPaint(QWidget* widget);
  void paintIfDue();

  QLabel* band_ = nullptr;
  QLabel* label_ = nullptr;
  LogView* log_ = nullptr;
  WorkBar* progress_ = nullptr;

  std::string status_;  // the status text, shown at the next paint
  bool started_ = false;
  bool busy_ = false;
  int refusedCloses_ = 0;

  // Painting the log costs far more than adding an entry, so changes are
  // painted at once only when the last paint is older than the paint
  // interval. Otherwise the changed widget's updates are held and painted by
  // the timer (at the next event pump), the next change after the interval,
  // or before the next message box, whichever comes first.
  QElapsedTimer lastPaint_;
  QTimer* paintTimer_ = nullptr;
  bool labelDirty_ = false;
  bool logDirty_ = false;
  bool progressDirty_ = false;
  int64_t lineShown_ = 0;
};

// The form's design (ui/form_design.h) in Qt's pixels, which Qt scales to
// the screen: the height holds the progress bar below the log.
struct FormLayout {
  static constexpr int kLeft = form::Px(form::kLeft), kTop = form::Px(form::kTop);
  static constexpr int kMargin = form::Px(form::kMargin);
  static constexpr int kWidth = form::Px(form::kWidth), kHeight = form::Px(form::kHeight) + form::kProgressHeightPx;
  static constexpr int kLabelHeight = form::Px(form::kLabelHeight);
  static constexpr int kMinimumWidth = form::kMinimumWidthPx, kMinimumHeight = form::kMinimumHeightPx;
};

// Painting is coalesced to at most one synchronous paint per interval.
inline constexpr int kPaintIntervalMs = form::kPaintIntervalMs;

}  // namespace tu::window
