// The change report as a self-contained HTML page, German, for reading and
// printing.
#pragma once

#include <iosfwd>

#include "import/change_report.h"

namespace tu {

// One page: the warnings first, a summary of every database and file, then
// one table per file with its Tarife rows and repriced treatments. All
// styles are in the page; it loads nothing.
void WriteHtmlReport(const ChangeReport& report, std::ostream& out);

}  // namespace tu
