#include "broutes.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "bride.h"
#include "ride.h"

using nlohmann::json;

enum { kBoardMax = 100 };

static std::string _BROUTESDate(long long millis) {
  const time_t seconds = static_cast<time_t>(millis / 1000);
  struct tm utc;
  char text[32];
  gmtime_r(&seconds, &utc);
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Text that is not UTF-8 (a replay's message could be) is sent with
// replacement characters rather than failing the answer.
static void _BROUTESJson(httplib::Response &res, int status, const json &body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

static void _BROUTESRefuse(httplib::Response &res, int status, const std::string &reason) {
  _BROUTESJson(res, status, json{{"error", reason}});
}

static json _BROUTESRide(const BSTORERIDE &ride) {
  json body = {{"id", ride.id},          {"name", ride.name}, {"status", ride.status},
               {"options", ride.options}, {"date", _BROUTESDate(ride.submitted)},
               {"seconds", ride.playMillis / 1000.0}};
  if (ride.status == "verified") body["score"] = ride.score, body["rank"] = ride.rank;
  if (ride.status == "rejected") body["reason"] = ride.reason;
  return body;
}

// A ride id in the address: digits that fit, else none.
static long long _BROUTESId(const std::string &text) {
  if (text.empty() || text.size() > 18) return 0;
  return std::stoll(text);
}

static std::string _BROUTESAddress(const httplib::Request &req, bool behindProxy) {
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

static void _BROUTESRoutes(httplib::Server &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate) {
  server.Post("/api/rides", [=](const httplib::Request &req, httplib::Response &res) {
    const std::string address = _BROUTESAddress(req, settings.behindProxy);
    if (!BRATEAllow(rate, address, BSTORENow())) {
      res.set_header("Retry-After", "60");
      return _BROUTESRefuse(res, 429,
                            "more than " + std::to_string(settings.ratePerMinute) +
                                " rides a minute from one address: try again in a minute");
    }
    std::string name, reason;
    if (!req.has_param("name")) return _BROUTESRefuse(res, 400, "a name is needed (?name=...)");
    if (req.get_param_value_count("name") != 1) return _BROUTESRefuse(res, 400, "one name, please");
    if (!BRIDEName(req.get_param_value("name"), &name, &reason)) return _BROUTESRefuse(res, 400, reason);
    if (req.body.empty()) return _BROUTESRefuse(res, 400, "no ride in the request");
    const auto *bytes = reinterpret_cast<const uint8_t *>(req.body.data());
    RIDEINFO info;
    char error[256];
    if (!RIDECheck(bytes, req.body.size(), &info, error, sizeof error))
      return _BROUTESRefuse(res, 400, std::string("not a ride the game can play: ") + error);
    BSTORENEW ride;
    ride.playMillis = static_cast<long long>(BRIDEPlayMillis(bytes, info));
    if (ride.playMillis > settings.maxPlayMinutes * 60000LL)
      return _BROUTESRefuse(res, 413, "longer than " + std::to_string(settings.maxPlayMinutes) + " minutes of play");
    if (!BRIDEOptionsTaken(info, &reason)) return _BROUTESRefuse(res, 422, reason);
    ride.sha256 = BRIDESha256(bytes, req.body.size());
    ride.name = name;
    ride.options = BRIDEOptionKey(info);
    ride.address = address;
    ride.submitter = BRIDESubmitter(address);
    ride.result = BRIDEResultKey(ride.options, info);
    ride.work = BVERIFYCpuSeconds(ride.playMillis, settings.verify);
    ride.bytes = req.body;
    ride.submitted = BSTORENow();
    const BSTOREADDED added = store->Add(ride, settings.queue);
    if (added.outcome == BSTORE_SUBMITTER_FULL || added.outcome == BSTORE_QUEUE_FULL) {
      // About when the work ahead is done, by this board's workers.
      const long long wait = std::clamp<long long>(added.queued / std::max(1, settings.workers), 5, 3600);
      res.set_header("Retry-After", std::to_string(wait));
      return added.outcome == BSTORE_SUBMITTER_FULL
                 ? _BROUTESRefuse(res, 429, "your rides already queued take the replay time one sender may have: "
                                            "try again when they are verified")
                 : _BROUTESRefuse(res, 503, "the board has more rides queued than it replays soon: try again later");
    }
    BSTORERIDE stored;
    if (!store->Find(added.id, &stored)) throw BSTOREError("a ride just stored is missing");
    json body = _BROUTESRide(stored);
    body["duplicate"] = added.outcome == BSTORE_DUPLICATE;
    _BROUTESJson(res, added.outcome == BSTORE_ADDED ? 202 : 200, body);
  });

  server.Get(R"(/api/rides/(\d+))", [=](const httplib::Request &req, httplib::Response &res) {
    BSTORERIDE ride;
    const long long id = _BROUTESId(req.matches[1]);
    if (id == 0 || !store->Find(id, &ride)) return _BROUTESRefuse(res, 404, "no such ride");
    _BROUTESJson(res, 200, _BROUTESRide(ride));
  });

  server.Get(R"(/api/rides/(\d+)/ride)", [=](const httplib::Request &req, httplib::Response &res) {
    std::string bytes;
    const long long id = _BROUTESId(req.matches[1]);
    if (id == 0 || !store->Bytes(id, &bytes)) return _BROUTESRefuse(res, 404, "no such ride on the board");
    res.set_header("Content-Disposition", "attachment; filename=\"ride-" + std::to_string(id) + ".twr\"");
    res.set_content(bytes, "application/octet-stream");
  });

  server.Get("/api/board", [=](const httplib::Request &req, httplib::Response &res) {
    int limit = kBoardMax;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
          (limit = std::stoi(text)) < 1 || limit > kBoardMax)
        return _BROUTESRefuse(res, 400, "limit is a number from 1 to 100");
    }
    std::string options;
    if (req.has_param("options") && !BRIDECanonicalKey(req.get_param_value("options"), &options))
      return _BROUTESRefuse(res, 400, "options is a list like lives=1,emax=130 of the game's options");
    json rides = json::array();
    for (const BSTORERIDE &ride : store->Board(options, limit)) {
      rides.push_back({{"rank", ride.rank}, {"name", ride.name}, {"score", ride.score},
                       {"date", _BROUTESDate(ride.submitted)}, {"id", ride.id}});
    }
    _BROUTESJson(res, 200, json{{"options", options}, {"rides", rides}});
  });
}

void BROUTESSetUp(httplib::Server &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate) {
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
  _BROUTESRoutes(server, store, settings, rate);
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
    if (!allowed(req)) return _BROUTESRefuse(res, 403, "this origin may not use the board");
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
    _BROUTESRefuse(res, res.status, reason);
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
    _BROUTESRefuse(res, 503, "the board cannot reach its database; try again soon");
  });
}
