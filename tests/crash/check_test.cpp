// The power-cut judgement on small folders: what counts as kept, lost, doubled or half written.
#include "tests/crash/check.h"

#include <gtest/gtest.h>

#include "tests/crash/scenario.h"

namespace qv::crash {
namespace {

// Price and bytes both come from item n, line end included, while the position is given apart:
// archived(2, 1, 4) is item 4 as the first item of sale 2.
ArchivedItem archived(std::int64_t sale, std::int64_t position, int n) {
  return {sale, position, item_cents(n), item_line(n)};
}

TEST(CrashCheck, Cases) {
  // The consistent base the variants below copy: three items at 101, 202 and 303 cents make the
  // row's total of 606. The row names no total_shown, so it stays false.
  const Found sale_1{"ok",
                     {{1, 3, item_cents(1) + item_cents(2) + item_cents(3)}},
                     {archived(1, 1, 1), archived(1, 2, 2), archived(1, 3, 3)},
                     {},
                     {}};
  Found in_both = sale_1;
  // Item 3 is already archived, so this whole, valid line makes a second copy, and the expected
  // problem names both places.
  in_both.journal = {item_line(3)};
  Found nul_item = sale_1;
  // The row's count rises with the added item, and that item's price of 0 keeps the total at 606,
  // so the record's bytes are all that is wrong.
  nul_item.sales[0].items = 4;
  // The length is given because a string built from a literal would end at its first NUL.
  nul_item.items.push_back({1, 4, 0, std::string(3, '\0')});
  Found mixed = sale_1;
  // Count and total (1010 cents) agree with four items, leaving one fault: item 4 belongs to the
  // second sale of cut_run_sales().
  mixed.sales[0] = {1, 4, item_cents(1) + item_cents(2) + item_cents(3) + item_cents(4)};
  mixed.items.push_back(archived(1, 4, 4));
  Found bad_total = sale_1;
  // The items still add up to 606, the figure the expected message sets against this 0.
  bad_total.sales[0].total_cents = 0;
  Found damaged = sale_1;
  damaged.integrity = "*** in database main ***; Page 3 is never used";
  // The items stay intact, so two problems are expected, the integrity answer before the file left
  // behind.
  damaged.left = {"SALES.DB.corrupt-20261220T140000Z"};

  Found totalled = sale_1;
  // The same mark is accepted or reported by the shown list alone: "1,2,3,a" allows it, but
  // "1,2,a,t" does not, as that request came after item 2 and the sale ends with item 3.
  totalled.sales[0].total_shown = true;

  struct Case {
    const char* name;
    Found found;
    std::string shown;
    // Compared as a whole, so wording, order and number of lines all count; empty means no problem
    // may be reported.
    std::vector<std::string> problems;
  } cases[] = {
      {"every shown item archived once", sale_1, "1,2,3", {}},
      {"an item archived before its screen was shown", sale_1, "1,2", {}},
      {"shown items still in TEMP.DAT",
       {"ok", {}, {}, {item_line(1), item_line(2)}, {}},
       "1,2",
       {}},
      {"nothing shown, nothing kept", {}, "-", {}},
      {"a shown item lost",
       {"ok", {}, {}, {item_line(1)}, {}},
       "1,2",
       {"item 2 was shown before the cut and is in neither SALES.DB nor TEMP.DAT"}},
      {"an item in SALES.DB and TEMP.DAT",
       in_both,
       "1,2,3",
       {"item 3 is kept 2 times: SALES.DB sale 1 item 3, TEMP.DAT record 1"}},
      {"a sale archived twice",
       {"ok",
        {{1, 1, item_cents(4)}, {2, 1, item_cents(4)}},
        {archived(1, 1, 4), archived(2, 1, 4)},
        {},
        {}},
       "4",
       {"item 4 is kept 2 times: SALES.DB sale 1 item 1, SALES.DB sale 2 item 1"}},
      {"a record cut short in TEMP.DAT",
       {"ok", {}, {}, {item_line(1), item_text(2).substr(0, 20)}, {}},
       "1",
       {"TEMP.DAT record 2 is no whole item: \"" + item_text(2).substr(0, 20) + "\""}},
      {"a whole line without its line end",
       {"ok", {}, {}, {item_text(1)}, {}},
       "-",
       {"TEMP.DAT record 1 is no whole item: \"" + item_text(1) + "\""}},
      {"a NUL record archived",
       nul_item,
       "1,2,3",
       {"SALES.DB sale 1 item 4 is no whole item: \"\\x00\\x00\\x00\""}},
      {"a sale of no item",
       {"ok", {{1, 0, 0}}, {}, {}, {}},
       "-",
       {"sale 1 is archived with no item"}},
      {"items of two sales in one", mixed, "1,2,3,4", {"sale 1 mixes the items of two sales"}},
      {"a sale whose total is not its items'",
       bad_total,
       "1,2,3",
       {"sale 1 totals 0 cents, its items " +
        std::to_string(item_cents(1) + item_cents(2) + item_cents(3))}},
      {"a damaged archive set aside",
       damaged,
       "1,2,3",
       {"SALES.DB fails integrity_check: *** in database main ***; Page 3 is never used",
        "SALES.DB.corrupt-20261220T140000Z is left in the folder"}},
      {"a total shown after the last item, kept", totalled, "1,2,3,t", {}},
      {"a total shown before the last item", sale_1, "1,2,t,3", {}},
      {"a total shown, lost",
       sale_1,
       "1,2,3,t",
       {"sale 1's total was shown after its last item 3, and SALES.DB does not say so"}},
      {"a total marked as its screen is drawn", totalled, "1,2,3,a", {}},
      {"a total asked for, not marked yet", sale_1, "1,2,3,a", {}},
      {"a total marked that was never asked for",
       totalled,
       "1,2,3",
       {"sale 1 is marked totalled, and no total was asked for after its last item 3"}},
      {"a total marked when its last item was not shown yet",
       totalled,
       "1,2,a,t",
       {"sale 1 is marked totalled, and no total was asked for after its last item 3"}},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases)
    EXPECT_EQ(problems(c.found, parse_shown(c.shown)), c.problems) << c.name;
}

}  // namespace
}  // namespace qv::crash
