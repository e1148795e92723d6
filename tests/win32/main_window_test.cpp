#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wide.h"
#include "tests/win32/box_clicker.h"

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

// The height of a line of `window`'s font.
int LineHeight(HWND window) {
  HDC dc = GetDC(window);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return metrics.tmHeight + metrics.tmExternalLeading;
}

// The form's geometry at `window`'s resolution: the status line at the
// form's place, two lines high at least, the log below it down to the
// progress bar, which stands at the bottom; all as wide as the form's log.
void ExpectFormsGeometry(const MainWindow& window, int labelTop) {
  const int dpi = window.dpi();
  auto px = [dpi](int twips) { return Px(twips, dpi); };
  RECT client;
  GetClientRect(window.handle(), &client);
  EXPECT_EQ(client.right, px(form::kWidth));
  EXPECT_EQ(client.bottom, px(form::kHeight) + Dp(20, dpi));
  const RECT label = ClientRectOf(window.statusLabel()), log = ClientRectOf(window.logBox()),
             bar = ClientRectOf(window.progressBar());
  EXPECT_EQ(label.top, labelTop);
  EXPECT_GE(label.bottom - label.top, px(555));
  EXPECT_GE(label.bottom - label.top, 2 * LineHeight(window.statusLabel()));
  EXPECT_EQ(log.top, label.bottom + px(720) - px(60) - px(555));
  EXPECT_EQ(log.bottom + Dp(2, dpi), bar.top);
  EXPECT_EQ(bar.top, px(720 + 5775) + Dp(2, dpi));
  EXPECT_EQ(bar.bottom - bar.top, Dp(20, dpi));
  for (const RECT& rect : {label, log, bar}) {
    EXPECT_EQ(rect.left, px(60));
    EXPECT_EQ(rect.right, px(60) + px(5595));
  }
}

TEST(MainWindow, HasTheFormsGeometryInTwips) {
  MainWindow window;
  EXPECT_EQ(window.dpi(), Dpi());
  POINT origin{0, 0};
  ClientToScreen(window.handle(), &origin);
  EXPECT_EQ(origin.x, Px(form::kLeft, window.dpi()));
  EXPECT_EQ(origin.y, Px(form::kTop, window.dpi()));
  EXPECT_FALSE(IsWindowVisible(window.band()));
  ExpectFormsGeometry(window, Px(60, window.dpi()));
}

// The manifest linked into the program (and into these tests) declares the
// window aware of each monitor's resolution, so that Windows draws it
// sharp instead of scaling its pixels.
TEST(MainWindow, TheManifestDeclaresPerMonitorDpiAwareness) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  const std::string manifest(bytes, SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
}

// On a monitor of another resolution the window is laid out anew in its
// pixels, its fonts with it, and lies within the monitor's work area.
TEST(MainWindow, FollowsTheResolutionOfItsMonitor) {
  MainWindow window;
  for (int dpi : {192, 144, 96}) {
    RECT suggested{1000, 900, 1400, 1400};  // partly off the screen
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.dpi(), dpi);
    ExpectFormsGeometry(window, Px(60, dpi));
    RECT frame, work;
    GetWindowRect(window.handle(), &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_GE(frame.left, work.left) << dpi;
    EXPECT_GE(frame.top, work.top) << dpi;
    EXPECT_LE(frame.right, work.right) << dpi;
    EXPECT_LE(frame.bottom, work.bottom) << dpi;
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.statusLabel(), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(12, dpi, 72));
    EXPECT_GE(LineHeight(window.progressBar()), 12 * dpi / 96) << "the log's and the bar's font follow";
  }
}

// A trial run and an undo show their band above the status line, which the
// log makes room for, and their caption; the progress bar stays where it is.
TEST(MainWindow, ShowsTheBandAndCaptionOfTheRunKind) {
  struct Case {
    RunKind kind;
    std::string band, caption;
  };
  const Case cases[] = {
      {RunKind::trial, "PROBELAUF \xe2\x80\x93 es wird nichts gespeichert", "Probelauf \xe2\x80\x93 Tarifupdate"},
      {RunKind::undo, "R\xc3\x9c" "CKNAHME \xe2\x80\x93 der letzte Import wird zur\xc3\xbc" "ckgenommen",
       "Tarifupdate \xe2\x80\x93 Letzten Import zur\xc3\xbc" "cknehmen"},
  };
  for (const Case& c : cases) {
    MainWindow window;
    window.show();
    const RECT barBefore = ClientRectOf(window.progressBar());
    window.showRunKind(c.kind);
    EXPECT_TRUE(IsWindowVisible(window.band()));
    EXPECT_EQ(TextOf(window.band()), c.band);
    EXPECT_EQ(TextOf(window.handle()), c.caption);
    const RECT band = ClientRectOf(window.band()), label = ClientRectOf(window.statusLabel());
    EXPECT_EQ(band.top, Px(60, window.dpi()));
    EXPECT_GE(band.bottom - band.top, LineHeight(window.band()));
    EXPECT_LT(band.bottom, label.top);
    const int dpi = window.dpi();
    EXPECT_EQ(ClientRectOf(window.logBox()).top, label.bottom + Px(720, dpi) - Px(60, dpi) - Px(555, dpi));
    EXPECT_EQ(ClientRectOf(window.progressBar()).top, barBefore.top);
  }
  MainWindow window;
  window.showRunKind(RunKind::import);
  EXPECT_FALSE(IsWindowVisible(window.band()));
  EXPECT_EQ(TextOf(window.handle()), "Tarifupdate");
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
  EXPECT_EQ(font.lfHeight, -MulDiv(12, window.dpi(), 72));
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

// The height `text` takes in the status line, broken as it breaks it.
int HeightInStatusLine(HWND label, const std::string& text) {
  RECT room;
  GetClientRect(label, &room);
  HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  const std::wstring wide = Wide(text);
  RECT box{0, 0, room.right, 0};
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
            DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return box.bottom;
}

TEST(MainWindow, StatusLineWrapsAndWhereTooLongKeepsItsEnd) {
  MainWindow window;
  EXPECT_TRUE(GetWindowLongPtrW(window.statusLabel(), GWL_STYLE) & SS_NOPREFIX);
  RECT room;
  GetClientRect(window.statusLabel(), &room);
  const std::string twoLines = "Die Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank.";
  const std::string lock =
      "Die Datenbank W:\\QuintaroGEXA\\QuintaroGEXA.mdb wird von einem anderen Programm verwendet.";
  const std::string longWord = "Lese W:\\Quintaro\\Updates\\" + std::string(120, 'x') + "-Ende.txt";
  const std::string many = std::string(2000, 'y') + "\xc3\xa4" + " und das Ende";
  struct Case {
    std::string status;
    bool whole;
  };
  const Case cases[] = {
      {"Lese tarif\xc3\x84rzte.txt: M\xc3\xbcller & Co", true},
      {twoLines, true},
      {lock, false},
      {longWord, false},
      {many, false},
  };
  for (const Case& c : cases) {
    window.setStatus(c.status);
    window.flushPaint();
    const std::string shown = TextOf(window.statusLabel());
    if (c.whole) {
      EXPECT_EQ(shown, c.status);
    }
    EXPECT_LE(HeightInStatusLine(window.statusLabel(), shown), room.bottom) << shown;
    if (c.whole) continue;
    const std::string end = c.status.substr(c.status.size() - 9);
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    EXPECT_EQ(shown.substr(0, 10), c.status.substr(0, 10)) << shown;
    EXPECT_NE(shown.find("\xe2\x80\xa6"), std::string::npos) << shown;
  }
  EXPECT_GT(HeightInStatusLine(window.statusLabel(), twoLines), LineHeight(window.statusLabel()))
      << "the case of two lines is on one";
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

// The width of `text` in the font of `window`.
int WidthIn(HWND window, const std::string& text) {
  HDC dc = GetDC(window);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  const std::wstring wide = Wide(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

// A run over the five databases with a long file name, at the window's
// width: the bar keeps "Datenbank N von 5" and the percentage, and shows
// the database being opened at zero, not the one before at 100 %. The log
// has a separator between the databases.
TEST(MainWindow, ProgressOfAFiveDatabaseRunKeepsTheCountAndThePercentage) {
  MainWindow window;
  window.show();
  const char* names[] = {"Quintaro.mdb", "QuintaroBOLU.mdb", "QuintaroDIRF.mdb", "QuintaroGEXA.mdb",
                         "QuintaroNUPO.mdb"};
  const RECT bar = ClientRectOf(window.progressBar());
  EXPECT_EQ(bar.right - bar.left, Px(5595, window.dpi()));
  for (int n = 1; n <= 5; ++n) {
    const std::string count = "Datenbank " + std::to_string(n) + " von 5";
    window.showWork(Work{n, 5, names[n - 1], "tarif2026-korrektur-nachtrag.txt", 0});
    window.logstr(std::string("Lese ") + names[n - 1]);
    window.flushPaint();
    EXPECT_EQ(TextOf(window.progressBar()).rfind(count + " \xc2\xb7 " + names[n - 1], 0), 0u)
        << TextOf(window.progressBar());
    EXPECT_EQ(TextOf(window.progressBar()).substr(TextOf(window.progressBar()).size() - 4), " 0 %");
    window.showWork(Work{n, 5, names[n - 1], "tarif2026-korrektur-nachtrag.txt", 30000});
    for (int64_t line : {1234, 29999, 30000}) {
      window.showProgress(line, 30000, line);
      window.flushPaint();
      const std::string shown = TextOf(window.progressBar());
      const std::string percent = " " + std::to_string(line * 100 / 30000) + " %";
      EXPECT_EQ(shown.rfind(count, 0), 0u) << shown;
      EXPECT_EQ(shown.substr(shown.size() - percent.size()), percent) << shown;
      EXPECT_LE(WidthIn(window.progressBar(), shown), bar.right - bar.left - 6) << shown;
    }
  }
  window.flushPaint();
  ASSERT_EQ(window.lines().count(), 9);  // a separator before each database after the first
  EXPECT_EQ(std::string(window.lines().row(1)), LogSeparator(Work{5, 5, "QuintaroNUPO.mdb", "", 0}));
  EXPECT_EQ(std::string(window.lines().row(2)), "Lese QuintaroGEXA.mdb");
  EXPECT_EQ(std::string(window.lines().row(8)), "Lese Quintaro.mdb");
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

// A log that cannot be saved there says so in a box; a cancelled dialog
// writes nothing.
TEST(MainWindow, ALogThatCannotBeSavedIsSaidInABox) {
  MainWindow window;
  window.logstr("Zeile 1");
  int asked = 0;
  window.chooseSaveFile = [&] {
    ++asked;
    return std::string("C:\\gibt-es-nicht-" + std::to_string(GetCurrentProcessId()) + "\\protokoll.txt");
  };
  test::BoxClicker user(L"Tarifupdate", L"OK");
  window.saveLog();
  const test::SeenBox seen = user.seen();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(Narrow(seen.text).rfind("Das Protokoll konnte nicht in C:\\gibt-es-nicht-", 0), 0u) << Narrow(seen.text);
  EXPECT_TRUE(seen.hasIcon);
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
