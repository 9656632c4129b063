// The parameter rows of the vocal rhythm devices. Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

#include "engine/dsp/tune/keys.h"
#include "engine/dsp/vocal_rhythm/texts.h"

namespace dsp::tables {

namespace {
// The place in this list is the mode number that Halftime::voice_at switches on: "reverse" stands
// at 2 and plays case 2. Reordering the names alone would make a name select a different effect.
constexpr std::string_view k_halftime_modes[] = {"halftime", "stutter", "reverse", "tape stop"};
// Listed in the order of the numbers in the stereo row's help text, so "mid" is 2. Four names
// match that row's range of 0 to 3; a fifth would need the upper limit and the help text changed
// too.
constexpr std::string_view k_resonance_stereo[] = {"stereo", "mid/side", "mid", "side"};
}  // namespace

// Each row gives name, minimum, maximum, default, unit and help text. Switches use the same
// numeric form, so voice_only runs from 0 to 1 and its default of 1 means on. At the defaults the
// gate lies 32 dB under the target, -50 against -18.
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

// Halftime::set_params reads these rows by name and repeats their defaults and limits in its own
// clamps, so a change here has to be made there as well. The pattern stops at 255 because process
// tests just eight bits: 136 is 8 + 128, bits 3 and 7, the 4th and 8th window. The longest slice,
// 2 beats, can exceed the shortest window, 0.25 beats; voice_at then cuts the slice to the window.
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

// Row order is part of the interface, since the realtime path goes by index: mode is row 11 and
// voice row 12, so inserting a row higher up would shift both. Rows that name tune::row_text share
// their text handling with the tune code, the others with this family. Semitones are logarithmic:
// +12 doubles the frequency and +7 multiplies it by about 1.5. The note rows count from C, so the
// robot_note default of 9 is A.
constinit const ParamSpec voice_params[13] = {
    {"pitch", -12, 12, 0, "st",
     "pitch shift in semitones (fractions allowed): -12 an octave down, +12 an octave up"},
    {"formant", -12, 12, 0, "st",
     "formant shift (throat size), independent of pitch: negative = bigger, darker, more male; positive = "
     "smaller, brighter, more female/childlike"},
    {"quantize", 0, 1, 0, "bool",
     "snap the shifted voice to the nearest note of the key, so a shifted part stays in tune",
     &vocal_rhythm::row_text},
    {"follow_project", 0, 1, 1, "bool", "quantize to the project's key and scale; off = key and scale below",
     &tune::row_text},
    {"key", 0, 11, 0, "enum",
     "root note 0-11 (C=0 … B=11) for quantize when not following the project; settable by name (\"A\", "
     "\"Bb\")",
     &tune::row_text},
    {"scale", 0, 12, 0, "enum",
     "scale for quantize when not following the project: 0 major, 1 minor, 2 chromatic, 3 dorian … 12 "
     "melodic_minor (the Vocal Tune scales); settable by name",
     &tune::row_text},
    {"robot", 0, 1, 0, "bool",
     "robot: flatten every note onto robot_note (nearest octave to the shifted voice), stepped, no vibrato",
     &vocal_rhythm::row_text},
    {"robot_note", 0, 11, 9, "enum",
     "the one note robot mode sings, 0-11 (C=0 … A=9 … B=11); settable by name", &vocal_rhythm::row_text},
    {"drive_db", 0, 24, 0, "dB", "saturation after the shift for grit and character; 0 = clean"},
    {"mix", 0, 1, 1, "", "dry/wet: 1 = only the shifted voice; 0.5 blends it with the original (doubles)"},
    {"output_db", -24, 12, 0, "dB", "output trim"},
    {"mode", 0, 1, 0, "enum",
     "0 live: no latency, sing through it. 1 mix: 10-20 ms look-ahead for cleaner note starts",
     &tune::row_text},
    {"voice", 0, 3, 1, "enum",
     "pitch range the detector searches: 0 low (60-440 Hz), 1 mid (90-720 Hz), 2 high (140-1200 Hz), 3 "
     "instrument; set it to the singer's register if the shift jumps an octave",
     &tune::row_text},
};

// The array size is written out, so a row too many fails to compile, while a row too few leaves an
// empty one at the end without an error. low_hz and high_hz have the same limits, and the table
// itself sets no order between them. The stereo row takes its choices from k_resonance_stereo, and
// its default of 0 is the linked "stereo".
constinit const ParamSpec resonance_params[11] = {
    {"depth_db", 0, 24, 6, "dB", "how much a resonance is pulled down at most: 3 subtle, 6 clear, 10+ heavy"},
    {"sharpness", 0, 1, 0.6, "",
     "how narrow each cut is: high = surgical notches on the ringing frequency only, low = wider, smoother "
     "dips"},
    {"selectivity", 0, 1, 0.5, "",
     "how far a peak has to stick out of the smoothed spectrum before it is touched: low = acts on more, "
     "high = only the worst"},
    {"low_hz", 20, 20000, 200, "Hz", "bottom of the focus range: nothing below is reduced"},
    {"high_hz", 20, 20000, 16000, "Hz", "top of the focus range: nothing above is reduced"},
    {"attack_ms", 1, 100, 5, "ms", "how fast a cut comes in when a resonance appears"},
    {"release_ms", 10, 1000, 120, "ms", "how fast it lets go"},
    {"stereo", 0, 3, 0, "enum",
     "0 stereo (linked), 1 mid/side (each on its own), 2 mid only, 3 side only; settable by name",
     &vocal_rhythm::row_text, k_resonance_stereo},
    {"delta", 0, 1, 0, "bool", "listen to what is being removed (to set it up), not the result",
     &vocal_rhythm::row_text},
    {"mix", 0, 1, 1, "", "how much of the processing is applied"},
    {"output_db", -12, 12, 0, "dB", "output trim"},
};

}  // namespace dsp::tables
