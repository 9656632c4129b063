#pragma once
// The status strip along the bottom of the window: the latest status message, or the panel
// buttons and the context key hints; on the right the audio device and the plugin latency.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "panels/geometry.h"

namespace app::app {
struct App;
}

namespace app::layout {

// "<output>  ·  <rate> kHz  ·  <buffer> smp  ·  <latency> ms" from the audio device report,
// or "No audio device" when it names no output.
std::string audio_line(const nlohmann::json& status);
// "Plugin latency <ms> ms (<samples> smp)  ·", or empty for no latency.
std::string latency_text(std::uint64_t total_samples, double sample_rate);

void status_strip(app::App& app, panels::Rect strip);

}  // namespace app::layout
