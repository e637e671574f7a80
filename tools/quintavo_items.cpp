// quintavo-items: the shop owner's command for the register's item file. "check" reports the
// lines some screen would show wrongly; "build" lays out an item file from CSV, "export" writes
// the CSV back from an item file. Every text it
// writes goes through term_write or term_printf: a terminal never gets a raw control byte.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_rules.h"
#include "files/terminal_text.h"
#include "inventory/convert.h"
#include "inventory/dosfile.h"
#include "inventory/items.h"
#include "tools/build.h"
#include "tools/check.h"
#include "tools/export.h"
#include "tools/replace.h"
#include "tools/text.h"

namespace {

constexpr int kUsage = 2;

constexpr char kHelp[] = R"(Usage: quintavo-items check [FILE]
       quintavo-items build [-o FILE] [--previous FILE] [--moved-codes-ok]
                            [--cents | --dollars] [--allow-empty] [CSV]
       quintavo-items export [FILE]
       quintavo-items --help | --version

The item file ITEMS.DAT of the Quintavo register: one item a line, and the
line number is the product code (line 1 is code 1, line 2 is code 2, ...).

Commands:
  check   report every line whose layout the register would show wrongly
  build   write a well-formed item file from CSV rows
  export  write the item file as CSV, with a code column

"quintavo-items COMMAND --help" tells more.
)";

// The help texts name the columns and widths of the item line as it is laid out.
static_assert(inv::kNumber.first == 1 && inv::kNumber.last == 3 && inv::kNumberGap == 4 &&
              inv::kDescription.first == 5 && inv::kDescription.last == 53 &&
              inv::kPriceGap == 54 && inv::kPrice.first == 55 && inv::kPrice.last == 63 &&
              inv::kListingRead == 255);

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

A count of lines and problems follows on standard error, with the lowest and
the highest price the lookup shows.

Exit status: 0 no problems, 1 problems found, 2 the file could not be read.
)";

constexpr char kBuildHelp[] =
    R"help(Usage: quintavo-items build [-o FILE] [--previous FILE] [--moved-codes-ok]
                            [--cents | --dollars] [--allow-empty] [CSV]

Reads CSV rows of item number, description and price from the file CSV
(standard input when none is given, or -) and writes the item file with -o to
FILE, or to standard output when that is not a terminal. Line n of the item
file is product code n.

A first row of column names, in any order, chooses the columns:
  code,number,description,price
With a code column each row's item goes on the line its code names: codes are
whole numbers from 1, each once, in any order, and a code nobody claims gets
the placeholder "(no item)" at 0.00 (standard error says how many). A code
that leaves more than 1000 codes in a row without an item is refused as a
slip. Without a code column, the n-th row becomes line n, so its
product code is n: keep the rows in the order the codes should have. Blank
lines are skipped and take no code.

  code         1 to 9 digits, not 0; only with a code column
  item number  1 to 3 characters; digits are padded with zeros (7 -> 007),
               anything else is right-aligned. It is only a label: after 999
               use 3 characters such as A01 or ***
  description  at most 49 characters, UTF-8; each must have a glyph in code
               page 437 (letters such as e with an accent do, many do not)
  price        dollars with a decimal point (3.89, 3.8, .50) or a whole
               number, which is cents (389) unless --dollars is given;
               at most 9 digits of cents, not negative

A field may be quoted ("Milk, 1 gallon"), with "" for a quote inside it. A
first row of three fields with no digit in its item number nor in its price is
also taken as a header, of the columns in the usual order, and skipped.

A rebuild keeps every code's item. The new file is compared with the one it
replaces (the -o FILE, or --previous FILE): a code that would sell another
item, its item number or description changed, is listed on standard error and
nothing is written, unless --moved-codes-ok. A code that sells no item any
more is named, and written; a changed price is what a rebuild is for.

Rows that do not fit are named by their CSV line on standard error (the first
20 of them), and then nothing at all is written. So is a price column that
holds both whole numbers and decimals, until --cents or --dollars says what
a whole number is, and a CSV without a single item, unless --allow-empty.
With -o FILE, FILE is replaced in one step, keeping its mode, owner and group
(through a symbolic link, the file it points at), and only when all is well;
"> ITEMS.DAT" would empty the old file before a single row is read.

Options:
  -o, --output FILE     write the item file to FILE instead of standard output
      --previous FILE   compare the codes with FILE, not with the -o FILE
      --moved-codes-ok  write even when a code would sell another item
      --cents           a whole number in the price is cents (2 is 0.02)
      --dollars         a whole number in the price is dollars (2 is 2.00)
      --allow-empty     write an item file without items when the CSV has none

Exit status: 0 written, 1 rows refused, prices mixed, no items or codes moved
(nothing written), 2 the CSV or the previous item file could not be read, the
item file could not be written, or the command line is wrong.
)help";

constexpr char kExportHelp[] = R"help(Usage: quintavo-items export [FILE]

Writes the item file FILE (ITEMS.DAT when none is given, standard input for -)
to standard output as CSV: a header code,number,description,price, then a row
for each line, its code the line number, the price in dollars (3.89), the text
as UTF-8. Placeholders "(no item)" between items take no row. Built again, the
CSV gives back the same item file, byte for byte:
  quintavo-items export > items.csv
  quintavo-items build -o ITEMS.DAT items.csv

A line that build would not give back as it stands (one 'quintavo-items check'
reports) is still written, and named on standard error as FILE:LINE.

Exit status: 0 written, 1 written, with lines that a build would change,
2 the file could not be read.
)help";

// At most this many refusals are printed; a CSV that is wrong from top to bottom is wrong for
// one reason, seen in the first few.
constexpr std::size_t kShownRefusals = 20;

int usage(const std::string& message) {
  files::term_printf(stderr, "quintavo-items: %s\nTry 'quintavo-items --help'.\n", message.c_str());
  return kUsage;
}

// getopt_long's word on an option it did not take, as a usage message. `argv[optind - 1]` is
// the argument it was reading.
int bad_option(const char* command, int result, char** argv) {
  const std::string where = *command ? std::string(command) + ": " : std::string();
  const std::string arg = argv[optind - 1];
  if (result == ':') return usage(where + "option '" + arg + "' needs a value");
  if (optopt != 0 && !arg.starts_with("--"))
    return usage(where + "unknown option '-" + static_cast<char>(optopt) + "'");
  return usage(where + "unknown option '" + arg + "'");
}

int check(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {}};
  for (int c; (c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    if (c == 'h') return files::term_write(stdout, kCheckHelp), 0;
    return bad_option("check", c, argv);
  }
  if (argc - optind > 1) return usage("check takes one file");
  std::string path = optind < argc ? argv[optind] : inv::kItemFile;
  const bool from_stdin = path == "-";
  // The same test the register makes before it reads the file.
  if (!from_stdin && !inv::DosFile::open(path)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const char* why = fd < 0                                        ? std::strerror(errno)
                      : fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file"
                                                                    : "cannot be read";
    if (fd >= 0) ::close(fd);
    files::term_printf(stderr, "quintavo-items: %s: %s (the register cannot open it either)\n",
                       files::term_field(stderr, path).c_str(), why);
    return 2;
  }
  std::ifstream file;
  if (!from_stdin) file.open(path, std::ios::binary);
  std::istream& in = from_stdin ? std::cin : file;
  if (from_stdin) path = "standard input";
  const std::string out_name = files::term_field(stdout, path);
  const std::string err_name = files::term_field(stderr, path);
  const tools::CheckSummary summary = tools::check_items(in, [&](const tools::Problem& p) {
    files::term_printf(stdout, "%s:%llu: %s\n", out_name.c_str(),
                       static_cast<unsigned long long>(p.line),
                       files::term_field(stdout, p.message).c_str());
  });
  std::fflush(stdout);
  if (summary.read_error || (!from_stdin && !file.is_open())) {
    files::term_printf(stderr, "quintavo-items: %s: read error after line %llu\n", err_name.c_str(),
                       static_cast<unsigned long long>(summary.lines));
    return 2;
  }
  const std::string prices = summary.lines == 0 ? std::string()
                                                : ", prices " + inv::format_cents(summary.lowest) +
                                                      " to " + inv::format_cents(summary.highest);
  files::term_printf(
      stderr, "%s: %llu %s, %s%s\n", err_name.c_str(),
      static_cast<unsigned long long>(summary.lines), summary.lines == 1 ? "line" : "lines",
      summary.problems == 0   ? "no problems"
      : summary.problems == 1 ? "1 problem"
                              : (std::to_string(summary.problems) + " problems").c_str(),
      prices.c_str());
  return summary.problems == 0 ? 0 : 1;
}

// What went wrong with the rows, on standard error; false when nothing may be written.
bool report(const std::string& csv_name, const tools::BuildResult& result, bool allow_empty) {
  const std::string name = files::term_field(stderr, csv_name);
  if (result.header_line)
    files::term_printf(stderr, "%s:%llu: taken as the header, not an item\n", name.c_str(),
                       static_cast<unsigned long long>(*result.header_line));
  std::size_t rows = 0;
  for (std::size_t i = 0; i < result.refused.size(); ++i) {
    const tools::Refusal& r = result.refused[i];
    if (i == 0 || r.line != result.refused[i - 1].line) ++rows;
    if (i < kShownRefusals)
      files::term_printf(stderr, "%s:%llu: %s\n", name.c_str(),
                         static_cast<unsigned long long>(r.line),
                         files::term_field(stderr, r.message).c_str());
  }
  if (result.refused.size() > kShownRefusals)
    files::term_printf(stderr, "%s: %zu more like these not shown\n", name.c_str(),
                       result.refused.size() - kShownRefusals);
  if (rows > 0) {
    files::term_printf(stderr, "quintavo-items: %zu %s refused, nothing written\n", rows,
                       rows == 1 ? "row" : "rows");
    return false;
  }
  if (const auto& m = result.mixed) {
    files::term_printf(
        stderr,
        "%s: the price column holds whole numbers (line %llu: '%s') and decimals (line "
        "%llu: '%s'): say what a whole number is, --dollars (2 is 2.00) or --cents (2 is "
        "0.02)\nquintavo-items: nothing written\n",
        name.c_str(), static_cast<unsigned long long>(m->whole_line),
        files::term_field(stderr, m->whole).c_str(),
        static_cast<unsigned long long>(m->decimal_line),
        files::term_field(stderr, m->decimal).c_str());
    return false;
  }
  if (result.count == 0 && !allow_empty) {
    files::term_printf(
        stderr,
        "quintavo-items: %s holds no items, nothing written (--allow-empty writes an "
        "item file without items)\n",
        name.c_str());
    return false;
  }
  return true;
}

// The whole of a regular file (through a link, the file it points at), read by the file rules
// that never wait for a FIFO's writer; false, with `error` saying why, otherwise.
bool read_whole(const std::string& path, std::string& bytes, std::string& error) {
  bool absent = false;
  if (files::read_small_file(
          path, files::Links::follow, std::numeric_limits<off_t>::max(),
          [](const struct stat&) { return std::string(); }, bytes, absent, error))
    return true;
  // The file rules' words, said as this command's other messages say them.
  if (error.starts_with("cannot be read: ")) error.erase(0, 16);
  if (error.starts_with("is ")) error.erase(0, 3);
  return false;
}

// A code's item as the owner reads it, quoted, for standard error.
std::string item_text(const std::string& cp437) {
  return "'" + files::term_field(stderr, tools::shown(cp437, cp437.size())) + "'";
}

// The codes that would sell another item, on standard error; false when nothing may be written.
bool report_moved(const std::string& previous_name, const std::vector<tools::CodeChange>& moved,
                  bool moved_ok) {
  if (moved.empty()) return true;
  for (std::size_t i = 0; i < moved.size() && i < kShownRefusals; ++i)
    files::term_printf(stderr, "quintavo-items: code %llu would sell another item: %s, was %s\n",
                       static_cast<unsigned long long>(moved[i].code),
                       item_text(moved[i].now).c_str(), item_text(moved[i].was).c_str());
  if (moved.size() > kShownRefusals)
    files::term_printf(stderr, "quintavo-items: %zu more codes like these not shown\n",
                       moved.size() - kShownRefusals);
  const std::string what = std::to_string(moved.size()) +
                           (moved.size() == 1 ? " code sells" : " codes sell") +
                           " another item than in " + files::term_field(stderr, previous_name);
  if (moved_ok) {
    files::term_printf(stderr, "quintavo-items: %s, written as --moved-codes-ok asks\n",
                       what.c_str());
    return true;
  }
  files::term_printf(stderr,
                     "quintavo-items: %s, nothing written: give each item its old code in a code "
                     "column, or --moved-codes-ok writes it all the same\n",
                     what.c_str());
  return false;
}

// Up to 20 codes, for a message: "4, 9, 12" and "and 3 more".
std::string some_codes(const std::vector<std::uint64_t>& codes) {
  std::string out;
  for (std::size_t i = 0; i < codes.size() && i < kShownRefusals; ++i)
    out += (i ? ", " : "") + std::to_string(codes[i]);
  if (codes.size() > kShownRefusals)
    out += " and " + std::to_string(codes.size() - kShownRefusals) + " more";
  return out;
}

int build(int argc, char** argv) {
  enum { kCents = 1000, kDollars, kAllowEmpty, kPrevious, kMovedOk };
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"cents", no_argument, nullptr, kCents},
                                    {"dollars", no_argument, nullptr, kDollars},
                                    {"allow-empty", no_argument, nullptr, kAllowEmpty},
                                    {"previous", required_argument, nullptr, kPrevious},
                                    {"moved-codes-ok", no_argument, nullptr, kMovedOk},
                                    {}};
  std::string output, previous;
  tools::BuildOptions options;
  bool allow_empty = false, moved_ok = false;
  for (int c; (c = getopt_long(argc, argv, ":ho:", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        return files::term_write(stdout, kBuildHelp), 0;
      case 'o':
        output = optarg;
        if (output.empty()) return usage("build: -o needs a file");
        break;
      case kCents:
      case kDollars: {
        const auto whole = c == kCents ? tools::WholePrices::cents : tools::WholePrices::dollars;
        if (options.whole != tools::WholePrices::unsaid && options.whole != whole)
          return usage("build: --cents or --dollars, not both");
        options.whole = whole;
        break;
      }
      case kAllowEmpty:
        allow_empty = true;
        break;
      case kPrevious:
        previous = optarg;
        if (previous.empty()) return usage("build: --previous needs a file");
        break;
      case kMovedOk:
        moved_ok = true;
        break;
      default:
        return bad_option("build", c, argv);
    }
  }
  if (argc - optind > 1) return usage("build takes one CSV file");
  const std::string input = optind < argc ? argv[optind] : "-";
  std::error_code ec;
  if (!output.empty() && input != "-" && std::filesystem::equivalent(input, output, ec))
    return usage("build: the output would replace the CSV");
  if (output.empty() && isatty(STDOUT_FILENO)) {
    files::term_write(stderr,
                      "quintavo-items: the item file is code page 437 bytes, not for a terminal: "
                      "write it with -o FILE, or redirect standard output\n");
    return kUsage;
  }

  std::ifstream file;
  if (input != "-") {
    file.open(input, std::ios::binary);
    if (!file) {
      files::term_printf(stderr, "quintavo-items: %s: %s\n",
                         files::term_field(stderr, input).c_str(), std::strerror(errno));
      return 2;
    }
  }
  std::istream& csv = input == "-" ? std::cin : file;
  const std::string name = input == "-" ? "standard input" : input;
  const tools::BuildResult result = tools::build_items(csv, options);
  if (result.read_error) {
    files::term_printf(stderr, "quintavo-items: %s: read error\n",
                       files::term_field(stderr, name).c_str());
    return 2;
  }
  if (!report(name, result, allow_empty)) return 1;

  // The file whose codes the shop knows: the one named, or the one about to be replaced.
  if (previous.empty() && !output.empty() && std::filesystem::exists(output, ec)) previous = output;
  tools::CodeChanges changes;
  if (!previous.empty()) {
    std::string bytes, error;
    if (!read_whole(previous, bytes, error)) {
      files::term_printf(stderr,
                         "quintavo-items: %s: %s, so its codes cannot be compared; nothing "
                         "written\n",
                         files::term_field(stderr, previous).c_str(), error.c_str());
      return 2;
    }
    changes = tools::compare_codes(bytes, result.items);
    if (!report_moved(previous, changes.moved, moved_ok)) return 1;
  }

  if (output.empty()) {
    std::fwrite(result.items.data(), 1, result.items.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      files::term_printf(stderr, "quintavo-items: standard output: %s\n", std::strerror(errno));
      return 2;
    }
  } else if (std::string error; !tools::replace_file(output, result.items, error)) {
    files::term_printf(stderr, "quintavo-items: %s: %s; it was left as it was\n",
                       files::term_field(stderr, output).c_str(), error.c_str());
    return 2;
  }
  for (std::size_t i = 0; i < changes.gone.size() && i < kShownRefusals; ++i)
    files::term_printf(stderr, "quintavo-items: code %llu sells no item now, was %s\n",
                       static_cast<unsigned long long>(changes.gone[i].code),
                       item_text(changes.gone[i].was).c_str());
  if (changes.gone.size() > kShownRefusals)
    files::term_printf(stderr, "quintavo-items: %zu more codes that sell no item now not shown\n",
                       changes.gone.size() - kShownRefusals);
  if (!result.placeholders.empty())
    files::term_printf(
        stderr,
        "quintavo-items: %zu %s without an item hold%s the placeholder '(no item)' "
        "at 0.00: %s\n",
        result.placeholders.size(), result.placeholders.size() == 1 ? "code" : "codes",
        result.placeholders.size() == 1 ? "s" : "", some_codes(result.placeholders).c_str());
  if (result.count == 0)
    files::term_write(stderr, "quintavo-items: no items: an item file without items written\n");
  else
    files::term_printf(
        stderr, "quintavo-items: %llu %s written, codes 1 to %llu, prices %s to %s\n",
        static_cast<unsigned long long>(result.count), result.count == 1 ? "item" : "items",
        static_cast<unsigned long long>(result.lines), inv::format_cents(result.lowest).c_str(),
        inv::format_cents(result.highest).c_str());
  return 0;
}

int export_csv(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {}};
  for (int c; (c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    if (c == 'h') return files::term_write(stdout, kExportHelp), 0;
    return bad_option("export", c, argv);
  }
  if (argc - optind > 1) return usage("export takes one file");
  std::string path = optind < argc ? argv[optind] : inv::kItemFile;
  std::string bytes, error;
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "read error";
    path = "standard input";
  } else {
    read_whole(path, bytes, error);
  }
  const std::string err_name = files::term_field(stderr, path);
  if (!error.empty()) {
    files::term_printf(stderr, "quintavo-items: %s: %s\n", err_name.c_str(), error.c_str());
    return 2;
  }
  const tools::ExportResult result = tools::export_items(bytes);
  if (!files::term_write(stdout, result.csv) || std::fflush(stdout) != 0) {
    files::term_printf(stderr, "quintavo-items: standard output: %s\n", std::strerror(errno));
    return 2;
  }
  for (std::size_t i = 0; i < result.differ.size() && i < kShownRefusals; ++i)
    files::term_printf(stderr, "%s:%llu: %s\n", err_name.c_str(),
                       static_cast<unsigned long long>(result.differ[i].line),
                       result.differ[i].message.c_str());
  if (result.differ.size() > kShownRefusals)
    files::term_printf(stderr, "%s: %zu more like these not shown\n", err_name.c_str(),
                       result.differ.size() - kShownRefusals);
  files::term_printf(
      stderr, "%s: %llu %s exported%s\n", err_name.c_str(),
      static_cast<unsigned long long>(result.rows), result.rows == 1 ? "row" : "rows",
      result.differ.empty()
          ? ""
          : (", " + std::to_string(result.differ.size()) + " of them built again would change")
                .c_str());
  return result.differ.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  opterr = 0;  // the messages are ours
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'v'}, {}};
  for (int c; (c = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    if (c == 'h') return files::term_write(stdout, kHelp), 0;
    if (c == 'v') return files::term_write(stdout, "quintavo-items " QUINTAVO_VERSION "\n"), 0;
    return bad_option("", c, argv);
  }
  if (optind == argc) return usage("a command is needed: check, build or export");
  const std::string_view command = argv[optind];
  // The command's own options, read from its name on.
  argc -= optind;
  argv += optind;
  optind = 0;  // starts getopt_long afresh
  if (command == "check") return check(argc, argv);
  if (command == "build") return build(argc, argv);
  if (command == "export") return export_csv(argc, argv);
  return usage("unknown command '" + std::string(command) + "' (check, build or export)");
}
