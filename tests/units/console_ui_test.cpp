#include "ui/console/console_ui.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tu {
namespace {

// A console on string streams; `waits` counts the pauses before unattended
// retries.
struct Console {
  explicit Console(const std::string& input, bool yes = false, bool terminal = false, bool outTerminal = false)
      : in(input), ui(ConsoleOptions{&in, &out, &err, terminal, yes, [this] { ++waits; }, outTerminal}) {}

  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  int waits = 0;
  ConsoleUi ui;
};

TEST(ConsoleUiTest, LogsEachEntryAsOneLineOldestFirst) {
  Console console("");
  console.ui.logstr("A");
  console.ui.logstr("");
  console.ui.logstr("B\tC");
  EXPECT_EQ(console.out.str(), "A\n\nB\tC\n");
  EXPECT_EQ(console.err.str(), "");
}

TEST(ConsoleUiTest, StatusLineOnlyOnATerminal) {
  Console piped("");
  piped.ui.setStatus("Lese tarif1.txt");
  piped.ui.showProgress(50, 100, 1);
  piped.ui.logstr("x");
  EXPECT_EQ(piped.err.str(), "");
  EXPECT_EQ(piped.out.str(), "x\n");

  Console terminal("", false, true);
  terminal.ui.setStatus("Lese");
  terminal.ui.setStatus("Zeile\r\n2");
  terminal.ui.setStatus("Leistung: \x1b]0;x\a7\t1");
  terminal.ui.setStatus("Zeile\r\n2");
  // Line breaks and tabs as blanks, the other controls as their pictures.
  EXPECT_EQ(terminal.err.str(),
            "\rLese\x1b[K\rZeile  2\x1b[K\rLeistung: \u241b]0;x\u2407" "7 1\x1b[K\rZeile  2\x1b[K");
  terminal.err.str("");
  terminal.ui.showProgress(1, 4, 1);
  terminal.ui.showProgress(1, 4, 1);  // unchanged: not drawn again
  terminal.ui.showProgress(4, 4, 1);
  EXPECT_EQ(terminal.err.str(), "\rZeile  2 25 %\x1b[K\rZeile  2 100 %\x1b[K");
  EXPECT_EQ(terminal.out.str(), "");
}

TEST(ConsoleUiTest, OnATerminalControlCharactersShowAsPlaceholders) {
  struct Case {
    std::string text;
    std::string log;  // as a log entry
    std::string box;  // as a message text
  };
  const std::vector<Case> cases = {
      {"a\tb", "a\tb", "a\tb"},
      {"\x1b[2J", "\u241b[2J", "\u241b[2J"},
      {"eins\r\nzwei\rdrei\nvier", "eins\u240d\u240azwei\u240ddrei\u240avier", "eins\nzwei\ndrei\nvier"},
      {std::string("\0\x01\x07\x08\x1f", 5), "\u2400\u2401\u2407\u2408\u241f", "\u2400\u2401\u2407\u2408\u241f"},
      {"x\x7fy", "x\u2421y", "x\u2421y"},
      // C1 controls in their seven-bit form: CSI, OSC, NEL.
      {"\xc2\x9b" "31m \xc2\x9d" "0; \xc2\x85", "\u241b[31m \u241b]0; \u241bE", "\u241b[31m \u241b]0; \u241bE"},
      // The first and the last C1 control, and one behind a cut sequence.
      {"\xc2\x80\xc2\x9f \xe2\xc2\x9b", "\u241b@\u241b_ \xe2\u241b[", "\u241b@\u241b_ \xe2\u241b["},
      // Bytes that are no UTF-8 pass as they are: they are no control.
      {"x\xff\x9by", "x\xff\x9by", "x\xff\x9by"},
      // Printable text stays, the euro sign and umlauts included.
      {"J\xc3\xa4nner 12,50 \xe2\x82\xac \xc2\xa0", "J\xc3\xa4nner 12,50 \xe2\x82\xac \xc2\xa0",
       "J\xc3\xa4nner 12,50 \xe2\x82\xac \xc2\xa0"},
  };
  for (const Case& c : cases) {
    Console terminal("", true, false, true);
    terminal.ui.logstr(c.text);
    EXPECT_EQ(terminal.out.str(), c.log + "\n") << c.text;
    terminal.out.str("");
    terminal.ui.messageBox(c.text, Icon::none, Buttons::ok, "Titel " + c.text);
    EXPECT_EQ(terminal.out.str(), "[Info] Titel " + c.log + "\n" + c.box + "\n[O]K: OK\n") << c.text;

    // On a pipe the bytes stay as they are; message texts get line feeds.
    Console piped("", true);
    piped.ui.logstr(c.text);
    EXPECT_EQ(piped.out.str(), c.text + "\n");
  }
}

TEST(ConsoleUiTest, LogLinesDoNotLandBehindTheStatusLine) {
  Console terminal("", false, true);
  terminal.ui.setStatus("Lese");
  terminal.err.str("");
  terminal.ui.logstr("Zeile 1");
  EXPECT_EQ(terminal.out.str(), "Zeile 1\n");
  // Cleared before the entry, drawn again after it.
  EXPECT_EQ(terminal.err.str(), "\r\x1b[K\rLese\x1b[K");
}

TEST(ConsoleUiTest, WarningsGoToStderrOneLineEachAndTheRunKindToStdout) {
  Console piped("");
  piped.ui.showRunKind(RunKind::import);  // says nothing
  piped.ui.showRunKind(RunKind::trial);
  piped.ui.warn("tarif.txt, Zeile 3: Spalte\tfehlt\r\n\x1b[2J");
  piped.ui.logstr("x");
  EXPECT_EQ(piped.out.str(), "Probelauf: es wird nichts gespeichert\nx\n");
  EXPECT_EQ(piped.err.str(), "Warnung: tarif.txt, Zeile 3: Spalte fehlt   [2J\n");

  // On a terminal the warning takes the status line's place, which then
  // comes back below it.
  Console terminal("", false, true);
  terminal.ui.setStatus("Lese");
  terminal.err.str("");
  terminal.ui.warn("w");
  EXPECT_EQ(terminal.err.str(), "\r\x1b[KWarnung: w\n\rLese\x1b[K");
}

TEST(ConsoleUiTest, ShowsBoxesWithKindTitleTextAndButtons) {
  struct Case {
    std::string text;
    Icon icon;
    Buttons buttons;
    std::string title;
    std::string input;
    Answer answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Fertig!", Icon::none, Buttons::ok, "", "o\n", Answer::ok, "[Info] Tarifupdate\nFertig!\n[O]K: \n"},
      {"Bitte schließen Sie Quintaro", Icon::critical, Buttons::okCancel, "", "a\n", Answer::cancel,
       "[Stopp] Tarifupdate\nBitte schließen Sie Quintaro\n[O]K / [A]bbrechen: \n"},
      {"Möchten Sie?", Icon::question, Buttons::yesNo, "", "j\n", Answer::yes,
       "[Frage] Tarifupdate\nMöchten Sie?\n[J]a / [N]ein: \n"},
      {"Fehler 76\r\rGlobalSubs pathnameof", Icon::critical, Buttons::ok,
       "Microsoft Visual Runtime Fehler in tarifupdate", "ok\n", Answer::ok,
       "[Stopp] Microsoft Visual Runtime Fehler in tarifupdate\nFehler 76\n\nGlobalSubs pathnameof\n[O]K: \n"},
      {"eins\r\nzwei\rdrei", Icon::none, Buttons::ok, "Titel", "x\n?\nO\n", Answer::ok,
       "[Info] Titel\neins\nzwei\ndrei\n[O]K: \n[O]K: \n[O]K: \n"},
  };
  for (const Case& c : cases) {
    Console console(c.input);
    EXPECT_EQ(console.ui.messageBox(c.text, c.icon, c.buttons, c.title), c.answer) << c.text;
    EXPECT_EQ(console.out.str(), c.expected) << c.text;
  }
}

TEST(ConsoleUiTest, AcceptsTheButtonWordsWithoutRegardToCaseAndBlanks) {
  struct Case {
    Buttons buttons;
    std::string input;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {Buttons::yesNo, "j", Answer::yes},       {Buttons::yesNo, "JA", Answer::yes},
      {Buttons::yesNo, "y", Answer::yes},       {Buttons::yesNo, "Yes", Answer::yes},
      {Buttons::yesNo, "  ja  ", Answer::yes},  {Buttons::yesNo, "ja\r", Answer::yes},
      {Buttons::yesNo, "n", Answer::no},        {Buttons::yesNo, "Nein", Answer::no},
      {Buttons::yesNo, "NO", Answer::no},       {Buttons::yesNo, "\tn\t", Answer::no},
      {Buttons::okCancel, "o", Answer::ok},     {Buttons::okCancel, "OK", Answer::ok},
      {Buttons::okCancel, "a", Answer::cancel}, {Buttons::okCancel, "Abbrechen", Answer::cancel},
      {Buttons::okCancel, "c", Answer::cancel}, {Buttons::okCancel, "CANCEL", Answer::cancel},
      {Buttons::ok, "o", Answer::ok},           {Buttons::ok, " Ok ", Answer::ok},
      // An empty answer is OK where OK is the only button, as Enter is in a window.
      {Buttons::ok, "", Answer::ok},            {Buttons::ok, " \t\r", Answer::ok},
  };
  for (const Case& c : cases) {
    Console console(c.input + "\n");
    EXPECT_EQ(console.ui.messageBox("?", Icon::question, c.buttons), c.answer) << "[" << c.input << "]";
  }
}

TEST(ConsoleUiTest, AsksAgainWhenTheAnswerNamesNoButtonOfTheBox) {
  struct Case {
    Buttons buttons;
    std::string input;
    Answer answer;
    int prompts;
  };
  const std::vector<Case> cases = {
      {Buttons::yesNo, "ok\nabbrechen\nvielleicht\nj a\nn\n", Answer::no, 5},
      {Buttons::okCancel, "ja\nnein\n\nc\n", Answer::cancel, 4},
      {Buttons::ok, "ja\ncancel\nOK\n", Answer::ok, 3},
      {Buttons::yesNo, "jaa\nyes\n", Answer::yes, 2},
      // An empty answer names no button where there are two.
      {Buttons::yesNo, "\n \nj\n", Answer::yes, 3},
      {Buttons::okCancel, "\n\r\no\n", Answer::ok, 3},
  };
  const std::string prompts[] = {"[O]K: ", "[O]K / [A]bbrechen: ", "[J]a / [N]ein: "};
  for (const Case& c : cases) {
    Console console(c.input);
    EXPECT_EQ(console.ui.messageBox("Text", Icon::none, c.buttons), c.answer) << c.input;
    std::string expected = "[Info] Tarifupdate\nText\n";
    for (int i = 0; i < c.prompts; ++i) expected += prompts[static_cast<int>(c.buttons)] + "\n";
    EXPECT_EQ(console.out.str(), expected) << c.input;
  }
}

TEST(ConsoleUiTest, TakesTheSafeButtonAtEndOfInput) {
  struct Case {
    Buttons buttons;
    std::string input;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {Buttons::yesNo, "", Answer::no},
      {Buttons::okCancel, "", Answer::cancel},
      {Buttons::ok, "", Answer::ok},
      {Buttons::yesNo, "vielleicht\n", Answer::no},  // wrong answer, then the end
      {Buttons::okCancel, "ja", Answer::cancel},     // last line without line end
  };
  for (const Case& c : cases) {
    Console console(c.input);
    EXPECT_EQ(console.ui.messageBox("Text", Icon::critical, c.buttons), c.answer) << "[" << c.input << "]";
    // The prompt line is ended even so.
    EXPECT_EQ(console.out.str().back(), '\n');
  }
  // A later box finds the input still at its end.
  Console console("j\n");
  EXPECT_EQ(console.ui.messageBox("1", Icon::question, Buttons::yesNo), Answer::yes);
  EXPECT_EQ(console.ui.messageBox("2", Icon::question, Buttons::yesNo), Answer::no);
  EXPECT_EQ(console.ui.messageBox("3", Icon::critical, Buttons::okCancel), Answer::cancel);
}

TEST(ConsoleUiTest, UnattendedAnswersWithoutReadingInput) {
  Console console("n\na\n", true);
  EXPECT_EQ(console.ui.messageBox("Möchten Sie?", Icon::question, Buttons::yesNo), Answer::yes);
  EXPECT_EQ(console.ui.messageBox("Fertig!", Icon::none, Buttons::ok), Answer::ok);
  EXPECT_EQ(console.out.str(),
            "[Frage] Tarifupdate\nMöchten Sie?\n[J]a / [N]ein: Ja\n"
            "[Info] Tarifupdate\nFertig!\n[O]K: OK\n");
  EXPECT_EQ(console.waits, 0);
  std::string unread;
  std::getline(console.in, unread);
  EXPECT_EQ(unread, "n");
}

TEST(ConsoleUiTest, UnattendedRetriesTheCloseProgramPromptFiveTimesThenCancels) {
  Console console("", true);
  const auto close = [&] { return console.ui.messageBox("Bitte schließen", Icon::critical, Buttons::okCancel); };

  // Two rounds: five OKs, each after a pause, then one Cancel.
  std::vector<Answer> answers;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < UnattendedAnswers::kMaxRetries; ++i) answers.push_back(close());
    answers.push_back(close());
  }
  std::vector<Answer> expected;
  for (int round = 0; round < 2; ++round) {
    expected.insert(expected.end(), UnattendedAnswers::kMaxRetries, Answer::ok);
    expected.push_back(Answer::cancel);
  }
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(console.waits, 2 * UnattendedAnswers::kMaxRetries);
  EXPECT_NE(console.out.str().find("[O]K / [A]bbrechen: Abbrechen\n"), std::string::npos);

  // Another kind of box in between starts the count again.
  int oks = 0;
  for (int i = 0; i < 3; ++i) oks += close() == Answer::ok;
  EXPECT_EQ(console.ui.messageBox("Möchten Sie?", Icon::question, Buttons::yesNo), Answer::yes);
  for (int i = 0; i < UnattendedAnswers::kMaxRetries; ++i) oks += close() == Answer::ok;
  EXPECT_EQ(oks, 3 + UnattendedAnswers::kMaxRetries);
  EXPECT_EQ(close(), Answer::cancel);

  console.out.str("");
  EXPECT_EQ(console.ui.messageBox("Fertig!", Icon::none, Buttons::ok), Answer::ok);
  EXPECT_EQ(close(), Answer::ok);
  EXPECT_EQ(console.out.str(),
            "[Info] Tarifupdate\nFertig!\n[O]K: OK\n"
            "[Stopp] Tarifupdate\nBitte schließen\n[O]K / [A]bbrechen: OK\n");
}

TEST(ConsoleUiTest, PumpAndPointerWriteNothing) {
  Console console("", false, true);
  console.ui.pumpEvents();
  console.ui.setPointer(Pointer::hourglass);
  console.ui.setPointer(Pointer::normal);
  EXPECT_EQ(console.out.str(), "");
  EXPECT_EQ(console.err.str(), "");
}

}  // namespace
}  // namespace tu
