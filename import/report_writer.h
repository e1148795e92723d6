// The change report as a file: a self-contained HTML page (German, for
// reading and printing) or JSON (for programs; its fields are listed in the
// man page).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "import/change_report.h"

namespace tu {

enum class ReportFormat { html, json };

// The format a report file name asks for by its ending, ".html" or ".json"
// without regard to case; nullopt for any other name.
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// What became of a file, in German, as the report's overview says it:
// "gespeichert", "nicht eingespielt (Antwort Nein)", ...
std::string OutcomeText(const FileReport& file);

// One page: the warnings first, a summary of every database and file, then
// one table per file with its Tarife rows and repriced treatments. All
// styles are in the page; it loads nothing.
void WriteHtmlReport(const ChangeReport& report, std::ostream& out);

void WriteJsonReport(const ChangeReport& report, std::ostream& out);

// Writes the report to `hostPath` in the format its name asks for. Returns
// the empty text, or what went wrong (German) when the file could not be
// written completely.
std::string WriteReportFile(const ChangeReport& report, const std::string& hostPath);

}  // namespace tu
