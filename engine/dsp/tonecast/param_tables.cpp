// The Tonecast device's knobs: offsets on the rig it plays. Row order is the realtime index.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

// Each row holds a key, the lowest and highest value, the default, the unit and the help text.
// rig::default_knobs copies the defaults by position into ten floats, so moving a row changes
// which knob a value reaches. At the defaults the offsets are 0 and cab_blend is 1, which leaves
// the captured rig unaltered.
constinit const ParamSpec tonecast_params[10] = {
    {"gain", -24, 24, 0, "dB", "more or less gain than the captured rig (0 = as captured)"},
    {"bass", -12, 12, 0, "dB", "tone stack bass, on top of the captured tone"},
    {"mid", -12, 12, 0, "dB", "tone stack mid"},
    {"treble", -12, 12, 0, "dB", "tone stack treble"},
    {"presence", -12, 12, 0, "dB", "presence (upper-mid bite)"},
    {"tight", -1, 1, 0, "",
     "low-end tightness ahead of the gain: + tighter (less flub), - looser and fuller"},
    {"cab_blend", 0, 1, 1, "", "captured cabinet response: 1 = all of it, 0 = bypassed (the bare amp)"},
    {"level_db", -24, 12, 0, "dB", "output level"},
    {"input_db", -24, 24, 0, "dB",
     "input trim: a quiet DI drives the rig less than it was captured for; raise this to compensate"},
    {"ab", 0, 1, 0, "bool",
     "A/B: 0 = your instrument through the rig, 1 = the target section it was captured from, at matched "
     "loudness"},
};

}  // namespace dsp::tables
