// The page as a function of the report: every figure the report holds shown as it holds it,
// every text from the item file or a folder name escaped, the charts' bars and labels.
#include "web/page.h"

#include <gtest/gtest.h>

#include "tests/web/fixture.h"
#include "web/chart.h"
#include "web/escape.h"

namespace {

// Only the path and the sort are set, and the other fields of the view keep their defaults. The
// range test below counts on that: it expects no download links until it sets the downloads flag
// itself.
web::PageView view(const std::string& path, web::Sort sort = web::Sort::item) {
  web::PageView v;
  v.path = path;
  v.sort = sort;
  return v;
}

// An attribute such as onclick= or onload=: " on", letters, "=".
bool has_event_handler(const std::string& html) {
  // The search resumes one character past each hit, so an ordinary word such as " once" in a
  // description is passed over and the scan goes on to the end of the page.
  for (std::size_t at = html.find(" on"); at != std::string::npos; at = html.find(" on", at + 1)) {
    // Three characters past the hit is the first one after " on". For " onclick=" the scan runs
    // over "click" and stops at the "=".
    std::size_t end = at + 3;
    while (end < html.size() && html[end] >= 'a' && html[end] <= 'z') ++end;
    // At least one letter must follow " on", so " on=" does not count, and the size is checked
    // before html[end] is read because the letters may run to the end of the page.
    if (end > at + 3 && end < html.size() && html[end] == '=') return true;
  }
  return false;
}

// Matches may overlap, since the search moves on by one character: "aa" is found twice in "aaa".
// The tests count openings such as "<script", which the closing "</script>" does not match because
// of its slash.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Five markup characters become entities, tab and newline stay, and valid UTF-8 passes unchanged.
// A control character, or a byte that is not part of valid UTF-8, becomes the replacement mark
// U+FFFD, written here as its three bytes EF BF BD.
TEST(Escape, EveryMarkupCharacterAndControlByte) {
  // The marks are counted per bad byte: the three bytes of the surrogate give three marks, the two
  // of the cut sequence give two. C2 85 is a valid sequence for one control character and gives
  // one. The nul case passes its length, 8, because a string made from a plain literal would end
  // at the nul, and its expected text is split so that the "b" of "byte" is not read as a further
  // hex digit.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text 123", "plain text 123"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tea & \"biscuits\" 'n'", "Tea &amp; &quot;biscuits&quot; &#39;n&#39;"},
      {"a\tb\nc", "a\tb\nc"},
      {std::string("nul\0byte", 8),
       "nul\xEF\xBF\xBD"
       "byte"},
      {"esc\x1b[2J bell\x07 del\x7f", "esc\xEF\xBF\xBD[2J bell\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x9E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x9E"},
      {"c1 \xC2\x85 control", "c1 \xEF\xBF\xBD control"},
      {"overlong \xC0\xBC", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cp437 box \xC9\xCD", "cp437 box \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // The whole output is compared, so a character lost or escaped twice fails as surely as one left
  // raw.
  for (const auto& c : cases) EXPECT_EQ(web::escape(c.in), c.out) << "input: " << c.in;
}

TEST(Page, ShowsTheReportsFiguresNotSumsOfItsOwn) {
  const std::string html = web::render_page(webtest::two_lanes(), view("/day/2026-12-20"));
  // The shop's takings as the report holds them (not the items' amounts added up: 473.67).
  EXPECT_NE(html.find("<p class=\"big\" id=\"takings\">484.73</p>"), std::string::npos);
  // The 6 sales totalled and the 1 not totalled are separate counts, and the 8.28 of the latter is
  // named beside its count so that nobody looks for it in the takings.
  EXPECT_NE(html.find("<span id=\"totalled\">6</span> sales totalled"), std::string::npos);
  EXPECT_NE(html.find("<span id=\"items-sold\">12</span> items"), std::string::npos);
  EXPECT_NE(html.find("<span id=\"not-totalled-count\">1</span> not totalled (8.28, not in the "
                      "takings)"),
            std::string::npos);
  // Each lane's own figures, side by side.
  EXPECT_NE(html.find("<dt>Takings</dt><dd class=\"amount\">473.74</dd>"), std::string::npos);
  // The two lanes' takings do add up to the shop's: 473.74 + 10.99 = 484.73.
  EXPECT_NE(html.find("<dt>Takings</dt><dd class=\"amount\">10.99</dd>"), std::string::npos);
  // An open sale is shown with its running amount but stays out of the figures until it ends.
  EXPECT_NE(html.find("A sale is open: 2 items, 14.84 so far, not counted"), std::string::npos);
  EXPECT_NE(html.find("front, sale 3 at "), std::string::npos);
  // The item number is text and keeps its leading zeros: 007, not 7.
  EXPECT_NE(html.find("<td>007</td><td>Bananas, per bunch</td><td>1.79</td>"), std::string::npos);
  EXPECT_NE(html.find("Last closing: 2"), std::string::npos);
  // The link uses the same path form that the route table reads as a closing.
  EXPECT_NE(html.find("<a href=\"/close/2\">"), std::string::npos);
}

TEST(Page, EscapesEveryTextFromAFile) {
  // The same fixture carries markup and control bytes in its descriptions and in a lane's name.
  // The checks first look for the raw text, which must be absent, then for its escaped form, which
  // proves that the text was shown and not just dropped.
  const std::string html = web::render_page(webtest::two_lanes(), view("/day/2026-12-20"));
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_EQ(html.find("<b>Navel"), std::string::npos);
  EXPECT_EQ(html.find("back<1>"), std::string::npos);
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  EXPECT_EQ(html.find('\x7f'), std::string::npos);
  // The two marks after the script text stand for two control bytes, one mark for each.
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\xEF\xBF\xBD\xEF\xBF\xBD"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;Navel&lt;/b&gt; &amp; &quot;4 lb&quot;"), std::string::npos);
  EXPECT_NE(html.find("<h3>back&lt;1&gt;</h3>"), std::string::npos);
  // The one script is the page's own file; no inline script or style for the policy to refuse.
  EXPECT_EQ(count(html, "<script"), 1);
  EXPECT_NE(html.find("<script src=\"/live.js\" defer></script>"), std::string::npos);
  // The equals sign matters: it finds a style attribute, while a file name such as style.css does
  // not match.
  EXPECT_EQ(html.find("style="), std::string::npos);
  // An event handler in an attribute is inline script too, though it needs no script element, so
  // counting those elements would not find it.
  EXPECT_FALSE(has_event_handler(html));
}

// Sorting is tested twice, first as the bare order from sorted_items and then as the rows and
// links of a rendered page.
TEST(Page, ItemsSortedByLinksWithoutScript) {
  const auto report = webtest::two_lanes();
  const struct {
    web::Sort sort;
    std::vector<std::string> order;
  } cases[] = {
      {web::Sort::item, {"003", "028", "031"}},
      {web::Sort::amount, {"031", "028", "003"}},
      {web::Sort::count, {"031", "003", "028"}},
  };
  // By item the numbers rise, while by amount and by count the largest comes first. The three
  // items are chosen so that each sort gives a different order, and a sort that is ignored cannot
  // pass.
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& item : web::sorted_items(report.items, c.sort)) got.push_back(item.number);
    EXPECT_EQ(got, c.order) << static_cast<int>(c.sort);
  }
  const std::string html = web::render_page(report, view("/day/2026-12-20", web::Sort::amount));
  // A sort is a plain link to the same path with another query, so it works with scripts switched
  // off.
  EXPECT_NE(html.find("<a href=\"/day/2026-12-20?sort=count\">by count</a>"), std::string::npos);
  // The sort in force is shown as plain emphasis instead of a link.
  EXPECT_NE(html.find("<strong>by amount</strong>"), std::string::npos);
  // Positions in the page are compared: the row of 031 must come before that of 003, the reverse
  // of their order by item.
  EXPECT_LT(html.find("<td>031</td>"), html.find("<td>003</td>"));
  // With two lanes, each item's count per lane.
  EXPECT_NE(html.find("<td>44.97</td><td>10</td><td>449.70</td><td>10</td><td>0</td>"),
            std::string::npos);
}

TEST(Chart, AxisTopIsOneTwoOrFiveTimesAPowerOfTenDollars) {
  // Both columns are in cents. A value that is already a step stays there (100 gives 100), and one
  // cent more moves to the next step: 101 gives 200, and 50001 gives 100000. Zero still gives 100,
  // one dollar, so that a bar's share of the axis is never a division by zero.
  const struct {
    std::int64_t cents, top;
  } cases[] = {{0, 100},         {1, 100},         {100, 100},
               {101, 200},       {47175, 50000},   {50001, 100000},
               {199999, 200000}, {250000, 500000}, {1000000, 1000000}};
  for (const auto& c : cases) EXPECT_EQ(web::axis_top(c.cents), c.top) << c.cents;
}

TEST(Chart, OneBarAnHourWithItsFiguresAndLabels) {
  const auto report = webtest::two_lanes();
  // The hours agree with the page's totals: 12.98 + 0.00 + 471.75 = 484.73, and 2 + 0 + 4 = 6
  // sales.
  const std::string svg = web::hours_chart(report.hours);
  EXPECT_EQ(count(svg, "<rect class=\"bar\""), 3);
  EXPECT_NE(svg.find("data-cents=\"1298\" data-sales=\"2\" data-hour=\"9\""), std::string::npos);
  // An hour without sales between two busy ones still has its bar, of zero, so the hours stay
  // evenly spaced.
  EXPECT_NE(svg.find("data-cents=\"0\" data-sales=\"0\" data-hour=\"10\""), std::string::npos);
  EXPECT_NE(svg.find("data-cents=\"47175\" data-sales=\"4\" data-hour=\"11\""), std::string::npos);
  // The amounts above their bars, the hours with their counts below, the axis in dollars.
  EXPECT_NE(svg.find(">471.75</text>"), std::string::npos);
  EXPECT_NE(svg.find(">12.98</text>"), std::string::npos);
  // The label pads the hour to two digits, while the data-hour attribute holds the bare number 9.
  EXPECT_NE(svg.find(">09 (2)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">10 (0)</text>"), std::string::npos);
  // The axis top comes from the tallest bar: 47175 cents rounds up to 50000, so the labels read
  // 500 at the top and 250 at the half.
  EXPECT_NE(svg.find(">500</text>"), std::string::npos);
  EXPECT_NE(svg.find(">250</text>"), std::string::npos);
  // The tallest bar's height is its share of the axis: 471.75 of 500 of 194 units.
  EXPECT_NE(svg.find("height=\"183.0\" data-cents=\"47175\""), std::string::npos);
}

TEST(Chart, DaysBesideThePeriodBefore) {
  // The last figure of each day is its takings in cents: 900 is shown as data-cents, and as 9.00
  // in the page's table.
  const std::vector<arc::DayFigures> days = {{"2026-12-19", {3, 3, 3, 900}},
                                             {"2026-12-20", {1, 1, 1, 250}}};
  // The period before has as many days as the period itself and ends on the day before it starts:
  // two days, the 17th and 18th, against the 19th and 20th.
  const std::vector<arc::DayFigures> before = {{"2026-12-17", {2, 2, 2, 1000}},
                                               {"2026-12-18", {0, 0, 0, 0}}};
  const std::string svg = web::days_chart(days, before);
  EXPECT_EQ(count(svg, "<rect class=\"bar\""), 2);
  // The closing quote in the searched text keeps the two kinds apart: class="bar" does not match a
  // bar of class "bar before".
  EXPECT_EQ(count(svg, "<rect class=\"bar before\""), 2);
  EXPECT_NE(svg.find("data-cents=\"900\" data-sales=\"3\" data-day=\"2026-12-19\""),
            std::string::npos);
  EXPECT_NE(svg.find("data-cents=\"1000\" data-sales=\"2\" data-day=\"2026-12-17\""),
            std::string::npos);
  // The label leaves out the year, while the data-day attribute keeps the full date.
  EXPECT_NE(svg.find(">12-19</text>"), std::string::npos);
}

TEST(Page, ARangeShowsItsDaysAndThePeriodBefore) {
  arc::Report r = webtest::two_lanes();
  // The fixture's report is turned into a range by replacing its period, its days and the figures
  // of the period before; its lanes and items stay as they were.
  r.period = {arc::PeriodSpec::Kind::range, "2026-12-19", "2026-12-20", 0};
  r.days = {{"2026-12-19", {3, 3, 3, 900}}, {"2026-12-20", {1, 1, 1, 250}}};
  r.previous_days = {{"2026-12-17", {2, 2, 2, 1000}}, {"2026-12-18", {0, 0, 0, 0}}};
  // This total is set by hand and must agree with the days above: 1000 + 0 cents and 2 + 0 sales.
  r.previous = {2, 2, 2, 1000};
  const std::string html = web::render_page(r, view("/days/2026-12-19/2026-12-20"));
  EXPECT_NE(html.find("<td id=\"previous-takings\">10.00</td>"), std::string::npos);
  // Days are paired by their place in the period, not by date: the first day of the range shares
  // its row with the first day of the period before.
  EXPECT_NE(html.find("<tr><td>2026-12-19</td><td>3</td><td>9.00</td><td>2026-12-17</td><td>2</td>"
                      "<td>10.00</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("The period before: 10.00, 2 sales totalled"), std::string::npos);
  EXPECT_EQ(html.find("/export/"), std::string::npos);  // no downloads to offer
  web::PageView with = view("/days/2026-12-19/2026-12-20");
  with.downloads = true;
  // The download's link is the page's own path with /export/ and the file's name after it, so the
  // file covers the same period as the page.
  EXPECT_NE(web::render_page(r, with).find("href=\"/days/2026-12-19/2026-12-20/export/items.csv\""),
            std::string::npos);
}

TEST(Page, ALaneThatCannotBeReadSaysWhyOnce) {
  using S = arc::LaneReport::State;
  // The reason is put after "cannot be read: " when it does not already say so, as with
  // "Permission denied". The second case says it itself, and the words must not come twice. A
  // missing folder has no reason to quote and gets a fixed text.
  struct Case {
    S state;
    const char* why;
    const char* says;
  } cases[] = {
      {S::unreadable, "Permission denied", "cannot be read: Permission denied"},
      {S::unreadable, "SALES.DB cannot be read: disk I/O error",
       "SALES.DB cannot be read: disk I/O error"},
      {S::damaged, "SALES.DB is damaged (file is not a database)",
       "SALES.DB is damaged (file is not a database)"},
      {S::no_archive, "no sale archived yet", "no sale archived yet"},
      {S::missing, "", "no such folder"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh report and changes the second lane alone, so no state carries
    // over from the case before.
    arc::Report r = webtest::two_lanes();
    r.lanes[1].state = c.state;
    r.lanes[1].why = c.why;
    const std::string html = web::render_page(r, view("/"));
    // The paragraph is matched from its opening tag to its closing one, so words added before or
    // after the expected text fail the test.
    EXPECT_NE(html.find(std::string("<p class=\"trouble\">") + c.says + "</p>"), std::string::npos)
        << c.says;
  }
}

}  // namespace
