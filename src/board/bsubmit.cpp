// thornwhirl-replay --submit: sends a kept ride to a board and waits for its
// verdict. Compiled only into the desktop replay program, where the board is
// built, so that the game and the handheld's replay need no HTTP library.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bsubmit.h"

using nlohmann::json;

enum { kWaitSeconds = 300 };

// The body's JSON, or null when it is not JSON.
static json _BSUBMITBody(const httplib::Result &result) {
  // The last argument turns exceptions off: a body that does not parse becomes a discarded value,
  // for which is_object() is false, so callers can test it like any other.
  return json::parse(result->body, nullptr, false);
}

// A missing key, a value that is no string and a body that is no object all give "", so callers
// need only one test.
static std::string _BSUBMITText(const json &body, const char *key) {
  return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
}

// A client for the board at url (scheme://host[:port]); any path after it is
// the board's prefix. Null, said why, when url is not an address.
static std::unique_ptr<httplib::Client> _BSUBMITClient(const char *url, std::string *prefix) {
  const std::string address = url;
  const size_t scheme = address.find("://");
  const size_t slash = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  *prefix = slash == std::string::npos ? "" : address.substr(slash);
  while (!prefix->empty() && prefix->back() == '/') prefix->pop_back();
  auto client = std::make_unique<httplib::Client>(address.substr(0, slash));
  if (!client->is_valid()) {
    fprintf(stderr, "thornwhirl-replay: %s: not a board's address\n", url);
    return nullptr;
  }
  client->set_connection_timeout(10);
  client->set_read_timeout(30);
  client->set_write_timeout(30);
  return client;
}

// Prints the forest's number alone on stdout, with complaints going to stderr, so a script can
// capture it. Returns 0 on success and 1 on failure.
int BSUBMITTicket(const char *url, int today) {
  std::string prefix;
  auto client = _BSUBMITClient(url, &prefix);
  if (!client) return 1;
  // Today's forest is only read, hence GET; a ticket is requested with POST.
  auto asked = today ? client->Get(prefix + "/api/day") : client->Post(prefix + "/api/tickets");
  if (!asked) {
    fprintf(stderr, "thornwhirl-replay: %s: %s\n", url, httplib::to_string(asked.error()).c_str());
    return 1;
  }
  const json body = _BSUBMITBody(asked);
  const std::string forest = _BSUBMITText(body, "forest");
  if (asked->status != 200 && asked->status != 201) {
    const std::string reason = _BSUBMITText(body, "error");
    fprintf(stderr, "thornwhirl-replay: the board gave no ticket: %s\n",
            reason.empty() ? ("status " + std::to_string(asked->status)).c_str() : reason.c_str());
    return 1;
  }
  // The number is checked as text: digits only, and no more than the 19 that a signed 64-bit value
  // can have.
  if (forest.empty() || forest.size() > 19 || forest.find_first_not_of("0123456789") != std::string::npos) {
    fprintf(stderr, "thornwhirl-replay: %s: the answer is not a board's\n", url);
    return 1;
  }
  printf("%s\n", forest.c_str());
  return 0;
}

int BSUBMITRide(const char *url, const char *name, const unsigned char *bytes, size_t length) {
  std::string prefix;
  auto owned = _BSUBMITClient(url, &prefix);
  if (!owned) return 1;
  httplib::Client &client = *owned;

  std::string rider = name ? name : "";
  // USER stands in for a null or empty name; if it is unset too, the name goes out empty.
  if (rider.empty() && getenv("USER")) rider = getenv("USER");
  // The name is encoded as a query parameter, so a space or & in it cannot break the path; the
  // body is left for the ride's raw bytes.
  const std::string path = httplib::append_query_params(prefix + "/api/rides", {{"name", rider}});
  auto sent = client.Post(path, reinterpret_cast<const char *>(bytes), length, "application/octet-stream");
  if (!sent) {
    fprintf(stderr, "thornwhirl-replay: %s: %s\n", url, httplib::to_string(sent.error()).c_str());
    return 1;
  }
  json body = _BSUBMITBody(sent);
  if (sent->status != 200 && sent->status != 202) {
    const std::string reason = _BSUBMITText(body, "error");
    fprintf(stderr, "thornwhirl-replay: the board refused the ride: %s\n",
            reason.empty() ? ("status " + std::to_string(sent->status)).c_str() : reason.c_str());
    return 1;
  }
  if (!body.is_object() || !body.contains("id") || !body["id"].is_number_integer()) {
    fprintf(stderr, "thornwhirl-replay: %s: the answer is not a board's\n", url);
    return 1;
  }
  const long long id = body["id"].get<long long>();
  printf("Submitted as ride %lld; waiting for its replay...\n", id);
  // Without the flush, a piped stdout could hold this line back until the wait is over.
  fflush(stdout);

  // The steady clock keeps the wait at its length even if the system's time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  // Starts from the answer to the POST itself: if that already carries a verdict, nothing is
  // polled.
  while (_BSUBMITText(body, "status") == "queued" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto asked = client.Get(prefix + "/api/rides/" + std::to_string(id));
    // A failed poll leaves the last body in place, so its status is still "queued" and the loop
    // tries again.
    if (asked && asked->status == 200) body = _BSUBMITBody(asked);
  }
  const std::string status = _BSUBMITText(body, "status");
  // A non-empty status proves body is an object. Indexing a missing key then adds a null, which
  // fails the integer test instead of throwing.
  if (status == "verified" && body["rank"].is_number_integer() && body["score"].is_number_integer()) {
    const std::string options = _BSUBMITText(body, "options");
    const std::string table = _BSUBMITText(body, "table");
    std::string where = options.empty() ? "" : " on the board for " + options;
    if (table == "unranked")
      where += " among the unranked rides (" + _BSUBMITText(body, "unranked") + ")";
    else if (table != "ranked" && !table.empty())
      where += " on the table of the day's forest of " + table;
    printf("Listed: rank %d with %d points%s.\n", body["rank"].get<int>(), body["score"].get<int>(), where.c_str());
    return 0;
  }
  if (status == "rejected") {
    printf("Rejected: %s.\n", _BSUBMITText(body, "reason").c_str());
    return 1;
  }
  fprintf(stderr, "thornwhirl-replay: no verdict after %d s; ride %lld is still queued\n", kWaitSeconds, id);
  return 1;
}
