// The parameter rows of Doder. Names, units, ranges and defaults are the device's vocabulary
// (commands, presets and automation address rows by name, the realtime path by index); the
// help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

#include "engine/dsp/tune/keys.h"
#include "engine/dsp/vocoder/notes.h"

namespace dsp::tables {

// Each row reads name, lowest, highest, default, unit, help and an optional text reader: root runs
// from 24 to 84 and starts at 48. Since the realtime path uses the index, inserting or reordering
// rows shifts what later indices mean. Vocoder::set_params repeats these defaults as its fallbacks
// and most of the ranges as clamps, so change both together. The top of an enum row must match the
// highest number in its word table, such as 5 for chord. The explicit 28 rejects an extra row at
// compile time, but a removed one would leave a blank row at the end.
constinit const ParamSpec vocoder_params[28] = {
    {"carrier", 0, 1, 0, "enum",
     "what speaks: synth (the built-in one) or sidechain (another track, set with fx_sidechain; falls back "
     "to the synth while nothing is routed)",
     &vocoder::row_text},
    {"notes", 0, 3, 3, "enum",
     "where the synth's notes come from: follow (the voice's own pitch, on the key), chord (one held chord "
     "on root), midi (played live, or another track's notes via midi_from), harmony (chords from the key "
     "that change only when the sung note leaves the chord: steady under any voice)",
     &vocoder::row_text},
    {"chord", 0, 5, 3, "enum",
     "what is stacked on each note in follow and chord: unison, octave, fifth, triad, seventh, open. Triads "
     "and sevenths are built from the key's own notes",
     &vocoder::row_text},
    {"root", 24, 84, 48, "note", "the note the held chord sits on (notes = chord)", &vocoder::row_text},
    {"octave", -2, 2, 0, "oct", "moves the carrier up or down whole octaves"},
    {"snap", 0, 1, 1, "",
     "follow: 1 lands every sung note on the key (the robot), 0 glides exactly with the voice"},
    {"glide_ms", 1, 500, 25, "ms", "how fast the carrier moves between notes"},
    {"follow_project", 0, 1, 1, "bool", "use the project's key and scale", &tune::row_text},
    {"key", 0, 11, 0, "enum", "root of the scale, C = 0 (when not following the project)", &tune::row_text},
    {"scale", 0, 12, 0, "enum",
     "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, major_pentatonic, "
     "minor_pentatonic, blues, harmonic_minor, melodic_minor",
     &tune::row_text},
    {"wave", 0, 3, 3, "enum",
     "synth wave: saw, square, pulse (narrow, reedy, the most readable), super (five detuned saws)",
     &vocoder::row_text},
    {"detune", 0, 1, 0.3, "", "spread of the unison voices"},
    {"noise", 0, 1, 0.04, "",
     "breath: crossfades the synth toward noise; 1 is a pure whisper with no notes in it"},
    {"bands", 8, 32, 20, "bands", "how many bands: 8-12 is the vintage robot, 20 and up reads like speech"},
    {"low_hz", 50, 500, 90, "Hz", "bottom of the band range"},
    {"high_hz", 2000, 16000, 9000, "Hz", "top of the band range"},
    {"formant", -12, 12, 0, "st",
     "slides the voice's shape up (smaller, younger) or down (bigger, darker) without changing the notes"},
    {"sharpness", 0, 1, 0.5, "", "how narrow each band is: low is smooth and blurred, high rings"},
    {"clarity", 0, 1, 0.6, "",
     "levels the carrier band by band so the words come through whatever the carrier is; 0 keeps the "
     "carrier's own tone"},
    {"consonants", 0, 1, 0.6, "", "noise takes over from the carrier on S, T, K and breaths"},
    {"attack_ms", 0.5, 100, 3, "ms", "how fast the bands open"},
    {"release_ms", 5, 2000, 60, "ms", "how fast they close; long smears the words into a pad"},
    {"freeze", 0, 1, 0, "bool", "hold the vowel that is sounding now", &vocoder::row_text},
    {"gate_db", -90, -20, -60, "dB",
     "voice level under which the carrier shuts (keeps spill and room noise from playing it)"},
    {"tilt_db", -12, 12, 0, "dB", "tone: darker below 0, brighter above"},
    {"width", 0, 1, 0.35, "", "spreads neighbouring bands left and right"},
    {"mix", 0, 1, 1, "", "dry voice to vocoded"},
    {"output_db", -24, 24, 0, "dB", "output level"},
};

}  // namespace dsp::tables
