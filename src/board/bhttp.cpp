/*
 * Serves HTTP by joining libmicrohttpd, which reads and writes the sockets, to handlers written
 * against httplib's Request and Response. Routes, files and hooks are registered first, Listen
 * starts the daemon's threads, and Run then watches request deadlines until Stop. A connection has
 * a Connection from its start to its close, and a request has an Exchange. _BHTTPAnswer is called
 * repeatedly for one request: first with the headers, then for pieces of the body, and last with
 * nothing more to read, when the handler runs. Daemon threads and the deadline loop share the open
 * connections under one lock.
 */
#include "bhttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <microhttpd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <regex>
#include <unordered_map>
#include <unordered_set>

#include "brate.h"

namespace {

struct Route {
  std::string method;
  std::regex pattern;
  BHTTPHANDLER handler;
};

// A connection as the deadline and the caps see it.
struct Connection {
  // The socket belongs to the library; here it is only shut down, not closed. The two atomics are
  // written by a daemon thread and read by the deadline loop.
  int fd = -1;
  std::string client;
  bool capped = false;
  std::atomic<long long> since{0};      // when its request began (or its last answer went)
  std::atomic<bool> answering{false};   // the request is in: its deadline has been met
};

// One request while it is read and answered.
struct Exchange {
  httplib::Request request;
  httplib::Response response;
  const Route *route = nullptr;
  std::string file;      // a page file to answer with instead
  size_t held = 0;       // body bytes counted against bodiesBytes
  bool answered = false;
  std::atomic<size_t> *bodies = nullptr;
  // Gives back this request's share of the common body count however the request ended, so held
  // must equal exactly what was added to bodies and not yet taken off.
  ~Exchange() {
    if (bodies) *bodies -= held;
  }
};

}  // namespace

// The daemon's threads read the settings, routes, files and hooks without a lock, so these must be
// complete before Listen. Exchange also keeps a pointer into routes, which a later push_back could
// leave dangling.
struct BHTTPSTATE {
  BHTTPSETTINGS settings;
  std::vector<Route> routes;
  std::string folder;
  std::vector<std::string> files;
  BHTTPADMIT admit;
  BHTTPHANDLER after, errors;
  std::function<void(httplib::Response &, std::exception_ptr)> exceptions;
  MHD_Daemon *daemon = nullptr;
  std::mutex lock;  // open and perClient
  std::unordered_set<Connection *> open;
  std::unordered_map<std::string, int> perClient;
  std::atomic<size_t> bodies{0};
  std::mutex stopLock;
  std::condition_variable stopped;
  bool stopping = false;
};

// A steady clock, so that setting the system time neither cuts off requests nor extends their
// deadlines.
static long long _BHTTPNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

static std::string _BHTTPAddress(const sockaddr *address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
  return text;
}

// Compares text, so a proxy must be listed as inet_ntop spells it. Proxies are exempt from the cap
// because many clients arrive through one address.
static bool _BHTTPProxy(const BHTTPSTATE *s, const std::string &address) {
  return std::find(s->settings.proxies.begin(), s->settings.proxies.end(), address) != s->settings.proxies.end();
}

// At accept: a client at its cap is turned away before it costs anything.
static MHD_Result _BHTTPAccept(void *cls, const sockaddr *address, socklen_t) {
  // With a cap of 4, a client with three open connections gets in and one with four does not.
  // Nothing is counted here; that waits for the start notice in _BHTTPConnection.
  auto *s = static_cast<BHTTPSTATE *>(cls);
  const std::string peer = _BHTTPAddress(address);
  if (_BHTTPProxy(s, peer)) return MHD_YES;
  std::lock_guard<std::mutex> hold(s->lock);
  const auto found = s->perClient.find(BRATEClient(peer));
  return found == s->perClient.end() || found->second < s->settings.perClient ? MHD_YES : MHD_NO;
}

// Called at the start and at the close of a connection. The object made at the start is stored as
// the socket's context, where _BHTTPOf finds it for each request, and is deleted at the close.
static void _BHTTPConnection(void *cls, MHD_Connection *c, void **context, MHD_ConnectionNotificationCode code) {
  auto *s = static_cast<BHTTPSTATE *>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto *connection = new Connection;
    connection->fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
    const std::string peer = _BHTTPAddress(MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
    connection->capped = !_BHTTPProxy(s, peer);
    connection->client = BRATEClient(peer);
    connection->since = _BHTTPNow();
    *context = connection;
    // If the cap is 4 and two connections pass the accept check at a count of 3, they count as 4
    // and 5 here and the second is shut down. It stays counted until its close notice, which takes
    // off exactly what was added.
    std::lock_guard<std::mutex> hold(s->lock);
    s->open.insert(connection);
    // Two accepted at once may both have passed _BHTTPAccept.
    if (connection->capped && ++s->perClient[connection->client] > s->settings.perClient)
      shutdown(connection->fd, SHUT_RDWR);
    return;
  }
  auto *connection = static_cast<Connection *>(*context);
  if (connection == nullptr) return;
  {
    // Held while the deadline's thread may shut the socket down: the
    // library closes it only after this.
    std::lock_guard<std::mutex> hold(s->lock);
    // Taken out of the set before the delete below, so the deadline loop cannot meet a freed
    // connection. Erasing a count that reaches zero keeps perClient from growing with clients long
    // gone.
    s->open.erase(connection);
    if (connection->capped && --s->perClient[connection->client] <= 0) s->perClient.erase(connection->client);
  }
  delete connection;
  *context = nullptr;
}

// A request not in by its deadline loses its connection. Once it is in, the
// answer is bounded by the library's idle time-out instead.
static void _BHTTPDeadlines(BHTTPSTATE *s) {
  // Looks at the open connections about every 100 ms, so a late request is cut off up to about
  // that much after its deadline. The locks are taken in the order stopLock, then lock; code
  // needing both must keep it.
  const long long deadline = s->settings.deadlineSeconds * 1000LL;
  std::unique_lock<std::mutex> waiting(s->stopLock);
  while (!s->stopped.wait_for(waiting, std::chrono::milliseconds(100), [s] { return s->stopping; })) {
    const long long now = _BHTTPNow();
    std::lock_guard<std::mutex> hold(s->lock);
    for (Connection *connection : s->open) {
      // Time spent idle between two requests counts too, since the last answer's completion
      // restarts since.
      if (!connection->answering && now - connection->since > deadline) {
        shutdown(connection->fd, SHUT_RDWR);
        connection->since = LLONG_MAX / 2;  // once
      }
    }
  }
}

static Connection *_BHTTPOf(MHD_Connection *c) {
  return static_cast<Connection *>(MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
}

// Runs when a request ends, whether answered or broken off, and frees its Exchange.
static void _BHTTPCompleted(void *, MHD_Connection *c, void **context, MHD_RequestTerminationCode) {
  delete static_cast<Exchange *>(*context);
  *context = nullptr;
  if (Connection *connection = _BHTTPOf(c)) {
    // The clock is restarted before answering is cleared. In the other order the deadline loop
    // could see an unanswered request with the old start time and cut a connection that had just
    // been served.
    connection->since = _BHTTPNow();
    connection->answering = false;
  }
}

// %HH decoded, but %00 to a byte that is not UTF-8 (0xFF): no path or name
// is cut short at it, and none with it matches a file or is taken as text.
static size_t _BHTTPUnescape(void *, MHD_Connection *, char *text) {
  // Decodes in place, which works because three characters become one and out cannot overtake in.
  // For example, "a%20b" becomes "a b" with length 3, while an incomplete "%2" is copied as it
  // stands.
  char *out = text;
  for (const char *in = text; *in;) {
    if (in[0] == '%' && isxdigit(static_cast<unsigned char>(in[1])) && isxdigit(static_cast<unsigned char>(in[2]))) {
      const char hex[3] = {in[1], in[2], 0};
      const char byte = static_cast<char>(strtol(hex, nullptr, 16));
      *out++ = byte ? byte : '\xff';
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return static_cast<size_t>(out - text);
}

// Repeated names are each kept, as httplib's header and parameter maps allow duplicates. A name
// sent without a value arrives as null and is stored as empty text.
static MHD_Result _BHTTPHeader(void *cls, MHD_ValueKind, const char *key, const char *value) {
  static_cast<httplib::Headers *>(cls)->emplace(key, value ? value : "");
  return MHD_YES;
}

static MHD_Result _BHTTPParam(void *cls, MHD_ValueKind, const char *key, const char *value) {
  static_cast<httplib::Params *>(cls)->emplace(key, value ? value : "");
  return MHD_YES;
}

static const char *_BHTTPType(const std::string &name) {
  static const std::pair<const char *, const char *> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".wasm", "application/wasm"},
      {".png", "image/png"},                 {".webmanifest", "application/manifest+json"}};
  for (const auto &[ending, type] : kTypes)
    if (name.ends_with(ending)) return type;
  return "application/octet-stream";
}

// Turns the Exchange into a library response and queues it. Setting answered first makes later
// calls for this request discard the rest of its body.
static MHD_Result _BHTTPQueue(BHTTPSTATE *s, MHD_Connection *c, Exchange *x, bool close) {
  httplib::Response &res = x->response;
  x->answered = true;
  MHD_Response *response = nullptr;
  if (!x->file.empty()) {
    // Opened only now, and only a regular file: a list entry that is a
    // folder or missing in this build is not found.
    const int fd = open((s->folder + "/" + x->file).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat about;
    if (fd >= 0 && fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
      // The response now owns the descriptor and closes it when it is freed, so only the other
      // branch closes it here.
      response = MHD_create_response_from_fd(static_cast<size_t>(about.st_size), fd);
      res.set_header("Content-Type", _BHTTPType(x->file));
      res.set_header("Cache-Control", "no-cache");
    } else {
      if (fd >= 0) ::close(fd);
      res.status = 404;
    }
  }
  if (response == nullptr) {
    // The errors hook fills in a page only where an error status has no body yet; a handler's own
    // error text is kept.
    if (res.status >= 400 && res.body.empty() && s->errors) s->errors(x->request, res);
    response = MHD_create_response_from_buffer(res.body.size(), res.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  // The body is already fixed at this point, so this hook can change headers and status but not
  // the content.
  if (s->after) s->after(x->request, res);
  // The settings' headers are defaults: one that the handler or a hook has set itself is not sent
  // twice.
  for (const auto &[name, value] : s->settings.headers)
    if (!res.has_header(name)) MHD_add_response_header(response, name.c_str(), value.c_str());
  for (const auto &[name, value] : res.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  // A body left unread ends the connection.
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(res.status), response);
  // Drops only our reference; a queued response lives on in the library until it is sent.
  MHD_destroy_response(response);
  return queued;
}

// A status of 0 leaves the response as the admit hook filled it.
static MHD_Result _BHTTPRefuse(BHTTPSTATE *s, MHD_Connection *c, Exchange *x, int status) {
  if (status) x->response.status = status;
  return _BHTTPQueue(s, c, x, true);
}

// The first call, with the headers in: the route found, and the request
// refused now if it cannot be served, before its body is read.
static MHD_Result _BHTTPBegin(BHTTPSTATE *s, MHD_Connection *c, Exchange *x) {
  httplib::Request &req = x->request;
  MHD_get_connection_values(c, MHD_HEADER_KIND, _BHTTPHeader, &req.headers);
  MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, _BHTTPParam, &req.params);
  req.remote_addr = _BHTTPAddress(MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
  x->response.status = 200;
  // HEAD finds the GET routes and files; the library sends the headers without the body. Handlers
  // still see HEAD in the request.
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  bool elsewhere = false;
  for (const Route &route : s->routes) {
    std::smatch matches;
    if (!std::regex_match(req.path, matches, route.pattern)) continue;
    if (route.method != method) {
      // Remembered so that a known path asked with the wrong method gives 405 and an unknown one
      // 404. The search goes on, as a later route may have the same path with the right method.
      elsewhere = true;
      continue;
    }
    // The matches hold iterators into req.path, so the path must not change before the handler has
    // run.
    req.matches = matches;
    x->route = &route;
    break;
  }
  if (x->route == nullptr && method == "GET" && !s->folder.empty()) {
    // The name must equal a listed one exactly, so a path such as "/../x" opens nothing unless it
    // is in the list. "/" works only if index.html is listed.
    const std::string name = req.path == "/" ? "index.html" : req.path.substr(1);
    if (std::find(s->files.begin(), s->files.end(), name) != s->files.end()) x->file = name;
  }
  if (x->route == nullptr && x->file.empty()) return _BHTTPRefuse(s, c, x, elsewhere ? 405 : 404);
  const std::string length = req.get_header_value("Content-Length");
  // More than ten digits are refused by their count alone; ten digits or fewer fit 64 bits. A
  // chunked body announces no length and is measured as it arrives in _BHTTPAnswer.
  if (!length.empty() && (length.size() > 10 || strtoull(length.c_str(), nullptr, 10) > s->settings.bodyBytes))
    return _BHTTPRefuse(s, c, x, 413);
  if (s->admit && !s->admit(req, x->response)) return _BHTTPRefuse(s, c, x, 0);
  return MHD_YES;
}

static MHD_Result _BHTTPAnswer(void *cls, MHD_Connection *c, const char *url, const char *method, const char *version,
                               const char *upload, size_t *size, void **context) {
  auto *s = static_cast<BHTTPSTATE *>(cls);
  auto *x = static_cast<Exchange *>(*context);
  // A null context marks the first call for a request. Returning without a queued response, as
  // _BHTTPBegin does on success, lets the library go on to read the body.
  if (x == nullptr) {
    x = new Exchange;
    *context = x;
    x->bodies = &s->bodies;
    x->request.method = method;
    x->request.path = url;
    x->request.version = version;
    return _BHTTPBegin(s, c, x);
  }
  // Setting the size to 0 tells the library that the piece was consumed.
  if (x->answered) {
    *size = 0;
    return MHD_YES;
  }
  if (*size > 0) {
    const size_t more = *size;
    *size = 0;
    // Counted as it comes, chunked or not: refused at the first byte past the bound.
    if (x->request.body.size() + more > s->settings.bodyBytes) return _BHTTPRefuse(s, c, x, 413);
    // Added before the comparison, so that two threads cannot both take the last room: at 90 of
    // 100, two pieces of 8 make 106, and at least one thread sees it. The refused piece is taken
    // off here and not put into held, or the destructor would subtract it again.
    if (s->bodies += more; s->bodies > s->settings.bodiesBytes) {
      s->bodies -= more;
      x->response.set_header("Retry-After", "5");
      return _BHTTPRefuse(s, c, x, 503);
    }
    x->held += more;
    x->request.body.append(upload, more);
    return MHD_YES;
  }
  // Set before the handler runs, so a slow handler does not lose its connection to the request
  // deadline.
  if (Connection *connection = _BHTTPOf(c)) connection->answering = true;
  if (x->route) {
    try {
      x->route->handler(x->request, x->response);
    } catch (...) {
      // Starts from an empty response, so nothing a handler set before it threw is sent. The
      // exception must stop here, as the caller is a C library.
      x->response = httplib::Response();
      x->response.status = 500;
      if (s->exceptions) s->exceptions(x->response, std::current_exception());
    }
  }
  return _BHTTPQueue(s, c, x, false);
}

BHTTPSERVER::BHTTPSERVER(const BHTTPSETTINGS &settings) : state_(new BHTTPSTATE) { state_->settings = settings; }

// Needed when Listen succeeded but Run did not finish. The daemon's callbacks use state_, so its
// threads must end before the members are destroyed.
BHTTPSERVER::~BHTTPSERVER() {
  if (state_->daemon) MHD_stop_daemon(state_->daemon);
}

// The pattern must match the whole path, and of several that fit, the first registered wins. A
// malformed pattern throws std::regex_error here, not at a request.
void BHTTPSERVER::Get(const std::string &pattern, BHTTPHANDLER handler) {
  state_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}
void BHTTPSERVER::Post(const std::string &pattern, BHTTPHANDLER handler) {
  state_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}
void BHTTPSERVER::Options(const std::string &pattern, BHTTPHANDLER handler) {
  state_->routes.push_back({"OPTIONS", std::regex(pattern), std::move(handler)});
}
void BHTTPSERVER::Files(const std::string &folder, const std::vector<std::string> &names) {
  state_->folder = folder;
  state_->files = names;
}
// The admit hook sees the headers and parameters but no body, and returns false once it has filled
// in its refusal.
void BHTTPSERVER::Admit(BHTTPADMIT hook) { state_->admit = std::move(hook); }
void BHTTPSERVER::AfterRouting(BHTTPHANDLER hook) { state_->after = std::move(hook); }
void BHTTPSERVER::Errors(BHTTPHANDLER hook) { state_->errors = std::move(hook); }
void BHTTPSERVER::Exceptions(std::function<void(httplib::Response &, std::exception_ptr)> hook) {
  state_->exceptions = std::move(hook);
}

int BHTTPSERVER::Listen(const std::string &address, int port, std::string *error) {
  BHTTPSTATE *s = state_.get();
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
    *error = address + " is not an IPv4 address";
    return 0;
  }
  const BHTTPSETTINGS &set = s->settings;
  // Handlers run on the pool's threads, several at once, so what they share needs its own locking.
  // A slow one also holds up the other connections of its thread. The casts matter: these are
  // variadic arguments, which the library reads back with the exact type each option expects.
  s->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, _BHTTPAccept, s, _BHTTPAnswer, s,
      MHD_OPTION_SOCK_ADDR, &where, MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(SOMAXCONN),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(set.threads), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(set.connections), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(set.deadlineSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT, set.headerBytes,
      MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_UNESCAPE_CALLBACK, _BHTTPUnescape, s,
      MHD_OPTION_NOTIFY_CONNECTION, _BHTTPConnection, s, MHD_OPTION_NOTIFY_COMPLETED, _BHTTPCompleted, s,
      MHD_OPTION_END);
  if (s->daemon == nullptr) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + strerror(errno);
    return 0;
  }
  // Asked of the daemon, so that port 0 gives the port really bound.
  return MHD_get_daemon_info(s->daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
}

// Needs a successful Listen and blocks until Stop. Clearing daemon keeps the destructor from
// stopping it twice.
void BHTTPSERVER::Run() {
  BHTTPSTATE *s = state_.get();
  _BHTTPDeadlines(s);
  MHD_stop_daemon(s->daemon);
  s->daemon = nullptr;
}

// May be called from another thread and even before Run, whose wait checks the flag first and then
// returns at once.
void BHTTPSERVER::Stop() {
  std::lock_guard<std::mutex> hold(state_->stopLock);
  state_->stopping = true;
  state_->stopped.notify_all();
}
