// The board's HTTP figures: GET /api/board latency (p50, p99) and rate
// from 1, 10 and 50 keep-alive clients, 5 s each, while 200 slow clients
// trickle their headers beside them, a byte a second each from 50 addresses
// of their own, coming back whenever the board cuts them off (its deadline
// is 10 s: the three runs last longer). Against a board this tool
// starts on DATABASE; the board's peak memory at the end.
//   board_http BOARD DATABASE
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
#include <string>
#include <thread>
#include <vector>

#include "boardstart.h"

using Clock = std::chrono::steady_clock;

enum { kSlow = 200, kSlowAddresses = 50, kSeconds = 5 };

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
  static const char kStart[] = "GET /api/board HTTP/1.1\r\nHost: board\r\n";
  send(fd, kStart, sizeof kStart - 1, MSG_NOSIGNAL);
  return fd;
}

static long _PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  return -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: board_http BOARD DATABASE\n");
    return 2;
  }
  pid_t board;
  const int port = BenchStartBoard(argv[1],
                                   {
                                       {"THORNWHIRL_BOARD_DATABASE", argv[2]},
                                       {"THORNWHIRL_BOARD_WORKERS", "0"},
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
    for (int i = 0; i < kSlow; i++) fds[i] = _Connect(port, from(i));
    while (!done) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (int i = 0; i < kSlow; i++) {
        pollfd wait = {fds[i], POLLIN, 0};
        if (fds[i] < 0 || poll(&wait, 1, 0) == 1 || send(fds[i], "X", 1, MSG_NOSIGNAL) != 1) {
          if (fds[i] >= 0) close(fds[i]), cut++;
          fds[i] = _Connect(port, from(i));
        }
      }
    }
    for (int fd : fds) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));

  printf("GET /api/board beside %d slow clients (%d addresses), %d s each:\n", kSlow, kSlowAddresses, kSeconds);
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
    printf("  %2d keep-alive client(s): p50 %.1f ms, p99 %.1f ms, %.0f requests a second, %d failed\n", clients,
           all[all.size() / 2], all[all.size() * 99 / 100], static_cast<double>(all.size()) / wall, failed.load());
  }
  done = true;
  slow.join();
  printf("  slow clients cut at their deadline meanwhile: %ld; the board's peak memory: %ld MiB\n", cut.load(),
         _PeakMiB(board));
  kill(board, SIGTERM);
  int status;
  waitpid(board, &status, 0);
  return 0;
}
