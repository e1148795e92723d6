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

// One page: the warnings first, a summary of every database and file, then
// one table per file with its Tarife rows and repriced treatments. All
// styles are in the page; it loads nothing.
void WriteHtmlReport(const ChangeReport& report, std::ostream& out);

void WriteJsonReport(const ChangeReport& report, std::ostream& out);

// Writes the report to `hostPath` in the format its name asks for, as a
// whole (ReplaceFile): a link there is replaced, never followed, and a
// report that cannot be written completely leaves the old one as it was.
// Returns the empty text, or what went wrong.
std::string WriteReportFile(const ChangeReport& report, const std::string& hostPath);

}  // namespace tu
