// The parameter rows of the synth. Names, units, ranges and defaults are the devices'
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec synth_params[8] = {
    {"wave", 0, 3, 0, "enum", "0 saw, 1 square, 2 sine, 3 triangle"},
    {"attack_ms", 0.5, 2000, 5, "ms", "amp attack"},
    {"decay_ms", 1, 4000, 200, "ms", "amp decay"},
    {"sustain", 0, 1, 0.7, "", "amp sustain"},
    {"release_ms", 1, 5000, 250, "ms", "amp release"},
    {"cutoff", 60, 18000, 6000, "Hz", "filter cutoff"},
    {"resonance", 0.3, 8, 0.8, "Q", "filter resonance"},
    {"gain_db", -36, 6, -12, "dB", "output level"},
};

}  // namespace dsp::tables
