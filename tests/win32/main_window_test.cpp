#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wide.h"

namespace tu::win32 {
namespace {

int Dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

std::string TextOf(HWND window) {
  wchar_t text[2048];
  const int length = GetWindowTextW(window, text, 2048);
  return Narrow(std::wstring_view(text, length > 0 ? length : 0));
}

// A row as the list view shows it: asked for through LVN_GETDISPINFO.
std::string RowOf(HWND list, int row) {
  wchar_t text[1024] = {};
  ListView_GetItemText(list, row, 0, text, 1024);
  return Narrow(text);
}

std::vector<std::string> Rows(HWND list) {
  std::vector<std::string> rows;
  for (int row = 0; row < ListView_GetItemCount(list); ++row) rows.push_back(RowOf(list, row));
  return rows;
}

// The rectangle of `control` in the client coordinates of its window.
RECT ClientRectOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MainWindow, HasTheFormsGeometryInTwips) {
  MainWindow window;
  const int dpi = Dpi();
  auto px = [dpi](int twips) { return Px(twips, dpi); };
  RECT client;
  GetClientRect(window.handle(), &client);
  EXPECT_EQ(client.right, px(FormLayout::kWidth));
  EXPECT_EQ(client.bottom, px(FormLayout::kHeight) + FormLayout::kProgressHeightPx);
  POINT origin{0, 0};
  ClientToScreen(window.handle(), &origin);
  EXPECT_EQ(origin.x, px(FormLayout::kLeft));
  EXPECT_EQ(origin.y, px(FormLayout::kTop));

  struct Control {
    const char* name;
    HWND handle;
    RECT expected;
  };
  const Control controls[] = {
      {"Label", window.statusLabel(), {px(60), px(60), px(60) + px(5595), px(60) + px(555)}},
      {"SQLLog", window.logBox(), {px(60), px(720), px(60) + px(5595), px(720) + px(5775)}},
      {"Progress", window.progressBar(),
       {px(60), px(720 + 5775) + 2, px(60) + px(5595), px(720 + 5775) + 2 + FormLayout::kProgressHeightPx}},
  };
  for (const Control& control : controls) {
    const RECT rect = ClientRectOf(control.handle);
    EXPECT_EQ(rect.left, control.expected.left) << control.name;
    EXPECT_EQ(rect.top, control.expected.top) << control.name;
    EXPECT_EQ(rect.right, control.expected.right) << control.name;
    EXPECT_EQ(rect.bottom, control.expected.bottom) << control.name;
  }
}

TEST(MainWindow, IsAFixedDialogWithoutMinimizeMaximizeOrTaskBarEntry) {
  MainWindow window;
  const LONG_PTR style = GetWindowLongPtrW(window.handle(), GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(window.handle(), GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  // An owned window without WS_EX_APPWINDOW has no task bar button.
  EXPECT_NE(GetWindow(window.handle(), GW_OWNER), nullptr);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  EXPECT_EQ(TextOf(window.handle()), "Tarifupdate");
  EXPECT_NE(SendMessageW(window.handle(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST(MainWindow, StatusLineIsMsSansSerifTwelvePoint) {
  MainWindow window;
  LOGFONTW font{};
  auto handle = reinterpret_cast<HFONT>(SendMessageW(window.statusLabel(), WM_GETFONT, 0, 0));
  ASSERT_NE(handle, nullptr);
  GetObjectW(handle, sizeof font, &font);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
  EXPECT_EQ(font.lfHeight, -MulDiv(12, Dpi(), 72));
}

TEST(MainWindow, LogShowsTheNewestEntryFirstWithTheCaretOnTop) {
  MainWindow window;
  window.logstr("A");
  window.logstr("B");
  window.logstr("Zeile 1\r\nZeile 2");
  window.logstr("M\xc3\xbcller & S\xc3\xb6hne \xe2\x82\xac");
  window.logstr("");
  window.flushPaint();
  EXPECT_EQ(Rows(window.logBox()), (std::vector<std::string>{"", "M\xc3\xbcller & S\xc3\xb6hne \xe2\x82\xac",
                                                             "Zeile 1", "Zeile 2", "B", "A"}));
  EXPECT_EQ(ListView_GetNextItem(window.logBox(), -1, LVNI_FOCUSED), 0);
  EXPECT_EQ(ListView_GetSelectedCount(window.logBox()), 0u);
  EXPECT_EQ(ListView_GetTopIndex(window.logBox()), 0);
}

TEST(MainWindow, LogShowsTabsAtStopsOfEightCharacters) {
  MainWindow window;
  window.logstr("7\t12,50 \xe2\x82\xac\t13,40 \xe2\x82\xac");
  window.logstr("GESAMT\tWGKK.N\xc3\x96GKK\tBVA");
  window.flushPaint();
  EXPECT_EQ(Rows(window.logBox()), (std::vector<std::string>{"GESAMT  WGKK.N\xc3\x96GKK      BVA",
                                                             "7       12,50 \xe2\x82\xac 13,40 \xe2\x82\xac"}));
  EXPECT_EQ(std::string(window.lines().row(1)), "7\t12,50 \xe2\x82\xac\t13,40 \xe2\x82\xac");
}

TEST(MainWindow, LogStaysOnTopAfterTheUserScrolledDown) {
  MainWindow window;
  for (int i = 0; i < 200; ++i) window.logstr("Zeile " + std::to_string(i));
  window.flushPaint();
  ListView_EnsureVisible(window.logBox(), 150, FALSE);
  ASSERT_GT(ListView_GetTopIndex(window.logBox()), 0);
  window.logstr("neu");
  window.flushPaint();
  EXPECT_EQ(ListView_GetTopIndex(window.logBox()), 0);
  EXPECT_EQ(RowOf(window.logBox(), 0), "neu");
}

TEST(MainWindow, StatusLineShowsPlainTextCutWhereLong) {
  MainWindow window;
  EXPECT_TRUE(GetWindowLongPtrW(window.statusLabel(), GWL_STYLE) & SS_NOPREFIX);
  window.setStatus("Lese tarif\xc3\x84rzte.txt: M\xc3\xbcller & Co");
  window.flushPaint();
  EXPECT_EQ(TextOf(window.statusLabel()), "Lese tarif\xc3\x84rzte.txt: M\xc3\xbcller & Co");
  window.setStatus(std::string(299, 'x') + "\xc3\xa4" + std::string(1000, 'y'));
  window.flushPaint();
  EXPECT_EQ(TextOf(window.statusLabel()), std::string(299, 'x'));
}

TEST(MainWindow, ProgressBarNamesDatabaseFileAndPercentage) {
  struct Case {
    std::string database, file;
    int64_t done, total;
    std::string text;
  };
  const Case cases[] = {
      {"Quintaro.mdb", "tarif2026.txt", 45, 100, "Quintaro.mdb \xc2\xb7 tarif2026.txt \xc2\xb7 45 %"},
      {"Quintaro.mdb", "tarif2026.txt", 0, 0, "Quintaro.mdb \xc2\xb7 tarif2026.txt \xc2\xb7 0 %"},
      {"Quintaro.mdb", "tarif2026.txt", 2, 3, "Quintaro.mdb \xc2\xb7 tarif2026.txt \xc2\xb7 66 %"},
      {"QuintaroBOLU.mdb", "tarif&%p.txt", 7, 7, "QuintaroBOLU.mdb \xc2\xb7 tarif&%p.txt \xc2\xb7 100 %"},
      {"", "tarif\xc3\x84.txt", 1, 4, "tarif\xc3\x84.txt \xc2\xb7 25 %"},
  };
  for (const Case& c : cases) {
    MainWindow window;
    window.showWork(Work{0, 0, c.database, c.file, 0});
    window.showProgress(c.done, c.total, 0);
    window.flushPaint();
    EXPECT_EQ(TextOf(window.progressBar()), c.text);
  }
}

// On the form's width a long progress text loses its front, never the line
// and the percentage at its end.
TEST(MainWindow, ProgressTextTooWideForTheBarKeepsItsEnd) {
  HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  auto width = [dc](const std::string& text) {
    const std::wstring wide = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
  };
  const std::string whole = ProgressText(Work{1, 5, "Quintaro.mdb", "tarif.txt", 7}, 7, 100);
  const std::string dot = " \xc2\xb7 ", ellipsis = "\xe2\x80\xa6 ";
  const std::string withoutCount = ellipsis + "Quintaro.mdb" + dot + "tarif.txt" + dot + "Zeile 7 von 7" + dot + "100 %";
  const std::string lineAndPercent = ellipsis + "Zeile 7 von 7" + dot + "100 %";
  struct Case {
    int width;
    std::string shown;
  };
  const Case cases[] = {
      {width(whole), whole},
      {width(whole) - 1, withoutCount},
      {width(withoutCount), withoutCount},
      {width(lineAndPercent), lineAndPercent},
      {width(lineAndPercent) - 1, ellipsis + "100 %"},
      // Not even the percentage fits: the whole text, which the painting cuts.
      {1, whole},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(BarTextThatFits(dc, Wide(whole), c.width)), c.shown) << c.width;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

TEST(MainWindow, FirstActivationStartsTheRunOnce) {
  MainWindow window;
  int runs = 0;
  window.onRun = [&] { ++runs; };
  window.show();
  Pump();
  SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageW(window.handle(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
  window.requestRun();
  Pump();
  EXPECT_TRUE(window.started());
  EXPECT_EQ(runs, 1);
}

TEST(MainWindow, CloseIsRefusedWhileBusy) {
  MainWindow window;
  int closedBefore = 0;
  window.onClosedBeforeRun = [&] { ++closedBefore; };
  window.show();
  window.setBusy(true);
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window.refusedCloses(), 1);
  EXPECT_TRUE(IsWindowVisible(window.handle()));
  window.setBusy(false);
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  EXPECT_EQ(window.refusedCloses(), 1);
}

TEST(MainWindow, ClosedBeforeTheRunStartsNone) {
  MainWindow window;
  int runs = 0, closedBefore = 0;
  window.onRun = [&] { ++runs; };
  window.onClosedBeforeRun = [&] { ++closedBefore; };
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  window.requestRun();
  Pump();
  EXPECT_EQ(closedBefore, 1);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace tu::win32
