// The parameter rows of Vocal Tune. Names, units, ranges and defaults are the device's
// vocabulary (commands, presets and automation address rows by name, the realtime path by
// index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

#include "engine/dsp/tune/keys.h"

namespace dsp::tables {

// Each row gives name, lowest value, highest value, default, unit and help text, then optionally a
// function that turns the value into words. Rows without that last entry, such as "speed_ms",
// leave the member at its own default. A row's position is its address for index users, so
// inserting or reordering rows renumbers what follows. The array length is fixed at 37: a surplus
// row fails to compile, while a dropped one leaves an empty row at the end. The defaults are
// repeated as fallbacks in Tune::set_params, for example 20 for "speed_ms", so change both
// together.
constinit const ParamSpec tune_params[37] = {
    {"mode", 0, 1, 0, "enum",
     "0 live: no added latency, for tracking through it. 1 mix: looks ahead 10-20 ms for cleaner note "
     "starts",
     &tune::row_text},
    {"voice", 0, 3, 1, "enum",
     "pitch range the detector searches: 0 low (bass/baritone 60-440 Hz), 1 mid (alto/tenor 90-720 Hz), 2 "
     "high (soprano 140-1200 Hz), 3 instrument (60-1200 Hz)",
     &tune::row_text},
    {"follow_project", 0, 1, 1, "bool", "use the project's key and scale; off = use key and scale below",
     &tune::row_text},
    {"key", 0, 11, 0, "enum", "root note 0-11 (C=0 … B=11), or by name: \"A\", \"Bb\", \"F#\"",
     &tune::row_text},
    {"scale", 0, 13, 0, "enum",
     "0 major, 1 minor, 2 chromatic, 3 dorian, 4 phrygian, 5 lydian, 6 mixolydian, 7 locrian, 8 "
     "major_pentatonic, 9 minor_pentatonic, 10 blues, 11 harmonic_minor, 12 melodic_minor, 13 custom (the "
     "note_* switches); settable by name",
     &tune::row_text},
    {"speed_ms", 0, 400, 20, "ms",
     "retune speed: 0 = instant and robotic, 10-30 tight, 50-120 natural, 400 barely steering"},
    {"humanize", 0, 1, 0.3, "",
     "slows the correction on notes that are held, so sustained notes keep their life while short notes are "
     "still caught"},
    {"vibrato", 0, 1, 1, "", "how much of the singer's own vibrato survives: 1 keep, 0.5 reduce, 0 flatten",
     &tune::row_text},
    {"amount", 0, 1, 1, "", "how far each note is moved toward its target: 1 = all the way"},
    {"tolerance", 0, 50, 0, "cents", "notes sung this close to their target are left exactly as sung"},
    {"transpose", -12, 12, 0, "st",
     "shift the whole voice in semitones (formants stay unless formant_follow)"},
    {"fine", -100, 100, 0, "cents", "fine transpose"},
    {"reference_hz", 415, 466, 440, "Hz", "tuning reference: the frequency of A4"},
    {"formant", -12, 12, 0, "st",
     "formant shift (throat length): negative = bigger, darker voice; positive = smaller, brighter"},
    {"formant_follow", 0, 1, 0, "bool",
     "formants move with the pitch correction (like speeding a tape up) instead of staying put",
     &tune::row_text},
    {"vib_depth", 0, 100, 0, "cents", "added vibrato depth; 0 = none"},
    {"vib_rate_hz", 3, 9, 5.5, "Hz", "added vibrato rate"},
    {"vib_delay_ms", 0, 2000, 350, "ms", "how long a note is held before the added vibrato comes in"},
    {"mix", 0, 1, 1, "", "dry/wet"},
    {"output_db", -24, 12, 0, "dB", "output trim"},
    {"hard_tune", 0, 1, 0, "bool",
     "the hard-tuned effect in one switch: speed 0, humanize 0, amount 100 %, vibrato flattened, whatever "
     "the knobs say",
     &tune::row_text},
    {"midi_target", 0, 1, 0, "bool",
     "MIDI notes arriving on the track (live, or from the track named with vocal_tune midi_from) are the "
     "only targets while held, in whichever octave is nearest; with no note held the scale applies",
     &tune::row_text},
    {"range_low", 24, 108, 24, "note",
     "lowest note (MIDI number) that is corrected; below it the voice passes as sung"},
    {"range_high", 24, 108, 108, "note", "highest note (MIDI number) that is corrected"},
    {"note_c", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_cs", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_d", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_ds", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_e", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_f", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_fs", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_g", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_gs", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_a", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_as", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"note_b", 0, 2, 1, "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it is left "
     "exactly as sung)",
     &tune::row_text},
    {"detune", -100, 100, 0, "cents",
     "offset of the whole target grid from the reference, for a track that was recorded sharp or flat"},
};

}  // namespace dsp::tables
