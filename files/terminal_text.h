// Text for the owner's terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// shown as visible escapes, so no byte of a file, a field or a file name can drive the terminal.
// The output helpers escape only what goes to a terminal: a file or a pipe gets the exact bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace files {

// What text shown on a terminal keeps of the controls that only lay it out.
enum class Keep {
  nothing,  // a field that stays on its line (a file name, an item's text): tab and LF escaped
  lines,    // whole lines of output: LF ends a line and a tab moves to the next tab stop
};

// `text` as a terminal may get it. Printable ASCII and well-formed UTF-8 are kept; a control
// character is shown as \x and two hex digits (ESC as \x1b, DEL as \x7f, CR as \x0d), a C1
// control written as a UTF-8 character as \u and four (U+009B as \u009b), and each byte that
// is not part of a well-formed UTF-8 character (a C1 byte, a cut or overlong form, a
// surrogate) as \x and its two. A backslash is kept as it is. `utf8`: the terminal reads
// UTF-8; one that does not reads bytes 0x80-0x9F as C1 controls, so every byte from 0x80 on is
// shown as \x and its two.
std::string shown_for_terminal(std::string_view text, Keep keep = Keep::nothing, bool utf8 = true);

// Whether the locale's character set, as a terminal started in it reads bytes, is UTF-8.
bool terminal_reads_utf8();

// Writes `text` to `stream`: as shown_for_terminal(text, Keep::lines) when the stream is a
// terminal, the exact bytes otherwise (a report or a CSV redirected to a file stays as it is).
// False when the write failed.
bool term_write(std::FILE* stream, std::string_view text);

// A field that stays on its line (a file name, a quoted value) as `stream` should get it, to be
// written inside a line by term_write or term_printf: shown_for_terminal(text) when the stream
// is a terminal, so a line feed or a tab in it is shown, not obeyed; the exact bytes otherwise.
std::string term_field(std::FILE* stream, std::string_view text);

// printf-style: the formatted text written by term_write.
bool term_printf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace files
