// The change report as JSON, for programs; its fields are listed in the man
// page.
#pragma once

#include <iosfwd>

#include "import/change_report.h"

namespace tu {

void WriteJsonReport(const ChangeReport& report, std::ostream& out);

}  // namespace tu
