// A Windows helper for the window tests under Wine: plays the user at a
// message box of tarifupdate.exe.
//
//   tarifupdate_boxhelper wait <title>            waits for the box, prints it
//   tarifupdate_boxhelper press <title> <label>   presses its button <label>
//
// "wait" prints the box's text, then one line "Knöpfe: <label>|<label>...",
// "Standard: <label>" and "Symbol: ja|nein", as UTF-8. Status 0, or 1 when no
// such box showed within 30 seconds or it has no such button.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/wide.h"
#include "platform/win32/tests/box_clicker.h"

int wmain(int argc, wchar_t** argv) {
  using namespace tu::win32::test;
  if (argc < 3) return 2;
  const std::wstring command = argv[1], title = argv[2];
  HWND box = WaitForBox(title, 0, 30000);
  if (!box) return 1;
  if (command == L"wait") {
    const SeenBox seen = Inspect(box);
    std::string out = tu::Narrow(seen.text) + "\nKn\xc3\xb6pfe: ";
    for (size_t i = 0; i < seen.labels.size(); ++i) out += (i ? "|" : "") + tu::Narrow(seen.labels[i]);
    out += "\nStandard: " + tu::Narrow(seen.defaultLabel) + "\nSymbol: " + (seen.hasIcon ? "ja" : "nein") + "\n";
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (command == L"press" && argc == 4) return Press(box, argv[3]) ? 0 : 1;
  return 2;
}
