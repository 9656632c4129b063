// The parameter rows of the delay. Names, units, ranges and defaults are the devices'
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec delay_params[14] = {
    {"time_ms", 1, 2000, 350, "ms", "delay time when sync is 0"},
    {"sync", 0, 4, 0, "beats",
     "tempo-synced time in beats; 0 = free. 0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted "
     "1/4, 1/3 = 1/8 triplet, 2/3 = 1/4 triplet"},
    {"feedback", 0, 0.95, 0.35, "", "how much of each repeat comes round again: more = more repeats"},
    {"ping_pong", 0, 1, 0, "bool", "repeats alternate left and right (any style except space echo)"},
    {"low_cut", 20, 2000, 150, "Hz", "high-pass inside the loop: each repeat thinner"},
    {"high_cut", 500, 20000, 7000, "Hz", "low-pass inside the loop: each repeat darker"},
    {"mix", 0, 1, 0.25, "", "dry/wet (use 1.0 on a send bus)"},
    {"style", 0, 4, 0, "enum", "0 digital, 1 tape, 2 analog, 3 space echo, 4 ping-pong"},
    {"feel", -50, 50, 0, "%",
     "swing between repeat pairs: + lays the second back (33 = triplet swing), - pushes it"},
    {"saturation", 0, 1, 0, "",
     "drive inside the loop: repeats thicken and compress, and high feedback stays under control"},
    {"wobble", 0, 1, 0, "", "wow and flutter: slow and fast pitch drift on the repeats"},
    {"duck", 0, 1, 0, "",
     "repeats duck while the dry signal plays and come back in the gaps (1 = up to 24 dB)"},
    {"width", 0, 2, 1, "", "stereo width of the repeats: 0 mono, 1 as is, 2 extra wide"},
    {"heads", 0, 6, 6, "enum",
     "space echo playback heads: 0 '1', 1 '2', 2 '3', 3 '1+2', 4 '2+3', 5 '1+3', 6 '1+2+3' (multiples of the "
     "time)"},
};

}  // namespace dsp::tables
