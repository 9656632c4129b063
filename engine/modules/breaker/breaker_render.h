#pragma once
// A fresh Breaker built from a device state and parameter values, for the offline renders of
// the pad audition and the kit calibration. Caller's thread; never the audio thread.

#include <memory>
#include <optional>
#include <string>

#include "engine/commands/offline_play.h"
#include "engine/dsp/breaker/sampler.h"
#include "engine/model/param_map.h"

namespace commands::breaker {

using commands::Rendered;
using commands::Timed;

// A new Breaker prepared for `rate` and blocks of 512 frames, with the state, the parameter
// values merged over its defaults and the kit-level values applied; its kit load is started.
std::unique_ptr<dsp::breaker::sampler::Breaker> fresh_breaker(const std::optional<std::string>& state,
                                                              const dsp::ParamMap& params, double rate);

}  // namespace commands::breaker
