// Starts a thornwhirl-board for a benchmark on a port of the system's
// choosing, with the settings given, and reads the port from its first line;
// and the rides the benchmarks send it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ride.h"

// The board's process in *board; its port, or 0 when it did not start.
inline int BenchStartBoard(const char *program, const std::vector<std::pair<const char *, std::string>> &settings,
                           pid_t *board) {
  int out[2];
  if (pipe(out) != 0) return 0;
  *board = fork();
  if (*board == 0) {
    dup2(out[1], 1);
    close(out[0]);
    for (const auto &[name, value] : settings) setenv(name, value.c_str(), 1);
    setenv("PORT", "0", 1);
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const size_t at = line.find("127.0.0.1:");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 10);
}

// A ride with another score in its header, sealed again: a ride of its own
// to the board (another result), replayed in full and then refused.
inline std::string BenchWithScore(std::string ride, int score) {
  auto *bytes = reinterpret_cast<uint8_t *>(ride.data());
  RIDESeal(bytes, ride.size(), score, RIDEGet32(bytes + 20) | static_cast<uint64_t>(RIDEGet32(bytes + 24)) << 32);
  return ride;
}
