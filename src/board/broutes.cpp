#include "broutes.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bcache.h"
#include "bhttp.h"
#include "bride.h"
#include "bticket.h"
#include "forest.h"
#include "ride.h"

using nlohmann::json;

enum {
  kBoardMax = 100,
  // A table's answer is served from memory for this long at most, or until
  // a ride is listed here (bcache.h); tables kept at once.
  kBoardLifeMillis = 1000,
  kBoardsKept = 256,
};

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
static std::string _BROUTESText(const json &body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

static void _BROUTESJson(httplib::Response &res, int status, const json &body) {
  res.status = status;
  res.set_content(_BROUTESText(body), "application/json");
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
  // Positions go as text: a page's JSON keeps whole numbers to 2^53 only.
  if (ride.forest >= 0) body["forest"] = std::to_string(ride.forest);
  body["table"] = ride.listing;
  if (ride.listing != "ranked") body["unranked"] = ride.note;
  return body;
}

// A ride id in the address: digits that fit, else none.
static long long _BROUTESId(const std::string &text) {
  if (text.empty() || text.size() > 18) return 0;
  return std::stoll(text);
}

// The client's address: the peer's, unless the peer is a proxy we name.
// Each proxy appends the address it saw, so the list is read from the right
// and the first entry that is not one of ours is the client; what is left
// of it anyone could have written.
static std::string _BROUTESAddress(const httplib::Request &req, const std::vector<std::string> &proxies) {
  const auto ours = [&](const std::string &address) {
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
  };
  std::string address = req.remote_addr;
  if (!ours(address)) return address;
  std::string list;
  const auto [first, last] = req.headers.equal_range("X-Forwarded-For");
  for (auto header = first; header != last; ++header) list += (list.empty() ? "" : ",") + header->second;
  while (!list.empty()) {
    const size_t comma = list.rfind(',');
    std::string entry = comma == std::string::npos ? list : list.substr(comma + 1);
    list.erase(comma == std::string::npos ? 0 : comma);
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    const std::string written = BRATEAddress(entry);
    if (written.empty()) break;  // a proxy of ours writes addresses: the rest is not its
    address = written;
    if (!ours(address)) break;
  }
  return address;
}

// The table a board's address names: table=ranked (the default), unranked,
// or day with date=YYYY-MM-DD (today's, by default); gives 0 after refusing.
static int _BROUTESTable(const httplib::Request &req, std::string *listing, httplib::Response *res) {
  const std::string table = req.has_param("table") ? req.get_param_value("table") : "ranked";
  if (table == "ranked" || table == "unranked") {
    *listing = table;
    return 1;
  }
  if (table != "day") {
    _BROUTESRefuse(*res, 400, "table is ranked, unranked or day");
    return 0;
  }
  *listing = req.has_param("date") ? req.get_param_value("date") : BTICKETDate(BSTORENow());
  if (BTICKETDateStart(*listing) < 0) {
    _BROUTESRefuse(*res, 400, "date is a day like 2026-12-17");
    return 0;
  }
  return 1;
}

// Tickets for ranked games and the day's forest.
static void _BROUTESTickets(BHTTPSERVER &server, BSTORE *store, const BSETTINGS &settings,
                            const std::string &secret) {
  // A limit of their own, as many a minute as rides: a page renews its
  // ticket while its title waits, which must not cost its player a ride.
  auto rate = std::make_shared<BRATE>();
  rate->perMinute = settings.ratePerMinute;
  server.Post("/api/tickets", [=](const httplib::Request &req, httplib::Response &res) {
    const std::string address = _BROUTESAddress(req, settings.proxies);
    const long long now = BSTORENow();
    if (!BRATEAllow(rate.get(), address, now)) {
      res.set_header("Retry-After", "60");
      return _BROUTESRefuse(res, 429,
                            "more than " + std::to_string(settings.ratePerMinute) +
                                " tickets a minute from one address: try again in a minute");
    }
    const long long slack = settings.ticketSlackSeconds * 1000LL;
    const uint64_t position = BTICKETDraw();
    // A ticket unused past the longest ride and its slack can list nothing.
    store->AddTicket(static_cast<long long>(position), now, address, now - settings.maxPlayMinutes * 60000LL - slack);
    _BROUTESJson(res, 201, json{{"forest", std::to_string(position)}, {"issued", _BROUTESDate(now)},
                                {"window", settings.ticketSlackSeconds}});
  });

  server.Get("/api/day", [=](const httplib::Request &, httplib::Response &res) {
    const std::string date = BTICKETDate(BSTORENow());
    _BROUTESJson(res, 200, json{{"date", date}, {"forest", std::to_string(BTICKETDay(secret, date))}});
  });
}

// Where version-1 rides' draws begin, looked up in one index (forest.h: about
// 20 MB), built when the first such ride comes.
static const FORESTINDEX *_BROUTESForestIndex() {
  static const FORESTINDEX *index = FORESTIndexNew();
  return index;
}

static void _BROUTESRoutes(BHTTPSERVER &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate,
                           const std::string &secret) {
  server.Post("/api/rides", [=](const httplib::Request &req, httplib::Response &res) {
    const std::string address = _BROUTESAddress(req, settings.proxies);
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
    // The world before the presses: cheap, so checked here rather than queued.
    if (!RIDECheckForest(bytes, &info, info.version == 1 ? _BROUTESForestIndex() : nullptr, error, sizeof error))
      return _BROUTESRefuse(res, 422, error);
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
    const bool placed = info.version >= 2;
    const BTICKETLISTING listing = BTICKETList(store, secret, placed, info.position, ride.sha256, ride.submitted,
                                               ride.playMillis, settings.ticketSlackSeconds * 1000LL);
    if (listing.refused) return _BROUTESRefuse(res, 409, listing.note);
    ride.forest = placed && info.position <= INT64_MAX ? static_cast<long long>(info.position) : -1;
    ride.listing = listing.table;
    ride.note = listing.note;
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

  auto boards = std::make_shared<BCACHE>(kBoardLifeMillis, kBoardsKept);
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
    std::string listing;
    if (!_BROUTESTable(req, &listing, &res)) return;
    // The count first: a ride listed while the answer is made makes it old.
    const long long listings = store->Listings();
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::string key = options + "\n" + listing + "\n" + std::to_string(limit);
    res.status = 200;
    res.set_content(boards->Get(key, listings, now,
                                [&] {
                                  json rides = json::array();
                                  for (const BSTORERIDE &ride : store->Board(options, listing, limit)) {
                                    rides.push_back({{"rank", ride.rank}, {"name", ride.name}, {"score", ride.score},
                                                     {"date", _BROUTESDate(ride.submitted)}, {"id", ride.id}});
                                  }
                                  json body = {{"options", options}, {"rides", rides}, {"table", listing}};
                                  if (listing != "ranked" && listing != "unranked")
                                    body["table"] = "day", body["date"] = listing;
                                  return _BROUTESText(body);
                                }),
                    "application/json");
  });
}

// The page's scripts, styles and pictures from its own origin only; the
// game compiles its WebAssembly, which is all the evaluating it does; no
// framing by other sites.
static const char kPagePolicy[] =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

BHTTPSETTINGS BROUTESHttp(const BSETTINGS &settings) {
  BHTTPSETTINGS http;
  http.threads = settings.threads;
  http.deadlineSeconds = settings.timeoutSeconds;
  http.connections = settings.connections;
  http.perClient = settings.perClient;
  http.bodyBytes = RIDE_MAX_BYTES;
  http.proxies = settings.proxies;
  // The page shows its board parts only where X-Thornwhirl-Board says a board served it.
  http.headers = {{"X-Content-Type-Options", "nosniff"},
                  {"X-Frame-Options", "DENY"},
                  {"Referrer-Policy", "no-referrer"},
                  {"Content-Security-Policy", kPagePolicy},
                  {"X-Thornwhirl-Board", "1"}};
  return http;
}

// The page's files, one list with the web zip's (web/files.txt).
static std::vector<std::string> _BROUTESPageFiles() {
  std::vector<std::string> names;
  const std::string list = THORNWHIRL_PAGE_FILES;
  for (size_t start = 0; start < list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// "https://a.example:8443" from an Origin header; "" for "null" and the like.
static std::string _BROUTESAuthority(const std::string &origin) {
  const size_t at = origin.find("://");
  return at == std::string::npos ? "" : origin.substr(at + 3);
}

void BROUTESSetUp(BHTTPSERVER &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate) {
  // The key of the days' forests, made once and kept by the database.
  const std::string secret = store->Secret("day", BTICKETSecret());
  _BROUTESRoutes(server, store, settings, rate, secret);
  _BROUTESTickets(server, store, settings, secret);
  if (!settings.page.empty()) {
    if (access(settings.page.c_str(), R_OK | X_OK) != 0)
      fprintf(stderr, "thornwhirl-board: no page folder at %s: serving the board alone\n", settings.page.c_str());
    else
      server.Files(settings.page, _BROUTESPageFiles());
  }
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
  // Before a body is read. Rides come as bytes: a form or text/plain, which
  // any site can have its visitors' browsers send without asking, is not
  // one. A browser names the page that sends: our own (the Host it asked
  // for) or a named one; programs name none.
  server.Admit([allowed](const httplib::Request &req, httplib::Response &res) {
    if (req.method != "POST") return true;
    // A ticket's POST carries nothing; its origin is checked all the same.
    std::string type = req.path == "/api/rides" ? req.get_header_value("Content-Type") : "application/octet-stream";
    type = type.substr(0, type.find(';'));
    type.erase(type.find_last_not_of(' ') + 1);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type != "application/octet-stream") {
      _BROUTESRefuse(res, 415, "a ride is sent as application/octet-stream");
      return false;
    }
    const std::string origin = req.get_header_value("Origin");
    if (!req.has_header("Origin") || allowed(req)) return true;
    std::string host = req.get_header_value("Host"), authority = _BROUTESAuthority(origin);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(authority.begin(), authority.end(), authority.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!authority.empty() && authority == host) return true;
    _BROUTESRefuse(res, 403, "this origin may not send rides to the board");
    return false;
  });
  server.AfterRouting([allowed](const httplib::Request &req, httplib::Response &res) {
    if (!req.path.starts_with("/api/")) return;
    res.set_header("Cache-Control", "no-store");
    if (allowed(req)) {
      res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
      res.set_header("Vary", "Origin");
    }
  });
  // Answers the server gives by itself (404, 405, 413...) get a reason too.
  server.Errors([](const httplib::Request &, httplib::Response &res) {
    const char *reason = res.status == 404   ? "not found"
                         : res.status == 413 ? "more than 4 MiB: longer than any ride"
                         : res.status == 405 ? "not a method this address takes"
                         : res.status == 503 ? "the board is busy reading other rides; try again soon"
                                             : "a request this board does not read";
    _BROUTESRefuse(res, res.status, reason);
  });
  server.Exceptions([](httplib::Response &res, std::exception_ptr thrown) {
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
