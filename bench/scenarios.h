// What the cashier's clock does with the register: each scenario drives the built program in a
// pseudo-terminal as a cashier would and returns what it measured.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"

namespace bench {

// One power-up, `lookups` lookups, then `prompts` exit prompts of which all but the last are
// answered wrong; each span is added to `f` against its written time.
void clock_run(const std::string& program, const std::filesystem::path& items, Figures& f,
               int lookups, int prompts);
// The ideal writer: a child in the same kind of pseudo-terminal writing one byte at each of a
// list of absolute deadlines (clock_nanosleep, TIMER_ABSTIME), read by the same loop, on the
// schedules of `clock_run`. Its spans are the written times exactly, so what the reader sees
// of them is the machine's noise.
void ideal_run(Figures& f, int lookups, int prompts);

// What the terminal receives over a five-item sale session, in bytes.
struct SessionBytes {
  std::size_t start = 0, sale = 0, exit = 0, total = 0;
  long writes = 0;    // the register's write(2) calls, the journal's five appends among them
  double cpu_ms = 0;  // the register's processor time over the whole session
  std::string last_screen;
};
SessionBytes sale_session(const std::string& program, const std::filesystem::path& items);

// Exec to the first byte and to the first frame, beside the minimal ncurses program `reference`
// drawing the same frame, /bin/echo and tput clear; `runs` each, taking turns.
void startup_run(const std::string& program, const std::string& reference,
                 const std::filesystem::path& items, Figures& f, int runs);

// What strace saw of a start-up: the system calls (and opens among them) before the first frame,
// and how long after that frame the first wait began (the speaker looked for in between).
struct StartupCalls {
  long calls = -1, opens = -1;
  double to_first_wait_ms = -1;
};
// `program` is the register, or with `reference` set the minimal ncurses program.
StartupCalls startup_calls(const std::string& program, const std::filesystem::path& items,
                           bool reference);

// What strace saw of a lookup screen: system calls per dot step (from the second dot's write to
// the twentieth's) and over the whole screen (from the "2" read to the result's key read).
struct LookupCalls {
  double per_dot = -1;
  long screen = -1;
};
LookupCalls lookup_calls(const std::string& program, const std::filesystem::path& items);

// A lookup of the last item of the `lines`-line item file `items_file`: Enter to the shown price,
// and the first dot to the last, to the result.
struct LookupTimes {
  double enter_to_price = 0, dots = 0, dots_to_result = 0, enter_to_first_dot = 0;
};
LookupTimes lookup_times(const std::string& program, const std::filesystem::path& items_file,
                         long lines);
// The samples of the power-up's first run of sound (the sweep and the melody's first tone, one
// sound), played by the register onto ALSA's file plugin as its default device; -1 when the
// register chose another device.
long first_run_samples(const std::string& program, const std::filesystem::path& items);

// One register session: a lookup of the last item during which the register is stopped for
// `stall_ms` (SIGSTOP, SIGCONT) just after its first dot, then `lookups` more lookups of it with
// nothing in their way; Enter to the shown price of each of those.
std::vector<double> lookups_after_stall(const std::string& program,
                                        const std::filesystem::path& items_file, long lines,
                                        double stall_ms, int lookups);
// Writes an item file of `lines` lines; false when it cannot.
bool write_big_item_file(const std::filesystem::path& path, long lines);

// The peak memory of a lookup of the last item of a `lines`-line item file.
struct Memory {
  long hwm_kib = 0;
  double find_ms = 0;  // the last dot's 30 ms aside, what the result waits for: the scan
};
Memory lookup_memory(const std::string& program, int lines);

// What a register waiting for a key costs, and what it does when its terminal goes away.
struct Idle {
  double cpu_share = 0;  // processor time / wall time at the main menu, in %
  bool ended = false;    // ended by itself after the hang-up
  int status = -1;       // its exit status then
  double cpu_after = 0;  // processor share in the second after the hang-up, in %
};
Idle idle_run(const std::string& program, const std::filesystem::path& items);

}  // namespace bench
