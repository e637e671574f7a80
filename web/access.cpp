// Keys from their files, checked as opened (fstat on the descriptor read), sessions and the
// throttle. Nettle gives the digest and the constant-time comparison.
#include "web/access.h"

#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/file_rules.h"
#include "files/text_rules.h"

namespace web {
namespace {

// Turns a key from a file into a digest, hands out session ids and slows down repeated failures.
// Both loaders read through read_small_file with their own ownership and mode check, and a key
// must pass good_key before it is hashed. Sessions and Throttle each guard their table with their
// own mutex and take the time from the caller, so calls on one object must use the same clock. A
// caller asks Throttle for the wait before judging a try, then reports how it went.
constexpr std::size_t kMostBytes = 64 * 1024;

// A key file's text without the blanks and line ends around it.
std::string_view trim(std::string_view s) {
  return txt::trim(s, " \t\r\n");
}

KeyLoad refused(std::string why) {
  return {std::nullopt, std::move(why)};
}

}  // namespace

Digest sha256(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  Digest d;
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

bool same_digest(const Digest& a, const Digest& b) {
  // memeql_sec gives nonzero for equal, the reverse of memcmp.
  return memeql_sec(a.data(), b.data(), a.size()) != 0;
}

bool good_key(std::string_view key, std::string& why) {
  if (key.size() < 20) {
    why = "the key is shorter than 20 characters";
    return false;
  }
  for (const char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-')) {
      why = "the key holds a character other than A-Z a-z 0-9 . _ -";
      return false;
    }
  return true;
}

KeyLoad load_key_file(const std::filesystem::path& path, uid_t owner) {
  std::string text, why;
  bool absent;
  // An empty answer accepts the file. Mode 0600 leaves no group or other bits; 0640 leaves 040 and
  // is refused.
  const auto check = [owner](const struct stat& st) -> std::string {
    if (st.st_uid != owner) return "is not owned by the user serving the page";
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return "may be read or written by others (chmod 600)";
    return "";
  };
  // `absent` is not looked at here: a key file named but missing is refused like any other that
  // cannot be read.
  if (!files::read_small_file(path, files::Links::refuse, kMostBytes, check, text, absent, why))
    return refused(why);
  const std::string_view key = trim(text);
  // The trim has taken the final line end, so a break still here lies between two lines.
  if (key.find_first_of("\r\n") != std::string_view::npos)
    return refused("holds more than one line");
  if (!good_key(key, why)) return refused(why);
  return {sha256(key), ""};
}

KeyLoad parse_site_key(std::string_view text) {
  KeyLoad result;
  std::size_t set_on = 0;
  // Blank and comment lines are counted too, so the number in an error matches the one an editor
  // shows.
  for (std::size_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "web_token") continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    // Numbers start at 1, so 0 means not set yet. A second web_token is refused even if it repeats
    // the same key, and the first one's digest is dropped with it.
    if (set_on != 0)
      return refused(at + "web_token is set again (first on line " + std::to_string(set_on) + ")");
    set_on = number;
    std::string why;
    const std::string_view key = trim(line.substr(equals + 1));
    if (!good_key(key, why)) return refused(at + why);
    result.digest = sha256(key);
  }
  return result;
}

KeyLoad load_site_key(const std::filesystem::path& path, uid_t owner) {
  std::string text, why;
  bool absent;
  const auto check = [owner](const struct stat& st) -> std::string {
    if (st.st_uid != 0 && st.st_uid != owner) return "is not owned by root or by this user";
    // Reading by the group is allowed here, unlike for a key file: 0640 passes, 0660 and 0644 do
    // not.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "may be written by others than its owner";
    if (st.st_mode & S_IROTH) return "may be read by everyone, and would show its web_token";
    return "";
  };
  if (!files::read_small_file(path, files::Links::refuse, kMostBytes, check, text, absent, why)) {
    // No site file is no error: digest and reason both stay empty, which callers read as no key
    // set.
    if (absent) return {};
    return refused(why);
  }
  return parse_site_key(text);
}

std::string Sessions::open(std::int64_t now) {
  const std::string id = files::random_hex(32);
  if (id.empty()) return {};  // no randomness: no session
  const std::lock_guard<std::mutex> lock(mutex_);
  // Expired sessions go first, so a live one is dropped only when 64 are still live.
  std::erase_if(open_, [now](const auto& s) { return now - s.second >= kLifetime; });
  // New entries go on the end, so the front is the oldest; removing one keeps the list at 64 after
  // the append.
  if (open_.size() >= kMost) open_.erase(open_.begin());  // the oldest
  open_.emplace_back(sha256(id), now);
  return id;
}

bool Sessions::valid(std::string_view id, std::int64_t now) {
  if (id.size() != 64) return false;
  const Digest d = sha256(id);
  const std::lock_guard<std::mutex> lock(mutex_);
  bool found = false;
  // Runs to the end even after a match, so the time taken does not tell where in the list it was.
  // Expired entries fail here but stay until the next open.
  for (const auto& [digest, made] : open_)
    if (same_digest(digest, d) && now - made < kLifetime) found = true;
  return found;
}

std::int64_t Throttle::wait(const std::string& peer, std::int64_t now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = peers_.find(peer);
  if (it == peers_.end() || it->second.until <= now) return 0;
  return it->second.until - now;
}

void Throttle::failed(const std::string& peer, std::int64_t now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (peers_.size() >= kMostPeers && !peers_.count(peer)) {
    // An entry outlives its wait by another 60 seconds, so a pause does not at once reset the
    // count. If none is that old, one is dropped anyway to keep the bound.
    std::erase_if(peers_, [now](const auto& p) { return p.second.until + kLongest <= now; });
    if (peers_.size() >= kMostPeers) peers_.erase(peers_.begin());
  }
  Peer& p = peers_[peer];
  // The cap keeps the count from overflowing; the wait has stopped growing long before it.
  p.failures = std::min(p.failures + 1, 30);
  // Waits run 1, 2, 4, 8, 16, 32 seconds; the seventh failure gives 64, which the next line cuts
  // to 60.
  std::int64_t wait = std::int64_t{1} << std::min(p.failures - 1, 6);
  p.until = now + std::min(wait, kLongest);
}

void Throttle::succeeded(const std::string& peer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  peers_.erase(peer);
}

// Max-Age equals the server's own lifetime, so browser and server forget the session together.
// HttpOnly hides the id from page scripts, and Secure is left to the caller because a browser
// would not send such a cookie over plain HTTP.
std::string session_cookie(const std::string& id, bool secure) {
  std::string c = std::string(kCookieName) + "=" + id +
                  "; Path=/; Max-Age=" + std::to_string(Sessions::kLifetime) +
                  "; HttpOnly; SameSite=Strict";
  if (secure) c += "; Secure";
  return c;
}

}  // namespace web
