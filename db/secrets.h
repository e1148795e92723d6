// The passwords of one connection: every text that leaves an engine (a
// message, an error description, a trace record) is cleaned of them first.
#pragma once

#include <string>
#include <vector>

namespace tu::db {

class Secrets {
 public:
  void add(std::string secret);
  void addAll(const Secrets& other) {
    for (const std::string& secret : other.secrets_) add(secret);
  }
  // `text` with every secret replaced by "***".
  std::string redact(std::string text) const;
  bool empty() const { return secrets_.empty(); }

 private:
  std::vector<std::string> secrets_;
};

}  // namespace tu::db
