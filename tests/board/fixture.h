// The board under test: the real thornwhirl-board program started on a free
// loopback port with a database of the test's own (a SQLite file in a
// temporary folder, or the throw-away PostgreSQL cluster that ./dev
// board-test starts), and the rides the tests send it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bstore.h"

// The database a test runs against.
enum class Database { kSqlite, kPostgres };
const char *DatabaseName(Database database);

// The PostgreSQL cluster's address, or "" when none was started.
std::string PostgresUrl();

// Runs SQL (statements separated by semicolons) on a test's database; gives
// the first column of the rows it gives.
std::vector<std::string> DatabaseSql(Database database, const std::string &url, const std::string &sql);

// A database emptied for one test: a fresh SQLite file, or PostgreSQL's
// schema dropped. Its url is what THORNWHIRL_BOARD_DATABASE takes.
class TestDatabase {
 public:
  explicit TestDatabase(Database database);
  ~TestDatabase();
  const std::string &url() const { return url_; }

 private:
  std::string folder_, url_;
};

// An empty database of the test's kind; skipped on PostgreSQL where none
// was started. A test's own SetUp calls this one first and stops when
// IsSkipped().
class DatabaseTest : public testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    if (GetParam() == Database::kPostgres && PostgresUrl().empty())
      GTEST_SKIP() << "no PostgreSQL (./dev board-test starts one)";
    database_ = std::make_unique<TestDatabase>(GetParam());
  }
  std::unique_ptr<TestDatabase> database_;
};

// A store on it, for tests of the store itself.
class StoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    store_ = BSTOREOpen(database_->url(), 2);
  }
  std::unique_ptr<BSTORE> store_;
};

// One thornwhirl-board process; killed, if still running, at the end.
class Board {
 public:
  // settings: THORNWHIRL_BOARD_* variables (and any other) for this process.
  Board(const std::string &database, std::map<std::string, std::string> settings, bool workerOnly = false);
  ~Board();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  httplib::Client Client() const;
  bool Running();
  void Kill(int signal);  // and wait for it

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string temporary_;  // its TMPDIR: replays killed with their worker leave their homes there
};

// A regression ride's bytes (tests/rides/NAME.twr).
std::string RideBytes(const std::string &name);
std::vector<std::string> RideNames();

// A regression ride's presses recorded afresh by ride_record with how:
// "--edge" (a world of a cheater's choosing), "--old-page" (version 1, as
// the page recorded before the game had a stream of its own) or "" (as the
// game records); with the stream starting at forest (THORNWHIRL_FOREST,
// as from a ticket) unless that is "".
std::string RecordedRide(const std::string &how, const std::string &name, const std::string &forest = "");

// A ride's header score, changed and sealed again so that only a replay can tell.
std::string WithScore(std::string ride, int score);

// A ride's options block replaced by these arguments, sealed again.
std::string WithOptions(const std::string &ride, const std::vector<std::string> &arguments);

// POST /api/rides?name=NAME; the parsed answer and its status.
struct Answer {
  int status = 0;
  nlohmann::json body;
  std::string retryAfter;  // the header, when there is one
};
Answer Submit(const Board &board, const std::string &ride, const std::string &name = "tester");
// The same from another loopback address (127.0.0.2 and on: all reach the board).
Answer SubmitFrom(const Board &board, const std::string &source, const std::string &ride,
                  const std::string &name = "tester");
Answer Get(const Board &board, const std::string &path);
Answer Post(const Board &board, const std::string &path);

// GET /api/rides/ID until it is no longer queued, for up to seconds.
nlohmann::json Verdict(const Board &board, long long id, int seconds = 60);

// What thornwhirl-replay --headless says of a ride: its status and the last
// line of its complaint without program and path.
std::pair<int, std::string> ReplayDirectly(const std::string &ride);

// The programs, as built.
// A path ctest gives the tests (cmake/tests.cmake): a program of the build,
// a file of the source tree. Unset, the tests stop saying so.
std::string TestPath(const char *name);
std::string BoardProgram();
std::string ReplayProgram();
