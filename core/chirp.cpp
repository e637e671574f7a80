// The chirp.
#include "core/chirp.h"

#include "core/register.h"

namespace qv {

void s(con::Console& con) {
  play(con, kChirp);
}

}  // namespace qv
