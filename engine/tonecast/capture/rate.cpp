/*
 * Brings a signal to the capture's 48 kHz, copying it unchanged when its rate is already within 1
 * Hz of that.
 */
#include "engine/tonecast/capture/rate.h"

#include <cmath>

#include "engine/media/resample.h"

namespace tonecast::job {

std::vector<float> to_48k(std::span<const float> x, float rate) {
  if (std::fabs(rate - k_rate) < 1) return {x.begin(), x.end()};
  media::Channels ch{std::vector<float>(x.begin(), x.end())};
  ch = media::resample(std::move(ch), rate, k_rate);
  return std::move(ch.front());
}

}  // namespace tonecast::job
