// The host the console runs on: where the screen is shown, where keys come from and how time
// passes. The terminal backend is the real one; the headless one scripts keys and fakes time.
#pragma once

#include "console/screen.h"
#include "console/speaker.h"
#include "console/stop.h"
#include "files/text_rules.h"

namespace con {

// Keys are code page 437 bytes (0-255); keys with no byte (arrows, function keys, a lone Esc
// sequence's tail, characters code page 437 lacks) come as values from kKeySpecial up.
inline constexpr int kKeySpecial = 0x100;

// Keys with a byte of their own that the console and the key reader both name.
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyDelete = 127;  // the Delete key; line input takes it as Backspace
inline constexpr int kKeyCtrlZ = txt::kCtrlZ;

class Backend {
 public:
  virtual ~Backend() = default;
  // Bring the shown screen up to date with `screen`; called whenever the register waits.
  virtual void present(const Screen& screen) = 0;
  // The next key, in the order typed; blocks until there is one.
  virtual int read_key() = 0;
  // The register's clock (steady, arbitrary epoch) and a sleep to an absolute deadline on it.
  virtual Nanos now() = 0;
  virtual void sleep_until(Nanos deadline) = 0;
  // Called before the register keeps the processor busy with work inside a wait, so the frame
  // just presented reaches the screen first. Nothing to do unless the host hands frames on later.
  virtual void let_frame_out() {}
};

}  // namespace con
