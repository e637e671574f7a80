// The HTTP side, libmicrohttpd's: its own threads wait on epoll for every connection, so a
// client that trickles its request holds one connection, never a thread others need. Requests,
// headers, connections and their idle time are bounded; every answer carries the security
// headers. It only carries requests to a Site and its answers back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "web/site.h"

namespace web {

struct Listen {
  std::string address = "127.0.0.1";  // an IPv4 or IPv6 address, numeric
  int port = 8437;                    // 0: any free port
};

// Parses ADDR:PORT or [V6ADDR]:PORT; `why` on failure.
bool parse_listen(const std::string& text, Listen& out, std::string& why);
bool is_loopback(const std::string& address);

struct Limits {
  unsigned connections = 512;
  unsigned idle_seconds = 60;
  std::size_t request_bytes = 16 * 1024;  // the request line and every header
  unsigned threads = 4;
};

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // tls_cert and tls_key: PEM text; both empty for plain HTTP.
  bool start(const Listen& listen, SiteConfig site, const std::string& tls_cert,
             const std::string& tls_key, std::string& why, const Limits& limits = {});
  void stop();
  int port() const;  // the port bound (for a port 0)
  static bool tls_supported();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
