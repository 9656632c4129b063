#pragma once
// The status strip along the bottom of the window: the latest status message, or the panel
// buttons and the context key hints; on the right the audio device and the plugin latency.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "panels/geometry.h"

namespace app::views {
struct ViewIo;
}

namespace app::layout {

// "<output>  ·  <rate> kHz  ·  <buffer> smp  ·  <latency> ms" from the audio device report,
// or "No audio device" when it names no output.
std::string audio_line(const nlohmann::json& status);
// "Plugin latency <ms> ms (<samples> smp)  ·", or empty for no latency.
std::string latency_text(std::uint64_t total_samples, double sample_rate);

// Draws the strip from the requests (the status message, the key hints, the device report,
// the sounds browser's and the news chip's state) and the engine's latency.
void status_strip(const views::ViewIo& io, panels::Rect strip);

}  // namespace app::layout
