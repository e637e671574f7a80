// The screen driver: one screen at a time, each naming the next.
#include "app/screens.h"
#include "inventory/screens.h"
#include "sale/screens.h"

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
      case ScreenId::inventory_list:
        next = list(r);
        break;
      case ScreenId::lookup:
        next = find(r);
        break;
      case ScreenId::sale_menu:
        next = menu(r);
        break;
      case ScreenId::sale_screen:
        next = pos(r);
        break;
      case ScreenId::add_item:
        next = cont(r);
        break;
      case ScreenId::sale_total:
        next = done(r);
        break;
    }
    if (next.ends) {
      r.con.present();
      return next.status;
    }
  }
}

}  // namespace qv
