// One tone and the silence after it.
#include "console/sounds.h"

namespace con {

void sounds(Console& con, std::uint16_t freq, std::uint16_t time, std::uint16_t pause) {
  con.sound(freq);
  con.delay(time);
  con.nosound();
  con.delay(pause);
}

void sounds(Console& con, std::uint16_t freq, std::uint16_t time, std::uint16_t pause,
            SlicedWork& work) {
  con.sound(freq);
  con.delay(time, work);
  con.nosound();
  con.delay(pause, work);
}

}  // namespace con
