// A Windows helper for the window tests under Wine: plays the user at a
// message box of tarifupdate.exe.
//
//   tarifupdate_boxhelper wait <title> [<start>]  waits for the box (the one
//                                                 whose text begins with
//                                                 <start>), prints it
//   tarifupdate_boxhelper press <title> <label>   presses its button <label>
//   tarifupdate_boxhelper enter <title>           presses Enter in it
//   tarifupdate_boxhelper window                  prints the main window
//
// "wait" prints the box's text, then one line "Knöpfe: <label>|<label>...",
// "Standard: <label>" and "Symbol: ja|nein", as UTF-8. With <start> it waits
// until the box of that title shows that text: the box answered before,
// which may still be closing, has the same title. Status 0, or 1 when no
// such box showed within 30 seconds or it has no such button. "window"
// prints the program's main window as lines "<what>: <value>": "Fenster" and
// "Fortschritt" (the window's and the progress bar's bounds on the screen,
// "left top right bottom"), "Titel", "Band" and "Fortschrittstext", and
// "DPI"; status 1 when there is no such window.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/wide.h"
#include "tests/win32/box_clicker.h"

namespace {

std::string Bounds(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
         std::to_string(rect.bottom);
}

// The text of a window of another process: WM_GETTEXT, which the system
// carries across.
std::string TextOf(HWND window) {
  wchar_t text[1024] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return tu::Narrow(text);
}

int PrintMainWindow() {
  // In the screen's pixels, whatever the resolution.
  SetProcessDPIAware();
  HWND window = FindWindowW(L"TarifupdateMainWindow", nullptr);
  if (!window) return 1;
  HWND bar = FindWindowExW(window, nullptr, L"TarifupdateWorkBar", nullptr);
  HWND band = GetDlgItem(window, 100);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  std::string out = "Fenster: " + Bounds(window) + "\nFortschritt: " + (bar ? Bounds(bar) : "") +
                    "\nTitel: " + TextOf(window) + "\nBand: " + (band && IsWindowVisible(band) ? TextOf(band) : "") +
                    "\nFortschrittstext: " + (bar ? TextOf(bar) : "") + "\nDPI: " + std::to_string(dpi) + "\n";
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace tu::win32::test;
  if (argc == 2 && std::wstring(argv[1]) == L"window") return PrintMainWindow();
  if (argc < 3) return 2;
  const std::wstring command = argv[1], title = argv[2];
  if (command == L"wait") {
    const std::wstring start = argc > 3 ? argv[3] : L"";
    const ULONGLONG end = GetTickCount64() + 30000;
    SeenBox seen;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (now >= end) return 1;
      HWND box = WaitForBox(title, 0, static_cast<DWORD>(end - now));
      if (!box) return 1;
      seen = Inspect(box);
      if (seen.text.rfind(start, 0) == 0) break;
      Sleep(20);
    }
    std::string out = tu::Narrow(seen.text) + "\nKn\xc3\xb6pfe: ";
    for (size_t i = 0; i < seen.labels.size(); ++i) out += (i ? "|" : "") + tu::Narrow(seen.labels[i]);
    out += "\nStandard: " + tu::Narrow(seen.defaultLabel) + "\nSymbol: " + (seen.hasIcon ? "ja" : "nein") + "\n";
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (command == L"enter" && argc == 3) {
    HWND box = WaitForBox(title, 0, 30000);
    if (!box) return 1;
    PressEnter(box);
    return 0;
  }
  if (command != L"press" || argc != 4) return 2;
  HWND box = WaitForBox(title, 0, 30000);
  return box && Press(box, argv[3]) ? 0 : 1;
}
