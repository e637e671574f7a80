// The HTTP side over real sockets on 127.0.0.1: a table of bad requests and their statuses,
// wrong and missing keys, clients that trickle or say nothing, the connection bound, TLS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "tests/support/files.h"
#include "tests/web/fixture.h"
#include "web/server.h"

namespace {

using webtest::kKey;
// A ceiling for a busy machine, never a timing: a healthy server answers at once.
constexpr int kCeilingMs = 20000;

// Builds a site with no archive behind it: the figures are the same two lanes for any period. With
// `keyed` false the key stays unset, and the server then serves its pages without a login.
web::SiteConfig fixture_site(bool keyed) {
  web::SiteConfig c;
  if (keyed) c.key = web::sha256(kKey);
  c.figures = [](const arc::PeriodSpec& p) {
    arc::Report r = webtest::two_lanes();
    // The report carries the period that was asked for, not the fixture's fixed day.
    r.period = p;
    // Closing 1 is the one closing that exists here, marked by its number on the first lane. Any
    // other leaves that number as the fixture has it, which is how /close/1 gets 200 and /close/2
    // gets 404.
    if (p.kind == arc::PeriodSpec::Kind::closing && p.closing == 1) r.lanes[0].closed.number = 1;
    return r;
  };
  c.stamp = [](std::int64_t) { return std::uint64_t{1}; };
  return c;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open when the
// connection is refused.
int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // connection the server has already closed into an error; otherwise SIGPIPE would end the
    // whole test program.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// What the server sends until it closes the connection (or the ceiling passes).
std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The ceiling starts afresh for every chunk, so it bounds a silence and not the whole answer.
    // A timeout, a close and a reset all end the loop, and what came before them is returned.
    if (poll(&p, 1, kCeilingMs) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// One request on a connection of its own. The result of the sending is not looked at, because a
// server may refuse a long request before taking all of it, and its answer is still to be read. No
// connection gives "", which status_of turns into 0.
std::string ask(int port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return "";
  send_all(fd, request);
  // Closes just the sending half: the server sees that no more is coming, while the answer can
  // still be read.
  shutdown(fd, SHUT_WR);
  std::string out = read_all(fd);
  close(fd);
  return out;
}

int status_of(const std::string& response) {
  int status = 0;
  // The minor version is matched but not stored, so a match counts one conversion: "HTTP/1.1 431
  // ..." gives 431. Text that does not start this way, the empty string included, gives 0, which
  // the tests read as no answer.
  if (std::sscanf(response.c_str(), "HTTP/1.%*d %d", &status) != 1) return 0;
  return status;
}

// `extra` must be whole header lines, each with its own \r\n, since it is pasted in before the
// last header. Connection: close makes the server hang up after answering, and that is what
// read_all waits for.
std::string get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

// A server that is listening once the constructor returns. Both `cert` and `key` are PEM text, not
// paths, and are left empty for plain HTTP.
struct Running {
  web::Server server;
  int port = 0;
  explicit Running(bool keyed, web::Limits limits = {}, std::string cert = "",
                   std::string key = "") {
    std::string why;
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide. The
    // port really taken is known after the start.
    web::Listen listen{"127.0.0.1", 0};
    // ADD_FAILURE is used because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    if (!server.start(listen, fixture_site(keyed), cert, key, why, limits)) ADD_FAILURE() << why;
    port = server.port();
  }
};

TEST(Http, BadRequests) {
  web::Limits limits;
  limits.idle_seconds = 3;  // what gets no answer is closed when idle
  Running s(false, limits);
  // Used twice, as a header's value and as a path, to show that the two are refused with different
  // statuses: 431 and 414.
  const std::string big(20000, 'a');
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"the open period", get("/"), 200},
      {"a day", get("/day/2026-12-20"), 200},
      {"HEAD", "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
      {"a huge header", get("/", "X-Big: " + big + "\r\n"), 431},
      {"many headers",
       get("/",
           [] {
             std::string h;
             // No line is longer than 11 bytes, but the 2000 of them come to 20890, so this is
             // refused for the headers taken together and not for any single one.
             for (int i = 0; i < 2000; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
             return h;
           }()),
       431},
      {"a huge path", get("/" + big), 414},
      {"a path with ..", get("/day/../../etc/passwd"), 400},
      {"a path with %2e%2e", get("/%2e%2e/%2e%2e/etc/passwd"), 400},
      {"%00 in the path", get("/day/2026-12-20%00.html"), 400},
      {"%00 in the query", get("/?sort=amount%00"), 400},
      // 0: the connection closed without an answer.
      {"a NUL byte", std::string("GET /day/2026\0-12-20 HTTP/1.1\r\nHost: x\r\n\r\n", 41), 0},
      {"a bad date", get("/day/2026-02-30"), 400},
      {"not a date", get("/day/yesterday"), 400},
      {"a bad closing", get("/close/-1"), 400},
      {"a closing that is not there", get("/close/2"), 404},
      {"a closing that is", get("/close/1"), 200},
      {"an unknown parameter", get("/?file=/etc/passwd"), 400},
      {"a bad sort", get("/?sort=1;DROP%20TABLE%20sales"), 400},
      {"no such page", get("/admin"), 404},
      {"POST", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405},
      {"PUT",
       "PUT /day/2026-12-20 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       405},
      {"DELETE", "DELETE /close/1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"TRACE", "TRACE / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"a made-up method", "BREW / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
      {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"a large login form",
       "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 4000\r\n\r\ntoken=" +
           std::string(3994, 'a'),
       404},  // no key is needed on this server: there is no login
  };
  // A fresh connection for each row keeps one that was cut off after a bad request from spoiling
  // the next.
  for (const auto& c : cases) {
    const std::string response = ask(s.port, c.request);
    EXPECT_EQ(status_of(response), c.status) << c.what << ": " << response.substr(0, 200);
  }
}

TEST(Http, SecurityHeadersOnEveryAnswer) {
  Running s(false);
  // Besides a page and the stylesheet, an unknown path and a bad date are asked for, since error
  // answers must carry the headers too.
  for (const char* path : {"/", "/nothing", "/day/2026-02-30", "/style.css"}) {
    const std::string r = ask(s.port, get(path));
    EXPECT_NE(r.find("Content-Security-Policy: default-src 'self'"), std::string::npos) << path;
    EXPECT_NE(r.find("X-Content-Type-Options: nosniff"), std::string::npos) << path;
    EXPECT_NE(r.find("Referrer-Policy: no-referrer"), std::string::npos) << path;
    EXPECT_NE(r.find("X-Frame-Options: DENY"), std::string::npos) << path;
  }
}

std::string login_request(const std::string& key) {
  // The key goes into the form as it is, without percent-encoding. That works for keys of letters,
  // digits, '-', '_' and '.', as used here; a '+' or '%' would be decoded into something else.
  const std::string body = "token=" + key;
  return "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The second of the server's steady clock that a request now falls in: the throttle counts in
// whole ones.
std::int64_t server_second() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEST(Http, WrongAndMissingKeys) {
  // A wrong key, then at once the right one: slowed. The pair is judged where both tries fell in
  // one second of the server's clock (across a second's end the wait asked for may be over), each
  // pair on a server of its own, whose throttle has seen no other try.
  std::optional<Running> s;
  std::string wrong, slowed;
  std::int64_t second = 0;
  bool in_one_second = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCeilingMs);
       !in_one_second && std::chrono::steady_clock::now() < until;) {
    s.emplace(true);
    second = server_second();
    wrong = ask(s->port, login_request("not-the-key-of-the-shop"));
    slowed = ask(s->port, login_request(kKey));
    in_one_second = server_second() == second;
  }
  ASSERT_TRUE(in_one_second) << "no two tries in one second in " << kCeilingMs << " ms";
  EXPECT_EQ(status_of(wrong), 401);
  EXPECT_EQ(status_of(slowed), 429);
  EXPECT_NE(slowed.find("Retry-After: 1"), std::string::npos);

  EXPECT_EQ(status_of(ask(s->port, get("/"))), 401);
  EXPECT_EQ(status_of(ask(s->port, get("/stamp"))), 401);
  EXPECT_EQ(
      status_of(ask(s->port, get("/", "Cookie: qv_session=" + std::string(64, 'a') + "\r\n"))),
      401);
  EXPECT_EQ(status_of(ask(s->port, get("/style.css"))), 200);
  // The key in the query is no way in.
  EXPECT_EQ(status_of(ask(s->port, get(std::string("/?token=") + kKey))), 400);

  // The wait asked for is over once the server's clock is in the next second.
  while (server_second() == second) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string ok = ask(s->port, login_request(kKey));
  ASSERT_EQ(status_of(ok), 303) << ok;
  const std::size_t at = ok.find("Set-Cookie: qv_session=");
  ASSERT_NE(at, std::string::npos);
  const std::string id = ok.substr(at + 23, 64);
  EXPECT_NE(ok.find("HttpOnly; SameSite=Strict"), std::string::npos);
  const std::string cookie = "Cookie: qv_session=" + id + "\r\n";
  EXPECT_EQ(status_of(ask(s->port, get("/", cookie))), 200);
  EXPECT_EQ(status_of(ask(s->port, get("/stamp", cookie))), 200);
  EXPECT_EQ(status_of(ask(s->port, get("/", "Cookie: other=1; qv_session=" + id + "\r\n"))), 200);
}

TEST(Http, ClientsThatTrickleOrSayNothingStopNoOne) {
  web::Limits limits;
  limits.idle_seconds = 2;
  Running s(false, limits);
  // Thirty clients sending their request a byte a second, and ten saying nothing at all.
  std::vector<int> slow, silent;
  // One byte a second stays inside the idle limit of two seconds, so these clients are not idle,
  // just unfinished. The request is 54 bytes long, so they would go on for most of a minute.
  for (int i = 0; i < 30; ++i) slow.push_back(connect_to(s.port));
  for (int i = 0; i < 10; ++i) silent.push_back(connect_to(s.port));
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string request = get("/");
    for (std::size_t at = 0; at < request.size() && !done; ++at) {
      for (const int fd : slow) send(fd, &request[at], 1, MSG_NOSIGNAL);
      // The second's pause is cut into tenths so that the thread notices `done` soon, and the join
      // below does not have to wait out a full second.
      for (int i = 0; i < 10 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // These requests must be answered while the slow clients are still in the middle of theirs.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(status_of(ask(s.port, get("/day/2026-12-20"))), 200);
  // The silent ones are closed once idle: the server sends nothing and hangs up.
  for (const int fd : silent) {
    EXPECT_EQ(read_all(fd), "");
    close(fd);
  }
  done = true;
  // The thread must have ended before its sockets are closed. Otherwise it could send on a
  // descriptor that is closed, or already reused for something else.
  trickle.join();
  for (const int fd : slow) close(fd);
}

// One whole answer on a kept connection: its head, then as many bytes as it says it has.
std::string read_answer(int fd) {
  std::string out;
  char buf[65536];
  for (std::size_t end = std::string::npos, want = 0;;) {
    if (end == std::string::npos && (end = out.find("\r\n\r\n")) != std::string::npos) {
      const std::size_t at = out.find("Content-Length: ");
      want = end + 4 + (at < end ? std::stoul(out.substr(at + 16)) : 0);
    }
    if (end != std::string::npos && out.size() >= want) return out;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kCeilingMs) <= 0) return out;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(Http, ConnectionsAreBounded) {
  web::Limits limits;
  limits.connections = 4;
  limits.threads = 1;
  Running s(false, limits);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(connect_to(s.port));
  for (const int fd : held) send_all(fd, "GET / HTTP/1.1\r\n");
  // One more waits in the kernel's queue, unanswered, taking none of the server's memory...
  const int fifth = connect_to(s.port);
  ASSERT_GE(fifth, 0);
  send_all(fifth, get("/"));
  // Two answers on a held connection, both asked after the fifth came: the server's loop has
  // gone round since, and would have taken the fifth, were it not at its bound.
  for (const char* request : {"Host: 127.0.0.1\r\n\r\n",
                              "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}) {
    ASSERT_TRUE(send_all(held[0], request));
    const std::string answer = read_answer(held[0]);
    ASSERT_NE(status_of(answer), 0) << "a held connection unanswered: " << answer.substr(0, 100);
  }
  pollfd p{fifth, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "answered beyond the bound";
  // ... until a held one goes: then it is served.
  for (const int fd : held) close(fd);
  const std::string after = read_all(fifth);
  EXPECT_EQ(status_of(after), 200) << after.substr(0, 100);
  close(fifth);
}

// Returns what the command writes to its standard output; error output is included when the
// command redirects it. The exit status is dropped, so callers judge by the text or by the files
// left behind. pclose waits for the command to end.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Http, OverTls) {
  // A missing library feature or tool fails the test instead of skipping it, so a run without TLS
  // coverage cannot pass unnoticed.
  ASSERT_TRUE(web::Server::tls_supported()) << "libmicrohttpd without TLS";
  ASSERT_TRUE(have("openssl")) << "openssl is missing (tools/deps test installs it)";
  ASSERT_TRUE(have("curl")) << "curl is missing (tools/deps test installs it)";
  const qv::testing::ScratchDir dir;
  // Makes a self-signed certificate for one day, with a key that has no passphrase (-nodes), since
  // nobody is there to type one. Both files are complete when run returns, so they can be read
  // right away.
  run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
      (dir.path() / "key.pem").string() + " -out " + (dir.path() / "cert.pem").string() + " 2>&1");
  Running s(true, {}, dir.read("cert.pem"), dir.read("key.pem"));
  // The body is thrown away and -w prints the status, so the output is exactly the three digits.
  // -k accepts the self-signed certificate, and --noproxy keeps a proxy set in the environment
  // from taking the request.
  const std::string base = "curl --noproxy '*' -sk -o /dev/null -w '%{http_code}' ";
  const std::string url = "https://127.0.0.1:" + std::to_string(s.port);
  EXPECT_EQ(run(base + url + "/"), "401");
  // Here -D - prints the answer's headers, which carry both the status and the cookie.
  // --data-urlencode makes the request a POST of the form.
  const std::string login =
      run("curl --noproxy '*' -sk -D - -o /dev/null --data-urlencode token=" + std::string(kKey) +
          " " + url + "/login");
  EXPECT_NE(login.find(" 303"), std::string::npos) << login;
  EXPECT_NE(login.find("HttpOnly; SameSite=Strict; Secure"), std::string::npos) << login;
  // Plain HTTP on the TLS port gets no page.
  EXPECT_EQ(status_of(ask(s.port, get("/"))), 0);
}

}  // namespace
