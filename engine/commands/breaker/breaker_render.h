#pragma once
// Offline renders of a fresh Breaker built from a device state and parameter values, for the
// pad audition and the kit calibration. Caller's thread; never the audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/breaker/sampler.h"
#include "engine/model/param_map.h"

namespace commands::breaker {

struct Rendered {
  std::vector<float> left, right;
};

// One MIDI message at an absolute frame of the render.
struct Timed {
  std::size_t frame = 0;
  std::uint8_t status = 0x90, note = 0, velocity = 0;
};

// A new Breaker prepared for `rate` and blocks of 512 frames, with the state, the parameter
// values merged over its defaults and the kit-level values applied; its kit load is started.
std::unique_ptr<dsp::breaker::sampler::Breaker> fresh_breaker(const std::optional<std::string>& state,
                                                              const dsp::ParamMap& params, double rate);

// Plays `events` (sorted by frame) through the device in blocks of 512 frames, the transport
// playing at `bpm` in 4/4, into `frames` frames. With `stop_after_silence`, stops after a
// block once more than 50 ms of blocks after the first stayed below 0.00001 and returns only
// what was rendered.
Rendered play(dsp::breaker::sampler::Breaker& device, const std::vector<Timed>& events, std::size_t frames,
              double rate, double bpm, bool stop_after_silence);

}  // namespace commands::breaker
