// The parameter rows of the modulation effects. Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec phaser_params[8] = {
    {"stages", 2, 12, 6, "stages",
     "all-pass stages: 2 is subtle, 4-6 the classic swirl, 8-12 deep and vocal"},
    {"rate_hz", 0.02, 10, 0.4, "Hz", "sweep rate when sync is 0"},
    {"sync", 0, 16, 0, "beats",
     "sweep cycle locked to the song in beats (1 = a quarter note, 4 = a bar); 0 = free"},
    {"depth", 0, 1, 0.7, "", "how far the notches sweep (up to ±2.5 octaves)"},
    {"feedback", -0.9, 0.9, 0.3, "", "resonance: sharper, ringing notches; negative moves them"},
    {"center_hz", 100, 4000, 800, "Hz", "middle of the sweep"},
    {"spread", 0, 180, 90, "deg", "right channel's sweep offset; 0 = mono, 180 = opposite"},
    {"mix", 0, 1, 0.5, "", "dry/wet; 0.5 gives the deepest notches"},
};

// The 10 ms limit of delay_ms is tied to the device: through-zero mode swings that far around a 10
// ms centre, and the delay line holds 30 ms. Feedback stops short of 1 because it runs in a loop.
// Defaults match the fallbacks in Flanger::set_params.
constinit const ParamSpec flanger_params[8] = {
    {"delay_ms", 0.1, 10, 2.5, "ms", "longest delay of the sweep (sets how low the comb reaches)"},
    {"rate_hz", 0.02, 10, 0.25, "Hz", "sweep rate when sync is 0"},
    {"sync", 0, 16, 0, "beats", "sweep cycle locked to the song in beats; 0 = free"},
    {"depth", 0, 1, 0.8, "", "how far the delay sweeps down from delay_ms"},
    {"feedback", -0.95, 0.95, 0.5, "", "resonance; positive is metallic, negative hollow"},
    {"through_zero", 0, 1, 0, "bool",
     "tape-style flanging: the sweep passes through zero for the deep cancellation (adds 10 ms of latency, "
     "compensated)"},
    {"spread", 0, 180, 0, "deg", "right channel's sweep offset; 0 = mono jet, 90 = wide"},
    {"mix", 0, 1, 0.5, "", "dry/wet; 0.5 gives the deepest comb"},
};

// Sync counts beats per cycle, so a smaller value is faster: 0.5 at 120 beats per minute gives 4
// cycles a second, the same speed as the default rate_hz. The numbers in the shape text are the
// stored values, so renumbering them would change saved presets.
constinit const ParamSpec tremolo_params[7] = {
    {"rate_hz", 0.05, 20, 4, "Hz", "speed when sync is 0"},
    {"sync", 0, 16, 0, "beats", "cycle locked to the song in beats (0.5 = 1/8, 0.25 = 1/16); 0 = free"},
    {"depth", 0, 1, 0.6, "", "how far the level dips; 1 = all the way to silence"},
    {"shape", 0, 3, 0, "enum", "0 sine, 1 triangle, 2 square (choppy), 3 saw (falling)"},
    {"phase", 0, 180, 0, "deg", "right channel's offset; 0 = tremolo, 180 = auto-pan"},
    {"smooth_ms", 0, 20, 2, "ms", "rounds the corners of the square and saw so they do not click"},
    {"mix", 0, 1, 1, "", "dry/wet"},
};

}  // namespace dsp::tables
