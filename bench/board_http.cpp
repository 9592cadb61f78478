// The board under attack, as a public host meets it: GET /api/board (a
// board of 100 rows) from 1, 10 and 50 keep-alive clients, 5 s each, while
//  - 200 slow clients trickle their headers, a byte a second each from 50
//    addresses of their own, coming back whenever the board cuts them off
//    (its deadline is 10 s: the three runs last longer);
//  - a flood of the costliest rides the board takes (COSTLY, an hour of play
//    at its largest screen, each with a header score of its own so that
//    each is replayed by the real program) has filled the queue from as
//    many addresses as its bounds let in, and goes on sending meanwhile;
//  - a fair ride (FAIR), sent after the flood filled the queue, waits for
//    its verdict.
// Against a board this tool starts on DATABASE with its own settings (one
// worker, the queue's bounds, the rate limit), after 300 listed rides are
// stored. Prints the latencies, the fair ride's wait and the board's peak
// memory.
//   board_http BOARD DATABASE COSTLY FAIR
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "boardstart.h"
#include "bride.h"
#include "bstore.h"
#include "bverify.h"

using Clock = std::chrono::steady_clock;
using nlohmann::json;

enum { kSlow = 200, kSlowAddresses = 50, kSeconds = 5, kListed = 300, kFairWait = 120 };

// A connection to the board from a loopback address of the caller's choosing.
static int _Connect(int port, const std::string &from) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &address.sin_addr);
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A slow client's start: the request line and one header, never finished.
static int _Trickle(int port, const std::string &from) {
  const int fd = _Connect(port, from);
  static const char kStart[] = "GET /api/board HTTP/1.1\r\nHost: board\r\n";
  if (fd >= 0) send(fd, kStart, sizeof kStart - 1, MSG_NOSIGNAL);
  return fd;
}

// POST /api/rides from an address; the answer's status and body (0 when none came).
static std::pair<int, std::string> _Submit(int port, const std::string &from, const std::string &ride,
                                           const char *name) {
  const int fd = _Connect(port, from);
  if (fd < 0) return {0, ""};
  std::string request = std::string("POST /api/rides?name=") + name +
                        " HTTP/1.1\r\nHost: board\r\nContent-Type: application/octet-stream\r\n"
                        "Connection: close\r\nContent-Length: " +
                        std::to_string(ride.size()) + "\r\n\r\n" + ride;
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // refused before the end: its answer is waiting
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  const size_t body = answer.find("\r\n\r\n");
  if (answer.size() < 12 || body == std::string::npos) return {0, ""};
  return {std::atoi(answer.c_str() + 9), answer.substr(body + 4)};
}

static long _PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  return -1;
}

static std::string _Read(const char *path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A board of kListed verified rides on the default game's ranked table,
// stored as the board stores them, so that each answer has its 100 rows.
static void _List(const std::string &database) {
  std::unique_ptr<BSTORE> store = BSTOREOpen(database, 1);
  for (int i = 0; i < kListed; i++) {
    BSTORENEW ride;
    ride.bytes = "listed " + std::to_string(i);
    ride.sha256 = BRIDESha256(reinterpret_cast<const uint8_t *>(ride.bytes.data()), ride.bytes.size());
    ride.name = "rider " + std::to_string(i);
    ride.address = ride.submitter = "203.0.113." + std::to_string(i % 250);
    ride.result = "listed " + std::to_string(i);
    ride.work = 2;
    ride.submitted = BSTORENow() - kListed + i;
    ride.playMillis = 60000;
    ride.listing = "ranked";
    ride.note = "";
    const long long id = store->Add(ride, BSTOREBOUNDS()).id;
    store->Finish(id, true, (i * 7919) % 10000, "", ride.submitted);
  }
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: board_http BOARD DATABASE COSTLY FAIR\n");
    return 2;
  }
  const std::string costly = _Read(argv[3]), fair = _Read(argv[4]);
  if (costly.empty() || fair.empty()) return fprintf(stderr, "board_http: no ride in %s or %s\n", argv[3], argv[4]), 2;
  _List(argv[2]);
  pid_t board;
  const int port = BenchStartBoard(argv[1],
                                   {
                                       {"THORNWHIRL_BOARD_DATABASE", argv[2]},
                                       {"THORNWHIRL_BOARD_PER_CLIENT", "64"},  // the keep-alive clients all come from 127.0.0.1
                                   },
                                   &board);
  if (port == 0) return 1;

  // The slow clients: a byte a second each, never idle for long, so only
  // the deadline for a whole request ends them; each comes back at once.
  std::atomic<bool> done{false};
  std::atomic<long> cut{0};
  std::thread slow([&] {
    std::vector<int> fds(kSlow, -1);
    const auto from = [](int i) { return "127.0.7." + std::to_string(1 + i % kSlowAddresses); };
    for (int i = 0; i < kSlow; i++) fds[i] = _Trickle(port, from(i));
    while (!done) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (int i = 0; i < kSlow; i++) {
        pollfd wait = {fds[i], POLLIN, 0};
        if (fds[i] < 0 || poll(&wait, 1, 0) == 1 || send(fds[i], "X", 1, MSG_NOSIGNAL) != 1) {
          if (fds[i] >= 0) close(fds[i]), cut++;
          fds[i] = _Trickle(port, from(i));
        }
      }
    }
    for (int fd : fds) close(fd);
  });

  // The flood: each address sends the costliest ride (a score of its own
  // each time) until its share is full (429), new addresses until the
  // whole queue is (503).
  int score = 1, addresses = 0, queued = 0;
  double seconds = 0;
  const auto flooder = [](int k) { return "127.0.8." + std::to_string(k); };
  for (int status = 202; status != 503 && addresses < 250;) {
    addresses++;
    for (status = 202; status == 202;) {
      const auto [code, body] = _Submit(port, flooder(addresses), BenchWithScore(costly, -score++), "flood");
      status = code;
      if (code == 202) queued++, seconds = json::parse(body).value("seconds", 0.0);
      if (code != 202 && code != 429 && code != 503)
        return fprintf(stderr, "board_http: the flood was answered %d: %s\n", code, body.c_str()), 1;
    }
  }
  const BVERIFYSETTINGS verify;
  printf("flood: %d rides of %.0f s of play (%d processor-seconds of replay each) queued from %d addresses\n", queued,
         seconds, BVERIFYCpuSeconds(static_cast<long long>(seconds * 1000), verify), addresses);

  // The fair ride, last; its verdict watched from now on.
  const auto [sent, answer] = _Submit(port, "127.0.9.1", fair, "fair");
  if (sent != 202) return fprintf(stderr, "board_http: the fair ride was answered %d: %s\n", sent, answer.c_str()), 1;
  const long long fairId = json::parse(answer)["id"].get<long long>();
  const auto fairSent = Clock::now();
  std::atomic<double> fairWait{-1};
  std::string fairStatus = "still queued";
  std::thread watch([&] {
    httplib::Client client("127.0.0.1", port);
    while (Clock::now() - fairSent < std::chrono::seconds(kFairWait)) {
      const auto result = client.Get("/api/rides/" + std::to_string(fairId));
      if (result && result->status == 200) {
        const json body = json::parse(result->body);
        if (body["status"] != "queued") {
          fairStatus = body["status"].get<std::string>() + (body.contains("reason") ? ": " + body["reason"].get<std::string>() : "");
          fairWait = std::chrono::duration<double>(Clock::now() - fairSent).count();
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  // The flood goes on beside the readers, an address at a time.
  std::map<int, int> pressed;
  std::thread press([&] {
    for (int k = 0; !done; k = (k + 1) % addresses) pressed[_Submit(port, flooder(1 + k), BenchWithScore(costly, -score++), "flood").first]++;
  });

  printf("GET /api/board?limit=100 beside %d slow clients (%d addresses) and the flood, %d s each:\n", kSlow,
         kSlowAddresses, kSeconds);
  for (int clients : {1, 10, 50}) {
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int k = 0; k < clients; k++) {
      threads.emplace_back([&, k] {
        httplib::Client mine("127.0.0.1", port);
        mine.set_keep_alive(true);
        mine.set_read_timeout(30);
        while (Clock::now() - start < std::chrono::seconds(kSeconds)) {
          const auto begun = Clock::now();
          const auto result = mine.Get("/api/board?limit=100");
          if (!result || result->status != 200) failed++;
          latencies[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto &each : latencies) all.insert(all.end(), each.begin(), each.end());
    std::sort(all.begin(), all.end());
    printf("  %2d keep-alive client(s): p50 %.1f ms, p99 %.1f ms, max %.1f ms, %.0f requests a second, %d failed\n",
           clients, all[all.size() / 2], all[all.size() * 99 / 100], all.back(),
           static_cast<double>(all.size()) / wall, failed.load());
  }
  done = true;
  press.join();
  slow.join();
  int more = 0;
  for (const auto &[status, count] : pressed) more += count;
  printf("  meanwhile the flood sent %d more:", more);
  for (const auto &[status, count] : pressed) printf(" %d answered %d", count, status);
  printf("; slow clients cut at their deadline: %ld\n", cut.load());
  watch.join();
  if (fairWait >= 0)
    printf("fair ride: %s, %.1f s after it was sent\n", fairStatus.c_str(), fairWait.load());
  else
    printf("fair ride: still queued after %d s\n", kFairWait);
  printf("the board's peak memory: %ld MiB\n", _PeakMiB(board));
  kill(board, SIGTERM);
  int status;
  waitpid(board, &status, 0);
  return fairWait >= 0 && fairWait <= 60 ? 0 : 1;
}
