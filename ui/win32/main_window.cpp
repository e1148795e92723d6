#include "ui/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "base/wide.h"
#include "ui/ui.h"
#include "ui/win32/resources.h"

namespace tu::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"TarifupdateMainWindow";
constexpr const wchar_t* kOwnerClass = L"TarifupdateOwner";
constexpr const wchar_t* kBarClass = L"TarifupdateWorkBar";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT_PTR kFallbackTimer = 1, kPaintTimer = 2;
constexpr int kLabelId = 101, kLogId = 102, kBarId = 103;

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Room the bar's text keeps from its frame on either side.
constexpr int kBarPaddingPx = 3;

// The progress bar: a frame, the done part in the selection colour and the
// window text centred over both, in the colour that reads on each.
LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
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
  const std::wstring shown =
      BarTextThatFits(dc, std::wstring(text, length > 0 ? length : 0), all.right - all.left - 2 * kBarPaddingPx);
  SetBkMode(dc, TRANSPARENT);
  for (const auto& [part, colour] : {std::pair{done, COLOR_HIGHLIGHTTEXT}, std::pair{rest, COLOR_WINDOWTEXT}}) {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
    SetTextColor(dc, GetSysColor(colour));
    RECT box = all;
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box,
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
  bar.hInstance = instance;
  bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  bar.lpszClassName = kBarClass;
  RegisterClassExW(&bar);
}

}  // namespace

std::wstring BarTextThatFits(HDC dc, const std::wstring& text, int width) {
  auto fits = [&](const std::wstring& candidate) {
    SIZE size{};
    GetTextExtentPoint32W(dc, candidate.c_str(), static_cast<int>(candidate.size()), &size);
    return size.cx <= width;
  };
  if (fits(text)) return text;
  const std::wstring dot = Wide(kProgressSeparator);
  for (size_t at = text.find(dot); at != std::wstring::npos; at = text.find(dot, at + dot.size())) {
    const std::wstring rest = L"\u2026 " + text.substr(at + dot.size());
    if (fits(rest)) return rest;
  }
  return text;  // the end cut with an ellipsis as it is painted
}

MainWindow::MainWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                        GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClasses(instance, icon_, smallIcon_, WindowProc);

  const int dpi = ScreenDpi();
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT frame{Px(FormLayout::kLeft, dpi), Px(FormLayout::kTop, dpi),
             Px(FormLayout::kLeft + FormLayout::kWidth, dpi),
             Px(FormLayout::kTop + FormLayout::kHeight, dpi) + FormLayout::kProgressHeightPx};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);

  owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  window_ = CreateWindowExW(exStyle, kWindowClass, Wide(kAppTitle).c_str(), style, frame.left, frame.top,
                            frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr, instance, this);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  createControls();
}

MainWindow::~MainWindow() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (owner_) DestroyWindow(owner_);
  if (labelFont_) DeleteObject(labelFont_);
  if (icon_) DestroyIcon(icon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void MainWindow::createControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const int dpi = ScreenDpi();
  auto px = [dpi](int twips) { return Px(twips, dpi); };
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  // The status line shows text from the tariff file: never a mnemonic.
  label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                           px(FormLayout::kLabelLeft), px(FormLayout::kLabelTop), px(FormLayout::kLabelWidth),
                           px(FormLayout::kLabelHeight), window_, reinterpret_cast<HMENU>(kLabelId), instance,
                           nullptr);
  labelFont_ = CreateFontW(-MulDiv(FormLayout::kLabelPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, kLabelFont);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), FALSE);

  log_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                             LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                         px(FormLayout::kLogLeft), px(FormLayout::kLogTop), px(FormLayout::kLogWidth),
                         px(FormLayout::kLogHeight), window_, reinterpret_cast<HMENU>(kLogId), instance, nullptr);
  SendMessageW(log_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
  ListView_SetExtendedListViewStyle(log_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  RECT inside;
  GetClientRect(log_, &inside);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  // As wide as the box beside its vertical scroll bar: a line wider than
  // that is cut at the edge, and no horizontal scroll bar shows.
  column.cx = inside.right - inside.left - GetSystemMetrics(SM_CXVSCROLL);
  ListView_InsertColumn(log_, 0, &column);

  bar_ = CreateWindowExW(0, kBarClass, L"", WS_CHILD | WS_VISIBLE, px(FormLayout::kLogLeft),
                         px(FormLayout::kLogTop + FormLayout::kLogHeight) + FormLayout::kProgressGapPx,
                         px(FormLayout::kLogWidth), FormLayout::kProgressHeightPx, window_,
                         reinterpret_cast<HMENU>(kBarId), instance, nullptr);
  SendMessageW(bar_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
  SetWindowTextW(bar_, Wide(ProgressText(Work{}, 0, 0)).c_str());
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
  work_ = work;
  line_ = 0;
  permille_ = 0;
  barDirty_ = true;
  paintIfDue();
}

void MainWindow::setCaption(std::string_view caption) { SetWindowTextW(window_, Wide(caption).c_str()); }

void MainWindow::setHourglass(bool hourglass) {
  hourglass_ = hourglass;
  POINT at;
  GetCursorPos(&at);
  HWND under = WindowFromPoint(at);
  if (under == window_ || IsChild(window_, under)) {
    SetCursor(LoadCursorW(nullptr, hourglass ? IDC_WAIT : IDC_ARROW));
  }
}

bool MainWindow::paintDue() const { return lastPaint_ == 0 || GetTickCount64() - lastPaint_ >= kPaintIntervalMs; }

void MainWindow::paintIfDue() {
  if (paintDue()) {
    flushPaint();
  } else if (!paintTimerSet_) {
    // Each timer call is a trip to the system: set once per held paint.
    SetTimer(window_, kPaintTimer, kPaintIntervalMs, nullptr);
    paintTimerSet_ = true;
  }
}

void MainWindow::flushPaint() {
  if (paintTimerSet_) KillTimer(window_, kPaintTimer);
  paintTimerSet_ = false;
  if (labelDirty_) {
    SetWindowTextW(label_, Wide(status_).c_str());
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
    SetWindowTextW(bar_, Wide(ProgressText(work_, line_, permille_ / 10)).c_str());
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
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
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
