// The parameter rows of the reverb. Names, units, ranges and defaults are the devices'
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec reverb_params[14] = {
    {"size", 0, 1, 0.6, "",
     "room dimensions: bigger spaces have sparser, later echoes (in classic it also sets the decay)"},
    {"damping", 0, 1, 0.4, "", "how much faster the highs die than the lows"},
    {"predelay_ms", 0, 500, 20, "ms",
     "gap before the reverb starts, keeps the dry sound clear (when predelay_sync is 0)"},
    {"low_cut", 20, 1000, 200, "Hz", "high-pass on the reverb: keeps the low end clean"},
    {"width", 0, 1, 1, "", "stereo width of the reverb"},
    {"mix", 0, 1, 0.2, "", "dry/wet (use 1.0 on a send bus)"},
    {"algo", 0, 5, 1, "enum",
     "0 classic (the original), 1 plate, 2 hall, 3 room, 4 chamber, 5 space (huge, evolving, very long)"},
    {"decay_s", 0.1, 100, 1.8, "s",
     "time for the tail to fall 60 dB (not used by classic, where size sets it)"},
    {"predelay_sync", 0, 1, 0, "beats",
     "pre-delay locked to the tempo in beats (0.25 = 1/16, 0.125 = 1/32); 0 = use predelay_ms"},
    {"high_cut", 1000, 20000, 20000, "Hz", "low-pass on the reverb: darker, further away; 20 kHz = off"},
    {"mod_depth", 0, 1, 0.3, "", "movement in the tail: smooths metallic ringing, chorus-like when high"},
    {"mod_rate", 0.05, 5, 0.6, "Hz", "speed of that movement"},
    {"early", 0, 1, 0.5, "", "early reflections against the tail: 0 tail only, 0.5 both, 1 reflections only"},
    {"duck", 0, 1, 0, "", "reverb ducks while the dry signal plays and blooms in the gaps (1 = up to 24 dB)"},
};

}  // namespace dsp::tables
