// What a clean run left on a cut's image, and the judgement of it: every item shown before the
// cut kept exactly once (in SALES.DB or TEMP.DAT), none twice, no record that is not a whole
// item, every sale whole and of one sale of the cut run, marked totalled when its total was
// shown after its last item and not when none was asked for, the archive sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qv::crash {

struct ArchivedSale {
  std::int64_t sale = 0;
  std::int64_t items = 0;  // as the sale's row says
  std::int64_t total_cents = 0;
  bool total_shown = false;
};

struct ArchivedItem {
  std::int64_t sale = 0;
  std::int64_t position = 0;
  std::int64_t price_cents = 0;
  std::string record;  // its bytes as archived
};

struct Found {
  std::string integrity = "ok";  // PRAGMA integrity_check's answer, or why it could not run
  std::vector<ArchivedSale> sales;
  std::vector<ArchivedItem> items;
  std::vector<std::string> journal;  // TEMP.DAT's lines, each with its line end when it has one
  std::vector<std::string> left;     // set-aside journals and damaged archives still there
};

// What the register had shown before the cut.
struct Shown {
  std::vector<int> items;
  // Items after which, as the last one shown, a total screen was asked for, and was shown.
  std::set<int> asked_after;
  std::set<int> totalled_after;
};

// The tracer's list: item numbers in order, "a" where a total screen was asked for, "t" where
// it was shown ("-" for nothing).
Shown parse_shown(const std::string& list);

// Reads SALES.DB (read-only) and TEMP.DAT of `folder`.
Found read_folder(const std::filesystem::path& folder);

// Each problem in a line; none when the cut kept every shown item and nothing else went wrong.
std::vector<std::string> problems(const Found& found, const Shown& shown);

}  // namespace qv::crash
