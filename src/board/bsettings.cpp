/*
 * Fills a settings struct from environment variables on top of the defaults it already holds.
 * Numbers pass through one range-checking helper and the proxy list through another, chained so
 * that the first bad value ends the reading with its message in *error. Fields kept in finer units
 * than their variables are converted before the chain and back after it. Last, the replay program
 * is located and must be executable, or the reading fails.
 */
#include "bsettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "brate.h"

// A whole number from the environment within [least, most], or the default.
static int _BSETTINGSNumber(const char *name, long least, long most, int *value, std::string *error) {
  const char *text = getenv(name);
  // Unset and empty both count as success and leave *value as the caller had it.
  if (text == nullptr || text[0] == '\0') return 1;
  char *end;
  errno = 0;
  const long number = strtol(text, &end, 10);
  // "12x" stops at the x and a text of blanks converts nothing, so *end is not the terminator in
  // either. A number too large for a long shows only in errno, which strtol never clears itself,
  // hence the reset above.
  if (*end != '\0' || errno != 0 || number < least || number > most) {
    *error = std::string(name) + " must be a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    return 0;
  }
  *value = static_cast<int>(number);
  return 1;
}

// A list of IP addresses, "127.0.0.1,::1", each written as inet_ntop
// writes it so that it compares with a peer's.
static int _BSETTINGSAddresses(const char *name, std::vector<std::string> *addresses, std::string *error) {
  const char *text = getenv(name);
  if (text == nullptr) return 1;
  const std::string list = text;
  // The last entry ends at list.size(), so start becomes size + 1 and the loop stops: "a,b" goes
  // 0, 2, 4 against a size of 3.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // For an entry of blanks alone the search gives npos and the whole text is erased. The next
    // line then gets npos + 1, which is 0, and erases nothing more. Such entries, like those of a
    // trailing comma, are skipped.
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    start = end + 1;
    if (entry.empty()) continue;
    const std::string address = BRATEAddress(entry);
    if (address.empty()) {
      *error = std::string(name) + ": \"" + entry + "\" is not an IP address";
      return 0;
    }
    addresses->push_back(address);
  }
  return 1;
}

int BSETTINGSRead(BSETTINGS *s, std::string *error) {
  // Each local starts from the default in the variable's unit, because it is written back below
  // even when the variable is unset. A default of 90500 ms thus becomes 90 s and returns as 90000
  // ms.
  int leaseSeconds = static_cast<int>(s->verify.leaseMillis / 1000);
  int memoryMiB = static_cast<int>(s->verify.memoryBytes >> 20);
  int submitterWork = static_cast<int>(s->queue.submitterWork), totalWork = static_cast<int>(s->queue.totalWork);
  int keepHours = static_cast<int>(s->verify.keepRejectedMillis / 3600000);
  // The || stops at the first failure, so its message is the one kept. Fields read before it
  // already hold their new values.
  if (!_BSETTINGSNumber("PORT", 0, 65535, &s->port, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_WORKERS", 0, 64, &s->workers, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_RATE", 0, 1000000, &s->ratePerMinute, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_MAX_MINUTES", 1, 600, &s->maxPlayMinutes, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_TICKET_SLACK", 1, 3600, &s->ticketSlackSeconds, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_TIMEOUT", 1, 600, &s->timeoutSeconds, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_THREADS", 1, 64, &s->threads, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_CONNECTIONS", 1, 100000, &s->connections, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_PER_CLIENT", 1, 100000, &s->perClient, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_LEASE", 1, 86400, &leaseSeconds, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_REPLAY_MEMORY", 0, 1 << 20, &memoryMiB, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_REPLAY_CPU", 1, 86400, &s->verify.cpuMaxSeconds, error) ||
      !_BSETTINGSAddresses("THORNWHIRL_BOARD_PROXIES", &s->proxies, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_QUEUE_ADDRESS", 0, 1 << 30, &submitterWork, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_QUEUE_TOTAL", 0, 1 << 30, &totalWork, error) ||
      !_BSETTINGSNumber("THORNWHIRL_BOARD_KEEP_REJECTED", 0, 24 * 3650, &keepHours, error))
    return 0;
  s->queue = {submitterWork, totalWork};
  // The LL matters: the most allowed, 87600 hours, is 315360000000 ms, far beyond an int.
  s->verify.keepRejectedMillis = keepHours * 3600000LL;
  // The old switch believed any peer: refuse it rather than quietly count
  // every player behind the proxy as one.
  if (getenv("THORNWHIRL_BOARD_PROXY") != nullptr) {
    *error = "THORNWHIRL_BOARD_PROXY is no more: name the proxies' addresses in THORNWHIRL_BOARD_PROXIES";
    return 0;
  }
  s->verify.leaseMillis = leaseSeconds * 1000LL;
  // Widened before the shift, since 1048576 MiB is 2^40 bytes.
  s->verify.memoryBytes = static_cast<long long>(memoryMiB) << 20;
  // An empty database name keeps the default, while an empty page or origins below replaces it.
  if (const char *database = getenv("THORNWHIRL_BOARD_DATABASE"); database && database[0]) s->database = database;
  if (const char *page = getenv("THORNWHIRL_BOARD_PAGE")) s->page = page;
  if (const char *origins = getenv("THORNWHIRL_BOARD_ORIGINS")) s->origins = origins;
  if (const char *replay = getenv("THORNWHIRL_BOARD_REPLAY"); replay && replay[0]) {
    s->verify.replay = replay;
  } else {
    // Beside this program, as the build and the install put it.
    std::error_code failed;
    // A program at /opt/b/bin/board looks for /opt/b/bin/thornwhirl-replay. If the link can't be
    // read, the current directory is used instead.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    s->verify.replay = (failed ? std::filesystem::path(".") : self.parent_path()) / "thornwhirl-replay";
  }
  // access takes the text as a path and does not search PATH, so a bare name means a file in the
  // current directory.
  if (access(s->verify.replay.c_str(), X_OK) != 0) {
    *error = "no replay program at " + s->verify.replay + " (THORNWHIRL_BOARD_REPLAY)";
    return 0;
  }
  // Made absolute so that a later change of directory still finds the same program.
  s->verify.replay = std::filesystem::absolute(s->verify.replay).string();
  return 1;
}
