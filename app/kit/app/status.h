#pragma once
// The status line and the meter ballistics of the interface.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace app::app {

// How long a status message stays on screen, in seconds of frame time.
inline constexpr double k_status_seconds = 7.0;

struct StatusMessage {
  std::string text;
  bool error = false;
  double time = 0;  // frame time when it was set
};

// Whether `status`, set at its time, is still shown at frame time `now`.
bool status_visible(const StatusMessage& status, double now) noexcept;

// The displayed level of one meter, per channel, in dB (floor -120).
struct MeterState {
  float level[2] = {-120, -120};
  float hold[2] = {-120, -120};
  double hold_time[2] = {0, 0};
};

// One frame of ballistics: `reading` is an array [left, right] of peaks in dB (a missing or
// non-number element counts as -120). The level falls 26 dB/s and jumps up at once; a held
// peak stays 1.6 s, then falls 40 dB/s.
void update_meter(MeterState& meter, const nlohmann::json& reading, double dt, double now);

// Whether any displayed level or held peak of the meter is above `db`.
bool meter_above(const MeterState& meter, float db) noexcept;

}  // namespace app::app
