// The owner's page's requests: the method, path, query and cookie taken from the input and
// answered by the site as the server would, over a small report whose texts come from the input
// too. Every answer has a status the table allows, and no text of the input reaches a page
// unescaped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support.h"
#include "web/escape.h"
#include "web/site.h"

namespace {

// Pieces split at 0xFF bytes: method, path, then key/value pairs.
std::vector<std::string> pieces(std::string_view rest) {
  std::vector<std::string> out;
  std::string piece;
  for (const char c : rest) {
    if (static_cast<unsigned char>(c) == 0xFF) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(piece);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t flags = 0;
  if (!input.take(flags)) return 0;
  const std::vector<std::string> p = pieces(input.rest());

  web::Request request;
  request.method = p.size() > 0 ? p[0] : "GET";
  request.path = p.size() > 1 ? p[1] : "/";
  for (std::size_t i = 2; i + 1 < p.size(); i += 2) request.query.emplace_back(p[i], p[i + 1]);
  request.cookie = (flags & 1) ? request.path : "";
  request.key = (flags & 2) ? request.method : "";
  request.peer = "192.0.2.1";
  request.now_ms = flags * 1000;

  // A report whose every text is the path: an item's description, a lane's name, a note.
  const std::string hostile = request.path + "<script>\"'&";
  web::SiteConfig config;
  if (flags & 4) config.key = web::sha256("k3y-of-the-shop_2026.abc");
  config.figures = [&](const arc::PeriodSpec& period) {
    arc::Report r;
    r.period = period;
    r.title = hostile;
    arc::LaneReport lane;
    lane.folder = lane.name = hostile;
    lane.state = static_cast<arc::LaneReport::State>(flags % 7);
    lane.why = hostile;
    lane.closed.number = period.closing;
    lane.waiting.set_aside.push_back({hostile, 1, 2});
    r.lanes.push_back(lane);
    r.notes.push_back(hostile);
    r.items.push_back({hostile, hostile, 100, 1, 100, {1}});
    r.hours.push_back({static_cast<int>(flags % 24), 1, 100});
    r.days.push_back({hostile, {}});
    return r;
  };
  config.stamp = [](std::int64_t) { return std::uint64_t{1}; };
  web::Site site(config);
  const web::Response r = site.respond(request);
  switch (r.status) {
    case 200:
    case 303:
    case 400:
    case 401:
    case 404:
    case 405:
    case 413:
    case 429:
    case 501:
      break;
    default:
      std::abort();
  }
  if (r.body.find("<script>\"") != std::string::npos) std::abort();
  const std::string escaped = web::escape(hostile);
  if (escaped.find_first_of("<>\"'") != std::string::npos) std::abort();
  return 0;
}
