#include "board.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bride.h"
#include "bstore.h"
#include "ride.h"

using nlohmann::json;

static const char kUsage[] =
    "usage: thornwhirl-board [--worker]\n"
    "Serves the high-score board (and the game's page) on 127.0.0.1, and\n"
    "verifies each ride by replaying it. --worker only verifies. The settings\n"
    "are environment variables: see the README's Board section.\n";

enum { kBoardMax = 100, kAddressesKept = 10000 };

// A whole number from the environment within [least, most], or the default.
static int _BOARDNumber(const char *name, long least, long most, int *value, std::string *error) {
  const char *text = getenv(name);
  if (text == nullptr || text[0] == '\0') return 1;
  char *end;
  errno = 0;
  const long number = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || number < least || number > most) {
    *error = std::string(name) + " must be a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    return 0;
  }
  *value = static_cast<int>(number);
  return 1;
}

int BOARDSettings(BOARDSETTINGS *s, std::string *error) {
  int leaseSeconds = static_cast<int>(s->verify.leaseMillis / 1000);
  int memoryMiB = static_cast<int>(s->verify.memoryBytes >> 20);
  int proxy = s->behindProxy;
  if (!_BOARDNumber("PORT", 0, 65535, &s->port, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_WORKERS", 0, 64, &s->workers, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_RATE", 0, 1000000, &s->ratePerMinute, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_MAX_MINUTES", 1, 600, &s->maxPlayMinutes, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_TIMEOUT", 1, 600, &s->timeoutSeconds, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_THREADS", 1, 1024, &s->threads, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_LEASE", 1, 86400, &leaseSeconds, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_REPLAY_MEMORY", 0, 1 << 20, &memoryMiB, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_REPLAY_CPU", 1, 86400, &s->verify.cpuMaxSeconds, error) ||
      !_BOARDNumber("THORNWHIRL_BOARD_PROXY", 0, 1, &proxy, error))
    return 0;
  s->verify.leaseMillis = leaseSeconds * 1000LL;
  s->verify.memoryBytes = static_cast<long long>(memoryMiB) << 20;
  s->behindProxy = proxy;
  if (const char *database = getenv("THORNWHIRL_BOARD_DATABASE"); database && database[0]) s->database = database;
  if (const char *page = getenv("THORNWHIRL_BOARD_PAGE")) s->page = page;
  if (const char *origins = getenv("THORNWHIRL_BOARD_ORIGINS")) s->origins = origins;
  if (const char *replay = getenv("THORNWHIRL_BOARD_REPLAY"); replay && replay[0]) {
    s->verify.replay = replay;
  } else {
    // Beside this program, as the build and the install put it.
    std::error_code failed;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    s->verify.replay = (failed ? std::filesystem::path(".") : self.parent_path()) / "thornwhirl-replay";
  }
  if (access(s->verify.replay.c_str(), X_OK) != 0) {
    *error = "no replay program at " + s->verify.replay + " (THORNWHIRL_BOARD_REPLAY)";
    return 0;
  }
  s->verify.replay = std::filesystem::absolute(s->verify.replay).string();
  return 1;
}

namespace {
// The library listens with a backlog of 5: a burst of clients connecting at
// once overflows it and loses connections. The socket is only reachable from
// a derived class.
class Server : public httplib::Server {
 public:
  void DeepenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// Submissions a minute from each address, over a sliding minute.
class RateLimit {
 public:
  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
  bool Allow(const std::string &address, long long now) {
    if (perMinute_ == 0) return true;
    std::lock_guard<std::mutex> hold(lock_);
    if (seen_.size() > kAddressesKept) Forget(now);
    std::deque<long long> &times = seen_[address];
    while (!times.empty() && times.front() <= now - 60000) times.pop_front();
    if (static_cast<int>(times.size()) >= perMinute_) return false;
    times.push_back(now);
    return true;
  }

 private:
  // Addresses quiet for a minute; all of them if that is not enough, which
  // only a flood from very many addresses brings about.
  void Forget(long long now) {
    for (auto at = seen_.begin(); at != seen_.end();)
      at = at->second.empty() || at->second.back() <= now - 60000 ? seen_.erase(at) : std::next(at);
    if (seen_.size() > kAddressesKept) seen_.clear();
  }
  int perMinute_;
  std::mutex lock_;
  std::unordered_map<std::string, std::deque<long long>> seen_;
};
}  // namespace

static std::string _BOARDDate(long long millis) {
  const time_t seconds = static_cast<time_t>(millis / 1000);
  struct tm utc;
  char text[32];
  gmtime_r(&seconds, &utc);
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Text that is not UTF-8 (a replay's message could be) is sent with
// replacement characters rather than failing the answer.
static void _BOARDJson(httplib::Response &res, int status, const json &body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

static void _BOARDRefuse(httplib::Response &res, int status, const std::string &reason) {
  _BOARDJson(res, status, json{{"error", reason}});
}

static json _BOARDRide(const BSTORERIDE &ride) {
  json body = {{"id", ride.id},          {"name", ride.name}, {"status", ride.status},
               {"options", ride.options}, {"date", _BOARDDate(ride.submitted)},
               {"seconds", ride.playMillis / 1000.0}};
  if (ride.status == "verified") body["score"] = ride.score, body["rank"] = ride.rank;
  if (ride.status == "rejected") body["reason"] = ride.reason;
  return body;
}

// A ride id in the address: digits that fit, else none.
static long long _BOARDId(const std::string &text) {
  if (text.empty() || text.size() > 18) return 0;
  return std::stoll(text);
}

static std::string _BOARDAddress(const httplib::Request &req, bool behindProxy) {
  if (behindProxy && req.has_header("X-Forwarded-For")) {
    // The proxy appends the address it saw: the last entry is the one to trust.
    std::string list = req.get_header_value("X-Forwarded-For");
    const size_t comma = list.rfind(',');
    std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
    last.erase(0, last.find_first_not_of(' '));
    if (!last.empty() && last.size() <= 64) return last;
  }
  return req.remote_addr;
}

static void _BOARDRoutes(httplib::Server &server, BSTORE *store, const BOARDSETTINGS &settings, RateLimit *rate) {
  server.Post("/api/rides", [=](const httplib::Request &req, httplib::Response &res) {
    const std::string address = _BOARDAddress(req, settings.behindProxy);
    if (!rate->Allow(address, BSTORENow())) {
      res.set_header("Retry-After", "60");
      return _BOARDRefuse(res, 429,
                          "more than " + std::to_string(settings.ratePerMinute) +
                              " rides a minute from one address: try again in a minute");
    }
    std::string name, reason;
    if (!req.has_param("name")) return _BOARDRefuse(res, 400, "a name is needed (?name=...)");
    if (req.get_param_value_count("name") != 1) return _BOARDRefuse(res, 400, "one name, please");
    if (!BRIDEName(req.get_param_value("name"), &name, &reason)) return _BOARDRefuse(res, 400, reason);
    if (req.body.empty()) return _BOARDRefuse(res, 400, "no ride in the request");
    const auto *bytes = reinterpret_cast<const uint8_t *>(req.body.data());
    RIDEINFO info;
    char error[256];
    if (!RIDECheck(bytes, req.body.size(), &info, error, sizeof error))
      return _BOARDRefuse(res, 400, std::string("not a ride the game can play: ") + error);
    BSTORENEW ride;
    ride.playMillis = static_cast<long long>(BRIDEPlayMillis(bytes, info));
    if (ride.playMillis > settings.maxPlayMinutes * 60000LL)
      return _BOARDRefuse(res, 413, "longer than " + std::to_string(settings.maxPlayMinutes) + " minutes of play");
    ride.sha256 = BRIDESha256(bytes, req.body.size());
    ride.name = name;
    ride.options = BRIDEOptionKey(info);
    ride.address = address;
    ride.bytes = req.body;
    ride.submitted = BSTORENow();
    bool added;
    const long long id = store->Add(ride, &added);
    BSTORERIDE stored;
    if (!store->Find(id, &stored)) throw BSTOREError("a ride just stored is missing");
    json body = _BOARDRide(stored);
    body["duplicate"] = !added;
    _BOARDJson(res, added ? 202 : 200, body);
  });

  server.Get(R"(/api/rides/(\d+))", [=](const httplib::Request &req, httplib::Response &res) {
    BSTORERIDE ride;
    const long long id = _BOARDId(req.matches[1]);
    if (id == 0 || !store->Find(id, &ride)) return _BOARDRefuse(res, 404, "no such ride");
    _BOARDJson(res, 200, _BOARDRide(ride));
  });

  server.Get(R"(/api/rides/(\d+)/ride)", [=](const httplib::Request &req, httplib::Response &res) {
    std::string bytes;
    const long long id = _BOARDId(req.matches[1]);
    if (id == 0 || !store->Bytes(id, &bytes)) return _BOARDRefuse(res, 404, "no such ride on the board");
    res.set_header("Content-Disposition", "attachment; filename=\"ride-" + std::to_string(id) + ".twr\"");
    res.set_content(bytes, "application/octet-stream");
  });

  server.Get("/api/board", [=](const httplib::Request &req, httplib::Response &res) {
    int limit = kBoardMax;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
          (limit = std::stoi(text)) < 1 || limit > kBoardMax)
        return _BOARDRefuse(res, 400, "limit is a number from 1 to 100");
    }
    std::string options;
    if (req.has_param("options") && !BRIDECanonicalKey(req.get_param_value("options"), &options))
      return _BOARDRefuse(res, 400, "options is a list like lives=1,emax=130 of the game's options");
    json rides = json::array();
    for (const BSTORERIDE &ride : store->Board(options, limit)) {
      rides.push_back({{"rank", ride.rank}, {"name", ride.name}, {"score", ride.score},
                       {"date", _BOARDDate(ride.submitted)}, {"id", ride.id}});
    }
    _BOARDJson(res, 200, json{{"options", options}, {"rides", rides}});
  });
}

static void _BOARDServe(httplib::Server &server, BSTORE *store, const BOARDSETTINGS &settings, RateLimit *rate) {
  const int threads = settings.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(RIDE_MAX_BYTES);
  server.set_read_timeout(settings.timeoutSeconds, 0);
  server.set_write_timeout(settings.timeoutSeconds, 0);
  server.set_keep_alive_timeout(settings.timeoutSeconds);
  server.set_keep_alive_max_count(100);
  // The page shows its board parts only where this header says a board served it.
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"X-Thornwhirl-Board", "1"}});
  server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
  server.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
  server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
  _BOARDRoutes(server, store, settings, rate);
  if (!settings.page.empty() && !server.set_mount_point("/", settings.page, {{"Cache-Control", "no-cache"}}))
    fprintf(stderr, "thornwhirl-board: no page folder at %s: serving the board alone\n", settings.page.c_str());
  // A page served elsewhere may use the API when its origin is named.
  const std::string origins = "," + settings.origins + ",";
  const auto allowed = [origins](const httplib::Request &req) {
    const std::string origin = req.get_header_value("Origin");
    return !origin.empty() && origin.find(',') == std::string::npos &&
           (origins == ",*," || origins.find("," + origin + ",") != std::string::npos);
  };
  server.Options(R"(/api/.*)", [allowed](const httplib::Request &req, httplib::Response &res) {
    if (!allowed(req)) return _BOARDRefuse(res, 403, "this origin may not use the board");
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
  });
  server.set_post_routing_handler([allowed](const httplib::Request &req, httplib::Response &res) {
    if (!req.path.starts_with("/api/")) return;
    res.set_header("Cache-Control", "no-store");
    if (allowed(req)) {
      res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
      res.set_header("Vary", "Origin");
    }
  });
  // Answers the library gives by itself (404, 400, 413...) get a reason too.
  server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty()) return;
    const char *reason = res.status == 404   ? "not found"
                         : res.status == 413 ? "more than 4 MiB: longer than any ride"
                         : res.status == 405 ? "not a method this address takes"
                                             : "a request this board does not read";
    _BOARDRefuse(res, res.status, reason);
  });
  server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr thrown) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception &error) {
      what = error.what();
    } catch (...) {
    }
    fprintf(stderr, "thornwhirl-board: %s\n", what.c_str());
    // Only the store fails this way: the request was fine, the board is not.
    res.set_header("Retry-After", "5");
    _BOARDRefuse(res, 503, "the board cannot reach its database; try again soon");
  });
}

int BOARDRun(int argc, char **argv) {
  bool workerOnly = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--worker") == 0) {
      workerOnly = true;
    } else {
      fputs(kUsage, strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 ? stdout : stderr);
      return strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }
  BOARDSETTINGS settings;
  std::string error;
  if (!BOARDSettings(&settings, &error)) {
    fprintf(stderr, "thornwhirl-board: %s\n", error.c_str());
    return 2;
  }
  if (workerOnly && settings.workers == 0) settings.workers = 1;

  // Signals arrive at one thread that stops the rest; the replays start
  // with them unblocked (bverify).
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<BSTORE> store;
  try {
    store = BSTOREOpen(settings.database, settings.threads < 8 ? settings.threads : 8);
  } catch (const BSTOREError &failed) {
    fprintf(stderr, "thornwhirl-board: %s\n", failed.what());
    return 1;
  }

  std::atomic<bool> stop{false};
  Server server;
  RateLimit rate(settings.ratePerMinute);
  std::vector<std::thread> workers;
  for (int i = 0; i < settings.workers; i++) workers.emplace_back(BVERIFYWork, store.get(), settings.verify, &stop);
  std::thread stopper([&] {
    int signal;
    sigwait(&stopping, &signal);
    stop = true;
    server.stop();
  });

  int status = 0;
  if (workerOnly) {
    fprintf(stderr, "thornwhirl-board: %d worker(s) verifying rides from %s\n", settings.workers,
            settings.database.c_str());
    for (std::thread &worker : workers) worker.join();
  } else {
    _BOARDServe(server, store.get(), settings, &rate);
    // Port 0: any free one, said on the first line (the tests read it).
    const int port = settings.port == 0 ? server.bind_to_any_port("127.0.0.1")
                     : server.bind_to_port("127.0.0.1", settings.port) ? settings.port
                                                                        : -1;
    if (port > 0) server.DeepenBacklog();
    if (port <= 0) {
      fprintf(stderr, "thornwhirl-board: cannot listen on 127.0.0.1:%d\n", settings.port);
      status = 1;
    } else {
      printf("The board is on http://127.0.0.1:%d/ (Ctrl-C stops it)\n", port);
      fflush(stdout);
      server.listen_after_bind();
    }
    stop = true;
  }
  // The stopper may still wait for a signal: one more ends it either way.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  for (std::thread &worker : workers) {
    if (worker.joinable()) worker.join();
  }
  return status;
}
