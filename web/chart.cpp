// SVG bar charts: a value axis with three labelled lines, one bar a slot, the amount above the
// bar (turned upright when the slots are narrow), the slot's name below.
#include "web/chart.h"

#include <algorithm>
#include <cstdio>

#include "files/text_rules.h"
#include "inventory/convert.h"
#include "web/escape.h"

namespace web {
namespace {

// Draws bar charts as SVG text in a fixed coordinate space that the browser scales to the page.
// Each public chart function finds its largest amount, rounds it up with axis_top, and turns its
// figures into slots of bars with one name a slot. open_svg then writes the opening tag and the
// value lines, draw adds bars and labels, and the caller closes the tag. Both must be given the
// same top, or the bars would not agree with the axis.
constexpr int kWidth = 480, kHeight = 260;
constexpr int kLeft = 52, kRight = 6, kTop = 26, kBottom = 40;
// The plot is 422 by 194 units, so its foot lies at y = 26 + 194 = 220.
constexpr int kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// Whole dollars for the axis, cents where they matter.
std::string axis_label(std::int64_t cents) {
  // A top of 100 cents puts the middle line at 50, which whole dollars would show as 0.
  if (cents % 100 == 0) return std::to_string(cents / 100);
  return inv::format_cents(cents);
}

// draw escapes only the title. `css` and `data` go into the tag as they are, so values in `data`
// must be escaped already, and it must begin with a space.
struct Bar {
  std::int64_t cents = 0, sales = 0;
  std::string css, title, data;  // class, tooltip, extra attributes
};

void open_svg(std::string& out, const std::string& label, std::int64_t top) {
  out += "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
         std::to_string(kHeight) + "\" role=\"img\" aria-label=\"";
  append_escaped(out, label);
  out += "\" xmlns=\"http://www.w3.org/2000/svg\">";
  for (int step = 0; step <= 2; ++step) {
    // SVG's y grows downward: steps 0, 1 and 2 land at 220, 123 and 26.
    const double y = kTop + kPlotHeight - kPlotHeight * step / 2.0;
    out += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
           std::to_string(kWidth - kRight) + "\" y1=\"" + number(y) + "\" y2=\"" + number(y) +
           "\"/>";
    out += "<text class=\"axis\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + number(y + 4) +
           "\" text-anchor=\"end\">" + axis_label(top * step / 2) + "</text>";
  }
}

// Slots of equal width; `per_slot` bars side by side in each.
void draw(std::string& out, const std::vector<std::vector<Bar>>& slots,
          const std::vector<std::string>& names, std::int64_t top) {
  // At least 1, so that an empty chart divides by no zero; it then shows just the axis. `names`
  // needs an entry for every slot.
  const std::size_t n = std::max<std::size_t>(slots.size(), 1);
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(n);
  const bool upright = n > 12;  // amounts turned upright when a slot is narrow
  // Rounds up to keep at most 16 names: 31 slots give 46 / 16 = 2, so every second one is named.
  const std::size_t label_every = n <= 16 ? 1 : (n + 15) / 16;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::size_t per = std::max<std::size_t>(slots[i].size(), 1);
    // Gaps of 15% on both sides leave 70% of the slot for its bars. With 24 slots of about 17.6
    // units, a single bar is about 12.3 wide.
    const double gap = slot * 0.15, width = (slot - 2 * gap) / static_cast<double>(per);
    for (std::size_t b = 0; b < slots[i].size(); ++b) {
      const Bar& bar = slots[i][b];
      // A negative amount gets no height, since SVG allows no negative one, but its data, title
      // and label keep the true figure.
      const double height =
          top > 0 ? kPlotHeight * static_cast<double>(std::max<std::int64_t>(bar.cents, 0)) /
                        static_cast<double>(top)
                  : 0;
      const double x = kLeft + slot * static_cast<double>(i) + gap + width * static_cast<double>(b);
      const double y = kTop + kPlotHeight - height;
      out += "<rect class=\"" + bar.css + "\" x=\"" + number(x) + "\" y=\"" + number(y) +
             "\" width=\"" + number(width) + "\" height=\"" + number(height) + "\" data-cents=\"" +
             std::to_string(bar.cents) + "\" data-sales=\"" + std::to_string(bar.sales) + "\"" +
             bar.data + "><title>";
      append_escaped(out, bar.title);
      out += "</title></rect>";
      // A zero bar keeps its rect, and so its data and title, but gets no amount.
      if (bar.cents == 0) continue;
      const double cx = x + width / 2;
      if (upright)
        out += "<text class=\"amount\" transform=\"translate(" + number(cx + 3) + " " +
               number(y - 3) + ") rotate(-90)\">" + inv::format_cents(bar.cents) + "</text>";
      else
        out += "<text class=\"amount\" x=\"" + number(cx) + "\" y=\"" + number(y - 4) +
               "\" text-anchor=\"middle\">" + inv::format_cents(bar.cents) + "</text>";
    }
    if (i % label_every == 0) {
      // The middle of the slot, not of a bar, so one name serves a pair.
      const double cx = kLeft + slot * (static_cast<double>(i) + 0.5);
      out += "<text class=\"axis\" x=\"" + number(cx) + "\" y=\"" +
             std::to_string(kTop + kPlotHeight + 16) + "\" text-anchor=\"middle\">";
      append_escaped(out, names[i]);
      out += "</text>";
    }
  }
  // Drawn last so that it lies over the feet of the bars.
  out += "<line class=\"base\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
         std::to_string(kWidth - kRight) + "\" y1=\"" + std::to_string(kTop + kPlotHeight) +
         "\" y2=\"" + std::to_string(kTop + kPlotHeight) + "\"/>";
}

}  // namespace

std::int64_t axis_top(std::int64_t cents) {
  std::int64_t power = 100;
  for (;;) {
    // The candidates only grow (1, 2, 5, 10, 20 dollars and on), so the first that fits is the
    // smallest. 12345 cents passes 10000 and stops at 20000; zero or less gives 100.
    for (const std::int64_t step : {1, 2, 5})
      if (step * power >= cents) return step * power;
    // Stops before the products could overflow; an amount this large becomes its own top.
    if (power > INT64_MAX / 100) return cents;
    power *= 10;
  }
}

std::string hours_chart(const std::vector<arc::HourFigures>& hours) {
  std::int64_t most = 0;
  for (const auto& h : hours) most = std::max(most, h.cents);
  const std::int64_t top = axis_top(most);
  std::vector<std::vector<Bar>> slots;
  std::vector<std::string> names;
  for (const auto& h : hours) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", h.hour);
    Bar bar;
    bar.cents = h.cents;
    bar.sales = h.sales;
    bar.css = "bar";
    bar.data = " data-hour=\"" + std::to_string(h.hour) + "\"";
    bar.title = std::string(name) + ":00 to " + name +
                ":59: " + txt::plural(h.sales, "sale", "sales") + ", " + inv::format_cents(h.cents);
    slots.push_back({bar});
    names.push_back(std::string(name) + " (" + std::to_string(h.sales) + ")");
  }
  std::string out;
  open_svg(out, "Takings by hour, the count of sales in brackets", top);
  draw(out, slots, names, top);
  out += "</svg>";
  return out;
}

std::string days_chart(const std::vector<arc::DayFigures>& days,
                       const std::vector<arc::DayFigures>& previous) {
  std::int64_t most = 0;
  // Both periods share one scale, so their bars can be compared by height.
  for (const auto* list : {&days, &previous})
    for (const auto& d : *list) most = std::max(most, d.figures.takings);
  const std::int64_t top = axis_top(most);
  std::vector<std::vector<Bar>> slots;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < days.size(); ++i) {
    std::vector<Bar> pair;
    // Days are paired by position, not by date. A day with no partner has a lone bar, which draw
    // then makes as wide as a pair.
    if (i < previous.size()) {
      const auto& p = previous[i];
      pair.push_back(
          {p.figures.takings, p.figures.totalled, "bar before",
           p.day + " (the period before): " + txt::plural(p.figures.totalled, "sale", "sales") +
               ", " + inv::format_cents(p.figures.takings),
           " data-day=\"" + escape(p.day) + "\""});
    }
    const auto& d = days[i];
    pair.push_back({d.figures.takings, d.figures.totalled, "bar",
                    d.day + ": " + txt::plural(d.figures.totalled, "sale", "sales") + ", " +
                        inv::format_cents(d.figures.takings),
                    " data-day=\"" + escape(d.day) + "\""});
    slots.push_back(std::move(pair));
    // A ten-character day in the form YYYY-MM-DD is shortened to MM-DD; other lengths stay whole.
    names.push_back(d.day.size() == 10 ? d.day.substr(5) : d.day);
  }
  std::string out;
  open_svg(out, "Takings by day, each beside the same day of the period before", top);
  draw(out, slots, names, top);
  out += "</svg>";
  return out;
}

}  // namespace web
