// The rules of ui/ui.h that every front end follows: the texts of the
// kinds of run, and how the progress text and the status line are made to
// fit where a window shows them.
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace tu {
namespace {

TEST(RunKindTexts, EachKindSaysWhatTheRunDoes) {
  struct Case {
    RunKind kind;
    std::string notice, band, caption, title, summaryTitle;
  };
  const Case cases[] = {
      {RunKind::import, "", "", "Tarifupdate", "Tarifupdate", "Zusammenfassung"},
      {RunKind::trial, "Probelauf: es wird nichts gespeichert", "PROBELAUF – es wird nichts gespeichert",
       "Probelauf – Tarifupdate", "Probelauf – Tarifupdate", "Probelauf – Zusammenfassung"},
      {RunKind::undo, "Rücknahme: der letzte Import wird zurückgenommen",
       "RÜCKNAHME – der letzte Import wird zurückgenommen", "Tarifupdate – Letzten Import zurücknehmen",
       "Rücknahme – Tarifupdate", "Rücknahme – Zusammenfassung"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunKindNotice(c.kind), c.notice);
    EXPECT_EQ(RunKindBand(c.kind), c.band);
    EXPECT_EQ(CaptionOf(c.kind), c.caption);
    EXPECT_EQ(RunKindTitle(c.kind, ""), c.title);
    EXPECT_EQ(RunKindTitle(c.kind, kSummaryTitle), c.summaryTitle);
  }
}

size_t Utf8Length(const std::string& text) { return DecodeUtf8(text).size(); }

// A width of one unit a character, as a front end's font would measure.
Fits AtMost(size_t characters) {
  return [characters](const std::string& text) { return Utf8Length(text) <= characters; };
}

TEST(ProgressTextThatFits, ShortensTheFileThenTheDatabaseAndKeepsCountAndPercentage) {
  const Work work{2, 5, "QuintaroDIRF.mdb", "tarif2026-korrektur.txt", 30000};
  const std::string whole = ProgressText(work, 1234, 45);
  ASSERT_EQ(whole, "Datenbank 2 von 5 · QuintaroDIRF.mdb · tarif2026-korrektur.txt · Zeile 1.234 von 30.000 · 45 %");
  struct Case {
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {Utf8Length(whole), whole},
      {Utf8Length(whole) - 1, "Datenbank 2 von 5 · QuintaroDIRF.mdb · tarif2026-k…rektur.txt · Zeile 1.234 von 30.000 · 45 %"},
      // The file at its shortest, then the database.
      {80, "Datenbank 2 von 5 · QuintaroDIRF.mdb · tari….txt · Zeile 1.234 von 30.000 · 45 %"},
      {79, "Datenbank 2 von 5 · Quintar…IRF.mdb · tari….txt · Zeile 1.234 von 30.000 · 45 %"},
      // Then the line, the file and the database are left out.
      {60, "Datenbank 2 von 5 · Quin….mdb · tari….txt · 45 %"},
      {40, "Datenbank 2 von 5 · Quin….mdb · 45 %"},
      {30, "Datenbank 2 von 5 · 45 %"},
      {5, "Datenbank 2 von 5 · 45 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressTextThatFits(work, 1234, 45, AtMost(c.width)), c.shown) << c.width;
  }
  // Names as short as the shortest cut are left as they are.
  const Work shortNames{1, 5, "Q.mdb", "t.txt", 0};
  EXPECT_EQ(ProgressTextThatFits(shortNames, 0, 100, AtMost(35)), "Datenbank 1 von 5 · Q.mdb · 100 %");
}

TEST(ShortenedInTheMiddle, KeepsTheStartAndTheEnd) {
  struct Case {
    std::string text;
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"Die Datenbank wird verwendet.", 40, "Die Datenbank wird verwendet."},
      {"Die Datenbank wird verwendet.", 11, "Die D…ndet."},
      {"Müller & Söhne €€", 6, "Mül…€€"},  // cut between characters
      {"abc", 0, "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenedInTheMiddle(c.text, AtMost(c.width)), c.shown) << c.width;
}

TEST(StatusShown, AVeryLongStatusKeepsItsStartAndItsEnd) {
  EXPECT_EQ(StatusShown("kurz"), "kurz");
  const std::string text = std::string(149, 'x') + "ä" + std::string(100000, 'y') + "é Ende";
  const std::string shown = StatusShown(text);
  EXPECT_LE(shown.size(), kMaxStatus);
  EXPECT_EQ(shown.rfind(std::string(149, 'x') + "…", 0), 0u);  // not inside the "ä"
  EXPECT_EQ(shown.substr(shown.size() - 8), "yé Ende");
  EXPECT_TRUE(IsValidUtf8(shown));
}

TEST(LogSeparator, StandsBetweenDatabasesOnly) {
  const Work first{1, 5, "Quintaro.mdb", "tarif.txt", 0}, second{2, 5, "QuintaroBOLU.mdb", "tarif.txt", 0};
  EXPECT_EQ(LogSeparator(second), "——— Datenbank 2 von 5 · QuintaroBOLU.mdb ———");
  EXPECT_TRUE(StartsAnotherDatabase(first, second, false));
  EXPECT_FALSE(StartsAnotherDatabase(first, second, true));   // nothing to separate
  EXPECT_FALSE(StartsAnotherDatabase(Work{}, first, false));  // the first database
  EXPECT_FALSE(StartsAnotherDatabase(second, second, false));  // the next file of the same
  EXPECT_FALSE(StartsAnotherDatabase(first, Work{}, false));   // nothing named
}

}  // namespace
}  // namespace tu
