// The parameter rows of the sampled instrument (Vero). Names, units, ranges and defaults are
// the devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec sampled_params[12] = {
    {"level_db", -36, 12, 0, "dB", "output level"},
    {"tone", -1, 1, 0, "",
     "tilt EQ around 700 Hz: -1 dark (lows up, highs down 6 dB), 0 as recorded, 1 bright"},
    {"release_ms", 5, 2000, 120, "ms", "how long a note takes to die away after it is let go (60 dB)"},
    {"legato", 0, 1, 1, "bool",
     "overlapping notes on one string play as hammer-ons / pull-offs / slides (fretted); 0 = every note is "
     "plucked"},
    {"slide_ms", 0, 400, 0, "ms",
     "legato without a recorded transition: 0 = the new note starts without its pluck; above 0 the ringing "
     "note slides there over this time"},
    {"release_noise", 0, 1, 0.5, "",
     "level of the recorded release sounds at note-off (string release, finger off the string)"},
    {"fret_noise", 0, 1, 0.4, "", "level of fret and slide noises when the hand moves along the neck"},
    {"humanize", 0, 1, 0, "",
     "random timing (up to 6 ms late), velocity and a few cents of pitch per note; 0 = exact"},
    {"vel_curve", -1, 1, 0, "",
     "velocity response: -1 soft (needs harder playing for the loud layers), 0 linear, 1 hard (loud layers "
     "come early)"},
    {"string_lock", 0, 8, 0, "enum",
     "fretted: 0 = the player picks strings; 1..N = every note on that string (1 = highest string)"},
    {"chan_strings", 0, 1, 0, "bool",
     "fretted: MIDI channels 1..N play strings 1..N (1 = highest string), for string-per-channel "
     "controllers"},
    {"blend", 0, 1, 0, "",
     "instruments recorded with two outputs (DI and amp, close and room): 0 the first only, 1 the second "
     "only, between = a mix"},
};

}  // namespace dsp::tables
