#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "base/wide.h"
#include "os/env.h"
#include "ui/ui.h"
#include "ui/win32/resources.h"

namespace tu::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"TarifupdateMainWindow";
constexpr const wchar_t* kOwnerClass = L"TarifupdateOwner";
constexpr const wchar_t* kBarClass = L"TarifupdateWorkBar";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT kKeepInReachMessage = WM_APP + 2;
constexpr UINT_PTR kFallbackTimer = 1, kPaintTimer = 2;
constexpr int kBandId = 100, kLabelId = 101, kLogId = 102, kBarId = 103;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
// How the status line breaks its text: at words, and inside a word longer
// than the line, as SS_EDITCONTROL has the static control do.
constexpr UINT kStatusFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX;
// Dark text on amber, whatever the colours of the system: a warning that
// stays in view.
constexpr COLORREF kBandBackground = RGB(0xff, 0xc1, 0x07), kBandText = RGB(0x1a, 0x1a, 0x1a);

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The DPI functions of Windows 10 (1607), looked up at run time so that the
// program starts on older systems too, which scale with the system's DPI.
template <typename Function>
Function User32(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

void AdjustFrame(RECT& rect, int dpi) {
  using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32<Adjust>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle);
}

int MetricFor(int index, int dpi) {
  using Metric = int(WINAPI*)(int, UINT);
  static const auto metric = User32<Metric>("GetSystemMetricsForDpi");
  return metric ? metric(index, static_cast<UINT>(dpi)) : MulDiv(GetSystemMetrics(index), dpi, ScreenDpi());
}

// The system's font of message boxes, at `dpi`.
LOGFONTW MessageFontFor(int dpi) {
  using Parameters = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto parameters = User32<Parameters>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (parameters && parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
    return metrics.lfMessageFont;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, ScreenDpi());
    return metrics.lfMessageFont;
  }
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfHeight = MulDiv(font.lfHeight, dpi, ScreenDpi());
  return font;
}

// The height of a line of `font`.
int LineHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight + metrics.tmExternalLeading;
}

// Room the bar's text keeps from its frame on either side, at 96 DPI.
constexpr int kBarPaddingDp = 3;

// The progress bar: a frame, the done part in the selection colour and the
// window text centred over both, in the colour that reads on each.
LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  // The font lives in the window's extra bytes.
  if (message == WM_SETFONT) {
    SetWindowLongPtrW(bar, 0, static_cast<LONG_PTR>(wParam));
    if (LOWORD(lParam)) InvalidateRect(bar, nullptr, TRUE);
    return 0;
  }
  if (message == WM_GETFONT) return GetWindowLongPtrW(bar, 0);
  if (message != WM_PAINT) return DefWindowProcW(bar, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(bar, &paint);
  RECT all;
  GetClientRect(bar, &all);
  DrawEdge(dc, &all, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const auto permille = static_cast<int>(GetWindowLongPtrW(bar, GWLP_USERDATA));
  RECT done = all;
  done.right = all.left + (all.right - all.left) * permille / 1000;
  RECT rest = all;
  rest.left = done.right;
  FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));

  wchar_t text[512];
  const int length = GetWindowTextW(bar, text, static_cast<int>(std::size(text)));
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  for (const auto& [part, colour] : {std::pair{done, COLOR_HIGHLIGHTTEXT}, std::pair{rest, COLOR_WINDOWTEXT}}) {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
    SetTextColor(dc, GetSysColor(colour));
    RECT box = all;
    DrawTextW(dc, text, length > 0 ? length : 0, &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    RestoreDC(dc, saved);
  }
  SelectObject(dc, oldFont);
  EndPaint(bar, &paint);
  return 0;
}

void RegisterClasses(HINSTANCE instance, HICON icon, HICON smallIcon, WNDPROC windowProc) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = windowProc;
  main.hInstance = instance;
  main.hIcon = icon;
  main.hIconSm = smallIcon;
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  main.lpszClassName = kWindowClass;
  RegisterClassExW(&main);

  WNDCLASSEXW owner{};
  owner.cbSize = sizeof owner;
  owner.lpfnWndProc = DefWindowProcW;
  owner.hInstance = instance;
  owner.lpszClassName = kOwnerClass;
  RegisterClassExW(&owner);

  WNDCLASSEXW bar{};
  bar.cbSize = sizeof bar;
  bar.lpfnWndProc = BarProc;
  bar.cbWndExtra = sizeof(LONG_PTR);
  bar.hInstance = instance;
  bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  bar.lpszClassName = kBarClass;
  RegisterClassExW(&bar);
}

// Where the user wants the log saved; empty when the dialog is cancelled.
std::string AskForSaveFile(HWND owner) {
  wchar_t path[MAX_PATH] = L"tarifupdate-protokoll.txt";
  wchar_t documents[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"Textdateien (*.txt)\0*.txt\0Alle Dateien (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = documents[0] ? documents : nullptr;
  dialog.lpstrTitle = L"Protokoll speichern";
  dialog.lpstrDefExt = L"txt";
  // The run's current directory stays where the run put it.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  return GetSaveFileNameW(&dialog) ? Narrow(path) : "";
}

}  // namespace

int DpiOf(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = User32<ForWindow>("GetDpiForWindow");
  const int dpi = forWindow && window ? static_cast<int>(forWindow(window)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}

MainWindow::MainWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                        GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClasses(instance, icon_, smallIcon_, WindowProc);
  bandBrush_ = CreateSolidBrush(kBandBackground);

  // Created at the screen's resolution and the form's place, then laid out
  // at the resolution of the monitor it is on.
  const int screenDpi = ScreenDpi();
  RECT frame{Px(form::kLeft, screenDpi), Px(form::kTop, screenDpi),
             Px(form::kLeft + form::kWidth, screenDpi),
             Px(form::kTop + form::kHeight, screenDpi) + Dp(form::kProgressHeightPx, screenDpi)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  window_ = CreateWindowExW(kExStyle, kWindowClass, Wide(kAppTitle).c_str(), kStyle, frame.left, frame.top,
                            frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr, instance, this);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  dpi_ = DpiOf(window_);
  createControls();
  createFonts();
  layOut(true);
}

MainWindow::~MainWindow() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (owner_) DestroyWindow(owner_);
  for (HFONT font : {guiFont_, bandFont_, labelFont_})
    if (font) DeleteObject(font);
  if (bandBrush_) DeleteObject(bandBrush_);
  if (icon_) DestroyIcon(icon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void MainWindow::createControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Each at the log's place of the design, until layOut places it: a list
  // view created without a size keeps a strip for its hidden header.
  auto child = [&](DWORD exStyle, const wchar_t* cls, DWORD style, int id) {
    return CreateWindowExW(exStyle, cls, L"", WS_CHILD | style, Px(form::kMargin, dpi_),
                           Px(form::kLogTop, dpi_), Px(form::kWidth - 2 * form::kMargin, dpi_),
                           Px(form::kLogHeight, dpi_), window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  band_ = child(0, L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, kBandId);
  // The status line shows text from the tariff file: never a mnemonic.
  label_ = child(0, L"STATIC", WS_VISIBLE | SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, kLabelId);
  log_ = child(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
               WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER |
                   LVS_SHOWSELALWAYS,
               kLogId);
  ListView_SetExtendedListViewStyle(log_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  ListView_InsertColumn(log_, 0, &column);
  bar_ = child(0, kBarClass, WS_VISIBLE, kBarId);
  SetWindowTextW(bar_, Wide(ProgressText(Work{}, 0, 0)).c_str());
}

void MainWindow::createFonts() {
  for (HFONT* font : {&guiFont_, &bandFont_, &labelFont_}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
  LOGFONTW gui = MessageFontFor(dpi_);
  guiFont_ = CreateFontIndirectW(&gui);
  gui.lfWeight = FW_BOLD;
  bandFont_ = CreateFontIndirectW(&gui);
  labelFont_ = CreateFontW(-MulDiv(form::kLabelPoints, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, dpi_ == 96 ? Wide(form::kLabelFont).c_str() : kLabelFontScaled);
  SendMessageW(band_, WM_SETFONT, reinterpret_cast<WPARAM>(bandFont_), FALSE);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), FALSE);
  SendMessageW(log_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), FALSE);
  SendMessageW(bar_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), FALSE);
}

void MainWindow::layOut(bool atFormsPlace, const POINT* at) {
  const int dpi = dpi_;
  auto px = [dpi](int twips) { return Px(twips, dpi); };
  auto dp = [dpi](int pixels) { return Dp(pixels, dpi); };

  int clientWidth = px(form::kWidth);
  int clientHeight = px(form::kHeight) + dp(form::kProgressHeightPx);
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustFrame(frame, dpi);
  POINT place{px(form::kLeft) + frame.left, px(form::kTop) + frame.top};
  if (!atFormsPlace) {
    RECT now;
    GetWindowRect(window_, &now);
    place = at ? *at : POINT{now.left, now.top};
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(place, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT room = monitor.rcWork;
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Where the work area is smaller than the form, the log gives up the rest.
  const int roomWidth = room.right - room.left, roomHeight = room.bottom - room.top;
  auto fitIntoRoom = [&] {
    if (height > roomHeight) {
      clientHeight -= height - roomHeight;
      height = roomHeight;
    }
    if (width > roomWidth) {
      clientWidth -= width - roomWidth;
      width = roomWidth;
    }
    place.x = std::clamp<LONG>(place.x, room.left, room.right - width);
    place.y = std::clamp<LONG>(place.y, room.top, room.bottom - height);
    SetWindowPos(window_, nullptr, place.x, place.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  fitIntoRoom();
  // The frame the system draws may differ from the one reckoned for the
  // resolution (while the system's metrics still follow another): the client
  // area is what the form needs.
  RECT client;
  GetClientRect(window_, &client);
  if (client.right != clientWidth || client.bottom != clientHeight) {
    width += clientWidth - client.right;
    height += clientHeight - client.bottom;
    fitIntoRoom();
  }

  const int left = px(form::kMargin);
  const int inner = std::min(px(form::kWidth - 2 * form::kMargin), clientWidth - 2 * left);
  int top = px(form::kMargin);
  ShowWindow(band_, bandShown_ ? SW_SHOWNA : SW_HIDE);
  if (bandShown_) {
    const int bandHeight = LineHeight(bandFont_) + dp(8);
    MoveWindow(band_, left, top, inner, bandHeight, TRUE);
    top += bandHeight + px(form::kMargin);
  }
  // Two lines of the status text.
  const int labelHeight = std::max(px(form::kLabelHeight), 2 * LineHeight(labelFont_));
  MoveWindow(label_, left, top, inner, labelHeight, TRUE);
  const int logTop = top + labelHeight + px(form::kLogTop) - px(form::kMargin) -
                     px(form::kLabelHeight);
  const int barHeight = dp(form::kProgressHeightPx), gap = dp(form::kProgressGapPx);
  const int below = px(form::kHeight) - px(form::kLogTop + form::kLogHeight) - gap;
  const int barTop = clientHeight - below - barHeight;
  MoveWindow(log_, left, logTop, inner, std::max(0, barTop - gap - logTop), TRUE);
  MoveWindow(bar_, left, barTop, inner, barHeight, TRUE);

  RECT inside;
  GetClientRect(log_, &inside);
  // As wide as the box beside its vertical scroll bar: a line wider than
  // that is cut at the edge, and no horizontal scroll bar shows.
  ListView_SetColumnWidth(log_, 0, inside.right - inside.left - MetricFor(SM_CXVSCROLL, dpi));
  labelDirty_ = barDirty_ = true;
  flushPaint();
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  SetTimer(window_, kFallbackTimer, kActivationFallbackMs, nullptr);
}

void MainWindow::logstr(std::string_view message) {
  lines_.add(message);
  logDirty_ = true;
  paintIfDue();
}

void MainWindow::setStatus(std::string_view text) {
  status_.assign(StatusShown(text));
  labelDirty_ = true;
  paintIfDue();
}

void MainWindow::showProgress(int64_t done, int64_t total, int64_t line) {
  int permille = 0;
  if (total > 0 && done > 0) permille = done >= total ? 1000 : static_cast<int>(done * 1000 / total);
  if (permille == permille_ && line == line_) return;
  permille_ = permille;
  line_ = line;
  barDirty_ = true;
  paintIfDue();
}

void MainWindow::showWork(const Work& work) {
  if (StartsAnotherDatabase(work_, work, lines_.count() == 0)) logstr(LogSeparator(work));
  work_ = work;
  line_ = 0;
  permille_ = 0;
  barDirty_ = true;
  paintIfDue();
}

void MainWindow::showRunKind(RunKind kind) {
  const std::string band = RunKindBand(kind);
  SetWindowTextW(band_, Wide(band).c_str());
  bandShown_ = !band.empty();
  setCaption(CaptionOf(kind));
  layOut(false);
}

void MainWindow::setCaption(std::string_view caption) { SetWindowTextW(window_, Wide(caption).c_str()); }

std::wstring MainWindow::statusThatFits() const {
  RECT room;
  GetClientRect(label_, &room);
  HDC dc = GetDC(label_);
  const HGDIOBJ old = SelectObject(dc, labelFont_);
  const std::string shown = ShortenedInTheMiddle(status_, [&](const std::string& text) {
    const std::wstring wide = Wide(text);
    RECT box{0, 0, room.right, 0};
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, kStatusFormat | DT_CALCRECT);
    return box.bottom <= room.bottom && box.right <= room.right;
  });
  SelectObject(dc, old);
  ReleaseDC(label_, dc);
  return Wide(shown);
}

std::wstring MainWindow::barTextThatFits() const {
  RECT room;
  GetClientRect(bar_, &room);
  // Inside the frame and its padding.
  const int width = room.right - room.left - 2 * (MetricFor(SM_CXEDGE, dpi_) + Dp(kBarPaddingDp, dpi_));
  HDC dc = GetDC(bar_);
  const HGDIOBJ old = SelectObject(dc, guiFont_);
  const std::string shown = ProgressTextThatFits(work_, line_, permille_ / 10, [&](const std::string& text) {
    const std::wstring wide = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx <= width;
  });
  SelectObject(dc, old);
  ReleaseDC(bar_, dc);
  return Wide(shown);
}

std::string MainWindow::logText() const {
  std::string text;
  for (int64_t row = 0; row < lines_.count(); ++row) {
    text += lines_.row(row);
    text += "\r\n";
  }
  return text;
}

void MainWindow::saveLog() {
  if (saving_ || lines_.count() == 0) return;
  saving_ = true;
  const std::string path = chooseSaveFile ? chooseSaveFile() : AskForSaveFile(window_);
  const std::string problem = path.empty() ? "" : Env::Default().writeFile(path, logText());
  if (!problem.empty()) {
    const std::string text = "Das Protokoll konnte nicht in " + path + " gespeichert werden: " + problem + ".";
    MessageBoxW(window_, Wide(text).c_str(), Wide(kAppTitle).c_str(), MB_ICONSTOP | MB_OK);
  }
  saving_ = false;
}

void MainWindow::keepInReachOf(HWND box) {
  // Posted: the box disables its owner once it is set up, and this comes
  // after, from the box's own message loop.
  PostMessageW(window_, kKeepInReachMessage, 0, reinterpret_cast<LPARAM>(box));
}

void MainWindow::setHourglass(bool hourglass) {
  hourglass_ = hourglass;
  POINT at;
  GetCursorPos(&at);
  HWND under = WindowFromPoint(at);
  if (under == window_ || IsChild(window_, under)) {
    SetCursor(LoadCursorW(nullptr, hourglass ? IDC_WAIT : IDC_ARROW));
  }
}

bool MainWindow::paintDue() const {
  return lastPaint_ == 0 || GetTickCount64() - lastPaint_ >= static_cast<ULONGLONG>(form::kPaintIntervalMs);
}

void MainWindow::paintIfDue() {
  if (paintDue()) {
    flushPaint();
  } else if (!paintTimerSet_) {
    // Each timer call is a trip to the system: set once per held paint.
    SetTimer(window_, kPaintTimer, form::kPaintIntervalMs, nullptr);
    paintTimerSet_ = true;
  }
}

void MainWindow::flushPaint() {
  if (paintTimerSet_) KillTimer(window_, kPaintTimer);
  paintTimerSet_ = false;
  if (labelDirty_) {
    SetWindowTextW(label_, statusThatFits().c_str());
    UpdateWindow(label_);
  }
  if (logDirty_) {
    ListView_SetItemCountEx(log_, static_cast<int>(std::min<int64_t>(lines_.count(), INT32_MAX)),
                            LVSICF_NOSCROLL);
    if (ListView_GetSelectedCount(log_) > 0) ListView_SetItemState(log_, -1, 0, LVIS_SELECTED);
    if (lines_.count() > 0) {
      // The caret moves to the top line; the list view takes it off the other.
      ListView_SetItemState(log_, 0, LVIS_FOCUSED, LVIS_FOCUSED);
      ListView_SetSelectionMark(log_, 0);
      ListView_EnsureVisible(log_, 0, FALSE);
    }
    // Every line moved down by the entries added.
    InvalidateRect(log_, nullptr, FALSE);
    UpdateWindow(log_);
  }
  if (barDirty_) {
    SetWindowLongPtrW(bar_, GWLP_USERDATA, permille_);
    SetWindowTextW(bar_, barTextThatFits().c_str());
    InvalidateRect(bar_, nullptr, FALSE);
    UpdateWindow(bar_);
  }
  if (labelDirty_ || logDirty_ || barDirty_) lastPaint_ = GetTickCount64();
  labelDirty_ = logDirty_ = barDirty_ = false;
}

void MainWindow::requestRun() {
  if (started_) return;
  started_ = true;
  KillTimer(window_, kFallbackTimer);
  // Posted, so that the run does not execute inside the activation itself.
  PostMessageW(window_, kRunMessage, 0, 0);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) requestRun();
      break;
    case kRunMessage:
      if (onRun) onRun();
      return 0;
    case WM_TIMER:
      if (wParam == kFallbackTimer) requestRun();
      if (wParam == kPaintTimer) flushPaint();
      return 0;
    case WM_CLOSE:
      if (busy_) {
        ++refusedCloses_;
        MessageBeep(MB_ICONWARNING);
        return 0;
      }
      ShowWindow(window_, SW_HIDE);
      if (!started_) {
        started_ = true;  // a closed window starts no run
        if (onClosedBeforeRun) onClosedBeforeRun();
      }
      return 0;
    case WM_SETCURSOR:
      if (hourglass_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_NOTIFY:
      return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == log_) {
        showContextMenu(lParam);
        return 0;
      }
      break;
    case WM_COMMAND:
      command(LOWORD(wParam));
      return 0;
    case kKeepInReachMessage:
      // Not while the save dialog or its box holds the window: they are its
      // own boxes.
      if (IsWindow(reinterpret_cast<HWND>(lParam)) && !saving_) EnableWindow(window_, TRUE);
      return 0;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == band_) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kBandText);
        SetBkColor(dc, kBandBackground);
        return reinterpret_cast<LRESULT>(bandBrush_);
      }
      break;
    case WM_DPICHANGED: {
      // The new monitor's resolution; the window keeps the place the system
      // suggests, in the size of the form there.
      dpi_ = HIWORD(wParam);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      const POINT at{suggested.left, suggested.top};
      createFonts();
      layOut(false, &at);
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::showContextMenu(LPARAM at) {
  POINT where{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == -1) {  // from the keyboard: at the log's corner
    where = {0, 0};
    ClientToScreen(log_, &where);
  }
  HMENU menu = CreatePopupMenu();
  const bool any = lines_.count() > 0;
  AppendMenuW(menu, MF_STRING | (ListView_GetSelectedCount(log_) > 0 ? 0 : MF_GRAYED), kCopyCommand,
              L"Kopieren\tStrg+C");
  AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), kSelectAllCommand, L"Alles markieren\tStrg+A");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (any && !saving_ ? 0 : MF_GRAYED), kSaveCommand,
              L"Als Textdatei speichern\u2026");
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, where.x, where.y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen) command(chosen);
}

void MainWindow::command(int id) {
  switch (id) {
    case kCopyCommand:
      copySelection();
      break;
    case kSelectAllCommand:
      ListView_SetItemState(log_, -1, LVIS_SELECTED, LVIS_SELECTED);
      break;
    case kSaveCommand:
      saveLog();
      break;
    default:
      break;
  }
}

LRESULT MainWindow::onNotify(const NMHDR& header) {
  if (header.hwndFrom != log_) return 0;
  if (header.code == LVN_GETDISPINFOW) {
    fillItem(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header))->item);
  } else if (header.code == LVN_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(&header)->wVKey;
    if (key == 'A') ListView_SetItemState(log_, -1, LVIS_SELECTED, LVIS_SELECTED);
    if (key == 'C') copySelection();
  }
  return 0;
}

void MainWindow::fillItem(LVITEMW& item) const {
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  item.pszText[0] = L'\0';
  if (item.iItem < 0 || item.iItem >= lines_.count()) return;
  // The list view shows the start of a line; converting a line of megabytes
  // whole for it would cost as much as the line.
  std::string_view line = lines_.row(item.iItem);
  const auto most = static_cast<size_t>(item.cchTextMax) * 4;
  if (line.size() > most) line = line.substr(0, most);
  // A list view draws a TAB as a box: the columns of the tariff file's lines
  // are shown at tab stops of eight characters, as a text box shows them.
  // Copying gives the line as it is.
  std::wstring text;
  for (wchar_t c : Wide(line)) {
    if (c != L'\t') {
      text += c;
      continue;
    }
    do {
      text += L' ';
    } while (text.size() % 8 != 0);
  }
  const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(item.cchTextMax - 1));
  std::copy_n(text.data(), count, item.pszText);
  item.pszText[count] = L'\0';
}

void MainWindow::copySelection() const {
  std::string text;
  for (int row = ListView_GetNextItem(log_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(log_, row, LVNI_SELECTED)) {
    text += lines_.row(row);
    text += "\r\n";
  }
  if (text.empty() || !OpenClipboard(window_)) return;
  EmptyClipboard();
  const std::wstring wide = Wide(text);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (memory) {
    auto* target = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy_n(wide.c_str(), wide.size() + 1, target);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

}  // namespace tu::win32
