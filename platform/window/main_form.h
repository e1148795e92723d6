// The program's one window: a status line, the log (newest entry on top) and
// a progress bar that names the database and the tariff file being read.
//
// Geometry follows the form's design in twips at 15 twips a pixel. The first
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

class QLabel;

namespace tu::window {

class LogView;

// The progress bar: "<database> · <file> · <percent> %", or the percentage
// alone while no names are set. The names are shown as they are: unlike a
// QProgressBar format, nothing in them is a placeholder.
class WorkBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QString text() const override;
  // Empty names are left out.
  void setNames(const std::string& database, const std::string& file);

 private:
  std::string database_;
  std::string file_;
};

// Twips of the form's design to pixels.
constexpr int Px(int twips) { return twips / 15; }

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
  // How much of the current tariff file is done; total <= 0 empties the bar.
  void showProgress(int64_t done, int64_t total);
  // The database and the tariff file the progress is about; the bar reads
  // "Quintaro.mdb · tarif2026.txt · 45 %", or only the percentage while
  // neither is named.
  void showWork(const std::string& database, const std::string& file);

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
  void createStatusLine();
  void createLog();
  void createProgressBar();
  void createPaintTimer();
  bool paintDue() const;
  void holdPaint(QWidget* widget);
  void paintIfDue();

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
};

// The form's geometry in pixels.
struct FormLayout {
  static constexpr int kLeft = Px(1620), kTop = Px(1425);
  static constexpr int kProgressHeight = 20;
  static constexpr int kWidth = Px(5715), kHeight = Px(6570) + kProgressHeight;
  static constexpr int kLabelLeft = Px(60), kLabelTop = Px(60);
  static constexpr int kLabelWidth = Px(5595), kLabelHeight = Px(555);
  static constexpr int kLogLeft = Px(60), kLogTop = Px(720);
  static constexpr int kLogWidth = Px(5595), kLogHeight = Px(5775);
  static constexpr int kProgressLeft = kLogLeft, kProgressTop = kLogTop + kLogHeight + 2;
  static constexpr int kProgressWidth = kLogWidth;
};

// Painting is coalesced to at most one synchronous paint per interval.
inline constexpr int kPaintIntervalMs = 20;

}  // namespace tu::window
