// The parameter rows of Chop, which Salvage shares. Names, units, ranges and defaults are the
// device's vocabulary (commands, presets and automation address rows by name, the realtime path
// by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

#include "engine/dsp/chop/enum_value.h"

namespace dsp::tables {

// Each row gives name, minimum, maximum, default, unit and help, then a text reader where words
// are accepted. The order must stay that of the Row enum in chop.h, because values are stored by
// index: a row inserted here alone would shift every later one. The size 30 must equal k_rows;
// with fewer rows the tail would be filled with empty ones without an error. The top of slice, 47,
// is k_max_cuts - 1. Rows with chop::row_text need an entry of the same name in the word table,
// with words in value order: wobble_rate's default 3 is its fourth word, "1/8".
constinit const ParamSpec chop_params[30] = {
    {"level_db", -36, 6, -3, "dB", "output level"},
    {"keymap", 0, 2, 0, "enum",
     "0 split (pads from C2 pick and play a cut, keys from `split` up play that cut as a melody), 1 slices "
     "(every key from C2 its own slice), 2 keys (the selected cut across the whole keyboard)",
     &chop::row_text},
    {"split", 48, 84, 60, "note",
     "split mode: first key that plays the selected cut (below it are the pads)"},
    {"slice", 0, 47, 0, "", "the selected cut (the one the keys play), counted from 0"},
    {"pitch_lock", 0, 1, 1, "bool",
     "1: slices are retuned from their sung pitch, so the key you press is the note you hear and pads land "
     "on a semitone. 0: raw, `root` plays the cut as recorded"},
    {"root", 36, 84, 60, "note",
     "with pitch_lock 0 (or a slice with no pitch): the key that plays a cut as recorded"},
    {"transpose", -24, 24, 0, "st", "moves every note, semitones (+12 = the chipmunk octave up)"},
    {"play", 0, 2, 0, "enum",
     "0 gate (plays while held, stops at the end of the slice), 1 oneshot (always the whole slice), 2 loop "
     "(loops the slice while held)",
     &chop::row_text},
    {"attack_ms", 0, 500, 1, "ms", "fade in of each note"},
    {"release_ms", 5, 3000, 60, "ms", "fade out after the key is let go"},
    {"glide_ms", 0, 800, 0, "ms", "pitch glide between notes (mono, or a voice taking a new note)"},
    {"mono", 0, 1, 0, "bool",
     "1: one voice, legato: a new key moves the sounding cut instead of restarting it (pads still swap the "
     "cut)"},
    {"stutter", 0, 5, 0, "enum",
     "retrigger the cut while held, tempo-synced: 0 off, 1 1/8, 2 1/16, 3 1/32, 4 1/8 triplet, 5 1/16 "
     "triplet",
     &chop::row_text},
    {"reverse", 0, 1, 0, "bool", "play every cut backwards (each slice can also be reversed on its own)"},
    {"velocity", 0, 1, 0.6, "", "how much velocity sets loudness: 0 every hit full, 1 fully dynamic"},
    {"filter", 0, 3, 0, "enum", "0 off, 1 low-pass, 2 high-pass, 3 band-pass", &chop::row_text},
    {"cutoff", 40, 20000, 8000, "Hz", "filter cutoff"},
    {"resonance", 0, 1, 0.2, "", "filter resonance"},
    {"wobble", 0, 1, 0, "", "tempo-synced LFO on the cutoff, in octaves up to 5 (dubstep wobble)"},
    {"wobble_rate", 0, 5, 3, "enum", "wobble speed: 0 1/1, 1 1/2, 2 1/4, 3 1/8, 4 1/16, 5 1/4 triplet",
     &chop::row_text},
    {"drive", 0, 1, 0, "", "saturation, level-matched: warmth to grit"},
    {"crush", 0, 1, 0, "", "bit and sample-rate reduction: lo-fi to destroyed"},
    {"squash", 0, 1, 0, "", "multiband upward and downward compression: the hyped, in-your-face EDM vocal"},
    {"comp", 0, 1, 0.35, "", "one-knob compressor: evens the cuts out and keeps them up front (0 off)"},
    {"delay", 0, 1, 0, "", "tempo-synced ping-pong delay, wet level"},
    {"delay_sync", 0.125, 2, 0.75, "beats",
     "delay time in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4)"},
    {"delay_feedback", 0, 0.9, 0.35, "", "delay repeats"},
    {"reverb", 0, 1, 0, "", "reverb, wet level"},
    {"reverb_size", 0, 1, 0.5, "", "small plate to big hall"},
    {"width", 0, 1, 0.3, "", "stereo spread of the voices"},
};

}  // namespace dsp::tables
