// 2,000 malformed requests, from 20 connections at a time: wrong methods,
// lengths huge or negative, broken chunked bodies, binary and markup names,
// SQL's metacharacters, random bytes as rides. None may get a 5xx (but a 505
// for an HTTP it does not speak), and the board must still serve afterwards.
// Under the sanitizers (./dev board-test) they must stay quiet too: a report
// ends the board, which the test sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "fixture.h"

namespace {

std::string Escape(const std::string &bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string RandomBytes(std::mt19937 &random, size_t most) {
  std::string bytes(std::uniform_int_distribution<size_t>(0, most)(random), '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Post(const std::string &target, const std::string &body, const std::string &extra = "") {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Request number n: a kind picked by n, its details by the seeded generator.
std::string Hostile(int n, std::mt19937 &random) {
  static const std::array<std::string, 12> kNames = {
      "<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "'; DROP TABLE rides; --", "\" OR 1=1 --",
      "Robert'); --", "%00", "\\x00", "${jndi:x}", "{{7*7}}", "../../etc/passwd", "a\x01\x02", "\xff\xfe\xfd"};
  static const std::array<std::string, 12> kMethods = {"PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT",
                                                       "FOO", "get", "G\x01T", "", "POST POST", "HEAD"};
  static const std::array<std::string, 14> kPaths = {
      "/api/rides/-1", "/api/rides/0", "/api/rides/99999999999999999999999", "/api/rides/1/ride/2",
      "/api/board?limit=-1", "/api/board?limit=abc", "/api/board?limit=1e9", "/api/board?options=%00",
      "/api/board?options=lives%3D1%27%3B--", "/../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
      "/api/rides?name=x", "//api//board", "/api/board?limit=100&limit=1"};
  const std::string ride = RideBytes("quit-early");
  switch (n % 14) {
    case 0:
      return kMethods[random() % kMethods.size()] + " /api/rides HTTP/1.1\r\nHost: x\r\n\r\n";
    case 1:
      return "GET " + kPaths[random() % kPaths.size()] + " HTTP/1.1\r\nHost: x\r\n\r\n";
    case 2: {  // lengths huge, negative, doubled or not numbers
      static const std::array<std::string, 7> kLengths = {"99999999999999999999", "-5", "4194305", "1e3",
                                                          "0x10", "18446744073709551616", "5, 5"};
      return "POST /api/rides?name=x HTTP/1.1\r\nHost: x\r\nContent-Length: " + kLengths[random() % kLengths.size()] +
             "\r\n\r\nabcde";
    }
    case 3: {  // broken chunked bodies
      static const std::array<std::string, 6> kChunks = {"zz\r\nab\r\n0\r\n\r\n", "ffffffffffffffffff\r\nab\r\n",
                                                         "5\r\nab\r\n0\r\n\r\n", "-1\r\n\r\n",
                                                         "3\r\nabc0\r\n\r\n", "1;ext=\x01\r\na\r\n0\r\n\r\n"};
      return "POST /api/rides?name=x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             kChunks[random() % kChunks.size()];
    }
    case 4:  // binary names
      return Post("/api/rides?name=" + Escape("\xff" + RandomBytes(random, 40)), ride);
    case 5:  // markup and SQL in names, which are taken and shown as text
      return Post("/api/rides?name=" + Escape(kNames[random() % kNames.size()]), RandomBytes(random, 64));
    case 6:  // random bytes as rides
      return Post("/api/rides?name=x", RandomBytes(random, 4096));
    case 7: {  // a ride's magic, then random bytes; or a real ride with one byte changed
      std::string body = random() % 2 ? "TWRIDE" + RandomBytes(random, 200) : ride;
      if (body == ride) body[random() % body.size()] ^= static_cast<char>(1 + random() % 255);
      return Post("/api/rides?name=x", body);
    }
    case 8:  // random bytes as a request
      return RandomBytes(random, 2000);
    case 9:  // a request line that never ends, or a line too long
      return random() % 2 ? "GET /api/board" : "GET /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n";
    case 10: {  // many headers, or a huge one
      std::string request = "GET /api/board HTTP/1.1\r\nHost: x\r\n";
      if (random() % 2) {
        for (int i = 0; i < 500; i++) request += "X-" + std::to_string(i) + ": y\r\n";
      } else {
        request += "X-Big: " + std::string(100000, 'b') + "\r\n";
      }
      return request + "\r\n";
    }
    case 11:  // HTTP versions and forms it does not speak
      return random() % 2 ? "GET /api/board HTTP/9.9\r\n\r\n" : "GET http://evil/ HTTP/1.1\r\nHost: evil\r\n\r\n";
    case 12:  // a body sent with a GET, or a POST on a reading address
      return random() % 2 ? Post("/api/board", RandomBytes(random, 100)) : Post("/api/rides/1", "x");
    default:  // several names, a name too long, and query strings broken
      return Post(random() % 2 ? "/api/rides?name=a&name=b" : "/api/rides?name=%zz%01&&=", ride);
  }
}

// Sends one request; gives the answer's status, or 0 when the board closed
// the connection without one (a time-out on a request that never ends).
int Send(int port, const std::string &request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the board may stop reading early, and answer
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  pollfd wait = {fd, POLLIN, 0};
  while (answer.find("\r\n") == std::string::npos && poll(&wait, 1, 10000) == 1) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  if (sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) != 1) status = 0;
  return status;
}

TEST(BoardHostile, TwoThousandMalformedRequests) {
  TestDatabase database(Database::kSqlite);
  // A short time-out, so that requests that never end do not hold the test.
  Board board(database.url(), {{"THORNWHIRL_BOARD_TIMEOUT", "1"}, {"THORNWHIRL_BOARD_RATE", "0"},
                               {"THORNWHIRL_BOARD_WORKERS", "0"}});
  enum { kRequests = 2000, kClients = 20 };
  std::atomic<int> next{0};
  std::mutex lock;
  std::map<int, int> statuses;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; c++) {
    clients.emplace_back([&] {
      for (int n; (n = next++) < kRequests;) {
        std::mt19937 random(static_cast<unsigned>(n) * 2654435761u + 1);  // the same requests every run
        const std::string request = Hostile(n, random);
        const int status = Send(board.port(), request);
        std::lock_guard<std::mutex> hold(lock);
        statuses[status]++;
        // 505 is the answer to a version it does not speak, not a failure.
        const bool unspoken = status == 505 && request.find(" HTTP/9.9\r\n") != std::string::npos;
        if ((status >= 500 && !unspoken) || status < 0)
          failures.push_back("request " + std::to_string(n) + " got " + std::to_string(status) + ": " +
                             request.substr(0, 120));
      }
    });
  }
  for (std::thread &client : clients) client.join();

  std::string summary;
  for (const auto &[status, count] : statuses) summary += std::to_string(status) + ": " + std::to_string(count) + "  ";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front() << "\n" << summary;
  EXPECT_GT(statuses[400] + statuses[404] + statuses[413], kRequests / 2) << summary;
  ASSERT_TRUE(board.Running()) << "the board died";
  // Still serving, and nothing of the flood was taken as a ride.
  const Answer top = Get(board, "/api/board");
  EXPECT_EQ(top.status, 200);
  const Answer fine = Submit(board, RideBytes("quit-early"), "<b>after</b>");
  EXPECT_EQ(fine.status, 202);
  EXPECT_EQ(fine.body["id"], 1) << "a malformed request was stored";
  EXPECT_EQ(Get(board, "/api/rides/1").body["name"], "<b>after</b>");
}

}  // namespace
