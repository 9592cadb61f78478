// The board's figures: verification throughput (seconds of play verified per
// processor-second of the board and its replays) and request latency with 50
// concurrent clients, against a board this tool starts.
//   board_load BOARD DATABASE WORKERS RIDES_FOLDER
// Every request goes to 127.0.0.1; the counts are fixed, so the run ends.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boardstart.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

enum { kClients = 50, kRequestsEach = 40, kRidesEach = 6 };

// Processor seconds of a process and of its children that it has waited for.
static double _CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 17; i++)
    if (i >= 14) ticks += std::stod(field);  // utime, stime, cutime, cstime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: board_load BOARD DATABASE WORKERS RIDES_FOLDER\n");
    return 2;
  }
  std::vector<std::string> rides;
  for (const auto &entry : std::filesystem::directory_iterator(argv[4])) {
    std::ifstream file(entry.path(), std::ios::binary);
    rides.emplace_back((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  pid_t board;
  const int port = BenchStartBoard(argv[1],
                                   {
                                       {"THORNWHIRL_BOARD_DATABASE", argv[2]},
                                       {"THORNWHIRL_BOARD_WORKERS", argv[3]},
                                       {"THORNWHIRL_BOARD_RATE", "0"},
                                       {"THORNWHIRL_BOARD_PER_CLIENT", "64"},  // its 50 clients all come from 127.0.0.1
                                       // One address sends everything here: the queue's bounds are for crowds.
                                       {"THORNWHIRL_BOARD_QUEUE_ADDRESS", "0"},
                                       {"THORNWHIRL_BOARD_QUEUE_TOTAL", "0"},
                                   },
                                   &board);
  if (port == 0) return 1;
  const auto client = [port] {
    httplib::Client made("127.0.0.1", port);
    made.set_read_timeout(60);
    return made;
  };

  // Throughput: every regression ride and variants with other header scores
  // (replayed in full, then refused), until the queue is empty.
  std::vector<long long> ids;
  const double cpuBefore = _CpuSeconds(board);
  const auto start = Clock::now();
  for (int variant = 0; variant < 8; variant++) {
    for (const std::string &ride : rides) {
      auto sent = client().Post("/api/rides?name=bench", variant ? BenchWithScore(ride, -variant) : ride,
                                "application/octet-stream");
      if (!sent || sent->status != 202) return fprintf(stderr, "board_load: a ride was not taken\n"), 1;
      ids.push_back(json::parse(sent->body)["id"].get<long long>());
    }
  }
  double played = 0;
  for (long long id : ids) {
    for (;;) {
      auto asked = client().Get("/api/rides/" + std::to_string(id));
      const json body = json::parse(asked->body);
      if (body["status"] != "queued") {
        played += body["seconds"].get<double>();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = _CpuSeconds(board) - cpuBefore;
  printf("verification: %zu rides, %.0f s of play in %.2f s of processor time and %.2f s of wall time:\n"
         "  %.0f s of play per processor-second, %.0f per wall-second\n",
         ids.size(), played, cpu, wall, played / cpu, played / wall);

  // Latency: 50 clients at once, each reading the board and a ride's status
  // and now and then sending a ride (which the workers replay meanwhile).
  std::vector<std::vector<double>> latencies(kClients);
  std::vector<std::thread> clients;
  const auto loadStart = Clock::now();
  for (int k = 0; k < kClients; k++) {
    clients.emplace_back([&, k] {
      httplib::Client mine = client();
      for (int r = 0; r < kRequestsEach; r++) {
        const auto begun = Clock::now();
        const auto ask = [&]() {
          if (r % (kRequestsEach / kRidesEach) == 0)
            return mine.Post("/api/rides?name=load",
                             BenchWithScore(rides[r % rides.size()], 1000 + k * kRequestsEach + r),
                             "application/octet-stream");
          if (r % 2) return mine.Get("/api/board?limit=100");
          return mine.Get("/api/rides/" + std::to_string(ids[r % ids.size()]));
        };
        const httplib::Result result = ask();
        if (!result || result->status >= 500) fprintf(stderr, "board_load: request failed\n");
        latencies[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
      }
    });
  }
  for (std::thread &thread : clients) thread.join();
  const double loadWall = std::chrono::duration<double>(Clock::now() - loadStart).count();
  std::vector<double> all;
  for (const auto &each : latencies) all.insert(all.end(), each.begin(), each.end());
  std::sort(all.begin(), all.end());
  printf("latency: %zu requests from %d clients in %.2f s: p50 %.1f ms, p99 %.1f ms\n", all.size(), kClients,
         loadWall, all[all.size() / 2], all[all.size() * 99 / 100]);

  kill(board, SIGTERM);
  int status;
  waitpid(board, &status, 0);
  return 0;
}
