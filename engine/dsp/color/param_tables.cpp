// The parameter rows of the colour family. Names, units, ranges and defaults are the devices'
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

// Each row reads name, minimum, maximum, default, unit, help. A row's position is its realtime
// index, so inserting or reordering rows renumbers those after it. The explicit bound rejects an
// extra row at compile time, but with a row missing the table still compiles and ends in a blank
// one. An enum value is a choice number, not the quantity it selects: oversample 1 means 4x.
constinit const ParamSpec saturator_params[10] = {
    {"drive_db", 0, 36, 6, "dB", "input drive into the curve"},
    {"mode", 0, 8, 4, "enum",
     "0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode, 8 transistor"},
    {"tone_hz", 500, 20000, 20000, "Hz", "high cut on the saturated signal"},
    {"mix", 0, 1, 1, "", "dry/wet (parallel saturation below 1)"},
    {"output_db", -24, 12, 0, "dB", "output trim"},
    {"tilt_db", -6, 6, 0, "dB",
     "tone tilt around 700 Hz on the saturated signal: negative darker, positive brighter"},
    {"low_cut_hz", 20, 1000, 20, "Hz", "low cut on the saturated signal; 20 = off"},
    {"punish", 0, 1, 0, "bool", "18 dB of extra drive, for crushed and destroyed sounds"},
    {"auto_gain", 0, 1, 1, "bool", "keep the output about as loud as the input whatever the drive"},
    {"oversample", 0, 1, 0, "enum", "0 = 2x, 1 = 4x (cleaner top end on hard modes, more CPU)"},
};

// The three frequency rows hold switch positions, so appending a choice needs a higher maximum,
// and inserting one mid-list changes what stored numbers mean. The defaults are not flat: 3 dB of
// boost against 2 dB of cut at 60 Hz, 2 dB at 10 kHz and drive at 0.25.
constinit const ParamSpec tubeeq_params[10] = {
    {"low_freq", 0, 3, 2, "enum", "low section frequency: 0 = 20 Hz, 1 = 30 Hz, 2 = 60 Hz, 3 = 100 Hz"},
    {"low_boost_db", 0, 12, 3, "dB", "low shelf boost at low_freq"},
    {"low_atten_db", 0, 12, 2, "dB",
     "cut shelf above low_freq (on its own a 10 dB setting cuts about 6 dB); with the boost it tightens the "
     "low end: bottom up, mud down"},
    {"high_freq", 0, 6, 4, "enum",
     "high boost frequency: 0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = 12k, 6 = 16k"},
    {"high_boost_db", 0, 12, 2, "dB", "high bell boost at high_freq"},
    {"high_bw", 0, 1, 0.6, "", "high boost width: 0 sharp, 1 broad"},
    {"high_atten_freq", 0, 2, 2, "enum", "high cut shelf frequency: 0 = 5k, 1 = 10k, 2 = 20k"},
    {"high_atten_db", 0, 12, 0, "dB", "high shelf cut at high_atten_freq"},
    {"drive", 0, 1, 0.25, "", "tube warmth: subtle even harmonics, more on louder signals"},
    {"output_db", -12, 12, 0, "dB", "output level"},
};

// Retro::set_params repeats these defaults in its reads, so change both together; some of its
// clamps are wider, such as bits from 2 to 24. There magnitude multiplies only the six module
// amounts: at 0.5 a wobble of 0.2 runs at 0.1, while tone, bits and mix keep their values.
constinit const ParamSpec retro_params[14] = {
    {"noise", 0, 1, 0.15, "", "noise level (crackle, hiss or hum)"},
    {"noise_type", 0, 3, 0, "enum", "0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz"},
    {"wobble", 0, 1, 0.2, "", "wow and flutter depth (pitch drift)"},
    {"wobble_rate_hz", 0.1, 6, 0.6, "Hz", "speed of the slow pitch drift (wow); flutter stays fast"},
    {"distort", 0, 1, 0.15, "", "soft drive"},
    {"digital", 0, 1, 0, "", "blend of the bit-crushed, down-sampled signal"},
    {"bits", 4, 16, 10, "bits", "bit depth of the digital module"},
    {"rate_hz", 1000, 48000, 12000, "Hz", "sample rate of the digital module"},
    {"space", 0, 1, 0.1, "", "short dark room"},
    {"magnetic", 0, 1, 0.2, "", "tape: saturation, head bump, softer top and dropouts"},
    {"tone", -1, 1, -0.15, "", "master tone: negative darker, positive thinner"},
    {"magnitude", 0, 1, 1, "", "scales every module at once"},
    {"mix", 0, 1, 1, "", "dry/wet"},
    {"output_db", -12, 12, 0, "dB", "output level"},
};

// The lowest bass_db, -24 dB, is a gain of about 0.063, so this range turns the original band down
// without reaching silence.
constinit const ParamSpec bassenh_params[4] = {
    {"freq", 40, 250, 100, "Hz", "crossover: harmonics are generated from everything below it"},
    {"harmonics", 0, 1, 0.5, "", "amount of generated harmonics"},
    {"bass_db", -24, 6, 0, "dB", "level of the original band below freq"},
    {"output_db", -12, 12, 0, "dB", "output level"},
};

}  // namespace dsp::tables
