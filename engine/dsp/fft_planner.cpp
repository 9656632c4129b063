/*
 * Hands out one shared mutex, constructed on the first call.
 */
#include "engine/dsp/fft_planner.h"

namespace dsp {

std::mutex& fft_planner_mutex() noexcept {
  static std::mutex m;
  return m;
}

}  // namespace dsp
