// The server's answers as plain values: a request (method, path, query, cookie, peer, the
// login's field) in, a response (status, type, headers, body) out. The HTTP library's shell
// only carries them, so every rule of access and routing is tested here without sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/report.h"
#include "web/access.h"
#include "web/route.h"

namespace web {

struct Request {
  std::string method, path;
  Query query;
  std::string cookie;  // the session cookie's value, if any
  std::string peer;    // the client's address, for the throttle
  std::string key;     // the login form's field
  bool body_too_large = false;
  std::int64_t now_ms = 0;  // a steady clock
};

struct Response {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct SiteConfig {
  std::optional<Digest> key;  // when set, every page needs a session
  bool tls = false;
  // The figures of a period over the lanes: compute_report.
  std::function<arc::Report(const arc::PeriodSpec&)> figures;
  // A CSV export of a period: "items", "sales" or "days"; unset while there are no downloads.
  // None when the period is a closing no lane has made.
  std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv;
  // The archives' state (Watch::stamp) and today's date in the report's zone.
  std::function<std::uint64_t(std::int64_t now_ms)> stamp;
  std::function<std::string()> today;
};

// The headers every answer carries.
std::vector<std::pair<std::string, std::string>> security_headers();

class Site {
 public:
  explicit Site(SiteConfig config) : config_(std::move(config)) {}
  Response respond(const Request& request);

  // How long a page made from one state of the archives is served again, at most.
  static constexpr std::int64_t kPageLifeMs = 5000;
  static constexpr std::size_t kMostPages = 32;

 private:
  Response page(const Route& route, const Request& request);
  Response login(const Request& request);
  SiteConfig config_;
  Sessions sessions_;
  Throttle throttle_;
  std::mutex compute_;  // one report computed at a time: a burst of requests cannot multiply it
  struct Cached {
    std::uint64_t stamp = 0;
    std::int64_t made_ms = 0;
    std::string body;
  };
  std::mutex cache_mutex_;
  std::map<std::string, Cached> cache_;
};

}  // namespace web
