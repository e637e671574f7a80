// quintavo-items: the shop owner's command for the register's item file. "check" reports the
// lines some screen would show wrongly; "build" lays out an item file from CSV.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/dosfile.h"
#include "inventory/items.h"
#include "tools/build.h"
#include "tools/check.h"

namespace {

constexpr int kUsage = 2;

constexpr char kHelp[] = R"(Usage: quintavo-items check [FILE]
       quintavo-items build [-o FILE] [CSV]
       quintavo-items --help | --version

The item file ITEMS.DAT of the Quintavo register: one item a line, and the
line number is the product code (line 1 is code 1, line 2 is code 2, ...).

Commands:
  check   report every line whose layout the register would show wrongly
  build   write a well-formed item file from CSV rows

"quintavo-items COMMAND --help" tells more.
)";

constexpr char kCheckHelp[] = R"(Usage: quintavo-items check [FILE]

Reads the item file FILE (ITEMS.DAT when none is given, standard input for -)
the way the register reads it and prints one line for each problem, as
FILE:LINE: what is wrong.
LINE is the item's product code: line N is what the cashier gets for code N.

A line is right when it has 55 to 63 characters before its CR LF:
  columns  1-3   item number
  column   4     blank
  columns  5-53  description, blank-padded to 49 characters
  column   54    blank
  columns 55-63  price in cents: leading blanks, then digits
It is reported when it is shorter or longer, when column 4 or 54 is not a blank,
when the price is not digits after leading blanks, when it ends in LF alone or
(the last line) has no line end, when it holds a control character, a stray
carriage return or a Ctrl-Z (which ends the file for the register), when it
is 254 characters or more (the listing shows it in pieces), or when it looks
like UTF-8 text, which the register shows as code page 437.

Exit status: 0 no problems, 1 problems found, 2 the file could not be read.
)";

constexpr char kBuildHelp[] = R"(Usage: quintavo-items build [-o FILE] [CSV]

Reads CSV rows of three fields, item number, description, price, from the file
CSV (standard input when none is given, or -) and writes the item file to
standard output, or with -o to FILE. The n-th row becomes line n of the item
file, so its product code is n: keep the rows in the order the codes should
have. Blank lines are skipped and take no code.

  item number  1 to 3 characters; digits are padded with zeros (7 -> 007),
               anything else is right-aligned
  description  at most 49 characters, UTF-8; each must have a glyph in code
               page 437 (letters such as e with an accent do, many do not)
  price        cents (389) or dollars with a decimal point (3.89, 3.8, .50);
               at most 9 digits of cents, not negative

A field may be quoted ("Milk, 1 gallon"), with "" for a quote inside it. A
first row whose price holds no digit is taken as a header and skipped.

Rows that do not fit are named by their CSV line on standard error, and then
nothing at all is written. With -o FILE, FILE is replaced only when every row
fits; "> ITEMS.DAT" would empty the old file before a single row is read.

Options:
  -o, --output FILE   write the item file to FILE instead of standard output

Exit status: 0 written, 1 rows refused (nothing written), 2 the CSV could not
be read or the item file could not be written.
)";

int usage(const char* message) {
  std::fprintf(stderr, "quintavo-items: %s\nTry 'quintavo-items --help'.\n", message);
  return kUsage;
}

bool wants_help(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

int check(const std::vector<std::string_view>& args) {
  std::string path = inv::kItemFile;
  if (args.size() > 1) return usage("check takes one file");
  if (!args.empty()) {
    if (wants_help(args[0])) return std::fputs(kCheckHelp, stdout), 0;
    if (args[0].starts_with('-') && args[0] != "-") return usage("check: unknown option");
    path = args[0];
  }
  const bool from_stdin = path == "-";
  // The same test the register makes before it reads the file.
  if (!from_stdin && !inv::DosFile::open(path, inv::DosFile::Mode::read)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const char* why = fd < 0                                        ? std::strerror(errno)
                      : fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file"
                                                                    : "cannot be read";
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "quintavo-items: %s: %s (the register cannot open it either)\n",
                 path.c_str(), why);
    return 2;
  }
  std::ifstream file;
  if (!from_stdin) file.open(path, std::ios::binary);
  std::istream& in = from_stdin ? std::cin : file;
  if (from_stdin) path = "standard input";
  const tools::CheckSummary summary = tools::check_items(in, [&](const tools::Problem& p) {
    std::printf("%s:%llu: %s\n", path.c_str(), static_cast<unsigned long long>(p.line),
                p.message.c_str());
  });
  std::fflush(stdout);
  if (summary.read_error || (!from_stdin && !file.is_open())) {
    std::fprintf(stderr, "quintavo-items: %s: read error after line %llu\n", path.c_str(),
                 static_cast<unsigned long long>(summary.lines));
    return 2;
  }
  std::fprintf(stderr, "%s: %llu %s, %s\n", path.c_str(),
               static_cast<unsigned long long>(summary.lines),
               summary.lines == 1 ? "line" : "lines",
               summary.problems == 0   ? "no problems"
               : summary.problems == 1 ? "1 problem"
                                       : (std::to_string(summary.problems) + " problems").c_str());
  return summary.problems == 0 ? 0 : 1;
}

// Writes the item file to `path` whole or not at all: a temporary file beside it, renamed over
// it once written.
bool write_replacing(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

int build(const std::vector<std::string_view>& args) {
  std::string input = "-", output;
  bool have_input = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (wants_help(args[i])) return std::fputs(kBuildHelp, stdout), 0;
    if (args[i] == "-o" || args[i] == "--output") {
      if (++i == args.size()) return usage("build: -o needs a file");
      output = args[i];
    } else if (args[i].starts_with("--output=")) {
      output = args[i].substr(9);
    } else if (args[i].starts_with('-') && args[i] != "-") {
      return usage("build: unknown option");
    } else if (have_input) {
      return usage("build takes one CSV file");
    } else {
      input = args[i];
      have_input = true;
    }
  }
  if (!output.empty() && output == input) return usage("build: the output would replace the CSV");

  std::ifstream file;
  if (input != "-") {
    file.open(input, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "quintavo-items: %s: %s\n", input.c_str(), std::strerror(errno));
      return 2;
    }
  }
  std::istream& csv = input == "-" ? std::cin : file;
  const std::string name = input == "-" ? "standard input" : input;
  const tools::BuildResult result = tools::build_items(csv);
  if (result.read_error) {
    std::fprintf(stderr, "quintavo-items: %s: read error\n", name.c_str());
    return 2;
  }
  if (result.header_line)
    std::fprintf(stderr, "%s:%llu: taken as the header, not an item\n", name.c_str(),
                 static_cast<unsigned long long>(*result.header_line));
  for (const tools::Refusal& r : result.refused)
    std::fprintf(stderr, "%s:%llu: %s\n", name.c_str(), static_cast<unsigned long long>(r.line),
                 r.message.c_str());
  if (!result.refused.empty()) {
    std::fprintf(stderr, "quintavo-items: %zu %s refused, nothing written\n", result.refused.size(),
                 result.refused.size() == 1 ? "row" : "rows");
    return 1;
  }

  if (output.empty()) {
    std::fwrite(result.items.data(), 1, result.items.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "quintavo-items: standard output: %s\n", std::strerror(errno));
      return 2;
    }
  } else if (!write_replacing(output, result.items)) {
    std::fprintf(stderr, "quintavo-items: %s: %s\n", output.c_str(), std::strerror(errno));
    return 2;
  }
  if (result.count == 0)
    std::fputs("quintavo-items: no items: an empty item file written\n", stderr);
  else
    std::fprintf(stderr, "quintavo-items: %llu %s written, codes 1 to %llu\n",
                 static_cast<unsigned long long>(result.count),
                 result.count == 1 ? "item" : "items",
                 static_cast<unsigned long long>(result.count));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage("a command is needed: check or build");
  const std::string_view command = args.front();
  args.erase(args.begin());
  if (wants_help(command)) return std::fputs(kHelp, stdout), 0;
  if (command == "--version") return std::puts("quintavo-items " QUINTAVO_VERSION), 0;
  if (command == "check") return check(args);
  if (command == "build") return build(args);
  return usage("unknown command (check or build)");
}
