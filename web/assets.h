// The page's fixed files, built into the program: no request ever names a file on disk.
#pragma once

namespace web {

extern const char kStyle[];   // /style.css
extern const char kScript[];  // /live.js: polls /stamp, fetches the page again on a change
extern const char kIcon[];    // /icon.svg

}  // namespace web
