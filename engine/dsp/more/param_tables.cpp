// The parameter rows of the amp, multiband, imager, transient shaper and chorus. Names, units,
// ranges and defaults are the devices' vocabulary (commands, presets and automation address
// rows by name, the realtime path by index); the help texts are what people and the command
// catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec amp_params[8] = {
    {"model", 0, 2, 1, "enum", "0 clean, 1 crunch, 2 high gain"},
    {"gain_db", 0, 48, 24, "dB", "preamp gain"},
    {"bass", -12, 12, 0, "dB", "tone stack bass"},
    {"mid", -12, 12, 0, "dB", "tone stack mid"},
    {"treble", -12, 12, 0, "dB", "tone stack treble"},
    {"presence", -12, 12, 0, "dB", "presence (4 kHz)"},
    {"cab", 0, 1, 1, "bool", "speaker cabinet on/off"},
    {"level_db", -36, 12, -10, "dB", "output level"},
};

constinit const ParamSpec multiband_params[13] = {
    {"low_freq", 40, 500, 150, "Hz", "low/mid crossover"},
    {"high_freq", 800, 10000, 3000, "Hz", "mid/high crossover"},
    {"low_threshold_db", -60, 0, -20, "dB", "low band threshold"},
    {"low_ratio", 1, 10, 2, ":1", "low band ratio"},
    {"low_gain_db", -12, 12, 0, "dB", "low band output gain"},
    {"mid_threshold_db", -60, 0, -20, "dB", "mid band threshold"},
    {"mid_ratio", 1, 10, 2, ":1", "mid band ratio"},
    {"mid_gain_db", -12, 12, 0, "dB", "mid band output gain"},
    {"high_threshold_db", -60, 0, -20, "dB", "high band threshold"},
    {"high_ratio", 1, 10, 2, ":1", "high band ratio"},
    {"high_gain_db", -12, 12, 0, "dB", "high band output gain"},
    {"attack_ms", 0.5, 200, 15, "ms", "attack (all bands)"},
    {"release_ms", 20, 1000, 150, "ms", "release (all bands)"},
};

constinit const ParamSpec imager_params[3] = {
    {"width", 0, 2, 1, "", "side level multiplier"},
    {"mono_below", 0, 400, 0, "Hz", "make everything below this mono; 0 = off"},
    {"output_db", -12, 12, 0, "dB", "output trim"},
};

constinit const ParamSpec transient_params[2] = {
    {"attack_db", -12, 12, 0, "dB", "boost or soften the hit"},
    {"sustain_db", -12, 12, 0, "dB", "lengthen or shorten the tail"},
};

constinit const ParamSpec chorus_params[5] = {
    {"rate_hz", 0.05, 8, 0.8, "Hz", "modulation rate"},
    {"depth_ms", 0, 10, 3, "ms", "modulation depth"},
    {"delay_ms", 1, 40, 12, "ms", "base delay"},
    {"feedback", 0, 0.9, 0, "", "feedback"},
    {"mix", 0, 1, 0.4, "", "wet level"},
};

}  // namespace dsp::tables
