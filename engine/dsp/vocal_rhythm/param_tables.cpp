// The parameter rows of the vocal rhythm devices. Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

#include "engine/dsp/vocal_rhythm/texts.h"

namespace dsp::tables {

namespace {
constexpr std::string_view k_halftime_modes[] = {"halftime", "stutter", "reverse", "tape stop"};
}  // namespace

constinit const ParamSpec rider_params[6] = {
    {"target_db", -40, -6, -18, "dB",
     "the level the voice is ridden toward (RMS dBFS; about where it sits in the mix before compression)"},
    {"range_db", 0, 18, 6, "dB", "the most it will boost or cut"},
    {"speed_ms", 20, 2000, 250, "ms",
     "how quickly it rides: 50-150 follows words, 200-400 follows phrases, 1000+ only slow drifts"},
    {"gate_db", -80, -20, -50, "dB", "below this the input is breath, noise or silence: never boosted"},
    {"output_db", -12, 12, 0, "dB", "output trim"},
    {"voice_only", 0, 1, 1, "bool", "measure through an 80 Hz high-pass so rumble and pops do not count"},
};

constinit const ParamSpec halftime_params[7] = {
    {"mode", 0, 3, 0, "enum",
     "0 halftime (half speed, an octave down), 1 stutter (repeat the first slice), 2 reverse (each slice "
     "played backwards), 3 tape stop (slows to a halt); settable by name",
     &vocal_rhythm::row_text, k_halftime_modes},
    {"length_beats", 0.25, 8, 4, "beats",
     "the window, synced to the beat grid: 4 = one bar of 4/4, 2 = half a bar, 1 = a beat"},
    {"slice_beats", 0.0625, 2, 0.25, "beats",
     "stutter / reverse slice: 1 = 1/4 note, 0.5 = 1/8, 0.25 = 1/16, 0.125 = 1/32"},
    {"active", 0, 1, 1, "bool", "effect on; automate it per bar to throw the effect in only where wanted",
     &vocal_rhythm::row_text},
    {"pattern", 0, 255, 255, "steps",
     "which of every eight windows are affected, one bit per window (bit 0 = the first): 255 all, 128 only "
     "the 8th, 136 the 4th and 8th; or a string like \"...x...x\"",
     &vocal_rhythm::row_text},
    {"mix", 0, 1, 1, "", "dry/wet while the effect is on"},
    {"smooth_ms", 1, 20, 4, "ms", "crossfade at every jump, so slices do not click"},
};

}  // namespace dsp::tables
