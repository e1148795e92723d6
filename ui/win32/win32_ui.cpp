#include "ui/win32/win32_ui.h"

#include <vector>

#include "base/wide.h"

namespace tu::win32 {

namespace {

UINT IconFlags(Icon icon) {
  switch (icon) {
    case Icon::critical:
      return MB_ICONSTOP;
    case Icon::question:
      return MB_ICONQUESTION;
    case Icon::none:
      break;
  }
  return 0;
}

UINT ButtonFlags(Buttons buttons) {
  switch (buttons) {
    case Buttons::okCancel:
      return MB_OKCANCEL;
    case Buttons::yesNo:
      return MB_YESNO;
    case Buttons::ok:
      break;
  }
  return MB_OK;
}

// The default button by its place in the box.
UINT DefaultFlag(Buttons buttons, DefaultButton focus) {
  const std::vector<Answer> shown = ButtonsIn(buttons);
  return DefaultAnswer(buttons, focus) == shown.front() ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
}

// MessageBoxW labels its buttons in the system's language; the program
// speaks German everywhere. A CBT hook sees the box before it shows and
// relabels its buttons, and keeps the window's log in reach while it waits.
// One box at a time: the hook is this thread's. Only the first dialog it
// sees is the box; a dialog opened from the window meanwhile (saving the
// log) is left as it is.
thread_local Buttons tBoxButtons = Buttons::ok;
thread_local HHOOK tHook = nullptr;
thread_local HWND tBox = nullptr;
thread_local MainWindow* tWindow = nullptr;

LRESULT CALLBACK LabelButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    if (!tBox && std::wstring_view(className) == L"#32770") {
      tBox = box;
      for (Answer answer : ButtonsIn(tBoxButtons))
        SetDlgItemTextW(box, ButtonId(answer), Wide(ButtonLabel(answer)).c_str());
    }
    if (box == tBox && tWindow) tWindow->keepInReachOf(box);
  }
  return CallNextHookEx(tHook, code, wParam, lParam);
}

}  // namespace

int ButtonId(Answer answer) {
  switch (answer) {
    case Answer::cancel:
      return IDCANCEL;
    case Answer::yes:
      return IDYES;
    case Answer::no:
      return IDNO;
    case Answer::ok:
      break;
  }
  return IDOK;
}

bool PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

void Win32Ui::pumpEvents() {
  // The reader pumps after every line: looking for messages at most once per
  // interval keeps the window as responsive as a person sees.
  const ULONGLONG now = GetTickCount64();
  if (lastPump_ != 0 && now - lastPump_ < kPumpIntervalMs) return;
  PumpMessages();
  lastPump_ = now;
}

Answer Win32Ui::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                           DefaultButton focus) {
  // Whatever the log and status line say goes on the screen before the box.
  window_.flushPaint();
  const std::wstring wideText = Wide(WithLineFeeds(text));
  const std::wstring wideTitle = Wide(RunKindTitle(runKind_, title));

  const bool hourglass = window_.hourglass();
  if (hourglass) window_.setHourglass(false);
  tBoxButtons = buttons;
  tBox = nullptr;
  tWindow = &window_;
  tHook = SetWindowsHookExW(WH_CBT, LabelButtons, nullptr, GetCurrentThreadId());
  const int pressed = MessageBoxW(window_.handle(), wideText.c_str(), wideTitle.c_str(),
                                  IconFlags(icon) | ButtonFlags(buttons) | DefaultFlag(buttons, focus) | MB_APPLMODAL);
  if (tHook) UnhookWindowsHookEx(tHook);
  tHook = nullptr;
  tBox = nullptr;
  tWindow = nullptr;
  if (hourglass) window_.setHourglass(true);

  for (Answer answer : ButtonsIn(buttons)) {
    if (pressed == ButtonId(answer)) return answer;
  }
  return SafeButton(buttons);
}

}  // namespace tu::win32
