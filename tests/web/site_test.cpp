// The server's answers without sockets: access, the routes' statuses, a page made once per
// state of the archives, a closing that does not exist.
#include "web/site.h"

#include <gtest/gtest.h>

#include "tests/web/fixture.h"

namespace {

using webtest::kKey;

// Stands in for the archives. The functions it hands to the site hold its address, so a Fixture
// must outlive the Site made from its config and must not move meanwhile; the tests declare it
// first. They change the stamp to play a sale archived, and read computed to see how often figures
// were asked for.
struct Fixture {
  int computed = 0;
  std::uint64_t stamp = 7;
  web::SiteConfig config(bool keyed) {
    web::SiteConfig c;
    // The config holds the hash of the key, not the key itself; a login sends the text.
    if (keyed) c.key = web::sha256(kKey);
    c.figures = [this](const arc::PeriodSpec& p) {
      ++computed;
      arc::Report r = webtest::two_lanes();
      r.period = p;
      // Closings 1 and 2 exist. For a higher one the lane's closing number is left unset here, and
      // that is how the site learns that no lane made it and answers 404.
      if (p.kind == arc::PeriodSpec::Kind::closing && p.closing <= 2)
        r.lanes[0].closed.number = p.closing;
      return r;
    };
    // The stamp is read at each call, so a change made by a test is seen by the next request.
    c.stamp = [this](std::int64_t) { return stamp; };
    c.today = [] { return std::string("2026-12-20"); };
    return c;
  }
};

// The time is part of the request, so the tests move the clock by hand and never sleep.
web::Request get(const std::string& path, std::int64_t now_ms = 1000000) {
  web::Request r;
  r.method = "GET";
  r.path = path;
  r.peer = "192.0.2.1";
  r.now_ms = now_ms;
  return r;
}

// The name is compared exactly, case included, and the first match wins. A missing header gives an
// empty string.
std::string header(const web::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

TEST(Site, StatusOfEachRequest) {
  Fixture f;
  web::Site site(f.config(false));
  // Without a key there is no login, so its path is a 404. No source of downloads is set either,
  // which makes a well-formed download a 501 and not a 404.
  const struct {
    const char* method;
    const char* path;
    int status;
  } cases[] = {
      {"GET", "/", 200},
      {"HEAD", "/day/2026-12-20", 200},
      {"GET", "/close/2", 200},
      {"GET", "/close/3", 404},
      {"GET", "/day/2026-02-30", 400},
      {"GET", "/nothing", 404},
      {"PUT", "/", 405},
      {"POST", "/", 405},
      {"GET", "/style.css", 200},
      {"GET", "/stamp", 200},
      {"GET", "/export/items.csv", 501},
      {"GET", "/login", 404},
  };
  for (const auto& c : cases) {
    web::Request r = get(c.path);
    r.method = c.method;
    EXPECT_EQ(site.respond(r).status, c.status) << c.method << " " << c.path;
  }
  // The lambda is called on the spot, to build a request with another method inside the
  // expression. A 405 must also name the methods that are allowed.
  EXPECT_EQ(header(site.respond([] {
              web::Request r = get("/");
              r.method = "DELETE";
              return r;
            }()),
                   "Allow"),
            "GET, HEAD");
  EXPECT_EQ(site.respond(get("/stamp")).body, "7");
}

// A download's source says when the closing it asks for was never made: a 404, and the site
// computes no figures of its own to find out.
TEST(Site, ACsvOfAClosingNoLaneMadeIsNotFound) {
  Fixture f;
  web::SiteConfig config = f.config(false);
  config.csv = [](const std::string& name, const arc::PeriodSpec& p) -> std::optional<std::string> {
    // No text at all means that the closing was never made, which is different from an empty file.
    if (p.kind == arc::PeriodSpec::Kind::closing && p.closing > 2) return std::nullopt;
    return name + "\r\n";
  };
  web::Site site(config);
  const struct {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/close/2/export/sales.csv", 200, "sales\r\n"},
      {"/close/3/export/items.csv", 404, "items\r\n"},
      {"/export/days.csv", 200, "days\r\n"},
  };
  for (const auto& c : cases) {
    const web::Response r = site.respond(get(c.path));
    EXPECT_EQ(r.status, c.status) << c.path;
    // The body must equal the expected text exactly when the status is 200. For closing 3 the
    // check is turned round: the 404 must not carry the download's text.
    EXPECT_EQ(r.body == c.body, c.status == 200) << c.path << ": " << r.body;
  }
  EXPECT_EQ(f.computed, 0);
}

TEST(Site, APageIsMadeOncePerStateOfTheArchives) {
  Fixture f;
  web::Site site(f.config(false));
  const std::string first = site.respond(get("/day/2026-12-20")).body;
  // A tenth of a second later with the same stamp, the page comes from memory and the count stays
  // at 1.
  site.respond(get("/day/2026-12-20", 1000100));
  EXPECT_EQ(f.computed, 1);
  EXPECT_NE(first.find("data-stamp=\"7\""), std::string::npos);
  f.stamp = 8;  // a sale archived
  // A new stamp makes the stored page stale at once, whatever its age, and the new page carries
  // the stamp it was made for.
  EXPECT_NE(site.respond(get("/day/2026-12-20", 1000200)).body.find("data-stamp=\"8\""),
            std::string::npos);
  EXPECT_EQ(f.computed, 2);
  // The stamp is unchanged, but the page made at 1000200 has now reached its full life, and a page
  // of exactly that age is made again.
  site.respond(get("/day/2026-12-20", 1000200 + web::Site::kPageLifeMs));  // old enough
  EXPECT_EQ(f.computed, 3);
  site.respond(get("/day/2026-12-19", 1000200 + web::Site::kPageLifeMs));  // another page
  EXPECT_EQ(f.computed, 4);
}

TEST(Site, WithAKeyEveryPageNeedsASession) {
  Fixture f;
  web::Site site(f.config(true));
  // Missing: the login form; the assets still load.
  const web::Response missing = site.respond(get("/"));
  EXPECT_EQ(missing.status, 401);
  EXPECT_NE(missing.body.find("<form method=\"post\" action=\"/login\">"), std::string::npos);
  EXPECT_EQ(site.respond(get("/stamp")).status, 401);
  // The session is checked before the download: with no source set this would otherwise be a 501,
  // as in the first test.
  EXPECT_EQ(site.respond(get("/export/items.csv")).status, 401);
  EXPECT_EQ(site.respond(get("/style.css")).status, 200);
  // A request without a session is turned away before any figures are read.
  EXPECT_EQ(f.computed, 0);

  web::Request login = get("/login");
  login.method = "POST";
  login.key = "wrong-key-of-the-shop-2026";
  EXPECT_EQ(site.respond(login).status, 401);
  // The next try from there waits, even with the right key; another address does not.
  login.key = kKey;
  // The clock has not moved since the wrong key, so the try falls within the wait.
  const web::Response slowed = site.respond(login);
  EXPECT_EQ(slowed.status, 429);
  EXPECT_EQ(header(slowed, "Retry-After"), "1");
  web::Request elsewhere = login;
  elsewhere.peer = "192.0.2.2";
  EXPECT_EQ(site.respond(elsewhere).status, 303);

  // One second is what Retry-After asked for, and it is enough.
  login.now_ms += 1000;
  const web::Response ok = site.respond(login);
  ASSERT_EQ(ok.status, 303);
  EXPECT_EQ(header(ok, "Location"), "/");
  const std::string cookie = header(ok, "Set-Cookie");
  // Searching backwards from position 0 can match at the start alone, so this tests that the
  // cookie begins with the name.
  ASSERT_EQ(cookie.rfind("qv_session=", 0), 0u);
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos);
  // This site runs without TLS, and a browser would not send a Secure cookie back over plain HTTP.
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);

  web::Request page = get("/day/2026-12-20", login.now_ms);
  // The name and its equals sign take 11 characters, and the session value is the 64 after them.
  page.cookie = cookie.substr(11, 64);
  EXPECT_EQ(site.respond(page).status, 200);
  // One character is changed to one that surely differs, so the session must match in full.
  page.cookie[5] = page.cookie[5] == '0' ? '1' : '0';
  EXPECT_EQ(site.respond(page).status, 401);

  // An empty key is a wrong key like any other and starts a wait too.
  login.key = "";
  login.now_ms += 1000;
  EXPECT_EQ(site.respond(login).status, 401);
  login.now_ms += 1000;
  login.body_too_large = true;
  EXPECT_EQ(site.respond(login).status, 413);  // the wait after the empty try is over
}

TEST(Site, OverTlsTheCookieIsSecure) {
  Fixture f;
  web::SiteConfig c = f.config(true);
  c.tls = true;
  web::Site site(c);
  web::Request login = get("/login");
  login.method = "POST";
  login.key = kKey;
  // The key is right at the first try, so no wait applies and the cookie comes with this answer.
  EXPECT_NE(header(site.respond(login), "Set-Cookie").find("; Secure"), std::string::npos);
}

TEST(Site, EveryAnswerCarriesTheSecurityHeaders) {
  std::map<std::string, std::string> h;
  // Collected in a map, a header that is missing reads as an empty string and fails its check
  // below.
  for (const auto& [n, v] : web::security_headers()) h[n] = v;
  EXPECT_EQ(h["Content-Security-Policy"].rfind("default-src 'self'", 0), 0u);
  EXPECT_NE(h["Content-Security-Policy"].find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(h["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(h["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(h["X-Frame-Options"], "DENY");
}

}  // namespace
