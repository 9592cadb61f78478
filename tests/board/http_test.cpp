// The board's HTTP side against the clients that stopped it before: slow
// headers, bodies announced and never sent, garbage, huge headers, a 256 MiB
// chunked body, more connections than a client may have, spoofed
// X-Forwarded-For, text/plain and cross-origin posts, and files that are not
// the page's. Each with its bound. Clients come from addresses of their own
// on 127.0.0.0/8, as players from their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brate.h"
#include "fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port, const std::string &from) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &address.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) throw std::runtime_error("bind " + from);
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  return fd;
}

int Status(const std::string &answer) {
  int status = 0;
  return sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

// All the board sends until it closes the connection, a whole answer has
// come (by its Content-Length) or milliseconds pass.
std::string Receive(int fd, int milliseconds) {
  std::string got;
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const size_t head = got.find("\r\n\r\n");
    if (head != std::string::npos) {
      if (Status(got) == 204) return got;  // no body, no length
      const size_t length = got.find("Content-Length: ");
      if (length != std::string::npos && got.size() >= head + 4 + std::stoul(got.substr(length + 16))) return got;
    }
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd wait = {fd, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, left) != 1) return got;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// One request on a connection of its own from address from: the answer.
std::string Ask(int port, const std::string &request, const std::string &from = "127.0.0.1", int milliseconds = 10000) {
  const int fd = Connect(port, from);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = Receive(fd, milliseconds);
  close(fd);
  return answer;
}

std::string Submission(const std::string &name, const std::string &ride, const std::string &headers) {
  return "POST /api/rides?name=" + name + " HTTP/1.1\r\nHost: board\r\nContent-Length: " + std::to_string(ride.size()) +
         "\r\n" + headers + "\r\n" + ride;
}
std::string Octets() { return "Content-Type: application/octet-stream\r\n"; }

// Whether the board has acted on fd: answered, closed or reset it.
bool Closed(int fd) {
  pollfd wait = {fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

// The board's peak resident memory (VmHWM), in MiB.
long PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  return -1;
}

class BoardHttp : public ::testing::Test {
 protected:
  static constexpr int kDeadline = 2;
  void Start(std::map<std::string, std::string> settings = {}) {
    settings.emplace("THORNWHIRL_BOARD_TIMEOUT", std::to_string(kDeadline));
    settings.emplace("THORNWHIRL_BOARD_WORKERS", "0");
    settings.emplace("THORNWHIRL_BOARD_RATE", "0");
    board_ = std::make_unique<Board>(database_.url(), settings);
  }
  int port() const { return board_->port(); }

  // While others hold their connections: GET /api/board still answered.
  void ExpectServed() {
    const std::string answer = Ask(port(), "GET /api/board HTTP/1.1\r\nHost: board\r\n\r\n", "127.0.9.9", 5000);
    EXPECT_EQ(Status(answer), 200) << answer;
  }

  // 40 clients on 10 addresses send start, then trickle a byte each 300 ms,
  // never idle long enough for the idle time-out: each must be cut off at
  // the deadline for the whole request (not before), while others are served.
  void Trickle(const std::string &start, const std::string &trickle) {
    enum { kClients = 40, kBytePause = 300 };
    std::vector<int> fds;
    for (int i = 0; i < kClients; i++) {
      fds.push_back(Connect(port(), "127.0.1." + std::to_string(1 + i % 10)));
      send(fds.back(), start.data(), start.size(), MSG_NOSIGNAL);
    }
    const auto began = Clock::now();
    std::vector<double> cutAfter(kClients, -1);
    bool checked = false;
    for (size_t sent = 0, open = kClients; sent < trickle.size() && open > 0; sent++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kBytePause));
      const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
      if (!checked && seconds > kDeadline / 2.0) {
        ExpectServed();
        checked = true;
      }
      open = 0;
      for (int i = 0; i < kClients; i++) {
        if (cutAfter[i] >= 0) continue;
        if (Closed(fds[i]) || send(fds[i], trickle.data() + sent, 1, MSG_NOSIGNAL) != 1)
          cutAfter[i] = seconds;
        else
          open++;
      }
    }
    for (int i = 0; i < kClients; i++) {
      // The board looks every 100 ms, we every 300 ms; a loaded machine is slower.
      EXPECT_GE(cutAfter[i], kDeadline - 0.5) << "client " << i << " cut before its deadline";
      EXPECT_LT(cutAfter[i], kDeadline + 3.0) << "client " << i << " outlived its deadline (-1: never cut)";
      close(fds[i]);
    }
    ExpectServed();
    EXPECT_LT(PeakMiB(board_->pid()), 200);
  }

  TestDatabase database_{Database::kSqlite};
  std::unique_ptr<Board> board_;
};

TEST_F(BoardHttp, SlowHeadersAreCutAtTheDeadline) {
  Start();
  Trickle("GET /api/board HTTP/1.1\r\n", "Host: board\r\nX-Slow: " + std::string(200, 'z') + "\r\n\r\n");
}

TEST_F(BoardHttp, BodiesAnnouncedButNotSentAreCutAtTheDeadline) {
  Start();
  Trickle("POST /api/rides?name=slow HTTP/1.1\r\nHost: board\r\n" + Octets() + "Content-Length: 4000000\r\n\r\n",
          std::string(200, 'r'));
}

// With a deadline of 30 s, each is answered (or, for what is not HTTP at
// all, closed) within 5: none holds anything until the deadline.
TEST_F(BoardHttp, GarbageAndOversizedHeadsAnsweredAtOnce) {
  Start({{"THORNWHIRL_BOARD_TIMEOUT", "30"}});
  const struct {
    const char *what;
    std::string request;
    int status;  // 0: closed without an answer
  } kCases[] = {
      {"garbage request line", "\x01\x02\x03 garbage here\r\nHost: board\r\n\r\n", 400},
      {"no request line", "GARBAGE\r\n\r\n", 0},
      {"20 KB header", "GET /api/board HTTP/1.1\r\nHost: board\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n", 431},
      {"20 KB request line", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: board\r\n\r\n", 414},
      {"200 headers of 60 bytes", [] {
         std::string request = "GET /api/board HTTP/1.1\r\nHost: board\r\n";
         for (int i = 0; i < 200; i++) request += "X-" + std::to_string(i) + ": " + std::string(52, 'h') + "\r\n";
         return request + "\r\n";
       }(), 431},
      {"a 100 MB body announced", "POST /api/rides?name=big HTTP/1.1\r\nHost: board\r\n" + Octets() +
                                      "Content-Length: 100000000\r\n\r\n", 413},
      {"an 8 KB header, within the bound",
       "GET /api/board HTTP/1.1\r\nHost: board\r\nX-Big: " + std::string(8000, 'b') + "\r\n\r\n", 200},
  };
  for (const auto &c : kCases) {
    const auto began = Clock::now();
    const std::string answer = Ask(port(), c.request, "127.0.3.1", 5000);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_EQ(Status(answer), c.status) << c.what << ": " << answer.substr(0, 200);
    EXPECT_LT(seconds, 5) << c.what << " was held";
  }
}

// Four 256 MiB chunked bodies at once: each refused once past the 4 MiB
// bound, having sent at most that and what the sockets' buffers hold; the
// board's memory stays low and it serves on.
TEST_F(BoardHttp, ChunkedBodiesRefusedAtTheBound) {
  Start();
  enum { kBodies = 4, kChunk = 1 << 20, kChunks = 256 };
  std::vector<size_t> sent(kBodies, 0);
  std::vector<std::thread> senders;
  for (int b = 0; b < kBodies; b++) {
    senders.emplace_back([&, b] {
      const int fd = Connect(port(), "127.0.4." + std::to_string(1 + b));
      const int small = 65536;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      const std::string head = "POST /api/rides?name=big HTTP/1.1\r\nHost: board\r\n" + Octets() +
                               "Transfer-Encoding: chunked\r\n\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      char size[16];
      const std::string chunk = std::string(size, snprintf(size, sizeof size, "%x\r\n", kChunk)) +
                                std::string(kChunk, 'c') + "\r\n";
      for (int i = 0; i < kChunks; i++) {
        // Short sends too: the board may stop reading mid-chunk.
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) sent[b] += static_cast<size_t>(n);
        if (n != static_cast<ssize_t>(chunk.size())) break;
      }
      close(fd);
    });
  }
  for (std::thread &sender : senders) sender.join();
  for (int b = 0; b < kBodies; b++) EXPECT_LT(sent[b], 16u << 20) << "body " << b << " was read on";
  EXPECT_LT(PeakMiB(board_->pid()), 200);
  ExpectServed();
  // A ride sent chunked within the bound is taken.
  const std::string ride = RideBytes("quit-early");
  char size[16];
  const std::string chunked = "POST /api/rides?name=chunked HTTP/1.1\r\nHost: board\r\n" + Octets() +
                              "Transfer-Encoding: chunked\r\n\r\n" +
                              std::string(size, snprintf(size, sizeof size, "%zx\r\n", ride.size())) + ride +
                              "\r\n0\r\n\r\n";
  EXPECT_EQ(Status(Ask(port(), chunked)), 202);
}

// Four connections from one client at most here: the fifth is closed
// unanswered, another client is served, and a connection let go makes room.
TEST_F(BoardHttp, ConnectionsCappedPerClient) {
  Start({{"THORNWHIRL_BOARD_PER_CLIENT", "4"}, {"THORNWHIRL_BOARD_TIMEOUT", "30"}});
  std::vector<int> held;
  for (int i = 0; i < 4; i++) held.push_back(Connect(port(), "127.0.5.1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string request = "GET /api/board HTTP/1.1\r\nHost: board\r\n\r\n";
  EXPECT_EQ(Ask(port(), request, "127.0.5.1", 3000), "") << "a fifth connection was served";
  EXPECT_EQ(Status(Ask(port(), request, "127.0.5.2", 3000)), 200);
  close(held.back());
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Status(Ask(port(), request, "127.0.5.1", 3000)), 200);
  for (int fd : held) close(fd);
}

// One ride a minute a client. X-Forwarded-For is believed only from the
// proxy named (127.0.0.1), and only its right-most entry that is not that
// proxy: what a client writes left of it, or sends straight, is not.
TEST_F(BoardHttp, ForwardedForOnlyFromNamedProxies) {
  Start({{"THORNWHIRL_BOARD_RATE", "1"}, {"THORNWHIRL_BOARD_PROXIES", "127.0.0.1, ::1"}});
  const std::string ride = RideBytes("quit-early");
  const struct {
    const char *from, *forwarded;
    int status;
  } kSteps[] = {
      {"127.0.6.1", "", 202},                        // straight, as itself
      {"127.0.6.1", "198.51.100.1", 429},            // straight: its header is not believed
      {"127.0.6.1", "198.51.100.2, 127.0.0.1", 429},
      {"127.0.0.1", "203.0.113.5", 202},             // through the proxy, as 203.0.113.5
      {"127.0.0.1", "198.51.100.3, 203.0.113.5", 429},  // the left part is the client's own writing
      {"127.0.0.1", "203.0.113.5, 127.0.0.1", 429},     // proxies of ours are passed over
      {"127.0.0.1", "203.0.113.6", 202},
      {"127.0.0.1", "2001:db8:1:2::1", 202},         // IPv6 counted by /64
      {"127.0.0.1", "2001:db8:1:2:ffff::9", 429},
      {"127.0.0.1", "2001:db8:1:3::1", 202},
      {"127.0.0.1", "::ffff:203.0.113.6", 429},      // IPv4 mapped into IPv6 is the IPv4 address
      {"127.0.0.1", "not-an-address", 202},          // nothing believable: the proxy's own
      {"127.0.0.1", "", 429},
  };
  int n = 0;
  for (const auto &step : kSteps) {
    const std::string header = step.forwarded[0] ? std::string("X-Forwarded-For: ") + step.forwarded + "\r\n" : "";
    const std::string answer =
        Ask(port(), Submission("n" + std::to_string(n), WithScore(ride, 100 + n), Octets() + header), step.from);
    EXPECT_EQ(Status(answer), step.status) << "step " << n << " from " << step.from << " as " << step.forwarded;
    n++;
  }
}

// Rides come as bytes, from the board's own page (Origin matching the Host
// it was asked as), a page named in THORNWHIRL_BOARD_ORIGINS, or a program
// (no Origin): a form or text/plain post, which any site can make its
// visitors' browsers send without asking, is refused before its body is read.
TEST_F(BoardHttp, PostsOnlyAsBytesFromAllowedOrigins) {
  Start({{"THORNWHIRL_BOARD_ORIGINS", "https://friend.example"}});
  const std::string ride = RideBytes("quit-early");
  const struct {
    std::string headers;
    int status;
  } kCases[] = {
      {"Content-Type: text/plain\r\n", 415},
      {"Content-Type: application/x-www-form-urlencoded\r\n", 415},
      {"Content-Type: multipart/form-data; boundary=x\r\n", 415},
      {"", 415},
      {Octets() + "Origin: https://evil.example\r\n", 403},
      {Octets() + "Origin: null\r\n", 403},
      {Octets() + "Origin: http://board.evil.example\r\n", 403},
      {"Content-Type: text/plain\r\nOrigin: https://evil.example\r\n", 415},
      {Octets() + "Origin: http://board\r\n", 202},
      {Octets() + "Origin: https://friend.example\r\n", 202},
      {"Content-Type: Application/Octet-Stream; x=1\r\n", 202},
      {Octets(), 202},
  };
  int n = 0;
  for (const auto &c : kCases) {
    const std::string answer = Ask(port(), Submission("o", WithScore(ride, 500 + n++), c.headers));
    EXPECT_EQ(Status(answer), c.status) << c.headers << answer.substr(answer.find("\r\n\r\n") + 4);
  }
  // The browser asks first for a cross-origin octet-stream post.
  const std::string ask = "OPTIONS /api/rides HTTP/1.1\r\nHost: board\r\nAccess-Control-Request-Method: POST\r\n";
  EXPECT_EQ(Status(Ask(port(), ask + "Origin: https://evil.example\r\n\r\n")), 403);
  EXPECT_EQ(Status(Ask(port(), ask + "Origin: https://friend.example\r\n\r\n")), 204);
}

// A page folder as a build leaves it: the page's files among the build's.
// Only the listed files are served, by their plain names, with the page's
// policy; no other, however the path is written.
TEST_F(BoardHttp, OnlyThePagesFilesAreServed) {
  const std::filesystem::path folder = std::filesystem::path(database_.url()).parent_path() / "page";
  std::filesystem::create_directories(folder / "CMakeFiles");
  std::filesystem::create_directories(folder / "page.css");  // a listed name that is a folder here
  for (const char *name : {"index.html", "sw.js", "page.js", "thornwhirl.wasm", "CMakeCache.txt", "Makefile",
                           "CMakeFiles/CMakeOutput.log", "libthornwhirl.a", "secret.html"})
    std::ofstream(folder / name) << name;
  Start({{"THORNWHIRL_BOARD_PAGE", folder.string()}});
  const struct {
    const char *path;
    int status;
    const char *type;
  } kCases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/sw.js", 200, "text/javascript; charset=utf-8"},
      {"/thornwhirl.wasm", 200, "application/wasm"},
      {"/page.css", 404, ""},
      {"/thornwhirl.data", 404, ""},  // listed, not built
      {"/CMakeCache.txt", 404, ""},
      {"/Makefile", 404, ""},
      {"/CMakeFiles/CMakeOutput.log", 404, ""},
      {"/libthornwhirl.a", 404, ""},
      {"/secret.html", 404, ""},
      {"/CMakeCache.txt%00.html", 404, ""},
      {"/index.html%00", 404, ""},
      {"/index.html%00.png", 404, ""},
      {"/%69ndex.html", 200, "text/html; charset=utf-8"},  // the same name, escaped
      {"/./index.html", 404, ""},
      {"//index.html", 404, ""},
      {"/page/../index.html", 404, ""},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, ""},
      {"/..%2fCMakeCache.txt", 404, ""},
      {"/INDEX.HTML", 404, ""},
      {"/index.html/", 404, ""},
  };
  for (const auto &c : kCases) {
    const std::string answer = Ask(port(), std::string("GET ") + c.path + " HTTP/1.1\r\nHost: board\r\n\r\n");
    EXPECT_EQ(Status(answer), c.status) << c.path;
    if (c.status == 200) EXPECT_NE(answer.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos) << c.path;
  }
  const std::string page = Ask(port(), "GET / HTTP/1.1\r\nHost: board\r\n\r\n");
  for (const char *header : {"Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'",
                             "frame-ancestors 'none'", "X-Content-Type-Options: nosniff", "X-Frame-Options: DENY"})
    EXPECT_NE(page.find(header), std::string::npos) << header;
}

// The old switch believed any peer's X-Forwarded-For: a board still set up
// with it, or with a proxy that is not an address, does not start.
TEST(BoardSettings, ProxiesAreAddresses) {
  TestDatabase database(Database::kSqlite);
  const std::map<std::string, std::string> kRefused[] = {
      {{"THORNWHIRL_BOARD_PROXY", "1"}},
      {{"THORNWHIRL_BOARD_PROXIES", "127.0.0.1,proxy.example"}},
      {{"THORNWHIRL_BOARD_PROXIES", "10.0.0.0/8"}},
  };
  for (const auto &settings : kRefused) EXPECT_THROW(Board(database.url(), settings), std::runtime_error);
  Board started(database.url(), {{"THORNWHIRL_BOARD_PROXIES", " 127.0.0.1 , ::1,"}});
  EXPECT_TRUE(started.Running());
}

TEST(BoardRate, ClientTable) {
  const struct {
    std::string address, client;
  } kCases[] = {
      {"203.0.113.5", "203.0.113.5"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:DB8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::ffff:203.0.113.5", "203.0.113.5"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
      {std::string(100, 'a'), std::string(64, 'a')},
  };
  for (const auto &c : kCases) EXPECT_EQ(BRATEClient(c.address), c.client) << c.address;
}

// Ten at once, then one each six seconds; a minute later ten again.
TEST(BoardRate, AllowanceComesBackOverTheMinute) {
  BRATE rate;
  rate.perMinute = 10;
  for (int i = 0; i < 10; i++) EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 0)) << i;
  EXPECT_FALSE(BRATEAllow(&rate, "198.51.100.1", 0));
  EXPECT_FALSE(BRATEAllow(&rate, "198.51.100.1", 5000));
  EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 6000));
  EXPECT_FALSE(BRATEAllow(&rate, "198.51.100.1", 6000));
  EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.2", 6000)) << "another client pays for the first";
  for (int i = 0; i < 10; i++) EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 66000)) << i;
  EXPECT_FALSE(BRATEAllow(&rate, "198.51.100.1", 66000));
}

// 20,000 new addresses in the same second, twenty times what is remembered:
// memory stays bounded, and the client that spent its allowance is not the
// one forgotten (the limiter used to forget everyone past 10,000).
TEST(BoardRate, AFloodOfAddressesForgetsNoOneInDebt) {
  BRATE rate;
  rate.perMinute = 2;
  rate.most = 1000;
  EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 0));
  EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 0));
  for (int i = 0; i < 20000; i++) {
    BRATEAllow(&rate, "10." + std::to_string(i >> 16) + "." + std::to_string(i >> 8 & 255) + "." +
                          std::to_string(i & 255), 500);
    ASSERT_LE(rate.seen.size(), rate.most);
  }
  EXPECT_FALSE(BRATEAllow(&rate, "198.51.100.1", 1000));
  EXPECT_TRUE(BRATEAllow(&rate, "198.51.100.1", 31000));
}

}  // namespace
