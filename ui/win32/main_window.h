// The program's one window in plain Win32: the status line, the log (newest
// entry on top) and a progress bar that names the database and the tariff
// file being read.
//
// The geometry follows the form's design in twips (1440 an inch), at the
// screen's resolution. The window has a fixed dialog frame with neither
// minimize nor maximize button and no task bar entry (it is owned by a
// hidden window). The first activation asks for the run, later ones do
// nothing; while the run is busy a close request is refused, so that the
// tariff file being imported is always committed or rolled back by the
// import itself.
//
// The log is a virtual list view (LVS_OWNERDATA) over LogLines: it asks for
// the lines in sight only, so adding an entry costs the same however long
// the log. Ctrl+A selects every line, Ctrl+C copies the selected lines.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/log_lines.h"
#include "ui/ui.h"

namespace tu::win32 {

// Twips of the form's design to pixels at `dpi` dots an inch.
constexpr int Px(int twips, int dpi) { return twips * dpi / 1440; }

// The form's design, in twips; the progress bar below the log is in pixels.
struct FormLayout {
  static constexpr int kLeft = 1620, kTop = 1425, kWidth = 5715, kHeight = 6570;
  static constexpr int kLabelLeft = 60, kLabelTop = 60, kLabelWidth = 5595, kLabelHeight = 555;
  static constexpr int kLogLeft = 60, kLogTop = 720, kLogWidth = 5595, kLogHeight = 5775;
  static constexpr int kProgressHeightPx = 20, kProgressGapPx = 2;
  static constexpr int kLabelPoints = 12;
};
inline constexpr const wchar_t* kLabelFont = L"MS Sans Serif";

// The progress text as the bar paints it in `width` pixels of `dc`'s font:
// whole where it fits; otherwise with its parts left out from the front
// ("… " before the rest), so that the line and the percentage at its end
// stay in view on the form's width. The bar's window text stays whole.
std::wstring BarTextThatFits(HDC dc, const std::wstring& text, int width);

// Changes are painted at once at most once per interval; the rest at the
// next pump or before the next message box.
inline constexpr UINT kPaintIntervalMs = 20;
// The run begins at the latest this long after the window is shown, should
// it never be activated.
inline constexpr UINT kActivationFallbackMs = 1500;

class MainWindow {
 public:
  // Creates the window, hidden. Needs the common controls registered.
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show();

  // Adds `message` (UTF-8) as the newest entry on top of the log; line
  // breaks in it start new lines. The caret goes to the top line with an
  // empty selection.
  void logstr(std::string_view message);
  // Replaces the status line (UTF-8, shown as plain text: "&" is no
  // mnemonic); only its start is kept where it is long.
  void setStatus(std::string_view text);
  // How much of the current tariff file is done, and its line; total <= 0
  // empties the bar.
  void showProgress(int64_t done, int64_t total, int64_t line);
  // The database and the tariff file the progress is about.
  void showWork(const Work& work);
  void setCaption(std::string_view caption);
  // The wait cursor over the window; the arrow otherwise.
  void setHourglass(bool hourglass);
  bool hourglass() const { return hourglass_; }
  // Paints every change not yet on the screen, now.
  void flushPaint();

  // The run: `onRun` is called once, after the first activation (or the
  // fallback timer); `onClosedBeforeRun` when the window is closed before.
  std::function<void()> onRun;
  std::function<void()> onClosedBeforeRun;
  void requestRun();
  bool started() const { return started_; }
  void setBusy(bool busy) { busy_ = busy; }
  int refusedCloses() const { return refusedCloses_; }

  HWND handle() const { return window_; }
  HWND statusLabel() const { return label_; }
  HWND logBox() const { return log_; }
  HWND progressBar() const { return bar_; }
  const LogLines& lines() const { return lines_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  LRESULT onNotify(const NMHDR& header);
  void fillItem(LVITEMW& item) const;
  void copySelection() const;
  bool paintDue() const;
  void paintIfDue();

  HWND owner_ = nullptr;   // hidden: keeps the window out of the task bar
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND log_ = nullptr;
  HWND bar_ = nullptr;
  HFONT labelFont_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;

  LogLines lines_;
  std::string status_;
  Work work_;
  int64_t line_ = 0;
  int permille_ = 0;
  bool started_ = false;
  bool busy_ = false;
  bool hourglass_ = false;
  int refusedCloses_ = 0;

  ULONGLONG lastPaint_ = 0;  // GetTickCount64 of the last paint; 0: none yet
  bool labelDirty_ = false, logDirty_ = false, barDirty_ = false;
  bool paintTimerSet_ = false;
};

}  // namespace tu::win32
