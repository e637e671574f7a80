// Figures for the cashier's clock: samples of a span against its written time, judged beside
// the same span written by the ideal writer, and printed as a Markdown table.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

// How a figure is judged: against the written time within 1 % and never short; only never
// short (a key's way into the register is part of it); or not at all (a reference, a count).
enum class Goal { exact, floor, none };

std::string fixed(double v, int decimals);

struct Figure {
  std::string name;
  double goal = 0;  // the written time
  Goal kind = Goal::exact;
  std::string marker;  // what was watched
  std::vector<double> samples;

  double min() const;
  double max() const;
  double median() const;
  std::string goal_text() const;
  // Judged beside `ideal`, the same span written by an ideal writer through the same kind of
  // pseudo-terminal in the same run: a shortfall the ideal writer shows too is the noise of the
  // machine's pty and timers, not the register's.
  std::string verdict(const Figure* ideal) const;
};

class Figures {
 public:
  void add(const std::string& name, double goal, const std::string& marker, double sample,
           Goal kind = Goal::exact);
  // The figure of the same written time, if there is one.
  const Figure* with_goal(double goal) const;
  const std::vector<Figure>& all() const { return order_; }
  // The table, each exact figure beside the ideal writer's of the same written time.
  void print(const std::string& title, const Figures* ideal = nullptr) const;
  void set_marker(const std::string& name, const std::string& marker);
  // The table of spans without a written time, each beside its reference (another figure of
  // these, by name, measured in the same run: its row follows): the median's difference and
  // ratio to it.
  void print_against(const std::string& title,
                     const std::map<std::string, std::string>& reference) const;

 private:
  std::vector<Figure> order_;
  std::map<std::string, std::size_t> index_;
};

}  // namespace bench
