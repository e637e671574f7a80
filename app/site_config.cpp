// The passcode file: checked as it was opened (fstat on the descriptor read), then parsed.
#include "app/site_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/file_rules.h"
#include "files/text_rules.h"

namespace qv {
namespace {

constexpr std::size_t kMostBytes = 64 * 1024;  // a few lines; anything larger is not this file

PasscodeSetting refused(std::string error) {
  return {PasscodeSetting::Outcome::refused, 0, std::move(error)};
}

}  // namespace

PasscodeSetting parse_passcode(const std::string& text, char configured) {
  PasscodeSetting result{PasscodeSetting::Outcome::absent, configured, {}};
  std::size_t set_on = 0;
  std::string_view rest = text;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = txt::trim(line);
    if (line.empty() || line.front() == '#') continue;

    const std::string at = "line " + std::to_string(number) + ": ";
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return refused(at + "not a setting (write: passcode = K)");
    const std::string_view key = txt::trim(line.substr(0, equals));
    const std::string_view value = txt::trim(line.substr(equals + 1));
    if (key == "web_token") continue;  // the owner's page's access key: quintavo-sales reads it
    if (key != "passcode") return refused(at + "unknown setting '" + std::string(key) + "'");
    if (set_on != 0)
      return refused(at + "the passcode is set again (first on line " + std::to_string(set_on) +
                     ")");
    if (value.size() != 1 || value[0] < '!' || value[0] > '~')
      return refused(at + "the passcode must be one printable ASCII character, not a blank");
    set_on = number;
    result = {PasscodeSetting::Outcome::set, value[0], {}};
  }
  return result;
}

PasscodeSetting load_passcode(const std::filesystem::path& path, char configured,
                              uid_t trusted_owner) {
  files::Opened opened;
  const int fd = files::open_regular(path, O_RDONLY, files::Links::follow, &opened);
  if (fd < 0) {
    if (opened == files::Opened::missing) return {PasscodeSetting::Outcome::absent, configured, {}};
    if (opened == files::Opened::not_a_file) return refused("is not a regular file");
    return refused(std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat st;
  std::string error;
  if (fstat(fd, &st) != 0)
    error = std::string("cannot be read: ") + std::strerror(errno);
  else if (st.st_uid != trusted_owner)
    error = trusted_owner == 0 ? "is not owned by root" : "is not owned by the trusted owner";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    error = "may be written by others than its owner (chmod go-w)";
  else if (st.st_size > static_cast<off_t>(kMostBytes))
    error = "is too large for a passcode file";
  std::string text;
  if (error.empty()) {
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::string("cannot be read: ") + std::strerror(errno);
      if (n <= 0 || (got += static_cast<std::size_t>(n)) == text.size()) break;
    }
    if (error.empty() && got == text.size()) error = "grew while it was read";
    text.resize(got);
  }
  close(fd);
  if (!error.empty()) return refused(error);
  return parse_passcode(text, configured);
}

}  // namespace qv
