// The register takes no options but the two every program answers.
#include "app/arguments.h"

#include <string_view>

#include "app/settings.h"

namespace qv {

const char kUsageLine[] = "Usage: quintavo [--help | --version]";

const char kHelpText[] = R"(Usage: quintavo [--help | --version]

The Quintavo cash register on an 80x25 text screen. Started without arguments
in the folder that holds the item file ITEMS.DAT, it takes over the terminal;
the sale journal TEMP.DAT is kept in the same folder. It ends at the exit
lock, with the passcode key.

  --help     show this text and exit
  --version  show the version and exit

Exit status: 0 the exit lock was opened; 1, 2, 4 errors 101, 102, 104;
10 no terminal to drive; 11 could not start (such as a passcode file that
cannot be trusted); 12 another register runs in this folder; 64 a wrong
command line; 128+n ended by signal n. "man quintavo" tells more.
)";

namespace {

// An argument as quoted in a message: control characters as '?', so none reaches the terminal.
std::string quoted(std::string_view arg) {
  std::string out = "'";
  for (char c : arg) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out + "'";
}

}  // namespace

std::string version_text(const char* site_file) {
  return std::string("quintavo ") + kVersion + "\nsite file: " + site_file + "\n";
}

Invocation read_arguments(std::span<const char* const> args) {
  if (args.empty()) return {};
  const std::string_view first = args[0];
  if (args.size() == 1 && first == "--help") return {Invocation::Action::help, {}};
  if (args.size() == 1 && first == "--version") return {Invocation::Action::version, {}};
  if (first == "--help" || first == "--version")
    return {Invocation::Action::refuse, std::string(first) + " takes nothing after it"};
  if (first.starts_with('-') && first != "-")
    return {Invocation::Action::refuse, "unknown option " + quoted(first)};
  return {Invocation::Action::refuse, "takes no arguments, got " + quoted(first)};
}

}  // namespace qv
