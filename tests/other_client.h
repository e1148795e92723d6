// Another client of a practice database, as a workstation of the practice
// would be one, on either engine: on SQLite a connection in a read
// transaction (or holding the file exclusively), on the server a session
// connected to the database (in a read transaction, or holding a table
// exclusively). While it is there, the import cannot open the database.
#pragma once

#include <memory>
#include <string>

namespace tu::test {

class OtherClient {
 public:
  enum class Hold { readTransaction, exclusiveLock };

  // Connects to what lies at `path` and holds it; throws std::runtime_error
  // when it cannot.
  OtherClient(const std::string& path, Hold hold = Hold::readTransaction);
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // Ends the transaction and disconnects; safe to call twice.
  void release();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tu::test
