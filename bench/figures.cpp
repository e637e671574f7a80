// Statistics and tables of the cashier's clock.
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>

namespace bench {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

namespace {

std::string signed_ms(double v) {
  return (v >= 0 ? "+" : "") + fixed(v, 3);
}

}  // namespace

double Figure::min() const {
  return *std::min_element(samples.begin(), samples.end());
}

double Figure::max() const {
  return *std::max_element(samples.begin(), samples.end());
}

double Figure::median() const {
  std::vector<double> s = samples;
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

std::string Figure::goal_text() const {
  switch (kind) {
    case Goal::exact:
      return fixed(goal, 0) + " ms, ≤ +1 %";
    case Goal::floor:
      return "≥ " + fixed(goal, 0) + " ms";
    case Goal::none:
      break;
  }
  return "-";
}

std::string Figure::verdict(const Figure* ideal) const {
  if (samples.empty()) return "no samples";
  if (kind == Goal::none) return "-";
  std::string out;
  const double shortfall = goal - min();
  if (shortfall > 0) {
    const double noise = ideal != nullptr ? goal - ideal->min() : 0;
    out = (shortfall <= noise ? "short by " : "SHORT by ") + fixed(shortfall, 3) + " ms";
    if (ideal != nullptr) out += " (ideal writer: " + fixed(std::max(noise, 0.0), 3) + ")";
  }
  const double over = max() - goal * 1.01;
  if (kind == Goal::exact && over > 0) {
    const double noise = ideal != nullptr ? ideal->max() - goal * 1.01 : 0;
    if (!out.empty()) out += "; ";
    out += (over <= noise ? "past 1 % by " : "LONG, past 1 % by ") + fixed(over, 3) + " ms";
    if (ideal != nullptr) out += " (ideal writer: " + fixed(std::max(noise, 0.0), 3) + ")";
  }
  return out.empty() ? "met" : out;
}

void Figures::add(const std::string& name, double goal, const std::string& marker, double sample,
                  Goal kind) {
  auto [it, fresh] = index_.try_emplace(name, order_.size());
  if (fresh) order_.push_back(Figure{name, goal, kind, marker, {}});
  order_[it->second].samples.push_back(sample);
}

const Figure* Figures::with_goal(double goal) const {
  for (const Figure& f : order_)
    if (f.goal == goal && !f.samples.empty()) return &f;
  return nullptr;
}

void Figures::print(const std::string& title, const Figures* ideal) const {
  std::printf("\n%s\n\n", title.c_str());
  std::printf(
      "| figure | goal | min | median | max | n | ideal writer min / median / max | "
      "median − goal: this / ideal | verdict | marker |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Figure& f : order_) {
    const Figure* ref =
        ideal != nullptr && f.kind == Goal::exact ? ideal->with_goal(f.goal) : nullptr;
    std::string ref_text = "-", median_text = "-";
    if (f.kind != Goal::none) median_text = signed_ms(f.median() - f.goal);
    if (ref != nullptr) {
      ref_text =
          fixed(ref->min(), 3) + " / " + fixed(ref->median(), 3) + " / " + fixed(ref->max(), 3);
      median_text += " / " + signed_ms(ref->median() - ref->goal);
    }
    std::printf("| %s | %s | %.3f | %.3f | %.3f | %zu | %s | %s | %s | %s |\n", f.name.c_str(),
                f.goal_text().c_str(), f.min(), f.median(), f.max(), f.samples.size(),
                ref_text.c_str(), median_text.c_str(), f.verdict(ref).c_str(), f.marker.c_str());
  }
  std::fflush(stdout);
}

void Figures::set_marker(const std::string& name, const std::string& marker) {
  if (const auto at = index_.find(name); at != index_.end()) order_[at->second].marker = marker;
}

void Figures::print_against(const std::string& title,
                            const std::map<std::string, std::string>& reference) const {
  std::printf("\n%s\n\n", title.c_str());
  std::printf(
      "| figure | min | median | max | n | reference | its median | median − reference | "
      "ratio | marker |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  const auto row = [](const Figure& f, const Figure* ref) {
    std::string ref_name = "-", ref_median = "-", difference = "-", ratio = "-";
    if (ref != nullptr && !ref->samples.empty()) {
      ref_name = ref->name;
      ref_median = fixed(ref->median(), 3);
      difference = signed_ms(f.median() - ref->median());
      if (ref->median() > 0) ratio = fixed(f.median() / ref->median(), 1) + "×";
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %zu | %s | %s | %s | %s | %s |\n", f.name.c_str(),
                f.min(), f.median(), f.max(), f.samples.size(), ref_name.c_str(),
                ref_median.c_str(), difference.c_str(), ratio.c_str(), f.marker.c_str());
  };
  std::map<std::string, bool> is_reference;
  for (const auto& [name, ref] : reference) is_reference[ref] = true;
  for (const Figure& f : order_) {
    if (f.samples.empty() || is_reference.count(f.name)) continue;
    const auto r = reference.find(f.name);
    const auto at = r == reference.end() ? index_.end() : index_.find(r->second);
    const Figure* ref = at == index_.end() ? nullptr : &order_[at->second];
    row(f, ref);
    if (ref != nullptr && !ref->samples.empty()) row(*ref, nullptr);
  }
  std::fflush(stdout);
}

}  // namespace bench
