// The commands of a transaction whose results can wait, sent with the next
// round trip: what both ways to a PostgreSQL server (libpq, ODBC) do alike
// with them, written once. A connection keeps the waiting units and
// supplies one round trip of exactly the given commands (`send`); Waiting
// sends the units in as few round trips as their failures allow and tells
// each unit's caller of its results, in their order.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "db/server/session.h"

namespace tu::db::server {

// What a round trip met: the first error, the command that raised it, and
// whether the connection is gone with it.
struct Outcome {
  std::optional<Error> failure;
  size_t failedAt = 0;
  bool lost = false;
};

// `Command` is made from a statement's text alone (`Command{sql}`), for the
// savepoints; `Result` is default-constructible.
template <typename Command, typename Result>
class Waiting {
 public:
  // What a command that went out later reports: its results, or its
  // failure. Without `failed` the failure is raised by the call that learns
  // of it.
  struct Later {
    std::function<void(const std::vector<Result>&)> done;
    std::function<void(const Error&)> failed = nullptr;
    // The failure as the caller names it (its statement added); null: as
    // the server sent it.
    std::function<Error(const Error&)> describe = nullptr;
  };
  // Commands that go out together: one caller's, under a savepoint when
  // `guarded`.
  struct Unit {
    std::vector<Command> commands;
    bool guarded = false;
    Later later;
  };
  // One round trip of exactly the commands; the server carries out none
  // after the first that fails, whose error and place go to the outcome.
  using Send = std::function<std::vector<Result>(const std::vector<Command>&, Outcome&)>;

  void add(Unit unit) { units_.push_back(std::move(unit)); }
  size_t size() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  // Dropped unsent, unheard of: the transaction is being rolled back.
  void clear() { units_.clear(); }

  // Sends the waiting units and `current` in round trips until each has
  // its result: after a guarded unit fails, its savepoint is rolled back
  // and the units after it go out again. Returns the results of `current`.
  std::vector<Result> exchange(Unit current, const Send& send) {
    std::deque<Unit> units = std::move(units_);
    units_.clear();
    units.push_back(std::move(current));
    bool currentLeft = true;  // the caller's own unit is units.back()
    std::vector<Result> currentResults;
    // What the waiting units report, in their order, once the round trips
    // are back; and the failure to raise.
    std::vector<std::function<void()>> reports;
    std::optional<Error> raised;
    bool rollBackFirst = false;
    // The savepoint statements of the session rules (session.h).
    const std::vector<std::string> under = UnderSavepoint({});
    const std::vector<std::string> undo = UndoSavepoint();

    while (!units.empty() || rollBackFirst) {
      std::vector<Command> all;
      if (rollBackFirst) {
        for (const std::string& statement : undo) all.push_back(Command{statement});
      }
      const size_t prefix = all.size();
      std::vector<size_t> ends;  // one past each unit's last command in `all`
      for (const Unit& unit : units) {
        if (unit.guarded) all.push_back(Command{under.front()});
        all.insert(all.end(), unit.commands.begin(), unit.commands.end());
        if (unit.guarded) all.push_back(Command{under.back()});
        ends.push_back(all.size());
      }
      Outcome outcome;
      const std::vector<Result> results = all.empty() ? std::vector<Result>{} : send(all, outcome);
      rollBackFirst = false;
      if (outcome.failure && outcome.failedAt < prefix) {
        // The savepoint could not be rolled back: the transaction stays
        // aborted, and the caller sees the first error.
        if (!raised) raised = outcome.failure;
        break;
      }
      size_t u = 0;
      for (size_t begin = prefix; u < units.size(); begin = ends[u], ++u) {
        Unit& unit = units[u];
        const bool isCurrent = currentLeft && u + 1 == units.size();
        if (outcome.failure && outcome.failedAt < ends[u]) break;
        const size_t first = begin + (unit.guarded ? 1 : 0);
        std::vector<Result> own(results.begin() + static_cast<std::ptrdiff_t>(first),
                                results.begin() + static_cast<std::ptrdiff_t>(first + unit.commands.size()));
        if (isCurrent) {
          currentResults = std::move(own);
          currentLeft = false;
        } else if (unit.later.done) {
          reports.push_back([done = std::move(unit.later.done), own = std::move(own)] { done(own); });
        }
      }
      if (u == units.size()) break;  // all carried out

      // Unit u failed. Under its savepoint the failure takes back exactly
      // its commands: a waiting unit that hears of its failure itself is
      // passed over and those after it go out again, after the rollback.
      // Any other failure is raised, and nothing after it is carried out.
      Unit& failed = units[u];
      const bool isCurrent = currentLeft && u + 1 == units.size();
      rollBackFirst = failed.guarded;
      const Error failure = failed.later.describe ? failed.later.describe(*outcome.failure) : *outcome.failure;
      if (failed.guarded && failed.later.failed && !isCurrent) {
        reports.push_back([report = std::move(failed.later.failed), failure] { report(failure); });
        units.erase(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(u) + 1);
      } else {
        raised = failure;
        units.clear();
      }
    }
    for (const std::function<void()>& report : reports) report();
    if (raised) throw *raised;
    return currentResults;
  }

 private:
  std::deque<Unit> units_;
};

}  // namespace tu::db::server
