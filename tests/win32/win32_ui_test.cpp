#include "ui/win32/win32_ui.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/wide.h"
#include "tests/win32/box_clicker.h"
#include "ui/win32/win32_front_end.h"

namespace tu::win32 {
namespace {

using test::BoxClicker;
using test::SeenBox;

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

TEST(Win32Ui, RunKindIsShownInTheCaption) {
  MainWindow window;
  Win32Ui ui(window);
  ui.showRunKind(RunKind::trial);
  wchar_t caption[256];
  GetWindowTextW(window.handle(), caption, 256);
  EXPECT_EQ(std::wstring(caption), L"Tarifupdate \u2013 Probelauf: es wird nichts gespeichert");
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
