#include "import/report_writer.h"

#include <sstream>

#include "base/text.h"
#include "os/env.h"

namespace tu {

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
  auto endsWith = [&](std::string_view ending) {
    return path.size() > ending.size() &&
           EqualsNoCase(std::string_view(path).substr(path.size() - ending.size()), ending);
  };
  if (endsWith(".html")) return ReportFormat::html;
  if (endsWith(".json")) return ReportFormat::json;
  return std::nullopt;
}

std::string WriteReportFile(const ChangeReport& report, const std::string& hostPath) {
  const std::optional<ReportFormat> format = ReportFormatOf(hostPath);
  if (!format) return "Der Name des Berichts endet weder auf .html noch auf .json";
  std::ostringstream out;
  if (*format == ReportFormat::html) {
    WriteHtmlReport(report, out);
  } else {
    WriteJsonReport(report, out);
  }
  return Env::Default().writeFile(hostPath, out.view());
}

}  // namespace tu
