/*
 * Decides how long a status message shows and moves the meter's levels and held peaks by one
 * frame.
 */
#include "app/kit/app/status.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace app::app {

bool status_visible(const StatusMessage& status, double now) noexcept {
  return now - status.time < k_status_seconds;
}

void update_meter(MeterState& m, const nlohmann::json& reading, double dt, double now) {
  for (std::size_t c = 0; c < 2; ++c) {
    float r = -120.0f;
    if (reading.is_array() && reading.size() > c && reading[c].is_number()) r = reading[c].get<float>();
    // The highest of reading, decayed level and floor wins: from -10 dB with dt 0.1 and a reading
    // of -40, the level becomes -12.6.
    m.level[c] = std::max({r, m.level[c] - 26.0f * static_cast<float>(dt), -120.0f});
    // An equal peak also restarts the hold time.
    if (r >= m.hold[c]) {
      m.hold[c] = r;
      m.hold_time[c] = now;
    } else if (now - m.hold_time[c] > 1.6) {
      m.hold[c] = std::max(m.hold[c] - 40.0f * static_cast<float>(dt), -120.0f);
    }
  }
}

bool meter_above(const MeterState& m, float db) noexcept {
  return m.level[0] > db || m.level[1] > db || m.hold[0] > db || m.hold[1] > db;
}

}  // namespace app::app
