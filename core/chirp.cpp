// The chirp.
#include "console/sounds.h"
#include "core/register.h"

namespace qv {

void s(con::Console& con) {
  con::sounds(con, 1000, 10, 1);
  con::sounds(con, 1500, 10, 1);
  con::sounds(con, 2000, 10, 1);
  con::sounds(con, 2500, 10, 1);
}

}  // namespace qv
