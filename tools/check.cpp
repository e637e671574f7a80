// The layout check. Columns are counted as the register counts them: carriage returns are
// dropped on reading and a Ctrl-Z ends the file. The limits follow the screens' reads, as
// inventory/item_line.h gives them.
#include "tools/check.h"

#include <cstdio>
#include <limits>
#include <sstream>

#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/item_line.h"
#include "tools/text.h"

namespace tools {
namespace {

using txt::kCtrlZ;
constexpr std::size_t kListingPiece = inv::kListingRead - 1;

// The messages below name the columns as the item line lays them out.
static_assert(inv::kShortestLine == 55 && inv::kLongestLine == 63 && inv::kPrice.width() == 9);
static_assert(inv::kNumberGap == 4 && inv::kPriceGap == 54);

std::string format(const char* fmt, auto... args) {
  if constexpr (sizeof...(args) == 0) {
    return fmt;
  } else {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
  }
}

// Blanks, then at least one digit, then the end.
bool is_padded_number(std::string_view field) {
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  for (; i < field.size(); ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

class LineChecker {
 public:
  explicit LineChecker(const std::function<void(const Problem&)>& report) : report_(report) {}

  // One line as stored, without its line feed. `ctrl_z_at`: where a Ctrl-Z ends the file in
  // it (npos: none); `after` is then the number of bytes the register never reads.
  void check(std::uint64_t line, std::string_view raw, bool has_lf, std::size_t ctrl_z_at,
             std::uint64_t after) {
    line_ = line;
    const bool ctrl_z = ctrl_z_at != std::string_view::npos;
    if (ctrl_z) raw = raw.substr(0, ctrl_z_at);

    bool cr_lf = false;
    if (has_lf && !raw.empty() && raw.back() == '\r') {
      cr_lf = true;
      raw.remove_suffix(1);
    }
    // The text as the register reads it, and the stray carriage returns in it.
    std::string text;
    text.reserve(raw.size());
    std::size_t stray_cr_before = 0, stray_crs = 0;
    for (char c : raw) {
      if (c == '\r') {
        if (stray_crs++ == 0) stray_cr_before = text.size() + 1;
        continue;
      }
      text += c;
    }
    const std::size_t length = text.size();
    if (!(ctrl_z && length == 0)) {
      const std::int64_t cents =
          length >= inv::kPrice.first ? inv::to_cents(inv::field(text, inv::kPrice)) : 0;
      if (priced_++ == 0 || cents < lowest_) lowest_ = cents;
      if (priced_ == 1 || cents > highest_) highest_ = cents;
    }

    if (ctrl_z) {
      if (after > 0)
        say("Ctrl-Z in column %zu ends the file: the register never reads the %llu bytes after it",
            length + 1, static_cast<unsigned long long>(after));
      else
        say("Ctrl-Z in column %zu ends the file inside this line: it has no line end (CR LF)",
            length + 1);
    } else if (has_lf && !cr_lf) {
      say("line ends in LF alone, not CR LF");
    } else if (!has_lf) {
      say("last line has no line end (CR LF)");
    }
    if (stray_crs > 0)
      say("carriage return inside the line, before column %zu: the register drops it, an editor "
          "may break the line there",
          stray_cr_before);
    if (ctrl_z && length == 0) return;  // the file ends where this line would start

    if (length == 0) {
      say("empty line: code %llu shows an empty item priced 0.00",
          static_cast<unsigned long long>(line));
    } else if (length < inv::kShortestLine) {
      say("line is %zu character%s, needs 55 to 63: no price in columns 55-63, every screen "
          "shows 0.00",
          length, length == 1 ? "" : "s");
    }
    if (length > inv::kLongestLine)
      say("price field is %zu characters (columns 55-%zu), at most 9: the screens read "
          "different prices",
          length - inv::kPrice.index(), length);
    if (length >= kListingPiece)
      say("line is %zu characters: the inventory listing shows it in pieces", length);

    if (length >= inv::kNumberGap && text[inv::kNumberGap - 1] != ' ')
      say("column 4 is '%s', not a blank: the item number runs into the description",
          shown(text.substr(inv::kNumberGap - 1, 1)).c_str());
    if (length >= inv::kPriceGap && text[inv::kPriceGap - 1] != ' ')
      say("column 54 is '%s', not a blank: the description runs into the price",
          shown(text.substr(inv::kPriceGap - 1, 1)).c_str());

    if (length >= inv::kShortestLine) {
      const std::string_view field = std::string_view(text).substr(inv::kPrice.index());
      const std::string price = inv::format_cents(inv::to_cents(inv::field(text, inv::kPrice)));
      if (field.find_first_not_of(' ') == std::string_view::npos)
        say("price field is blank: shown as 0.00");
      else if (!is_padded_number(field))
        say("price field '%s' is not digits after leading blanks: shown as %s",
            shown(field).c_str(), price.c_str());
    }

    std::size_t controls = 0, first_control = 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (is_control(static_cast<unsigned char>(text[i])) && controls++ == 0) first_control = i;
    }
    if (controls > 0) {
      const std::string more =
          controls > 1 ? format(" (and %zu more)", controls - 1) : std::string();
      say("control character 0x%02X in column %zu%s: the screens show a symbol or move the "
          "cursor",
          static_cast<unsigned>(static_cast<unsigned char>(text[first_control])), first_control + 1,
          more.c_str());
    }

    if (const std::string glyph = utf8_giveaway(text); !glyph.empty())
      say("looks like UTF-8 ('%s' takes %zu columns): the item file is code page 437 "
          "(quintavo-items build converts)",
          glyph.c_str(), glyph.size());
  }

  std::uint64_t problems() const { return problems_; }
  std::int64_t lowest() const { return lowest_; }
  std::int64_t highest() const { return highest_; }

 private:
  void say(const char* fmt, auto... args) {
    ++problems_;
    report_(Problem{line_, format(fmt, args...)});
  }

  const std::function<void(const Problem&)>& report_;
  std::uint64_t line_ = 0;
  std::uint64_t problems_ = 0;
  std::uint64_t priced_ = 0;
  std::int64_t lowest_ = 0, highest_ = 0;
};

}  // namespace

CheckSummary check_items(std::istream& in, const std::function<void(const Problem&)>& report) {
  CheckSummary summary;
  LineChecker checker(report);
  std::string raw;
  for (std::uint64_t line = 1; std::getline(in, raw); ++line) {
    const bool has_lf = !in.eof();
    const std::size_t z = raw.find(kCtrlZ);
    if (z == std::string::npos) {
      if (!has_lf && raw.find_first_not_of('\r') == std::string::npos) {
        // Only carriage returns after the last line end: the register sees no line here.
        ++summary.problems;
        report({line, "carriage return after the last line end"});
        break;
      }
      summary.lines = line;
      checker.check(line, raw, has_lf, z, 0);
      continue;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max());
    const std::uint64_t after =
        raw.size() - z - 1 + (has_lf ? 1 : 0) + static_cast<std::uint64_t>(in.gcount());
    // A Ctrl-Z as the very last byte, after the last line end, is the old DOS end-of-file mark.
    if (z == 0 && after == 0) break;
    if (z > 0) summary.lines = line;
    checker.check(line, raw, false, z, after);
    break;
  }
  summary.read_error = in.bad();
  summary.problems += checker.problems();
  summary.lowest = checker.lowest();
  summary.highest = checker.highest();
  return summary;
}

std::vector<Problem> check_items(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  std::vector<Problem> problems;
  check_items(in, [&](const Problem& p) { problems.push_back(p); });
  return problems;
}

}  // namespace tools
