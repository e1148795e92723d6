#include "ui/win32/win32_ui.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/wide.h"
#include "tests/win32/box_clicker.h"
#include "ui/win32/win32_front_end.h"

namespace tu::win32 {
namespace {

using test::BoxClicker;
using test::SeenBox;
using test::kEnter;

TEST(Win32Ui, BoxesShowGermanButtonsAndAnswerThePressedOne) {
  struct Case {
    Buttons buttons;
    Icon icon;
    std::wstring press;  // empty: Escape
    Answer answer;
    std::vector<std::wstring> labels;
  };
  const Case cases[] = {
      {Buttons::yesNo, Icon::question, L"Ja", Answer::yes, {L"Ja", L"Nein"}},
      {Buttons::yesNo, Icon::question, L"Nein", Answer::no, {L"Ja", L"Nein"}},
      {Buttons::okCancel, Icon::critical, L"OK", Answer::ok, {L"OK", L"Abbrechen"}},
      {Buttons::okCancel, Icon::critical, L"Abbrechen", Answer::cancel, {L"OK", L"Abbrechen"}},
      {Buttons::okCancel, Icon::critical, L"", Answer::cancel, {L"OK", L"Abbrechen"}},
      {Buttons::ok, Icon::none, L"OK", Answer::ok, {L"OK"}},
      {Buttons::ok, Icon::critical, L"", Answer::ok, {L"OK"}},
  };
  MainWindow window;
  window.show();
  Win32Ui ui(window);
  for (const Case& c : cases) {
    BoxClicker user(L"Tarifupdate", c.press);
    EXPECT_EQ(ui.messageBox("Frage", c.icon, c.buttons), c.answer) << Narrow(c.press);
    const SeenBox seen = user.seen();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.labels, c.labels);
    EXPECT_EQ(seen.defaultLabel, c.labels.front());
    EXPECT_EQ(seen.hasIcon, c.icon != Icon::none);
  }
}

// The default button has the focus, and Enter presses it: the first
// button, or the one that changes nothing where the caller asks for it.
TEST(Win32Ui, EnterPressesTheDefaultButtonTheCallerNames) {
  struct Case {
    Buttons buttons;
    DefaultButton focus;
    Answer answer;
    std::wstring label;
  };
  const Case cases[] = {
      {Buttons::yesNo, DefaultButton::safe, Answer::no, L"Nein"},
      {Buttons::yesNo, DefaultButton::first, Answer::yes, L"Ja"},
      {Buttons::okCancel, DefaultButton::safe, Answer::cancel, L"Abbrechen"},
      {Buttons::ok, DefaultButton::safe, Answer::ok, L"OK"},
  };
  MainWindow window;
  window.show();
  Win32Ui ui(window);
  for (const Case& c : cases) {
    BoxClicker user(L"Tarifupdate", kEnter);
    EXPECT_EQ(ui.messageBox("Frage", Icon::question, c.buttons, "", c.focus), c.answer) << Narrow(c.label);
    const SeenBox seen = user.seen();
    EXPECT_EQ(seen.defaultLabel, c.label);
    EXPECT_EQ(seen.focusLabel, c.label);
  }
}

TEST(Win32Ui, BoxShowsItsTextWithLineBreaksAndItsTitle) {
  MainWindow window;
  Win32Ui ui(window);
  {
    BoxClicker user(L"Tarifupdate", L"OK");
    ui.messageBox("M\xc3\xb6" "chten Sie tarif1.txt einspielen?\r\nZeile 2\rZeile 3 & mehr", Icon::none, Buttons::ok);
    EXPECT_EQ(user.seen().text, L"M\u00f6chten Sie tarif1.txt einspielen?\nZeile 2\nZeile 3 & mehr");
  }
  {
    BoxClicker user(L"Zusammenfassung", L"OK");
    ui.messageBox("Quintaro.mdb: tarif1.txt eingespielt", Icon::none, Buttons::ok, "Zusammenfassung");
    EXPECT_TRUE(user.seen().found);
  }
}

// The boxes of a trial run, "Fertig!" and the summary included, and of an
// undo are titled so.
TEST(Win32Ui, BoxTitlesFollowTheRunKind) {
  struct Case {
    RunKind kind;
    std::wstring title, summaryTitle;
  };
  const Case cases[] = {
      {RunKind::import, L"Tarifupdate", L"Zusammenfassung"},
      {RunKind::trial, L"Probelauf \u2013 Tarifupdate", L"Probelauf \u2013 Zusammenfassung"},
      {RunKind::undo, L"R\u00fccknahme \u2013 Tarifupdate", L"R\u00fccknahme \u2013 Zusammenfassung"},
  };
  for (const Case& c : cases) {
    MainWindow window;
    Win32Ui ui(window);
    ui.showRunKind(c.kind);
    {
      BoxClicker user(c.title, L"OK");
      ui.messageBox("Fertig!", Icon::none, Buttons::ok);
      EXPECT_TRUE(user.seen().found) << Narrow(c.title);
    }
    BoxClicker user(c.summaryTitle, L"OK");
    ui.showSummary({"W:\\Quintaro\\Quintaro.mdb: tarif.txt nur probiert"});
    EXPECT_TRUE(user.seen().found) << Narrow(c.summaryTitle);
  }
}

// While a box waits, the window is enabled: its log can be selected, copied
// and saved, and the box still answers the run.
TEST(Win32Ui, TheLogStaysInReachWhileABoxWaits) {
  MainWindow window;
  window.show();
  Win32Ui ui(window);
  ui.logstr("Zeile 1");
  ui.logstr("Zeile 2 \xe2\x82\xac");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string saved = Narrow(temp) + "tarifupdate-protokoll-" + std::to_string(GetCurrentProcessId()) + ".txt";
  window.chooseSaveFile = [&] { return saved; };
  bool enabled = false;
  std::wstring copied;
  std::thread user([&] {
    HWND box = test::WaitForBox(L"Tarifupdate", GetCurrentProcessId(), 10000);
    for (int i = 0; i < 500 && !(enabled = IsWindowEnabled(window.handle())); ++i) Sleep(10);
    SendMessageW(window.handle(), WM_COMMAND, kSelectAllCommand, 0);
    SendMessageW(window.handle(), WM_COMMAND, kCopyCommand, 0);
    SendMessageW(window.handle(), WM_COMMAND, kSaveCommand, 0);
    if (OpenClipboard(nullptr)) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        copied = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
      }
      CloseClipboard();
    }
    if (box) test::Press(box, L"Nein");
  });
  EXPECT_EQ(ui.messageBox("Einspielen?", Icon::question, Buttons::yesNo), Answer::no);
  user.join();
  EXPECT_TRUE(enabled);
  EXPECT_EQ(copied, L"Zeile 2 \u20ac\r\nZeile 1\r\n");
  std::ifstream file(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  DeleteFileW(Wide(saved).c_str());
  EXPECT_EQ(bytes, "Zeile 2 \xe2\x82\xac\r\nZeile 1\r\n");
}

TEST(Win32Ui, ArrowWhileABoxWaitsThenTheHourglassAgain) {
  MainWindow window;
  Win32Ui ui(window);
  ui.setPointer(Pointer::hourglass);
  EXPECT_TRUE(window.hourglass());
  BoxClicker user(L"Tarifupdate", L"OK");
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  EXPECT_TRUE(window.hourglass());
  ui.setPointer(Pointer::normal);
  EXPECT_FALSE(window.hourglass());
}

TEST(RunWindow, ReturnsTheRunsStatusAfterItsBoxes) {
  std::vector<std::string> log;
  BoxClicker user(L"Tarifupdate", L"Nein");
  const int status = RunWindow(false, [&](UserInterface& ui) {
    ui.logstr("tarif1.txt");
    return ui.messageBox("Einspielen?", Icon::question, Buttons::yesNo) == Answer::no ? 7 : 8;
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(user.seen().labels, (std::vector<std::wstring>{L"Ja", L"Nein"}));
}

TEST(RunWindow, AnErrorThatEscapesTheRunIsReportedAndGivesOne) {
  BoxClicker user(L"Tarifupdate", L"OK");
  const int status = RunWindow(false, [](UserInterface&) -> int { throw Error(kTypeMismatch); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(user.seen().text.rfind(L"Laufzeitfehler 13: ", 0), 0u) << Narrow(user.seen().text);
}

// A box shown would wait for ever: no one answers it here.
TEST(RunWindow, UnattendedAnswersWithoutShowingABox) {
  std::vector<Answer> answers;
  const int status = RunWindow(true, [&](UserInterface& ui) {
    answers.push_back(ui.messageBox("Einspielen?", Icon::question, Buttons::yesNo));
    answers.push_back(ui.messageBox("Fertig!", Icon::none, Buttons::ok));
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::yes, Answer::ok}));
}

}  // namespace
}  // namespace tu::win32
