// The program's one window in plain Win32: in a trial run or an undo a band
// that says what the run does, the status line, the log (newest entry on
// top) and a progress bar that names the database and the tariff file being
// read.
//
// The geometry follows the form's design in twips (1440 an inch), at the
// resolution of the monitor the window is on (per-monitor DPI aware: fonts
// and layout follow WM_DPICHANGED); the window lies within that monitor's
// work area, the log giving up what does not fit. The window has a fixed
// dialog frame with neither minimize nor maximize button and no task bar
// entry (it is owned by a hidden window). The first activation asks for the
// run, later ones do nothing; while the run is busy a close request is
// refused, so that the tariff file being imported is always committed or
// rolled back by the import itself.
//
// The log is a virtual list view (LVS_OWNERDATA) over LogLines: it asks for
// the lines in sight only, so adding an entry costs the same however long
// the log. Ctrl+A selects every line, Ctrl+C copies the selected lines; its
// context menu copies, selects all and saves the log as a text file.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/form_design.h"
#include "ui/log_lines.h"
#include "ui/ui.h"

namespace tu::win32 {

using form::Px;
// Pixels at 96 dots an inch to pixels at `dpi`: the progress bar's size.
constexpr int Dp(int pixels, int dpi) { return pixels * dpi / 96; }

// The status line's font at any other resolution than 96 DPI, where the
// form's MS Sans Serif, a bitmap font, has no size of its own: its TrueType
// successor, which every Windows has, so that the text is as large as asked
// and sharp.
inline constexpr const wchar_t* kLabelFontScaled = L"Microsoft Sans Serif";

// The context menu's commands, also sent as WM_COMMAND.
enum Command : int { kCopyCommand = 201, kSelectAllCommand = 202, kSaveCommand = 203 };

// The run begins at the latest this long after the window is shown, should
// it never be activated.
inline constexpr UINT kActivationFallbackMs = 1500;

// The resolution of `window`'s monitor (of the screen where the system
// cannot say).
int DpiOf(HWND window);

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
  // mnemonic). It wraps onto two lines; what does not fit there loses its
  // middle ("…"), never its end.
  void setStatus(std::string_view text);
  // How much of the current tariff file is done, and its line; total <= 0
  // empties the bar.
  void showProgress(int64_t done, int64_t total, int64_t line);
  // The database and the tariff file the progress is about; the bar starts
  // again at zero. Another database than the one before gets LogSeparator
  // in the log. The bar's text is ProgressTextThatFits its width.
  void showWork(const Work& work);
  // The band (RunKindBand, none for an import) and the caption (CaptionOf)
  // of the kind of run.
  void showRunKind(RunKind kind);
  void setCaption(std::string_view caption);
  // The wait cursor over the window; the arrow otherwise.
  void setHourglass(bool hourglass);
  bool hourglass() const { return hourglass_; }
  // Paints every change not yet on the screen, now. Changes are painted at
  // once at most once per form::kPaintIntervalMs; the rest at the next pump
  // or before the next message box.
  void flushPaint();

  // The log as text: every line followed by CR LF, newest first.
  std::string logText() const;
  // Asks for a file and writes logText() into it (UTF-8); a file that
  // cannot be written is said in a box.
  void saveLog();
  // Where to save the log; empty: not at all. The save dialog by default;
  // tests answer it themselves.
  std::function<std::string()> chooseSaveFile;
  // Keeps the window usable while the message box `box`, which it owns,
  // waits: the log can be scrolled, selected, copied and saved meanwhile.
  // The window has nothing else to click and refuses to close while busy.
  void keepInReachOf(HWND box);

  // The run: `onRun` is called once, after the first activation (or the
  // fallback timer); `onClosedBeforeRun` when the window is closed before.
  std::function<void()> onRun;
  std::function<void()> onClosedBeforeRun;
  void requestRun();
  bool started() const { return started_; }
  void setBusy(bool busy) { busy_ = busy; }
  int refusedCloses() const { return refusedCloses_; }

  HWND handle() const { return window_; }
  HWND band() const { return band_; }
  HWND statusLabel() const { return label_; }
  HWND logBox() const { return log_; }
  HWND progressBar() const { return bar_; }
  const LogLines& lines() const { return lines_; }
  int dpi() const { return dpi_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void createFonts();
  // Sizes and places the window and its controls for dpi_: at the form's
  // place where `atFormsPlace`, otherwise where it is (or at `at`), moved
  // and cut to lie within its monitor's work area.
  void layOut(bool atFormsPlace, const POINT* at = nullptr);
  LRESULT onNotify(const NMHDR& header);
  void showContextMenu(LPARAM at);
  void command(int id);
  void fillItem(LVITEMW& item) const;
  void copySelection() const;
  std::wstring statusThatFits() const;
  std::wstring barTextThatFits() const;
  bool paintDue() const;
  void paintIfDue();

  HWND owner_ = nullptr;   // hidden: keeps the window out of the task bar
  HWND window_ = nullptr;
  HWND band_ = nullptr;
  HWND label_ = nullptr;
  HWND log_ = nullptr;
  HWND bar_ = nullptr;
  HFONT guiFont_ = nullptr;
  HFONT bandFont_ = nullptr;
  HFONT labelFont_ = nullptr;
  HBRUSH bandBrush_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  int dpi_ = 96;
  bool bandShown_ = false;
  bool saving_ = false;  // the save dialog or its box is open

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
