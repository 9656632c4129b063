// The parameter rows of the Tide rack effects offered on their own. Names, units, ranges and
// defaults are the devices' vocabulary (commands, presets and automation address rows by name,
// the realtime path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

// Shimmer::run reads these values by position, so a row's place binds as much as its name: a row
// inserted before mix would move mix away from s[9]. The 250 ms ceiling on predelay_ms fits the
// 0.26 s ring that Shimmer allocates for it.
constinit const ParamSpec shimmer_params[10] = {
    {"decay_s", 0.3, 40, 6, "s", "time for the tail to die away"},
    {"size", 0, 1, 0.8, "", "size of the space"},
    {"damping", 0, 1, 0.3, "", "high-frequency damping"},
    {"shimmer", 0, 1, 0.4, "", "how much of the tail is fed back pitch-shifted: the rising halo"},
    {"pitch", 0, 3, 0, "enum", "0 octave up, 1 fifth up, 2 two octaves up, 3 octave down"},
    {"mod", 0, 1, 0.3, "", "slow movement inside the tail"},
    {"freeze", 0, 1, 0, "bool", "hold the current tail and stop taking new sound"},
    {"predelay_ms", 0, 250, 20, "ms", "pre-delay"},
    {"low_cut", 20, 1000, 180, "Hz", "high-pass on the wet signal"},
    {"mix", 0, 1, 0.3, "", "dry/wet (use 1.0 on a bus)"},
};

// Standalone starts from the default column and goes back to it for a name absent from a parameter
// map, so changing a default also changes the result of maps that leave the row out.
constinit const ParamSpec ott_params[5] = {
    {"amount", 0, 1, 0.5, "", "depth of both the downward and the upward compression"},
    {"attack_ms", 0.1, 200, 10, "ms", "attack (the low band is slower, the high band faster)"},
    {"release_ms", 10, 2000, 120, "ms", "release"},
    {"makeup_db", -12, 24, 0, "dB", "output gain"},
    {"mix", 0, 1, 1, "", "dry/wet"},
};

// The two split ranges meet at 1000 Hz, so after clamping low_hz can't pass high_hz. Band drives
// are offsets: with drive_db at 12, the default low_db of -12 puts the low band at 0 dB.
constinit const ParamSpec distortion_params[12] = {
    {"type", 0, 9, 1, "enum",
     "0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 downsample, 9 "
     "asymmetric"},
    {"drive_db", 0, 36, 12, "dB", "drive; the output is level-compensated"},
    {"tone_hz", 500, 20000, 20000, "Hz", "low-pass after the shaper"},
    {"mix", 0, 1, 1, "", "dry/wet"},
    {"pre_hz", 20, 2000, 20, "Hz", "high-pass before the shaper"},
    {"dynamics", 0, 1, 0, "", "1 = output follows the input's level, so drive changes tone and not loudness"},
    {"quality", 0, 2, 0, "enum",
     "oversampling: 0 off (the original sound), 1 2x, 2 4x. Takes out the harsh fizz hard drive makes on "
     "high notes; adds under 1 ms of delay (compensated)"},
    {"bands", 0, 1, 0, "bool", "multiband: split at low_hz and high_hz and drive each band on its own"},
    {"low_hz", 40, 1000, 150, "Hz", "multiband: low/mid split"},
    {"high_hz", 1000, 12000, 3000, "Hz", "multiband: mid/high split"},
    {"low_db", -36, 12, -12, "dB", "multiband: low band drive, relative to drive_db"},
    {"high_db", -36, 12, -6, "dB", "multiband: high band drive, relative to drive_db"},
};

// The sign of shift_hz gives the direction, and 0 lies inside the range. With spread at 1, 20 Hz
// on the left goes with -20 Hz on the right.
constinit const ParamSpec shifter_params[5] = {
    {"shift_hz", -2000, 2000, 20, "Hz",
     "shift every partial by this many Hz (not a pitch shift). Small values = endless phasing"},
    {"mode", 0, 1, 0, "enum", "0 frequency shift, 1 ring modulator"},
    {"feedback", 0, 0.9, 0, "", "feedback"},
    {"spread", 0, 1, 0, "", "1 = the right channel shifts the opposite way"},
    {"mix", 0, 1, 0.5, "", "dry/wet"},
};

// Enum rows travel as floats, and Standalone::set_params clamps them without rounding: a rate of
// 13.7 arrives as 13.7, so making it a whole step is left to the unit.
constinit const ParamSpec gater_params[5] = {
    {"rate", 1, 15, 13, "enum",
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = 1/4t, 9 = "
     "1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32"},
    {"pattern", 0, 7, 3, "enum",
     "16-step pattern: 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 syncopated, 6 broken, 7 "
     "rolling"},
    {"depth", 0, 1, 1, "", "how far closed steps are turned down"},
    {"smooth", 0, 1, 0.1, "", "edge softness"},
    {"mix", 0, 1, 1, "", "dry/wet"},
};

// Travel is counted in octaves from low_hz, so the far end moves with it: upwards, the defaults
// reach 350 × 2^2.5, about 1980 Hz, at full level.
constinit const ParamSpec autowah_params[8] = {
    {"low_hz", 100, 2000, 350, "Hz", "where the filter sits with no signal"},
    {"range", 0, 5, 2.5, "oct.", "octaves the filter travels at full level"},
    {"sensitivity", 0, 1, 0.5, "", "how easily playing opens it"},
    {"res", 0, 1, 0.55, "", "resonance: the quack"},
    {"direction", 0, 1, 0, "enum", "0 up (opens when you play hard), 1 down"},
    {"type", 0, 1, 0, "enum", "0 band-pass (classic wah), 1 low-pass (keeps the low end)"},
    {"speed_ms", 5, 1000, 120, "ms", "how fast it falls back"},
    {"mix", 0, 1, 1, "", "dry/wet"},
};

// The rate codes match those of gater_params, so keep the two lists in step; the default 7 is a
// quarter note here. Trigger 1 depends on the sidechain key that Standalone::process cuts to each
// chunk, which can be empty.
constinit const ParamSpec pump_params[6] = {
    {"rate", 1, 15, 7, "enum",
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = 1/4t, 9 = "
     "1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32"},
    {"shape", 0, 6, 0, "enum",
     "0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 reverse, 4 offbeat, 5 chop, 6 tremolo"},
    {"depth", 0, 1, 0.8, "", "how far it ducks"},
    {"smooth", 0, 1, 0.2, "", "edge softness"},
    {"mix", 0, 1, 1, "", "dry/wet"},
    {"trigger", 0, 1, 0, "enum",
     "0 tempo, 1 sidechain (ducks when its sidechain source plays, e.g. the kick, instead of on the beat)"},
};

}  // namespace dsp::tables
