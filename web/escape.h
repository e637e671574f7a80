// Text for an HTML page: every string that came from a file (an item's description, a lane's
// folder name, a set-aside journal's name) goes through here before it reaches the page.
#pragma once

#include <string>
#include <string_view>

namespace web {

// The text as HTML character data or a quoted attribute value: & < > " ' as references, bytes
// that are not valid UTF-8 and control characters other than tab and line feed as U+FFFD.
std::string escape(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

}  // namespace web
