// libmicrohttpd's daemon with one access handler: the request's pieces taken from the library
// (it parses the request line, headers, cookies, the query and the login form), handed to
// Site::respond, the answer queued with the security headers.
#include "web/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace web {
namespace {

// Measured over the whole body, not each piece: pieces of 600 and 500 bytes add up to 1100 and set
// too_large.
constexpr std::size_t kMostBody = 1024;  // the login form

// Per request: what the library handed over so far.
struct Pending {
  // Made only for a POST, and null as well when the library cannot parse the body's content type;
  // the key then stays empty and the login fails like any wrong key.
  MHD_PostProcessor* post = nullptr;
  std::string key;
  std::size_t body = 0;
  // Never reset within a request: later pieces are still counted and dropped, but no longer
  // parsed. Site::login turns it into a 413.
  bool too_large = false;
  ~Pending() {
    if (post) MHD_destroy_post_processor(post);
  }
};

// Milliseconds from an arbitrary start, good only for differences. Setting the wall clock neither
// ages nor revives a session, a throttle wait or a cached page.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The path and query are taken as they came: no route needs an escape, and a decoded %00 or
// %2F must never reach it.
size_t keep_escaped(void*, MHD_Connection*, char* s) {
  // The library expects the callback to unescape in place and return the new length; returning the
  // unchanged length leaves the text as it is.
  return std::strlen(s);
}

MHD_Result each_argument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  // An argument without '=' arrives with a null value and is stored as an empty string. Repeated
  // arguments are all kept, in the order the library gives them.
  static_cast<Query*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

// May be called several times for one field, with `off` the position of the piece within the
// value, so the key is appended piece by piece. Fields other than "token" are passed over.
MHD_Result each_field(void* cls, MHD_ValueKind, const char* key, const char*, const char*,
                      const char*, const char* data, uint64_t off, size_t size) {
  auto* p = static_cast<Pending*>(cls);
  if (key && std::strcmp(key, "token") == 0 && data) {
    // Tests the end of this piece before anything is stored: off 200 with size 56 ends at 256 and
    // is kept, size 57 ends at 257 and is refused.
    if (off + size > 256) {
      p->too_large = true;
      return MHD_NO;
    }
    p->key.append(data, size);
  }
  return MHD_YES;
}

// The address without its port, so new connections from one client still count as the same peer in
// the login throttle. Clients whose address is unknown share the entry "?".
std::string peer_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  if (info->client_addr->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text,
              sizeof text);
  else if (info->client_addr->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text,
              sizeof text);
  return text;
}

// The library calls this when a request ends, whether answered or broken off, which makes it the
// one place that frees the Pending made in handle.
void completed(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*con_cls);
  *con_cls = nullptr;
}

}  // namespace

// Keeps libmicrohttpd's types out of server.h. The daemon holds a pointer to this object, so it
// must stay at one address and outlive the daemon.
struct Server::Impl {
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<Site> site;
  std::string cert, key;  // kept for the daemon's lifetime

  // The library calls this several times for one request: first with the headers, then once for
  // each piece of body, last with an upload size of 0. Only that last call builds the Request and
  // queues an answer; `*con_cls` carries the Pending from call to call.
  static MHD_Result handle(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char* upload_data,
                           size_t* upload_size, void** con_cls) {
    auto* self = static_cast<Impl*>(cls);
    auto* pending = static_cast<Pending*>(*con_cls);
    if (!pending) {
      pending = new Pending;
      *con_cls = pending;
      if (std::strcmp(method, "POST") == 0)
        pending->post = MHD_create_post_processor(connection, 512, each_field, pending);
      // Returning without an answer queued tells the library to go on and deliver the body, if
      // there is one.
      return MHD_YES;
    }
    // Setting the size to 0 below reports the piece as consumed; otherwise the library would offer
    // the same bytes again. Pieces past the limit are swallowed the same way, so the request still
    // reaches its answer.
    if (*upload_size > 0) {
      pending->body += *upload_size;
      if (pending->body > kMostBody) pending->too_large = true;
      if (!pending->too_large && pending->post &&
          MHD_post_process(pending->post, upload_data, *upload_size) != MHD_YES)
        pending->too_large = pending->too_large || pending->key.size() > 256;
      *upload_size = 0;
      return MHD_YES;
    }

    Request request;
    request.method = method;
    request.path = url;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, each_argument, &request.query);
    // The lookup gives null when the cookie is missing, and a std::string must not be assigned
    // from null; request.cookie then stays empty.
    if (const char* cookie = MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, kCookieName))
      request.cookie = cookie;
    request.peer = peer_of(connection);
    request.key = pending->key;
    request.body_too_large = pending->too_large;
    request.now_ms = steady_ms();

    // Runs on the daemon's pool, so up to limits.threads calls can be inside the Site at once.
    Response answer = self->site->respond(request);
    // The library sends the body after this function has returned and `answer` is gone, so it
    // needs its own copy.
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.type.c_str());
    for (const auto& [name, value] : security_headers())
      MHD_add_response_header(response, name.c_str(), value.c_str());
    for (const auto& [name, value] : answer.headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    // Drops only this function's reference; a queued response holds another until it is sent. It
    // is needed just as much when queueing failed.
    MHD_destroy_response(response);
    return queued;
  }
};

bool is_loopback(const std::string& address) {
  in_addr v4;
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// `out` is written only after host and port have both passed; on failure it keeps what it held.
bool parse_listen(const std::string& text, Listen& out, std::string& why) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      why = "write an IPv6 address as [ADDR]:PORT";
      return false;
    }
    // In "[::1]:8437" the bracket closes at index 4, so the host is the 3 characters from 1 and
    // the port starts at 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      why = "write ADDR:PORT, for one 127.0.0.1:8437";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  in_addr v4;
  in6_addr v6;
  // inet_pton takes numeric addresses only, so a name such as "localhost" is refused and nothing
  // is looked up.
  if (inet_pton(AF_INET, host.c_str(), &v4) != 1 && inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
    why = "'" + host + "' is not a numeric IPv4 or IPv6 address";
    return false;
  }
  // The order matters: std::stoi is reached only with one to five digits, so it cannot throw.
  // 99999 gets that far and fails on the range.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
    why = "'" + port + "' is not a port (0 to 65535)";
    return false;
  }
  out.address = host;
  out.port = std::stoi(port);
  return true;
}

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() {
  // The daemon's threads must have ended before impl_ and the Site they use are destroyed.
  stop();
}

bool Server::tls_supported() {
  return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES;
}

bool Server::start(const Listen& listen, SiteConfig site, const std::string& tls_cert,
                   const std::string& tls_key, std::string& why, const Limits& limits) {
  // Set from the certificate whatever the caller put there, since it decides how the session
  // cookie is written.
  site.tls = !tls_cert.empty();
  impl_->site = std::make_unique<Site>(std::move(site));
  impl_->cert = tls_cert;
  impl_->key = tls_key;
  sockaddr_storage address{};
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, listen.address.c_str(), &v4) == 1) {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr = v4;
    a->sin_port = htons(static_cast<std::uint16_t>(listen.port));
  } else if (inet_pton(AF_INET6, listen.address.c_str(), &v6) == 1) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = v6;
    a->sin6_port = htons(static_cast<std::uint16_t>(listen.port));
    flags |= MHD_USE_IPv6;
  } else {
    why = "'" + listen.address + "' is not a numeric address";
    return false;
  }
  const bool tls = !tls_cert.empty();
  if (tls) {
    if (!tls_supported()) {
      why = "this libmicrohttpd was built without TLS";
      return false;
    }
    flags |= MHD_USE_TLS;
  }
  const uint16_t port = static_cast<uint16_t>(listen.port);
  const MHD_OptionItem tls_options[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(impl_->cert.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(impl_->key.c_str())},
      {MHD_OPTION_END, 0, nullptr}};
  const MHD_OptionItem no_options[] = {{MHD_OPTION_END, 0, nullptr}};
  // These options are C varargs, unchecked by the compiler: the size limit is read as size_t and
  // the other limits as unsigned, so the field types in Limits must stay that way. The socket
  // address decides address and port. MHD_OPTION_ARRAY splices in the certificate and key, or an
  // empty list for plain HTTP.
  impl_->daemon = MHD_start_daemon(
      flags, port, nullptr, nullptr, &Impl::handle, impl_.get(), MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT, limits.connections,
      MHD_OPTION_CONNECTION_TIMEOUT, limits.idle_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits.request_bytes, MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
      MHD_OPTION_UNESCAPE_CALLBACK, keep_escaped, nullptr, MHD_OPTION_NOTIFY_COMPLETED, completed,
      nullptr, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_ARRAY, tls ? tls_options : no_options,
      MHD_OPTION_END);
  if (!impl_->daemon) {
    why = std::string("cannot listen on ") + listen.address + ":" + std::to_string(listen.port) +
          (tls ? " (or the TLS certificate and key do not fit together)" : "") + ": " +
          std::strerror(errno);
    return false;
  }
  return true;
}

// May be called twice, as by serve_command and then the destructor: the daemon is cleared, so the
// second call does nothing. MHD_stop_daemon returns once the daemon's threads have ended.
void Server::stop() {
  if (impl_ && impl_->daemon) {
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
  }
}

// 0 before a successful start and after stop.
int Server::port() const {
  if (!impl_->daemon) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

}  // namespace web
