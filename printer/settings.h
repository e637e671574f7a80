// The receipt printer's settings as the site file gives them, and where the printer is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prn {

inline constexpr int kNarrowest = 24;  // receipt_width's bounds
inline constexpr int kWidest = 64;

struct Target {
  enum class Kind { none, path, tcp } kind = Kind::none;
  std::string path;        // a device, or a regular file another program sends on
  std::string host, port;  // tcp://HOST:PORT, HOST possibly [v6]
};

struct Settings {
  Target printer;
  int width = 42;
  std::vector<std::string> header, footer;
  bool drawer = false;
  int drawer_pin = 2;
};

// "tcp://HOST:PORT" or a path; false with `why` for anything else.
bool parse_target(std::string_view text, Target& out, std::string& why);

}  // namespace prn
