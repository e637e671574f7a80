// A small reader of the ESC/POS commands the register sends, for the tests: the paper's lines
// and the commands in order; any other control byte is a command the printer would obey, so it
// is named as unknown.
#pragma once

#include <string>
#include <vector>

namespace prn::testing {

struct Paper {
  std::vector<std::string> lines;     // code page 437 bytes as printed
  std::vector<std::string> commands;  // "init", "codepage 0", "feed 4", "cut 1", "pulse 0 25 250"
  std::vector<std::string> unknown;   // control bytes the register must never send
  std::string open_line;              // text after the last line feed (not yet printed)
};

inline Paper decode(const std::string& bytes) {
  Paper p;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = at(i);
    const std::size_t left = bytes.size() - i - 1;
    if (b == 0x0a) {
      p.lines.push_back(p.open_line);
      p.open_line.clear();
    } else if (b == 0x1b && left >= 1 && bytes[i + 1] == '@') {
      p.commands.push_back("init");
      i += 1;
    } else if (b == 0x1b && left >= 2 && (bytes[i + 1] == 't' || bytes[i + 1] == 'd')) {
      p.commands.push_back(std::string(bytes[i + 1] == 't' ? "codepage " : "feed ") +
                           std::to_string(at(i + 2)));
      i += 2;
    } else if (b == 0x1b && left >= 4 && bytes[i + 1] == 'p') {
      p.commands.push_back("pulse " + std::to_string(at(i + 2)) + " " + std::to_string(at(i + 3)) +
                           " " + std::to_string(at(i + 4)));
      i += 4;
    } else if (b == 0x1d && left >= 2 && bytes[i + 1] == 'V') {
      p.commands.push_back("cut " + std::to_string(at(i + 2)));
      i += 2;
    } else if (b == 0x10 && left >= 2 && bytes[i + 1] == 0x04) {
      p.commands.push_back("status " + std::to_string(at(i + 2)));
      i += 2;
    } else if (b < 0x20 || b == 0x7f) {
      p.unknown.push_back(std::to_string(b) + " at " + std::to_string(i));
    } else {
      p.open_line += static_cast<char>(b);
    }
  }
  return p;
}

}  // namespace prn::testing
