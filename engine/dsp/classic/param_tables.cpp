// The parameter rows of the classic dynamics. Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

// Each row gives name, minimum, maximum, default, unit and help. The realtime path goes by index,
// so moving a row shifts the parameters after it. The ratio steps are listed separately in
// snap.cpp and picked by logarithmic distance: 4 and 8 meet at about 5.66, so 5.5 is stored as 4
// and 6 as 8.
constinit const ParamSpec fet_params[7] = {
    {"input_db", -12, 36, 6, "dB",
     "drive into the fixed threshold: more input means more compression and more colour"},
    {"output_db", -36, 12, 0, "dB", "output level after compression"},
    {"attack_us", 20, 800, 200, "us",
     "attack in microseconds: 20 grabs the very front of a transient, 800 lets some snap through"},
    {"release_ms", 50, 1100, 250, "ms",
     "release: 50 ms is the fast, breathing setting, 1100 ms the smooth one"},
    {"ratio", 4, 20, 4, ":1", "4, 8, 12 or 20 (snaps to the nearest)"},
    {"all", 0, 1, 0, "bool",
     "all ratios at once: harder than 20:1 with an odd knee that over-compresses loud hits, slower attack, "
     "faster release, more distortion and pumping (drum smash)"},
    {"mix", 0, 1, 1, "", "dry/wet; below 1 is parallel compression"},
};

// The defaults are repeated as fallbacks in Opto::set_params and as the starting values of its
// glides, so they have to change together. For example, peak_reduction 0.4 gives 6 - 52 * 0.4 =
// -14.8 dB, the value threshold_ starts from.
constinit const ParamSpec opto_params[5] = {
    {"peak_reduction", 0, 1, 0.4, "",
     "how hard the light cell is driven; the only compression control (0 = none)"},
    {"gain_db", -12, 30, 0, "dB", "make-up gain"},
    {"limit", 0, 1, 0, "bool", "0 compress (gentle ratio, wide knee), 1 limit (higher ratio, firmer knee)"},
    {"warmth", 0, 1, 0.3, "", "tube colour of the output stage, mostly even harmonics: 0 clean, 1 obvious"},
    {"mix", 0, 1, 1, "", "dry/wet"},
};

// The limits of ratio, attack_ms and release_s equal the first and last steps in snap.cpp, so both
// ends stay reachable. Ratio steps 4 and 10 meet at sqrt(40), about 6.32: 6 is stored as 4 and 7
// as 10.
constinit const ParamSpec buscomp_params[8] = {
    {"threshold_db", -40, 0, -10, "dB", "level above which gain reduction starts"},
    {"ratio", 2, 10, 4, ":1", "2, 4 or 10 (snaps to the nearest)"},
    {"attack_ms", 0.1, 30, 10, "ms",
     "0.1, 0.3, 1, 3, 10 or 30 ms (snaps to the nearest); 10-30 keeps the punch on a mix"},
    {"release_s", 0.1, 1.2, 0.6, "s",
     "0.1, 0.3, 0.6 or 1.2 s (snaps to the nearest); ignored while auto_release is on"},
    {"auto_release", 0, 1, 1, "bool",
     "program-dependent release: fast after single hits, slow under sustained compression (the usual mix-bus "
     "setting)"},
    {"makeup_db", -6, 18, 0, "dB", "make-up gain"},
    {"mix", 0, 1, 1, "", "dry/wet; below 1 is parallel compression"},
    {"sc_hpf_hz", 20, 500, 20, "Hz",
     "high-pass on what the detector hears (its input or the sidechain key); 20 = off, 60-150 stops kick and "
     "bass pumping the mix"},
};

// snap stores delta as 0 or 1, switching at 0.5, and passes the other four values unchanged.
constinit const ParamSpec clipper_params[5] = {
    {"input_db", -12, 24, 0, "dB", "drive into the clipper"},
    {"ceiling_db", -24, 0, -1, "dB", "nothing comes out above this (before the output trim)"},
    {"shape", 0, 1, 0.3, "", "0 hard clip, up to 1 soft: the width of the knee below the ceiling"},
    {"output_db", -24, 6, 0, "dB", "output trim after clipping"},
    {"delta", 0, 1, 0, "bool",
     "hear only what is being clipped off (input minus output), to set the drive by ear"},
};

}  // namespace dsp::tables
