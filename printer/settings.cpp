// Where the printer is, as the site file writes it.
#include "printer/settings.h"

#include <charconv>

namespace prn {

bool parse_target(std::string_view text, Target& out, std::string& why) {
  out = {};
  constexpr std::string_view kTcp = "tcp://";
  if (text.empty()) return why = "names no printer", false;
  if (text.find("://") == std::string_view::npos) {
    if (text.find('\0') != std::string_view::npos) return why = "holds a NUL", false;
    out.kind = Target::Kind::path;
    out.path = std::string(text);
    return true;
  }
  if (text.substr(0, kTcp.size()) != kTcp)
    return why = "names a printer neither a path nor tcp://HOST:PORT", false;
  std::string_view rest = text.substr(kTcp.size());
  std::string_view host, port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return why = "an IPv6 printer is written tcp://[ADDRESS]:PORT", false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return why = "needs its port: tcp://HOST:9100", false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  const bool v6 = rest.front() == '[';
  if (host.empty() || host.find_first_of(v6 ? "/@ []" : "/:@ []") != std::string_view::npos ||
      (v6 && host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos))
    return why = "names no host a printer can be at", false;
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535)
    return why = "needs a port from 1 to 65535", false;
  out.kind = Target::Kind::tcp;
  out.host = std::string(host);
  out.port = std::to_string(number);
  return true;
}

}  // namespace prn
