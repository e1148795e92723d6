#include "db/postgres/connection_file.h"

#include <libpq-fe.h>

#include "db/connection_file.h"
#include "db/postgres/errors.h"
#include "os/env.h"

namespace tu::db::postgres {

namespace {

bool IsConnectionString(const std::string& text) {
  // libpq's message about a string it cannot read may quote any part of it,
  // the password too: it is never asked for.
  PQconninfoOption* options = PQconninfoParse(text.c_str(), nullptr);
  PQconninfoFree(options);
  return options != nullptr;
}

}  // namespace

std::optional<std::string> ReadConnectionFile(const std::string& hostPath) {
  std::optional<std::string> conninfo = FirstConnectionLine(hostPath);
  if (!conninfo || !IsConnectionString(*conninfo)) return std::nullopt;
  return conninfo;
}

bool ShowsPasswordToOthers(const std::string& hostPath) {
  const std::optional<std::string> conninfo = ReadConnectionFile(hostPath);
  return conninfo && !SecretsOf(*conninfo).empty() && Env::Default().readableByOthers(hostPath);
}

}  // namespace tu::db::postgres
