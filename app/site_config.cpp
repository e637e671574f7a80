// The passcode file: its owner, mode and size checked on the file as it was opened, then parsed.
#include "app/site_config.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

#include "files/file_rules.h"
#include "files/text_rules.h"

namespace qv {
namespace {

constexpr std::size_t kMostBytes = 64 * 1024;  // a few lines; anything larger is not this file

using txt::trim;

PasscodeSetting refused(std::string error) {
  return {PasscodeSetting::Outcome::refused, 0, std::move(error)};
}

PrinterSetting refused_printer(std::string error) {
  PrinterSetting p;
  p.outcome = PrinterSetting::Outcome::refused;
  p.error = std::move(error);
  return p;
}

constexpr std::string_view kPrinterKeys[] = {"printer",        "receipt_width", "receipt_header",
                                             "receipt_footer", "drawer",        "drawer_pin"};

// A line for another program of the shop's: the owner's page's access key, quintavo-sales's.
bool is_others_key(std::string_view key) {
  return key == "web_token";
}

bool is_printer_key(std::string_view key) {
  for (const std::string_view k : kPrinterKeys)
    if (key == k) return true;
  return false;
}

// The lines of the file that are settings, each as `line`'s number, key and value; false at
// the first line that is not "key = value", with `error` naming it.
template <typename Each>
bool each_setting(const std::string& text, std::string& error, Each each) {
  std::string_view rest = text;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = "line " + std::to_string(number) + ": not a setting (write: passcode = K)";
      return false;
    }
    if (!each(number, trim(line.substr(0, equals)), trim(line.substr(equals + 1)))) return false;
  }
  return true;
}

// The file's text, checked as it was opened; `absent` when there is no file.
bool read_site_file(const std::filesystem::path& path, uid_t trusted_owner, std::string& text,
                    bool& absent, std::string& error) {
  const auto check = [trusted_owner](const struct stat& st) -> std::string {
    if (st.st_uid != trusted_owner)
      return trusted_owner == 0 ? "is not owned by root" : "is not owned by the trusted owner";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
      return "may be written by others than its owner (chmod go-w)";
    // Before read_small_file's own refusal, to say what the file is too large for.
    if (st.st_size > static_cast<off_t>(kMostBytes)) return "is too large for a passcode file";
    return "";
  };
  return files::read_small_file(path, files::Links::follow, kMostBytes, check, text, absent, error);
}

// Both settings from one walk over the file's lines, each key handed to its own reading. Each
// reading ends at its own first fault, as it would read the file alone: a printer line at fault
// leaves the passcode read on, an unknown key (the passcode's to refuse) leaves the printer's.
SiteSettings parse_site(const std::string& text, char configured) {
  PasscodeSetting passcode{PasscodeSetting::Outcome::absent, configured, {}};
  std::size_t passcode_on = 0;
  const auto passcode_line = [&](const std::string& at, std::size_t number, std::string_view key,
                                 std::string_view value) -> std::string {
    if (key != "passcode") return at + "unknown setting '" + std::string(key) + "'";
    if (passcode_on != 0)
      return at + "the passcode is set again (first on line " + std::to_string(passcode_on) + ")";
    if (value.size() != 1 || value[0] < '!' || value[0] > '~')
      return at + "the passcode must be one printable ASCII character, not a blank";
    passcode_on = number;
    passcode = {PasscodeSetting::Outcome::set, value[0], {}};
    return "";
  };

  PrinterSetting printer;
  prn::Settings& s = printer.settings;
  std::size_t first[std::size(kPrinterKeys)] = {};
  const auto printer_line = [&](const std::string& at, std::size_t number, std::string_view key,
                                std::string_view value) -> std::string {
    std::size_t k = 0;
    while (kPrinterKeys[k] != key) ++k;
    const bool repeats = key == "receipt_header" || key == "receipt_footer";
    if (!repeats && first[k] != 0)
      return at + std::string(key) + " is set again (first on line " + std::to_string(first[k]) +
             ")";
    first[k] = number;
    std::string why;
    if (key == "printer") {
      if (!prn::parse_target(value, s.printer, why)) return at + "printer " + why;
    } else if (key == "receipt_width") {
      int width = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), width);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
          width < prn::kNarrowest || width > prn::kWidest)
        return at + "receipt_width must be a number of characters from " +
               std::to_string(prn::kNarrowest) + " to " + std::to_string(prn::kWidest) +
               " (32 for 58 mm paper, 42 or 48 for 80 mm)";
      s.width = width;
    } else if (key == "receipt_header") {
      s.header.emplace_back(value);
    } else if (key == "receipt_footer") {
      s.footer.emplace_back(value);
    } else if (key == "drawer") {
      if (value != "yes" && value != "no") return at + "drawer must be yes or no";
      s.drawer = value == "yes";
    } else {
      if (value != "2" && value != "5")
        return at + "drawer_pin must be 2 or 5 (the drawer connector's pin)";
      s.drawer_pin = value[0] - '0';
    }
    return "";
  };

  std::string passcode_error, printer_error, not_a_setting;
  each_setting(text, not_a_setting,
               [&](std::size_t number, std::string_view key, std::string_view value) {
                 if (is_others_key(key)) return true;
                 const std::string at = "line " + std::to_string(number) + ": ";
                 std::string& error = is_printer_key(key) ? printer_error : passcode_error;
                 if (error.empty())
                   error = is_printer_key(key) ? printer_line(at, number, key, value)
                                               : passcode_line(at, number, key, value);
                 return passcode_error.empty() || printer_error.empty();
               });
  // A line that is no setting ends both readings, for each that had not ended before it.
  if (passcode_error.empty()) passcode_error = not_a_setting;
  if (printer_error.empty()) printer_error = not_a_setting;
  if (!passcode_error.empty()) passcode = refused(passcode_error);
  if (!printer_error.empty())
    printer = refused_printer(printer_error);
  else if (s.printer.kind != prn::Target::Kind::none)
    printer.outcome = PrinterSetting::Outcome::set;
  return {passcode, printer};
}

}  // namespace

PasscodeSetting parse_passcode(const std::string& text, char configured) {
  return parse_site(text, configured).passcode;
}

PasscodeSetting load_passcode(const std::filesystem::path& path, char configured,
                              uid_t trusted_owner) {
  return load_site(path, configured, trusted_owner).passcode;
}

PrinterSetting parse_printer(const std::string& text) {
  return parse_site(text, 0).printer;
}

PrinterSetting load_printer(const std::filesystem::path& path, uid_t trusted_owner) {
  return load_site(path, 0, trusted_owner).printer;
}

SiteSettings load_site(const std::filesystem::path& path, char configured, uid_t trusted_owner) {
  std::string text, error;
  bool absent = false;
  if (!read_site_file(path, trusted_owner, text, absent, error)) {
    if (absent) return {{PasscodeSetting::Outcome::absent, configured, {}}, {}};
    return {refused(error), refused_printer(error)};
  }
  SiteSettings site = parse_site(text, configured);
  PrinterSetting& printer = site.printer;
  if (printer.outcome != PrinterSetting::Outcome::set ||
      printer.settings.printer.kind != prn::Target::Kind::path)
    return site;
  // Checked again at every opening; here so a wrong path is said at once.
  struct stat st;
  const std::string& device = printer.settings.printer.path;
  if (lstat(device.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      printer = refused_printer("printer " + device +
                                " is a symbolic link; name the device or file itself");
    else if (S_ISDIR(st.st_mode))
      printer = refused_printer("printer " + device + " is a folder");
  }
  return site;
}

}  // namespace qv
