#include "tests/win32/box_clicker.h"

#include <algorithm>

namespace tu::win32::test {

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[4096];
  const int length = GetWindowTextW(window, text, 4096);
  return std::wstring(text, length > 0 ? length : 0);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  const int length = GetClassNameW(window, name, 64);
  return std::wstring(name, length > 0 ? length : 0);
}

struct Controls {
  std::vector<HWND> buttons;
  std::vector<HWND> statics;
};

BOOL CALLBACK Collect(HWND child, LPARAM param) {
  auto* controls = reinterpret_cast<Controls*>(param);
  const std::wstring name = ClassOf(child);
  if (_wcsicmp(name.c_str(), L"Button") == 0) controls->buttons.push_back(child);
  if (_wcsicmp(name.c_str(), L"Static") == 0) controls->statics.push_back(child);
  return TRUE;
}

Controls ControlsOf(HWND box) {
  Controls controls;
  EnumChildWindows(box, Collect, reinterpret_cast<LPARAM>(&controls));
  auto left = [](HWND a, HWND b) {
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  };
  std::sort(controls.buttons.begin(), controls.buttons.end(), left);
  return controls;
}

// The control of the box that has the keyboard focus; null while none has.
HWND FocusOf(HWND box) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info)) return nullptr;
  return info.hwndFocus && GetParent(info.hwndFocus) == box ? info.hwndFocus : nullptr;
}

// The focused control once the box has given the focus to one: a box
// shows before its dialog procedure has set it. Null when none has within
// a few seconds.
HWND WaitForFocus(HWND box) {
  const ULONGLONG end = GetTickCount64() + 3000;
  HWND focus = FocusOf(box);
  while (!focus && GetTickCount64() < end) {
    Sleep(10);
    focus = FocusOf(box);
  }
  return focus;
}

}  // namespace

HWND WaitForBox(const std::wstring& title, DWORD processId, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  do {
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", title.c_str()); box;
         box = FindWindowExW(nullptr, box, L"#32770", title.c_str())) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (IsWindowVisible(box) && (processId == 0 || owner == processId)) return box;
    }
    Sleep(20);
  } while (GetTickCount64() < end);
  return nullptr;
}

SeenBox Inspect(HWND box) {
  SeenBox seen;
  seen.found = box != nullptr;
  if (!box) return seen;
  const Controls controls = ControlsOf(box);
  for (HWND button : controls.buttons) {
    if (IsWindowVisible(button)) seen.labels.push_back(TextOf(button));
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.defaultLabel = TextOf(button);
  }
  if (HWND focus = WaitForFocus(box)) seen.focusLabel = TextOf(focus);
  for (HWND label : controls.statics) {
    if (GetWindowLongW(label, GWL_STYLE) & SS_ICON) {
      seen.hasIcon = seen.hasIcon || SendMessageW(label, STM_GETICON, 0, 0) != 0;
    } else if (!TextOf(label).empty()) {
      seen.text = TextOf(label);
    }
  }
  return seen;
}

bool Press(HWND box, const std::wstring& label) {
  for (HWND button : ControlsOf(box).buttons) {
    if (TextOf(button) == label && IsWindowVisible(button)) {
      // BM_CLICK sends the click to the box as a person's would.
      PostMessageW(button, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

void PressEnter(HWND box) {
  HWND focus = WaitForFocus(box);
  HWND target = focus ? focus : box;
  PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(target, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

BoxClicker::BoxClicker(std::wstring title, std::wstring label)
    : thread_([this, title = std::move(title), label = std::move(label)] {
        HWND box = WaitForBox(title, GetCurrentProcessId(), 10000);
        seen_ = Inspect(box);
        if (!box) return;
        if (label.empty()) {
          // What Escape does in a dialog.
          PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        } else if (label == kEnter) {
          PressEnter(box);
        } else {
          Press(box, label);
        }
      }) {}

BoxClicker::~BoxClicker() {
  if (thread_.joinable()) thread_.join();
}

SeenBox BoxClicker::seen() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

}  // namespace tu::win32::test
