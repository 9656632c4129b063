// The parameter rows of the drum machine. Names, units, ranges and defaults are the devices'
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec drums_params[12] = {
    {"kit", 0, 3, 0, "enum",
     "0 Studio, 1 Deep (long low kick), 2 Electro (hard, bright), 3 Dusty (short, dark)"},
    {"tune_st", -12, 12, 0, "st", "tune the whole kit"},
    {"decay", 0.3, 2.5, 1, "", "decay time multiplier: under 1 tighter, over 1 longer"},
    {"tone", -1, 1, 0, "", "darker (-) or brighter (+) noise and cymbals"},
    {"drive", 0, 1, 0.15, "", "saturation on the kit"},
    {"kick_db", -24, 12, 0, "dB", "kick level"},
    {"snare_db", -24, 12, 0, "dB", "snare, clap and rim level"},
    {"hats_db", -24, 12, 0, "dB", "closed and open hat level"},
    {"toms_db", -24, 12, 0, "dB", "tom level"},
    {"cymbals_db", -24, 12, 0, "dB", "crash and ride level"},
    {"perc_db", -24, 12, 0, "dB", "perc level"},
    {"gain_db", -36, 6, -6, "dB", "output level"},
};

}  // namespace dsp::tables
