// The board's HTTP server, on GNU libmicrohttpd: a few threads each serve
// many connections by epoll, so a slow client holds a connection, never a
// thread. Every request has a deadline for its line, headers and body
// together; a client (an address, an IPv6 /64) has a cap on its connections;
// the request line and headers have a bound, and so has the body, chunked
// or not, refused once the bound is passed. Handlers see cpp-httplib's
// Request and Response, and are set as on its Server (Get, Post, Options).
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

struct BHTTPSETTINGS {
  int threads = 4;
  int deadlineSeconds = 10;            // a whole request, from its first byte (or the last answer) to its last
  int connections = 1000;              // open at once
  int perClient = 16;                  // open at once from one client; the proxies' are not capped
  size_t headerBytes = 16384;          // the request line and headers together, and the answer's headers
  size_t bodyBytes = 4 << 20;          // one request's body
  size_t bodiesBytes = 64 << 20;       // all the bodies being read at once
  std::vector<std::string> proxies;    // peers whose connections are not capped
  std::map<std::string, std::string> headers;  // on every answer
};

using BHTTPHANDLER = std::function<void(const httplib::Request &, httplib::Response &)>;
// Looks at a request once its headers are in, before its body is read:
// false refuses it with what the hook wrote into the response.
using BHTTPADMIT = std::function<bool(const httplib::Request &, httplib::Response &)>;

struct BHTTPSTATE;

class BHTTPSERVER {
 public:
  explicit BHTTPSERVER(const BHTTPSETTINGS &settings);
  ~BHTTPSERVER();

  // pattern: a regular expression the whole path must match; its groups are
  // the request's matches. GET routes answer HEAD too.
  void Get(const std::string &pattern, BHTTPHANDLER handler);
  void Post(const std::string &pattern, BHTTPHANDLER handler);
  void Options(const std::string &pattern, BHTTPHANDLER handler);
  // GET of "/" (index.html) or of "/NAME" for each NAME in names, from folder;
  // nothing else of it.
  void Files(const std::string &folder, const std::vector<std::string> &names);
  void Admit(BHTTPADMIT hook);
  // After each handler, and after the refusals of Admit and of the server.
  void AfterRouting(BHTTPHANDLER hook);
  // For answers of 400 and over that have no body yet.
  void Errors(BHTTPHANDLER hook);
  // For what a handler throws: the response to fill and the exception.
  void Exceptions(std::function<void(httplib::Response &, std::exception_ptr)> hook);

  // Listens on address (IPv4) and port (0: any free one); gives the port,
  // or 0 and why.
  int Listen(const std::string &address, int port, std::string *error);
  // Serves until Stop (from any thread).
  void Run();
  void Stop();

 private:
  std::unique_ptr<BHTTPSTATE> state_;
};
