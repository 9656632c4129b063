#pragma once
// Kit calibration: plays a fixed four-bar beat through a fresh Breaker at default settings,
// measures its integrated loudness (BS.1770) and true peak, and, when asked to write, sets the
// kit's level_db and each mix's bus level_db in kit.json so that the kit played raw, then
// every mix, reaches a target loudness without its true peak crossing a ceiling. Runs on the
// command's thread for the whole run (each render is 12 s of audio computed offline).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/state.h"
#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace dsp::breaker::calibrate {

using ::commands::Json;

struct Hit {
  double time = 0;  // seconds
  std::uint8_t note = 0, velocity = 0;
  double length = 0;  // seconds
};
struct Voice {
  std::uint8_t note = 0;
  std::string pad;  // the first pad on the note; empty when none
};
struct Beat {
  std::vector<Hit> hits;  // by time
  std::vector<Voice> voices;
  double duration = 12.0;
  bool fallback = false;  // built from the kit's first pads
};
struct Measure {
  double lufs = 0;
  double true_peak = 0;  // dBTP
};

// Kick, snare, (closed) hat and an optional crash at 96 bpm, or an even pattern on the first
// four pads when any of the first three is missing.
Beat standard_beat(const dsp::breaker::kit::Manifest& manifest);
// The kit as recorded (raw when it has mixes), and the kit through one of its mixes.
dsp::breaker::state::State raw_state(const std::filesystem::path& dir,
                                     const dsp::breaker::kit::Manifest& manifest);
dsp::breaker::state::State mix_state(const std::filesystem::path& dir,
                                     const dsp::breaker::kit::Manifest& manifest, const std::string& mix);
// Errors: "the kit did not load" (not loaded within 300 s), "the kit could not be loaded".
util::Result<std::vector<std::vector<float>>> render(const dsp::breaker::state::State& state,
                                                     const dsp::ParamMap& params, const Beat& beat,
                                                     double rate);
util::Result<Measure> measure(const dsp::ParamMap& params, const dsp::breaker::state::State& state,
                              const dsp::breaker::kit::Manifest& manifest, double rate);
// The report of one kit, or the first error (edits already written stay).
util::Result<Json> calibrate(const std::filesystem::path& dir, const dsp::ParamMap& params, bool write,
                             float rate, double target_lufs, double ceiling_dbtp);

}  // namespace dsp::breaker::calibrate
