#pragma once
// The wavetables baked into factory presets: 15 user-table records of 32 frames and 512
// harmonics, each the resampled sound of one heavy bass preset. They are made once, on first
// use, from a generator kind and a waveshaping pass (what resampling a distorted patch
// leaves), then kept for the life of the process. Any thread but the audio thread.

#include <optional>
#include <string_view>

#include "engine/dsp/tide/user_tables.h"

namespace dsp::tide::presets {

// A copy of the baked table stored under `key` (exact), or none.
std::optional<recipes::UserTable> baked_table(std::string_view key);

}  // namespace dsp::tide::presets
