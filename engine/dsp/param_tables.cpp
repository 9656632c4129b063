// The parameter rows of the Utility, Current and Click devices, and of the types the registry
// describes whose devices are not part of this build yet; every other family keeps its rows
// in its own folder (<family>/param_tables.cpp). Names, units, ranges and defaults are the
// devices' vocabulary (commands, presets and automation address rows by name, the realtime
// path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

// Inserting or reordering rows changes what an index means: gain_db is 0 and mono is 3, so a row
// put in front would move both. The size must agree with the extern declaration in the header; a
// surplus row fails to compile, but a missing one leaves a blank row at the end. These rows set
// neither a text reader nor choices, so param_text_value refuses a word such as "flipped" for
// polarity and asks for a number.
constinit const ParamSpec utility_params[4] = {
    {"gain_db", -24, 24, 0, "dB", "level trim"},
    {"delay_ms", 0, 20, 0, "ms",
     "delay this track by up to 20 ms, to line a close mic up with a far one (1 ms is about 34 cm)"},
    {"polarity", 0, 3, 0, "enum", "polarity: 0 normal, 1 flipped, 2 left flipped, 3 right flipped"},
    {"mono", 0, 1, 0, "enum", "channels: 0 stereo, 1 mono"},
};

// The numbers are what gets stored, so an enum's meanings must keep their values: the defaults key
// 9 and scale 4 read as A dorian. Where 0 stands for the set's choice, the minimum stretches down
// to admit it, so min..max is wider than the playable values: voices spans 0..6 but means 0 or
// 3-6. The bass row uses -1 for this because 0 already means off. The base_note limit leaves room
// for two octaves of trigger keys, 104 + 23 = 127, the top MIDI note. An arp_rate of 0.25 beats
// lasts 0.125 s at 120 bpm.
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

// Names are unique only within a table: accent is a switch here, while the chord device's accent
// is a plain 0..1 amount. The two levels add up in dB, so with the defaults a beat click sits at
// -6 dB and the first beat of the bar at -6 + 6 = 0 dB. The subdivision counts the beat itself,
// which is why it starts at 1: a value of 3 in 4/4 gives 12 clicks a bar, 4 of them on the beats.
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
