/*
 * Runs the board as a child process against a database prepared for the test and talks to it over
 * HTTP on the loopback address. A test makes a TestDatabase first, hands its URL to a Board, then
 * sends rides and polls for the verdict through the port that the Board read from the child's
 * output. Other helpers load, alter or record ride bytes, or run the replay program without a
 * board. Programs and data are found through environment variables, and a required one that is
 * missing aborts the test run.
 */
#include "fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ride.h"

extern char **environ;

const char *DatabaseName(Database database) { return database == Database::kSqlite ? "SQLite" : "PostgreSQL"; }

std::string PostgresUrl() {
  const char *url = getenv("THORNWHIRL_BOARD_TEST_POSTGRESQL");
  return url ? url : "";
}

// An empty value counts as unset. The abort ends the whole process, so a caller cannot catch it
// and carry on.
std::string TestPath(const char *name) {
  const char *path = getenv(name);
  if (path == nullptr || path[0] == '\0') {
    fprintf(stderr, "%s is not set: run the board's tests through ctest\n", name);
    abort();
  }
  return path;
}

std::string BoardProgram() { return TestPath("THORNWHIRL_TEST_BOARD_PROGRAM"); }

std::string ReplayProgram() {
  const char *replay = getenv("THORNWHIRL_BOARD_REPLAY");
  return replay && replay[0] ? replay : TestPath("THORNWHIRL_TEST_REPLAY_PROGRAM");
}

// Gives the first column of each row as text, with NULL as an empty string; a statement without
// rows gives an empty vector. Database errors are thrown after the connection is closed.
std::vector<std::string> DatabaseSql(Database database, const std::string &url, const std::string &sql) {
  std::vector<std::string> rows;
  if (database == Database::kSqlite) {
    sqlite3 *db = nullptr;
    char *message = nullptr;
    // Without captures the lambda converts to the C callback SQLite expects, so the vector travels
    // through the void pointer. A nonzero return would stop the query.
    const auto row = [](void *rows, int, char **values, char **) {
      static_cast<std::vector<std::string> *>(rows)->push_back(values[0] ? values[0] : "");
      return 0;
    };
    const bool done = sqlite3_open(url.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), row, &rows, &message) == SQLITE_OK;
    // The text is copied before the handle that may own it is closed. A failed open leaves message
    // null, and the handle then supplies the error.
    const std::string error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    if (!done) throw std::runtime_error("SQLite: " + error);
    return rows;
  }
  PGconn *connection = PQconnectdb(url.c_str());
  // After a failed connection PQexec returns null, which PQresultStatus reports as a fatal error,
  // so the final status check covers that case too.
  PGresult *result = PQexec(connection, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  for (int row = 0; status == PGRES_TUPLES_OK && row < PQntuples(result); row++)
    rows.push_back(PQgetvalue(result, row, 0));
  const std::string error = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error("PostgreSQL: " + error);
  return rows;
}

// SQLite gets a new folder for each object. PostgreSQL is one shared database whose public schema
// is dropped with all its contents, so two tests must not use it at once, and the URL must name a
// database that can be lost.
TestDatabase::TestDatabase(Database database) {
  if (database == Database::kSqlite) {
    char pattern[] = "/tmp/thornwhirl-board-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    url_ = folder_ + "/board.sqlite";
    return;
  }
  url_ = PostgresUrl();
  PGconn *connection = PQconnectdb(url_.c_str());
  // PQexec runs both statements in one transaction and stops at the first failure, so this one
  // result stands for both.
  PGresult *result = PQexec(connection, "DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
  const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
  const std::string message = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (!done) throw std::runtime_error("cannot empty the PostgreSQL database: " + message);
}

TestDatabase::~TestDatabase() {
  std::error_code ignored;
  // The folder is empty for PostgreSQL. The error_code form keeps a failed removal from throwing
  // out of the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// Settings given by the caller win, because emplace leaves an existing key alone. With workerOnly
// no port is read, so such a board cannot be reached through Client.
Board::Board(const std::string &database, std::map<std::string, std::string> settings, bool workerOnly) {
  settings.emplace("THORNWHIRL_BOARD_DATABASE", database);
  // Port 0 lets the system pick a free port, which is why the port has to be read back from the
  // output below.
  settings.emplace("PORT", "0");
  settings.emplace("THORNWHIRL_BOARD_PAGE", "");
  // The tests' crowds all come from 127.0.0.1: the cap on one client's
  // connections has tests of its own.
  settings.emplace("THORNWHIRL_BOARD_PER_CLIENT", "100");
  char temporary[] = "/tmp/thornwhirl-board-run-XXXXXX";
  if (mkdtemp(temporary) == nullptr) throw std::runtime_error("no temporary folder");
  temporary_ = temporary;
  settings.emplace("TMPDIR", temporary_);
  std::vector<std::string> environment;
  // Inherited variables that the settings name are left out, so no name appears twice with two
  // values.
  for (char **entry = environ; *entry; entry++) {
    const std::string text = *entry;
    if (!settings.count(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto &[name, value] : settings) environment.push_back(name + "=" + value);
  std::vector<char *> envp;
  // These pointers refer to the strings inside environment, which must not change again before
  // execve.
  for (std::string &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = BoardProgram(), worker = "--worker";
  char *argv[] = {program.data(), workerOnly ? worker.data() : nullptr, nullptr};

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("no pipe");
  // The argument and environment arrays are built before the fork, so the child has nothing to
  // allocate before execve.
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve(program.c_str(), argv, envp.data());
    // Reached when execve fails; _exit skips the exit handlers and buffered output copied from the
    // parent.
    _exit(127);
  }
  // While the parent held a write end, the read loop below would never see the end of the output
  // of a child that died early.
  close(out[1]);
  if (workerOnly) {
    close(out[0]);
    return;
  }
  // The first line names the port; the rest of the output is not read.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const size_t at = line.find("127.0.0.1:");
  if (at == std::string::npos) throw std::runtime_error("the board did not start: " + line);
  // The marker is 10 characters long, and stoi stops at the first character that is not a digit.
  port_ = std::stoi(line.substr(at + 10));
}

Board::~Board() {
  // The process is killed and reaped first, so it cannot write into the folder during its removal.
  if (pid_ > 0) Kill(SIGKILL);
  std::error_code ignored;
  std::filesystem::remove_all(temporary_, ignored);
}

// A finished child is reaped here, and pid_ becomes -1 so that a later Kill cannot signal an
// unrelated process that got the same number.
bool Board::Running() {
  if (pid_ <= 0) return false;
  int status;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// Blocks until the child has ended, so the signal must be one that ends it. Calling it again does
// nothing.
void Board::Kill(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

httplib::Client Board::Client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30);
  client.set_write_timeout(30);
  return client;
}

std::string RideBytes(const std::string &name) {
  std::ifstream file(TestPath("THORNWHIRL_TEST_RIDES") + "/" + name + ".twr", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  if (bytes.str().empty()) throw std::runtime_error("no ride " + name);
  return bytes.str();
}

std::vector<std::string> RideNames() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(TestPath("THORNWHIRL_TEST_RIDES")))
    names.push_back(entry.path().stem().string());
  // Directory order is unspecified; sorting makes the order repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Works on its own copy. The 64-bit picture value is read from bytes 20 to 27, low word first, and
// sealed in again unchanged, so the ride needs at least 28 bytes.
std::string WithScore(std::string ride, int score) {
  auto *bytes = reinterpret_cast<uint8_t *>(ride.data());
  const uint64_t picture = RIDEGet32(bytes + 20) | static_cast<uint64_t>(RIDEGet32(bytes + 24)) << 32;
  RIDESeal(bytes, ride.size(), score, picture);
  return ride;
}

// Swaps the option block for the given arguments, each ended by a zero byte, and seals the ride
// with its old score and picture hash. The ride must pass RIDECheck first, since that supplies the
// offsets.
std::string WithOptions(const std::string &ride, const std::vector<std::string> &arguments) {
  RIDEINFO info;
  char error[128];
  if (!RIDECheck(reinterpret_cast<const uint8_t *>(ride.data()), ride.size(), &info, error, sizeof error))
    throw std::runtime_error(error);
  std::string block;
  for (const std::string &argument : arguments) block += argument + '\0';
  std::string changed = ride.substr(0, info.options - 2);
  // The block's length sits in the two bytes before it, low byte first: 300 is written as 2C 01.
  // The block must therefore stay below 65536 bytes.
  changed += static_cast<char>(block.size() & 0xFF);
  changed += static_cast<char>(block.size() >> 8);
  changed += block + ride.substr(info.entries);
  auto *bytes = reinterpret_cast<uint8_t *>(changed.data());
  RIDESeal(bytes, changed.size(), info.score, info.pictureHash);
  return changed;
}

// Without a reply the status keeps its initial value and the body carries the transport error. A
// reply that is not JSON gives a discarded value instead of an exception.
static Answer _Answer(const httplib::Result &result) {
  Answer answer;
  if (!result) {
    answer.body = {{"error", httplib::to_string(result.error())}};
    return answer;
  }
  answer.status = result->status;
  answer.retryAfter = result->get_header_value("Retry-After");
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

Answer Submit(const Board &board, const std::string &ride, const std::string &name) {
  httplib::Client client = board.Client();
  return _Answer(client.Post(httplib::append_query_params("/api/rides", {{"name", name}}), ride,
                             "application/octet-stream"));
}

// Speaks HTTP over its own socket, bound to source, so the board sees that address as the
// client's. A failed bind or connect is reported in the body, as _Answer does.
Answer SubmitFrom(const Board &board, const std::string &source, const std::string &ride, const std::string &name) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in from = {}, to = {};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(board.port()));
  const struct timeval timeout = {30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Answer answer;
  if (bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
    close(fd);
    answer.body = {{"error", std::string("cannot connect from ") + source}};
    return answer;
  }
  // Asking the board to close the connection lets the receive loop end with the reply instead of
  // waiting for the 30-second timeout.
  const std::string request = "POST " + httplib::append_query_params("/api/rides", {{"name", name}}) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: " + std::to_string(ride.size()) + "\r\nConnection: close\r\n\r\n" + ride;
  // One send may take just part of the request. MSG_NOSIGNAL turns a closed connection into an
  // error return, and a reply already sent can still be read afterwards.
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t wrote = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) break;
    sent += static_cast<size_t>(wrote);
  }
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  const size_t end = text.find("\r\n\r\n");
  // A status line such as "HTTP/1.1 200" needs 12 characters, with the code at positions 9 to 11.
  if (text.size() < 12 || end == std::string::npos) return answer;
  answer.status = std::stoi(text.substr(9, 3));
  const std::string head = text.substr(0, end);
  const size_t retry = head.find("\r\nRetry-After: ");
  // The header name with its line break and space takes 15 characters. As the last header it has
  // no line break after it, and substr then stops at the end of head.
  if (retry != std::string::npos) answer.retryAfter = head.substr(retry + 15, head.find("\r\n", retry + 15) - retry - 15);
  answer.body = nlohmann::json::parse(text.substr(end + 4), nullptr, false);
  return answer;
}

Answer Get(const Board &board, const std::string &path) {
  httplib::Client client = board.Client();
  return _Answer(client.Get(path));
}

Answer Post(const Board &board, const std::string &path) {
  httplib::Client client = board.Client();
  return _Answer(client.Post(path));
}

// Asks at least once, then every 100 ms while the ride is queued. At the deadline it returns the
// last body without throwing, so callers must check the status in it.
nlohmann::json Verdict(const Board &board, long long id, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Answer answer = Get(board, "/api/rides/" + std::to_string(id));
    if (answer.status == 200 && answer.body.value("status", "") != "queued") return answer.body;
    if (std::chrono::steady_clock::now() > deadline) return answer.body;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string RecordedRide(const std::string &how, const std::string &name, const std::string &forest) {
  char folder[] = "/tmp/thornwhirl-record-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
  const std::string program = TestPath("THORNWHIRL_TEST_RIDE_RECORD");
  const pid_t child = fork();
  if (child == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    // Set after the fork, so the test process keeps its own environment.
    if (!forest.empty()) setenv("THORNWHIRL_FOREST", forest.c_str(), 1);
    // The program path is used again after this change of folder, so it should be absolute.
    if (chdir(std::filesystem::path(program).parent_path().c_str()) != 0) _exit(127);
    // An empty how is left out altogether, not passed as an empty argument.
    if (how.empty())
      execl(program.c_str(), program.c_str(), folder, name.c_str(), static_cast<char *>(nullptr));
    else
      execl(program.c_str(), program.c_str(), how.c_str(), folder, name.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0);
  std::ostringstream bytes;
  bytes << std::ifstream(std::string(folder) + "/" + name + ".twr", std::ios::binary).rdbuf();
  // Removed before the checks, so a failed recording leaves no folder behind.
  std::filesystem::remove_all(folder);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.str().empty())
    throw std::runtime_error("ride_record " + how + " " + name + " made no ride (forest " + forest + ")");
  return bytes.str();
}

// Returns the exit code, or -1 if a signal ended the program, with the last line of its error
// output.
std::pair<int, std::string> ReplayDirectly(const std::string &ride) {
  char folder[] = "/tmp/thornwhirl-replay-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
  const std::string path = std::string(folder) + "/ride.twr";
  std::ofstream(path, std::ios::binary) << ride;
  int err[2];
  if (pipe(err) != 0) throw std::runtime_error("no pipe");
  const std::string program = ReplayProgram();
  const pid_t child = fork();
  if (child == 0) {
    dup2(err[1], 2);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    close(err[0]);
    close(err[1]);
    setenv("HOME", folder, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(std::filesystem::path(program).parent_path().c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), "--headless", path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(err[0]);
  int status;
  // The wait follows the reading, because a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  std::filesystem::remove_all(folder);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Trailing line breaks are already gone, so this is the last line with text. The prefixes come
  // off in order: "thornwhirl-replay: ", then the ride's path, leaving the bare message.
  std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  for (const std::string &prefix : {std::string("thornwhirl-replay: "), path + ": "}) {
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, line};
}
