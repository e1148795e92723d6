// A user who answers one message box from another thread, as a person would:
// waits for the box (FindWindowW, by its title), reads its text and button
// labels, then presses a button (BM_CLICK) or closes it with Escape.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace tu::win32::test {

struct SeenBox {
  bool found = false;
  std::wstring text;
  std::vector<std::wstring> labels;  // of the box's buttons, left to right
  std::wstring defaultLabel;         // of the default button
  std::wstring focusLabel;           // of the button that has the keyboard focus
  bool hasIcon = false;
};

// The label that makes a BoxClicker press Enter instead of a button.
inline constexpr const wchar_t* kEnter = L"\r";

// The box titled `title` that the process `processId` shows (any process
// where 0); waits up to `timeoutMs` for it.
HWND WaitForBox(const std::wstring& title, DWORD processId, DWORD timeoutMs);
// What the box shows.
SeenBox Inspect(HWND box);
// Presses the button labelled `label`; false when the box has none.
bool Press(HWND box, const std::wstring& label);
// Presses Enter where the box has the keyboard focus, as a person would.
void PressEnter(HWND box);

class BoxClicker {
 public:
  // Answers the next box of this process titled `title` by pressing
  // `label`, with Enter for kEnter, or with Escape when `label` is empty.
  BoxClicker(std::wstring title, std::wstring label);
  ~BoxClicker();
  // Waits for the answer to be given and returns what the box showed.
  SeenBox seen();

 private:
  std::thread thread_;
  SeenBox seen_;
};

}  // namespace tu::win32::test
