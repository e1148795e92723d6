// The change report's texts in German notation, shared by its warnings and
// both report formats.
#pragma once

#include <string>
#include <string_view>

#include "base/dates.h"
#include "base/money.h"
#include "import/change_report.h"

namespace tu {

// What a trial run cannot take back: said in the report of every trial run.
inline constexpr const char* kTrialRunSequences =
    "Liegt eine Datenbank auf einem Datenbankserver, rücken dort Sequenzen (die Zähler von Identitätsspalten) "
    "auch im Probelauf weiter: der Server nimmt sie mit der Transaktion nicht zurück.";

// Money in German notation: "12,50", "12,4997", "-3,25"; at least two
// decimals, four where they are needed.
std::string GermanAmount(Money value);
// "d.m.yyyy".
std::string GermanDate(Date date);
// `text` as the report shows it: its control characters visible as on a
// terminal (base/text.h's Visible), TAB as "→" and each byte that is no
// UTF-8 as U+FFFD.
std::string ShownInReport(std::string_view text);
// "1 Auffälligkeit", "2 Auffälligkeiten", "1.234 Auffälligkeiten".
std::string FindingsText(int64_t count);
// What became of the file, as one German phrase ("gespeichert", ...); a
// file stored or tried with warnings says how many ("gespeichert – mit 2
// Auffälligkeiten").
std::string OutcomeText(const FileReport& file);
// " – mit <FindingsText>" for a file with warnings; empty without.
std::string WithFindings(const FileReport& file);
// The line after a file's warnings that it gave more of than it keeps
// (kWarningsKept): "… und 1.234 weitere Warnungen, nicht einzeln
// aufgeführt"; empty when every one is listed.
std::string MoreWarningsText(const FileReport& file);

}  // namespace tu
