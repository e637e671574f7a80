// The page's HTML: the takings as one big figure, the charts, the lanes side by side, what is
// still open, the sales not totalled with their items, the items sold, the downloads. Element
// ids name the figures a reader (or a test) looks for.
#include "web/page.h"

#include <algorithm>
#include <ctime>

#include "files/text_rules.h"
#include "inventory/convert.h"
#include "web/chart.h"
#include "web/escape.h"

namespace web {
namespace {

using inv::format_cents;

// The page is one string grown from front to back, and the method chosen decides how a value
// enters it. raw appends as is and takes markup, literals and chart output; text escapes through
// append_escaped and takes names, descriptions and reasons. A report string given to raw would
// have its < or & read as markup. Each method returns *this, so a chain of calls reads in output
// order.
struct Html {
  std::string out;
  Html& raw(std::string_view s) {
    out += s;
    return *this;
  }
  Html& text(std::string_view s) {
    append_escaped(out, s);
    return *this;
  }
  Html& num(std::int64_t v) {
    out += std::to_string(v);
    return *this;
  }
  // Amounts stay whole cents until this point; num on the same value would print the bare count of
  // cents.
  Html& cents(std::int64_t v) {
    out += format_cents(v);
    return *this;
  }
};

// Leaves <head> open on purpose: render_page adds its script before closing it, render_message
// closes it at once. The title goes through text because it carries a report's or a message's
// wording.
void head(Html& h, const std::string& title) {
  h.raw(
       "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>")
      .text(title)
      .raw(
          " · Quintavo</title><link rel=\"stylesheet\" href=\"/style.css\">"
          "<link rel=\"icon\" href=\"/icon.svg\" type=\"image/svg+xml\">");
}

// The wording for each state. ok gives an empty string, and lanes() asks only for the other
// states. The switch has no default, so a compiler with switch warnings on can point out a state
// added later; the return after it covers whatever matches no case.
std::string state_text(const arc::LaneReport& lane) {
  using S = arc::LaneReport::State;
  switch (lane.state) {
    case S::ok:
      return "";
    case S::no_archive:
      return "no sale archived yet";
    case S::missing:
      return "no such folder";
    case S::unreadable:
      return "cannot be read";
    case S::foreign:
      return "SALES.DB is not a Quintavo sales archive";
    case S::newer:
      return "an archive of a newer version than this program knows";
    case S::damaged:
      return "the archive is damaged";
  }
  return "";
}

// The lane's state and the reason for it, said once: the archive's reader gives whole sentences
// about SALES.DB, the folder's checks only the system's reason.
std::string trouble_text(const arc::LaneReport& lane) {
  const std::string state = state_text(lane);
  if (lane.why.empty()) return state;
  // A reason such as "Permission denied" is joined to its state, giving "cannot be read:
  // Permission denied"; a reason that starts with "SALES.DB" or equals the state is returned
  // alone.
  if (lane.why == state || lane.why.starts_with("SALES.DB")) return lane.why;
  return state + ": " + lane.why;
}

void nav(Html& h, const arc::Report& report, const PageView& view) {
  h.raw("<nav><a href=\"/\">Open period</a>");
  if (!view.today.empty()) {
    h.raw(" <a href=\"/day/").text(view.today).raw("\">Today</a>");
  }
  // On a closing's page the links count back from that closing. On other pages they start at the
  // highest last closing among the lanes, since the lanes need not have closed equally often.
  std::int64_t last = 0;
  for (const auto& lane : report.lanes)
    if (report.period.kind != arc::PeriodSpec::Kind::closing) last = std::max(last, lane.closing);
  if (report.period.kind == arc::PeriodSpec::Kind::closing) last = report.period.closing;
  // At most five links, newest first: last = 7 gives 7, 6, 5, 4, 3 and last = 2 gives 2, 1. With
  // last = 0 the first test fails and no link is written.
  for (std::int64_t n = last; n >= 1 && n > last - 5; --n)
    h.raw(" <a href=\"/close/").num(n).raw("\">Closing ").num(n).raw("</a>");
  h.raw("</nav>");
}

void figure_list(Html& h, const arc::Figures& f) {
  h.raw("<dl>");
  h.raw("<dt>Takings</dt><dd class=\"amount\">").cents(f.takings).raw("</dd>");
  h.raw("<dt>Sales totalled</dt><dd>").num(f.totalled).raw("</dd>");
  h.raw("<dt>Items sold</dt><dd>").num(f.items).raw("</dd>");
  h.raw("<dt>Not totalled</dt><dd>").num(f.not_totalled);
  // The items and cents behind the count are added only when there is something to explain, so a
  // plain 0 stays without brackets.
  if (f.not_totalled > 0)
    h.raw(" (")
        .text(txt::plural(f.not_totalled_items, "item", "items"))
        .raw(", ")
        .cents(f.not_totalled_cents)
        .raw(")");
  h.raw("</dd>");
  // A first sale of 0 means there are no sale numbers to show, and the whole line is left out.
  if (f.first_sale > 0)
    h.raw("<dt>Sales</dt><dd>").num(f.first_sale).raw(" to ").num(f.last_sale).raw("</dd>");
  h.raw("</dl>");
}

void lanes(Html& h, const arc::Report& report) {
  h.raw("<section><h2>Lanes</h2><div class=\"lanes\">");
  for (std::size_t i = 0; i < report.lanes.size(); ++i) {
    const auto& lane = report.lanes[i];
    // The id is made from the lane's position, not its name, so two folders with the same name
    // still get distinct ids.
    h.raw("<article class=\"lane\" id=\"lane-")
        .num(static_cast<std::int64_t>(i))
        .raw("\"><h3>")
        .text(lane.name)
        .raw("</h3>");
    if (lane.state != arc::LaneReport::State::ok) {
      h.raw("<p class=\"trouble\">").text(trouble_text(lane)).raw("</p>");
    }
    // Trouble and figures are decided apart: any state but ok prints its reason above, while
    // readable() alone decides whether the figures follow.
    if (lane.readable()) figure_list(h, lane.figures);
    // What waits is printed whatever the lane's state, so an open or set-aside sale shows even
    // where the figures do not.
    const auto& w = lane.waiting;
    if (w.open)
      h.raw("<p class=\"open\">A sale is open: ")
          .text(txt::plural(w.open_items, "item", "items"))
          .raw(", ")
          .cents(w.open_cents)
          .raw(" so far, not counted</p>");
    for (const auto& s : w.set_aside)
      h.raw("<p class=\"trouble\">Set aside, waiting to be archived: ")
          .text(s.name)
          .raw(" (")
          .text(txt::plural(s.items, "item", "items"))
          .raw(", ")
          .cents(s.cents)
          .raw(")</p>");
    for (const auto& d : w.damaged_kept)
      h.raw("<p class=\"trouble\">A damaged archive kept: ").text(d).raw("</p>");
    if (!w.why_set_aside.empty()) h.raw("<p class=\"trouble\">").text(w.why_set_aside).raw("</p>");
    // A closing's page shows the lane's record of that closing. Where closed.number is not above
    // 0, the else branch falls back to the lane's last closing, and a lane with no closing at all
    // gets no line.
    if (report.period.kind == arc::PeriodSpec::Kind::closing && lane.closed.number > 0)
      h.raw("<p>Closing ")
          .num(lane.closed.number)
          .raw(", ")
          .text(date_time(lane.closed.closed_at))
          .raw("; grand total ")
          .cents(lane.closed.grand_total)
          .raw("</p>");
    else if (lane.closing > 0)
      h.raw("<p>Last closing: ").num(lane.closing).raw("</p>");
    h.raw("</article>");
  }
  h.raw("</div></section>");
}

void hours(Html& h, const arc::Report& report) {
  if (report.hours.empty()) return;
  // The chart's markup enters through raw, so hours_chart has to escape any text it puts in; the
  // same holds for days_chart below.
  h.raw("<section><h2>By hour</h2><div class=\"figure\">").raw(hours_chart(report.hours));
  h.raw(
      "<div class=\"scroll\"><table id=\"hours\"><thead><tr><th>Hour</th><th>Sales</th>"
      "<th>Takings</th></tr></thead><tbody>");
  for (const auto& hour : report.hours) {
    // Two digits, ":00" and the ending zero byte take six of the eight bytes: hour 9 becomes
    // "09:00". The result holds no character that needs escaping, so raw can take it.
    char name[8];
    std::snprintf(name, sizeof name, "%02d:00", hour.hour);
    h.raw("<tr><td>")
        .raw(name)
        .raw("</td><td>")
        .num(hour.sales)
        .raw("</td><td>")
        .cents(hour.cents)
        .raw("</td></tr>");
  }
  h.raw("</tbody></table></div></div></section>");
}

void days(Html& h, const arc::Report& report) {
  if (report.period.kind != arc::PeriodSpec::Kind::range || report.days.empty()) return;
  h.raw("<section><h2>By day, beside the period before</h2>")
      .raw("<div class=\"figure\">")
      .raw(days_chart(report.days, report.previous_days));
  h.raw(
      "<div class=\"scroll\"><table id=\"days\"><thead><tr><th>Day</th><th>Sales</th>"
      "<th>Takings</th><th>Day before</th><th>Sales</th><th>Takings</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < report.days.size(); ++i) {
    const auto& d = report.days[i];
    h.raw("<tr><td>")
        .text(d.day)
        .raw("</td><td>")
        .num(d.figures.totalled)
        .raw("</td><td>")
        .cents(d.figures.takings)
        .raw("</td>");
    // Days are paired by position, not by date: row 0 sets the first day of the period beside the
    // first entry of previous_days. When that list is shorter, three empty cells keep the row at
    // six columns.
    if (i < report.previous_days.size()) {
      const auto& p = report.previous_days[i];
      h.raw("<td>")
          .text(p.day)
          .raw("</td><td>")
          .num(p.figures.totalled)
          .raw("</td><td>")
          .cents(p.figures.takings)
          .raw("</td>");
    } else {
      h.raw("<td></td><td></td><td></td>");
    }
    h.raw("</tr>");
  }
  // The footer takes its sums from report.shop and report.previous instead of adding up the rows.
  // The headline reads the same fields, so the two agree.
  h.raw("</tbody><tfoot><tr><th>Period</th><td>")
      .num(report.shop.totalled)
      .raw("</td><td>")
      .cents(report.shop.takings)
      .raw("</td><th>Before</th><td>")
      .num(report.previous.totalled)
      .raw("</td><td id=\"previous-takings\">")
      .cents(report.previous.takings)
      .raw("</td></tr></tfoot></table></div></div></section>");
}

void not_totalled(Html& h, const arc::Report& report) {
  // A first pass looks for any such sale, so that the section and its heading are not written with
  // nothing under them.
  bool any = false;
  for (const auto& lane : report.lanes) any = any || !lane.not_totalled.empty();
  if (!any) return;
  h.raw("<section id=\"not-totalled\"><h2>Not totalled, not in the takings</h2>");
  for (const auto& lane : report.lanes) {
    for (const auto& nt : lane.not_totalled) {
      h.raw("<h3>")
          .text(lane.name)
          .raw(", sale ")
          .num(nt.sale.sale)
          .raw(" at ")
          .text(clock_time(nt.sale.at));
      h.raw(": ")
          .text(txt::plural(nt.sale.items, "item", "items"))
          .raw(", ")
          .cents(nt.sale.total_cents);
      // The closing is named only when sold_before is above 0; otherwise the heading ends with the
      // amount.
      if (nt.sale.sold_before > 0)
        h.raw(" (sold before closing ").num(nt.sale.sold_before).raw(")");
      h.raw(
          "</h3><div class=\"scroll\"><table><thead><tr><th>#</th><th>Item</th>"
          "<th>Description</th><th>Price</th></tr></thead><tbody>");
      for (const auto& item : nt.items)
        h.raw("<tr><td>")
            .num(item.position)
            .raw("</td><td>")
            .text(item.number)
            .raw("</td><td>")
            .text(item.description)
            .raw("</td><td>")
            .cents(item.price_cents)
            .raw("</td></tr>");
      h.raw("</tbody></table></div>");
    }
  }
  h.raw("</section>");
}

void items(Html& h, const arc::Report& report, const PageView& view) {
  h.raw("<section><h2>Items sold</h2>");
  if (report.items.empty()) {
    h.raw("<p>None.</p></section>");
    return;
  }
  // The order in use is shown in bold, the others as links. sort_name must be a value route()
  // accepts for sort, and view.path must hold no query of its own, because "?sort=" is simply
  // appended: /day/2024-05-01 becomes /day/2024-05-01?sort=amount.
  const auto link = [&](Sort sort, const char* sort_name, const char* label) {
    if (view.sort == sort)
      h.raw("<strong>").raw(label).raw("</strong>");
    else
      h.raw("<a href=\"")
          .text(view.path)
          .raw("?sort=")
          .raw(sort_name)
          .raw("\">")
          .raw(label)
          .raw("</a>");
  };
  h.raw("<p class=\"sort\">Order: ");
  link(Sort::item, "item", "by item");
  h.raw(" · ");
  link(Sort::amount, "amount", "by amount");
  h.raw(" · ");
  link(Sort::count, "count", "by count");
  h.raw(
      "</p><div class=\"scroll\"><table id=\"items\"><thead><tr><th>Item</th>"
      "<th>Description</th><th>Unit</th><th>Qty</th><th>Amount</th>");
  // With a single lane its column would repeat Qty, so lane columns start at two lanes. The
  // heading and the rows test this same flag, which keeps their columns in step.
  const bool per_lane = report.lanes.size() > 1;
  if (per_lane)
    for (const auto& lane : report.lanes) h.raw("<th>").text(lane.name).raw("</th>");
  h.raw("</tr></thead><tbody>");
  // sorted_items returns a copy; the range for keeps that temporary alive until the loop ends, and
  // the report stays in its own order.
  for (const auto& item : sorted_items(report.items, view.sort)) {
    h.raw("<tr><td>")
        .text(item.number)
        .raw("</td><td>")
        .text(item.description)
        .raw("</td><td>")
        .cents(item.unit_cents)
        .raw("</td><td>")
        .num(item.count)
        .raw("</td><td>")
        .cents(item.cents)
        .raw("</td>");
    // The columns follow report.lanes, not the item's own list: an item whose per_lane is shorter
    // gets 0 for the lanes past its end, so the row keeps its width.
    if (per_lane)
      for (std::size_t i = 0; i < report.lanes.size(); ++i)
        h.raw("<td>").num(i < item.per_lane.size() ? item.per_lane[i] : 0).raw("</td>");
    h.raw("</tr>");
  }
  h.raw("</tbody></table></div></section>");
}

void downloads(Html& h, const PageView& view) {
  // The open period's path is "/", and joining it as it stands would give "//export/items.csv".
  // The empty base gives "/export/items.csv", while a day gives
  // "/day/2024-05-01/export/items.csv".
  const std::string base = view.path == "/" ? "" : view.path;
  h.raw("<section><h2>Downloads</h2><p class=\"downloads\">");
  // These names, with .csv added, must be the ones route() accepts after "export"; any other would
  // lead to not_found.
  for (const char* name : {"items", "sales", "days"})
    h.raw("<a href=\"")
        .text(base)
        .raw("/export/")
        .raw(name)
        .raw(".csv\" download>")
        .raw(name)
        .raw(".csv</a> ");
  h.raw("</p></section>");
}

}  // namespace

// localtime_r writes to the local tm, so calls on different threads do not share a result buffer
// as they could with localtime. HH:MM:SS needs 9 bytes with its ending zero, well within 16.
std::string clock_time(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

std::string date_time(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// stable_sort with a strict > keeps equal items in the report's order: amounts 500, 900, 500 come
// out as 900, then the two 500s as they stood. A >= here would break the ordering rule the sort
// relies on. Sort::item needs no sorting, as the copy already has that order.
std::vector<arc::ItemSold> sorted_items(const std::vector<arc::ItemSold>& items, Sort sort) {
  std::vector<arc::ItemSold> out = items;
  if (sort == Sort::amount)
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.cents > b.cents; });
  else if (sort == Sort::count)
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
  return out;
}

std::string render_page(const arc::Report& report, const PageView& view) {
  Html h;
  // An estimate that spares repeated regrowth: 100 items reserve 16384 + 16000 = 32384 bytes. A
  // longer page still grows as needed.
  h.out.reserve(16384 + report.items.size() * 160);
  head(h, "Takings, " + report.title);
  h.raw("<script src=\"/live.js\" defer></script></head><body data-stamp=\"")
      .text(view.stamp)
      .raw("\"><header><h1>Quintavo takings</h1>");
  nav(h, report, view);
  h.raw("</header><main id=\"report\"><p class=\"period\"><span id=\"title\">")
      .text(report.title)
      .raw("</span> · ")
      .text(report.zone)
      .raw(" · as of <span id=\"printed\">")
      .text(date_time(report.printed_at))
      .raw("</span></p>");

  const arc::Figures& shop = report.shop;
  h.raw("<section class=\"headline\"><p class=\"big\" id=\"takings\">")
      .cents(shop.takings)
      .raw("</p><p class=\"counts\"><span id=\"totalled\">")
      .num(shop.totalled)
      .raw("</span> sales totalled, <span id=\"items-sold\">")
      .num(shop.items)
      .raw("</span> items");
  h.raw("; <span id=\"not-totalled-count\">").num(shop.not_totalled).raw("</span> not totalled");
  if (shop.not_totalled > 0)
    h.raw(" (").cents(shop.not_totalled_cents).raw(", not in the takings)");
  h.raw("</p>");
  // Only a range is set against the period before, the same condition under which days() draws its
  // comparison.
  if (report.period.kind == arc::PeriodSpec::Kind::range)
    h.raw("<p class=\"counts\">The period before: ")
        .cents(report.previous.takings)
        .raw(", ")
        .text(txt::plural(report.previous.totalled, "sale", "sales"))
        .raw(" totalled</p>");
  h.raw("</section>");

  if (report.any_attention)
    h.raw(
        "<p class=\"trouble\" id=\"attention\">Something waits for the owner: see the lanes "
        "below.</p>");
  for (const auto& note : report.notes) h.raw("<p class=\"note\">").text(note).raw("</p>");

  hours(h, report);
  days(h, report);
  lanes(h, report);
  not_totalled(h, report);
  items(h, report, view);
  if (view.downloads) downloads(h, view);
  h.raw("</main></body></html>\n");
  // h.out is a member, not a local variable itself, so a plain return would copy the whole page;
  // the move hands its buffer over.
  return std::move(h.out);
}

// Shows either the key form or a link back to the open period. The form posts to /login, the one
// path where route() accepts POST. Neither live.js nor a stamp is included here.
std::string render_message(const std::string& title, const std::string& message, bool login_form) {
  Html h;
  head(h, title);
  h.raw("</head><body><header><h1>Quintavo takings</h1></header><main><h2>")
      .text(title)
      .raw("</h2><p>")
      .text(message)
      .raw("</p>");
  if (login_form)
    h.raw(
        "<form method=\"post\" action=\"/login\"><label>Access key "
        "<input type=\"password\" name=\"token\" autocomplete=\"current-password\" required "
        "autofocus></label> <button type=\"submit\">Open</button></form>");
  else
    h.raw("<p><a href=\"/\">The open period</a></p>");
  h.raw("</main></body></html>\n");
  return std::move(h.out);
}

}  // namespace web
