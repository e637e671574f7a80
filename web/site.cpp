// Access first (the login and the session cookie), then the route, then the figures: a page
// is made once per state of the archives and served to every reader until the state changes.
#include "web/site.h"

#include "web/assets.h"
#include "web/page.h"

namespace web {
namespace {

Response message(int status, const std::string& title, const std::string& text,
                 bool login_form = false) {
  Response r;
  r.status = status;
  r.body = render_message(title, text, login_form);
  return r;
}

Response plain(int status, std::string type, std::string body) {
  Response r;
  r.status = status;
  r.type = std::move(type);
  r.body = std::move(body);
  return r;
}

// One lane with this closing is enough; the others need not have made it.
bool closing_exists(const arc::Report& report, std::int64_t number) {
  for (const auto& lane : report.lanes)
    if (lane.closed.number == number) return true;
  return false;
}

}  // namespace

// no-store keeps the takings out of browser caches, so reuse of a page happens only in Site's own
// cache. The content policy allows styles and scripts from this server alone and refuses inline
// ones, so render_page's output has to do without them.
std::vector<std::pair<std::string, std::string>> security_headers() {
  return {
      {"Content-Security-Policy",
       "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", "no-store"},
  };
}

// The throttle is asked before the key is compared: a peer that has to wait gets 429 even with the
// right key. Only a wrong key counts as a failed try; an oversized form does not.
Response Site::login(const Request& request) {
  if (!config_.key) return message(404, "No key needed", "This page is open on this machine.");
  // The throttle and the sessions count in whole seconds, so respond must divide in the same way
  // when it checks a session.
  const std::int64_t now = request.now_ms / 1000;
  if (const std::int64_t wait = throttle_.wait(request.peer, now); wait > 0) {
    Response r = message(429, "Too many tries",
                         "Wait " + std::to_string(wait) + " s before the next try.", true);
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  if (request.body_too_large) return message(413, "Too large", "The login form is a few bytes.");
  // The configuration holds only the key's digest, so what was typed is hashed first and the
  // digests are compared.
  if (!same_digest(sha256(request.key), *config_.key)) {
    throttle_.failed(request.peer, now);
    return message(401, "Access key", "That key is not the right one.", true);
  }
  throttle_.succeeded(request.peer);
  const std::string id = sessions_.open(now);
  if (id.empty()) return message(500, "No session", "The system gave no random bytes.");
  // 303 makes the browser fetch "/" with GET, so reloading the page does not send the form again.
  Response r = message(303, "Open", "The page is open.");
  r.headers.emplace_back("Set-Cookie", session_cookie(id, config_.tls));
  r.headers.emplace_back("Location", "/");
  return r;
}

Response Site::page(const Route& route, const Request& request) {
  // Read before the figures are computed. If a lane sells meanwhile, the page is stored under the
  // older stamp and the next request, seeing a newer one, makes it afresh. With no stamp source it
  // is 0, and only age retires a page.
  const std::uint64_t stamp = config_.stamp ? config_.stamp(request.now_ms) : 0;
  const std::string path = period_path(route.period);
  // One entry for each period and sort order: closing 7 sorted by amount is "/close/7?1".
  const std::string key = path + "?" + std::to_string(static_cast<int>(route.sort));
  // Returns a copy of the body, so another thread may clear the cache as soon as the lock is
  // released.
  const auto cached = [&]() -> std::optional<std::string> {
    const std::lock_guard<std::mutex> lock(cache_mutex_);
    const auto it = cache_.find(key);
    // Both must hold: the same state of the archives and an age below the limit. At 4999 ms a page
    // is served again, at 5000 ms it is made anew.
    if (it != cache_.end() && it->second.stamp == stamp &&
        request.now_ms - it->second.made_ms < kPageLifeMs)
      return it->second.body;
    return std::nullopt;
  };
  if (auto body = cached()) return plain(200, "text/html; charset=utf-8", std::move(*body));
  // Requests that came together wait here for the first one's page rather than each making it.
  const std::lock_guard<std::mutex> compute(compute_);
  // The second look is what spares the waiting requests the work: the one that held the lock has
  // usually stored the page by now.
  if (auto body = cached()) return plain(200, "text/html; charset=utf-8", std::move(*body));
  const arc::Report report = config_.figures(route.period);
  // Whether a closing exists shows only in the computed report. The 404 returns before the store
  // below, so it is never cached.
  if (route.period.kind == arc::PeriodSpec::Kind::closing &&
      !closing_exists(report, route.period.closing))
    return message(404, "No such closing",
                   "No lane has a closing " + std::to_string(route.period.closing) + ".");
  PageView view;
  view.path = path;
  view.sort = route.sort;
  view.stamp = std::to_string(stamp);
  if (config_.today) view.today = config_.today();
  view.downloads = static_cast<bool>(config_.csv);
  Response r = plain(200, "text/html; charset=utf-8", render_page(report, view));
  // Taken while compute_ is still held. That order, compute_ then cache_mutex_, must be kept
  // everywhere, or two threads could wait for each other.
  const std::lock_guard<std::mutex> lock(cache_mutex_);
  // At 32 entries the whole cache is dropped before the next store, even when that store only
  // renews a page already in it. This bounds memory without tracking use.
  if (cache_.size() >= kMostPages) cache_.clear();
  cache_[key] = {stamp, request.now_ms, r.body};
  return r;
}

// Works in two steps around the session check. The first switch answers what needs no session:
// errors, fixed assets and the login. Pages, stamps and exports fall through to the check and the
// second switch, so a new kind that shows figures belongs there.
Response Site::respond(const Request& request) {
  const Route route = web::route(request.method, request.path, request.query);
  Response r;
  switch (route.kind) {
    case Route::Kind::method:
      r = message(405, "Not here", "The page is read-only: GET and HEAD only.");
      r.headers.emplace_back("Allow", request.path == "/login" ? "GET, HEAD, POST" : "GET, HEAD");
      return r;
    case Route::Kind::bad:
      return message(400, "Bad request", route.why);
    case Route::Kind::not_found:
      return message(404, "Not found", "There is no such page.");
    case Route::Kind::style:
      return plain(200, "text/css; charset=utf-8", kStyle);
    case Route::Kind::script:
      return plain(200, "text/javascript; charset=utf-8", kScript);
    case Route::Kind::icon:
      return plain(200, "image/svg+xml", kIcon);
    case Route::Kind::login:
      return login(request);
    case Route::Kind::login_form:
      if (!config_.key) return message(404, "No key needed", "This page is open on this machine.");
      return message(200, "Access key", "The takings need the shop's access key.", true);
    default:
      break;
  }
  // Without a configured key no session is asked for and everything is open.
  if (config_.key && !sessions_.valid(request.cookie, request.now_ms / 1000)) {
    // A reader opening a page gets the login form in its place; the stamp poll and the downloads
    // get a short plain text instead.
    if (route.kind == Route::Kind::page)
      return message(401, "Access key", "The takings need the shop's access key.", true);
    return plain(401, "text/plain; charset=utf-8", "the access key is needed\n");
  }
  switch (route.kind) {
    case Route::Kind::stamp:
      return plain(200, "text/plain; charset=utf-8",
                   std::to_string(config_.stamp ? config_.stamp(request.now_ms) : 0));
    case Route::Kind::page:
      return page(route, request);
    case Route::Kind::csv: {
      if (!config_.csv) return message(501, "Not yet", "The CSV downloads are not built yet.");
      std::optional<std::string> csv;
      {
        // The same mutex as for pages, so exports and reports take turns reading the archives. The
        // inner block releases it before the answer is built.
        const std::lock_guard<std::mutex> lock(compute_);
        csv = config_.csv(route.csv, route.period);
      }
      if (!csv) return message(404, "No such closing", "There is no such closing.");
      r = plain(200, "text/csv; charset=utf-8", std::move(*csv));
      // The name is one of route()'s three fixed words, so it needs no quoting or escaping inside
      // the header.
      r.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"" + route.csv + ".csv\"");
      return r;
    }
    default:
      break;
  }
  return message(404, "Not found", "There is no such page.");
}

}  // namespace web
