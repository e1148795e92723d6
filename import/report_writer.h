// The change report as a file, in the format its name asks for: the HTML
// page of report_html.h or the JSON of report_json.h.
#pragma once

#include <optional>
#include <string>

#include "import/change_report.h"
#include "import/report_html.h"
#include "import/report_json.h"

namespace tu {

enum class ReportFormat { html, json };

// The format a report file name asks for by its ending, ".html" or ".json"
// without regard to case; nullopt for any other name.
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// Writes the report to `hostPath` in the format its name asks for, as a
// whole (Env::writeFile): a link there is replaced, never followed, and a
// report that cannot be written completely leaves the old one as it was.
// Returns the empty text, or what went wrong.
std::string WriteReportFile(const ChangeReport& report, const std::string& hostPath);

}  // namespace tu
