// The screen driver: one screen at a time, each naming the next.
#include "app/screens.h"

namespace qv {

int run(Register& r) {
  Next next = Next::to(ScreenId::main_menu);
  for (;;) {
    switch (next.screen) {
      case ScreenId::main_menu:
        next = main(r);
        break;
      case ScreenId::exit_lock:
        next = leave(r);
        break;
      default:
        next = Next::to(ScreenId::main_menu);
        break;
    }
    if (next.ends) {
      r.con.present();
      return next.status;
    }
  }
}

}  // namespace qv
