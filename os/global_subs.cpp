#include "os/global_subs.h"

#include "base/text.h"
#include "os/env.h"

namespace tu {

std::string computername() {
  const std::string value = Env::Default().variable("COMPUTERNAME").value_or("");
  std::string name = UpperCase(TrimBlanks(value));
  return name.empty() ? "DEMO" : name;
}

std::string username() {
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "unbekannt";
}

std::string pathnameof(std::string_view path) {
  size_t last = path.rfind('\\');
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

}  // namespace tu
