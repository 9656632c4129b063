// The parameter rows of the Utility, Current and Click devices, and of the types the registry
// describes whose devices are not part of this build yet; every other family keeps its rows
// in its own folder (<family>/param_tables.cpp). Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec utility_params[4] = {
    {"gain_db", -24, 24, 0, "dB", "level trim"},
    {"delay_ms", 0, 20, 0, "ms",
     "delay this track by up to 20 ms, to line a close mic up with a far one (1 ms is about 34 cm)"},
    {"polarity", 0, 3, 0, "enum", "polarity: 0 normal, 1 flipped, 2 left flipped, 3 right flipped"},
    {"mono", 0, 1, 0, "enum", "channels: 0 stereo, 1 mono"},
};

constinit const ParamSpec current_params[27] = {
    {"key", 0, 11, 9, "enum",
     "tonic as a pitch class: 0 C, 1 C#/Db, 2 D ... 9 A, 10 Bb, 11 B (current_set takes names)"},
    {"scale", 0, 11, 4, "enum",
     "0 major, 1 minor, 2 harmonic minor, 3 melodic minor, 4 dorian, 5 phrygian, 6 lydian, 7 mixolydian, 8 "
     "major pentatonic, 9 minor pentatonic, 10 blues, 11 locrian"},
    {"voicing", 0, 7, 0, "enum",
     "0 producer (the set's own), 1 close, 2 open, 3 spread, 4 drop2, 5 drop3, 6 shell, 7 quartal"},
    {"voices", 0, 6, 0, "", "chord voices besides the bass, 3-6; 0 = the set's"},
    {"bass", -1, 2, -1, "enum",
     "bass note under the chord: 0 off, 1 an octave below, 2 two octaves below, -1 the set's choice"},
    {"top", 0, 9, 0, "enum",
     "which chord tone goes on top: 0 any (smoothest), 1 root, 3 the 3rd, 5 the 5th, 7 the 7th, 9 the "
     "highest tension"},
    {"register", 0, 84, 0, "note", "MIDI note the chords centre on (60 = C4); 0 = the set's"},
    {"range_lo", 0, 72, 0, "note",
     "lowest chord voice (the bass may go lower); 0 = the set's (about E3: lower thirds turn to mud)"},
    {"range_hi", 0, 108, 0, "note", "highest chord voice; 0 = the set's"},
    {"lead", 0, 1, 1, "bool", "voice leading: each chord takes the inversion nearest the last one"},
    {"complexity", 0, 4, 2, "enum",
     "0 triads, 1 sevenths, 2 as the set writes them, 3 one tension more, 4 two more (jazzier)"},
    {"base_note", 0, 104, 48, "note",
     "lowest trigger key (48 = C3): its white keys play the 7 chords, the next octave's the richer 7, black "
     "keys the colour chords"},
    {"layout", 0, 1, 0, "enum",
     "0 keyboard, 1 pads: 16 pads from note 36 (C1) play main 1-7, colour 1-5, rich 1-4"},
    {"outside", 0, 2, 1, "enum",
     "keys outside the map: 0 chords only (ignored), 1 pass through, 2 scale lock (snapped into the key)"},
    {"mode", 0, 1, 0, "enum",
     "0 chords, 1 scale lock only: no chords, every note snaps to the key (for melodies)"},
    {"velocity", 0, 127, 0, "", "0 = as played; 1-127 a fixed velocity"},
    {"accent", 0, 1, 0, "", "top voice louder, inner voices softer"},
    {"strum_ms", 0, 250, 0, "ms", "time between the voices of a chord; 0 = struck together"},
    {"strum_dir", 0, 2, 0, "enum", "0 up (low to high), 1 down, 2 alternate"},
    {"humanize_ms", 0, 30, 0, "ms", "random lateness per voice, 0 = off"},
    {"humanize_vel", 0, 1, 0, "", "random velocity per voice (1 = up to +-20), 0 = off"},
    {"latch", 0, 1, 0, "bool", "hold: chords keep sounding after the key is released, until the next chord"},
    {"arp", 0, 6, 0, "enum",
     "arpeggiator: 0 off, 1 up, 2 down, 3 up-down, 4 random, 5 repeat the chord, 6 rhythm pattern"},
    {"arp_rate", 0.0625, 2, 0.25, "beats",
     "step length in beats: 1 = 1/4, 0.5 = 1/8, 0.25 = 1/16, 1/3 = 1/8 triplet; synced to the tempo"},
    {"arp_octaves", 1, 4, 1, "", "octaves the arpeggio climbs"},
    {"arp_gate", 0.05, 1, 0.6, "", "note length as a share of the step"},
    {"arp_pattern", 0, 19, 6, "enum",
     "rhythm for arp 6: 0 held, 1 half, 2 quarters, 3 eighths, 4 pulse, 5 offbeat, 6 deep stab, 7 two-step, "
     "8 gospel push, 9 lazy, 10 jazz comp, 11 afro 3-3-2, 12 log-drum keys, 13 funk 16ths, 14 two and four, "
     "15 bossa, 16 anthem eighths, 17 neo-soul comp, 18 offbeat push, 19 church triplets"},
};

constinit const ParamSpec chop_params[30] = {
    {"level_db", -36, 6, -3, "dB", "output level"},
    {"keymap", 0, 2, 0, "enum",
     "0 split (pads from C2 pick and play a cut, keys from `split` up play that cut as a melody), 1 slices "
     "(every key from C2 its own slice), 2 keys (the selected cut across the whole keyboard)"},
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
     "(loops the slice while held)"},
    {"attack_ms", 0, 500, 1, "ms", "fade in of each note"},
    {"release_ms", 5, 3000, 60, "ms", "fade out after the key is let go"},
    {"glide_ms", 0, 800, 0, "ms", "pitch glide between notes (mono, or a voice taking a new note)"},
    {"mono", 0, 1, 0, "bool",
     "1: one voice, legato: a new key moves the sounding cut instead of restarting it (pads still swap the "
     "cut)"},
    {"stutter", 0, 5, 0, "enum",
     "retrigger the cut while held, tempo-synced: 0 off, 1 1/8, 2 1/16, 3 1/32, 4 1/8 triplet, 5 1/16 "
     "triplet"},
    {"reverse", 0, 1, 0, "bool", "play every cut backwards (each slice can also be reversed on its own)"},
    {"velocity", 0, 1, 0.6, "", "how much velocity sets loudness: 0 every hit full, 1 fully dynamic"},
    {"filter", 0, 3, 0, "enum", "0 off, 1 low-pass, 2 high-pass, 3 band-pass"},
    {"cutoff", 40, 20000, 8000, "Hz", "filter cutoff"},
    {"resonance", 0, 1, 0.2, "", "filter resonance"},
    {"wobble", 0, 1, 0, "", "tempo-synced LFO on the cutoff, in octaves up to 5 (dubstep wobble)"},
    {"wobble_rate", 0, 5, 3, "enum", "wobble speed: 0 1/1, 1 1/2, 2 1/4, 3 1/8, 4 1/16, 5 1/4 triplet"},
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

constinit const ParamSpec click_params[5] = {
    {"sound", 0, 3, 0, "enum",
     "0 Beep (sine, like the transport metronome), 1 Wood (wood block), 2 Tick (short and bright, cuts "
     "through loud headphones), 3 Bell (low clang)"},
    {"accent", 0, 1, 1, "bool", "1 = the first beat of every bar is louder and higher"},
    {"accent_db", 0, 12, 6, "dB", "how much louder the first beat of the bar is"},
    {"subdivision", 1, 4, 1, "",
     "clicks per beat: 1 beats only, 2 eighths in 4/4, 3 triplets, 4 sixteenths (subdivisions are quieter)"},
    {"level_db", -36, 6, -6, "dB", "level of a beat click (the fader comes after this)"},
};

}  // namespace dsp::tables
