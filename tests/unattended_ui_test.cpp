#include "ui/unattended_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/test_support.h"

namespace tu {
namespace {

constexpr const char* kCloseEverywhere =
    "Bitte schlie\xc3\x9f" "en Sie Quintaro auf allen Arbeitspl\xc3\xa4tzen - ohne DATENSICHERUNG und ohne "
    "WINDOWS NT HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.";

struct Fixture {
  tu::test::ScriptedUi inner;
  std::vector<std::chrono::milliseconds> waits;
  UnattendedUi ui{inner, [this](std::chrono::milliseconds pause) { waits.push_back(pause); }};

  Answer closePrompt() { return ui.messageBox(kCloseEverywhere, Icon::critical, Buttons::okCancel); }
};

TEST(UnattendedUi, AnswersYesAndOkWithoutShowingTheBox) {
  Fixture f;
  EXPECT_EQ(f.ui.messageBox("M\xc3\xb6" "chten Sie ...?", Icon::question, Buttons::yesNo), Answer::yes);
  EXPECT_EQ(f.ui.messageBox("Fertig!", Icon::none, Buttons::ok), Answer::ok);
  EXPECT_EQ(f.ui.messageBox("Laufzeitfehler 13", Icon::critical, Buttons::ok), Answer::ok);
  EXPECT_TRUE(f.inner.boxes.empty());
  EXPECT_TRUE(f.waits.empty());
}

// Two seconds apart on average, each pause drawn afresh between one and
// three seconds.
TEST(UnattendedUi, ClosePromptIsAnsweredOkFiveTimesAboutTwoSecondsApartThenCancel) {
  Fixture f;
  std::vector<Answer> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(f.closePrompt());
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::ok, Answer::ok, Answer::ok, Answer::ok, Answer::ok,
                                          Answer::cancel}));
  ASSERT_EQ(f.waits.size(), 5u);
  for (const std::chrono::milliseconds wait : f.waits) {
    EXPECT_GE(wait.count(), 1000);
    EXPECT_LE(wait.count(), 3000);
  }
  EXPECT_TRUE(f.inner.boxes.empty());
  // Many pauses cover the range: their spread is not a fixed pause's.
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 200; ++i) pauses.push_back(UnattendedAnswers::RetryPause());
  const auto [shortest, longest] = std::minmax_element(pauses.begin(), pauses.end());
  EXPECT_LT(shortest->count(), 1500);
  EXPECT_GT(longest->count(), 2500);
  EXPECT_GE(shortest->count(), 1000);
  EXPECT_LE(longest->count(), 3000);
}

TEST(UnattendedUi, CountStartsAgainAfterCancel) {
  Fixture f;
  for (int i = 0; i < 6; ++i) f.closePrompt();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.closePrompt(), Answer::ok) << i;
  EXPECT_EQ(f.closePrompt(), Answer::cancel);
}

TEST(UnattendedUi, CountStartsAgainWhenAnotherBoxComesBetween) {
  struct Case {
    std::string text;
    Icon icon;
    Buttons buttons;
  };
  const Case between[] = {
      {"M\xc3\xb6" "chten Sie die Tarife tarif1.txt in die Datenbank ... einspielen)?", Icon::question, Buttons::yesNo},
      {"Fertig!", Icon::none, Buttons::ok},
  };
  for (const Case& c : between) {
    Fixture f;
    for (int i = 0; i < 3; ++i) f.closePrompt();
    f.ui.messageBox(c.text, c.icon, c.buttons);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.closePrompt(), Answer::ok) << c.text << " " << i;
    EXPECT_EQ(f.closePrompt(), Answer::cancel) << c.text;
  }
}

TEST(UnattendedUi, PassesEverythingElseThrough) {
  Fixture f;
  f.ui.logstr("A");
  f.ui.logstr("");
  f.ui.setStatus("Leistung: 7");
  f.ui.pumpEvents();
  f.ui.setPointer(Pointer::hourglass);
  f.ui.setPointer(Pointer::normal);
  EXPECT_EQ(f.inner.log, (std::vector<std::string>{"A", ""}));
  EXPECT_EQ(f.inner.statuses, std::vector<std::string>{"Leistung: 7"});
  EXPECT_EQ(f.inner.pumps, 1);
  EXPECT_EQ(f.inner.pointers, (std::vector<Pointer>{Pointer::hourglass, Pointer::normal}));
}

}  // namespace
}  // namespace tu
