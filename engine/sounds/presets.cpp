/*
 * Holds the built-in sound presets as compile-time tables and gives read access to them. The
 * values of an effect preset sit in an array of their own; a table row ties that array to a device
 * type, a name, search words and a description, and the chains list steps that use the same arrays
 * again. A value changed in one array therefore changes the preset and the chains that use it. The
 * accessors return views of the tables or a pointer to one row, so callers share constant data and
 * need no lock or set-up call.
 */
#include "engine/sounds/presets.h"

#include <array>

namespace sounds {

namespace {

using V = ParamValue;

// Rows are filled by position, so two numbers swapped by mistake can still compile. The first
// number after the description picks the waveform: going by the descriptions, 0 is saw (Saw Bass),
// 1 square (Reed Organ), 2 sine (Glass Bell) and 3 triangle (Soft Keys).
constexpr SynthPreset SYNTH_PRESETS[] = {
    {"Soft Keys", "Keys", "keys piano electric mellow", "Rounded triangle keys with a gentle tail", 3, 4, 900,
     0.35, 380, 3800, 0.7, -10},
    {"Glass Bell", "Keys", "bell keys bright pluck", "Sine bell, fast decay, long ring", 2, 1, 1400, 0, 1200,
     12000, 0.6, -9},
    {"Reed Organ", "Keys", "organ keys sustained", "Hollow square organ, no decay", 1, 8, 100, 1, 90, 2600,
     0.7, -16},
    {"Sub Bass", "Bass", "bass sub deep sine", "Clean sine sub for under a kick", 2, 3, 300, 0.9, 120, 900,
     0.6, -8},
    {"Saw Bass", "Bass", "bass saw analog gritty", "Filtered saw with bite", 0, 2, 260, 0.55, 110, 950, 1.8,
     -11},
    {"Rubber Bass", "Bass", "bass square pluck funk", "Short square pluck bass", 1, 1, 180, 0.2, 80, 1300,
     2.4, -12},
    {"Warm Pad", "Pad", "pad warm slow soft", "Slow saw pad, dark and wide open on release", 0, 520, 1200,
     0.8, 1600, 1500, 0.7, -15},
    {"Air Pad", "Pad", "pad airy bright triangle", "Light triangle pad that stays out of the way", 3, 700,
     800, 0.9, 2200, 7000, 0.6, -12},
    {"Pluck", "Pluck", "pluck short saw arp", "Tight saw pluck for arps and hooks", 0, 1, 220, 0, 180, 2800,
     1.6, -11},
    {"Square Lead", "Lead", "lead square retro", "Plain square lead", 1, 3, 300, 0.75, 160, 5200, 1, -15},
    {"Bright Lead", "Lead", "lead saw bright cutting", "Open saw lead that cuts through", 0, 2, 400, 0.8, 200,
     9000, 1.2, -15},
};

// Values of the effect presets, one array per row (chains share them).
// eq
constexpr V eq_vocal_clarity[] = {{"b1_type", 3},     {"b1_freq", 90},   {"b1_slope", 18}, {"b2_type", 0},
                                  {"b2_freq", 280},   {"b2_gain", -2.5}, {"b2_q", 1.2},    {"b3_type", 0},
                                  {"b3_freq", 4000},  {"b3_gain", 2},    {"b3_q", 0.9},    {"b4_type", 2},
                                  {"b4_freq", 11000}, {"b4_gain", 2.5}};
// A band is the set of values that share a prefix, and its type decides which values go with it.
// In the eq rows type 3 is the low cut and takes a slope instead of a gain, type 0 takes a gain
// and a q, and types 1 and 2 take a gain without a q. The three type 0 bands here follow the
// description: +3 dB at 60 Hz, -4 at 350 and +3 at 3500.
constexpr V eq_kick_shape[] = {{"b1_type", 3},    {"b1_freq", 30}, {"b1_slope", 24}, {"b2_type", 0},
                               {"b2_freq", 60},   {"b2_gain", 3},  {"b2_q", 1.1},    {"b3_type", 0},
                               {"b3_freq", 350},  {"b3_gain", -4}, {"b3_q", 1.4},    {"b4_type", 0},
                               {"b4_freq", 3500}, {"b4_gain", 3},  {"b4_q", 1.2}};
// Besides the preset itself, five chains use this array: backing vocals, guitar, keys and pads,
// trap ad-libs and lo-fi keys. Moving the 110 Hz cut to suit one of them moves it for the others
// too.
constexpr V eq_clean_low_end[] = {{"b1_type", 3},   {"b1_freq", 110}, {"b1_slope", 12}, {"b2_type", 0},
                                  {"b2_freq", 250}, {"b2_gain", -2},  {"b2_q", 1}};
// Band 1 carries type 1 and a gain here, where the other eq rows use it as a low cut with a slope.
// Changing a band's type therefore means changing the values beside it as well.
constexpr V eq_master_polish[] = {{"b1_type", 1}, {"b1_freq", 90},   {"b1_gain", 0.8},
                                  {"b2_type", 2}, {"b2_freq", 9000}, {"b2_gain", 1.2}};
// compressor
constexpr V comp_vocal_leveler[] = {{"threshold_db", -22}, {"ratio", 3},   {"attack_ms", 12},
                                    {"release_ms", 140},   {"knee_db", 8}, {"makeup_db", 3}};
// By the usual compressor sum, a steady -10 dB is 8 dB over the threshold of -18; at 4:1 it comes
// out 2 dB over, so 6 dB are taken off before the 2 dB of makeup. The 30 ms attack is what lets
// the front of a hit through; the 1 ms of the parallel row would catch it.
constexpr V comp_drum_punch[] = {{"threshold_db", -18}, {"ratio", 4},   {"attack_ms", 30},
                                 {"release_ms", 80},    {"knee_db", 3}, {"makeup_db", 2}};
// The low ratio keeps the reduction small: a steady -12 dB is 4 dB over the threshold, and at 2:1
// about 2 dB come off, which fits the couple of dB in the description. With the threshold 6 dB
// lower it would be about 5.
constexpr V comp_bus_glue[] = {{"threshold_db", -16}, {"ratio", 2},    {"attack_ms", 30},
                               {"release_ms", 250},   {"knee_db", 12}, {"makeup_db", 1}};
// The bass chain and the backing vocal chain both use this array, so it has to suit voices as well
// as a bass. At 5:1 a steady -14 dB, 10 dB over the threshold, comes out 2 dB over it.
constexpr V comp_bass_hold[] = {{"threshold_db", -24}, {"ratio", 5},   {"attack_ms", 18},
                                {"release_ms", 180},   {"knee_db", 6}, {"makeup_db", 4}};
// The ratio, attack and makeup make sense only with the mix of 0.35, which blends the squashed
// copy under the dry signal. With the mix at 1 the same numbers would flatten the hits and put 12
// dB of makeup on everything. The parallel bus compressor row and the two fet rows with a mix
// below 1 rest on the same idea.
constexpr V comp_parallel_smash[] = {{"threshold_db", -36}, {"ratio", 12},  {"attack_ms", 1},
                                     {"release_ms", 60},    {"knee_db", 2}, {"makeup_db", 12},
                                     {"mix", 0.35}};
// gate
constexpr V gate_tight_drum[] = {
    {"threshold_db", -30}, {"range_db", -60}, {"attack_ms", 0.5}, {"hold_ms", 40}, {"release_ms", 80}};
// The range is the main difference from the drum gate: -14 dB leaves about a fifth of the
// amplitude when closed, -60 dB a thousandth. So the room is turned down between phrases and not
// cut off. The longer hold and release, 150 and 300 ms against 40 and 80, leave word endings time
// to fade.
constexpr V gate_gentle_noise[] = {
    {"threshold_db", -48}, {"range_db", -14}, {"attack_ms", 3}, {"hold_ms", 150}, {"release_ms", 300}};
// deesser
constexpr V deess_soft[] = {{"freq", 6500}, {"threshold_db", -32}, {"amount_db", 6}};
// vocoder
constexpr V voc_robot_lead[] = {{"notes", 0},     {"chord", 0},        {"wave", 0},    {"detune", 0.15},
                                {"bands", 12},    {"sharpness", 0.65}, {"snap", 1},    {"glide_ms", 12},
                                {"clarity", 0.5}, {"consonants", 0.5}, {"width", 0.15}};
// `notes` is a mode number. Going by the descriptions, 0 follows the sung melody, 1 holds a chord,
// 2 takes played notes and 3 builds chords from what the melody implies. The glide of 45 ms and
// release of 140 ms give this row its slow moves.
constexpr V voc_instant_choir[] = {{"notes", 3},   {"chord", 3},        {"wave", 3},      {"detune", 0.45},
                                   {"bands", 24},  {"release_ms", 140}, {"glide_ms", 45}, {"clarity", 0.65},
                                   {"width", 0.7}, {"noise", 0.06}};
constexpr V voc_talkbox[] = {{"notes", 0},      {"chord", 0},         {"wave", 2},        {"detune", 0},
                             {"bands", 20},     {"formant", 2},       {"sharpness", 0.6}, {"glide_ms", 60},
                             {"clarity", 0.85}, {"consonants", 0.35}, {"tilt_db", 2},     {"width", 0},
                             {"noise", 0}};
// Sets no notes, chord or wave, since with noise at 1 the description promises breath and no
// pitch. Clarity and consonants are at 1, the highest of the vocoder rows, because the words have
// just the noise to carry them.
constexpr V voc_whisper[] = {{"noise", 1},       {"consonants", 1}, {"bands", 28}, {"clarity", 1},
                             {"release_ms", 45}, {"width", 0.6},    {"tilt_db", 3}};
// Octave and formant do separate jobs: the first puts the notes an octave down, the second gives
// the bigger mouth of the description. The talkbox row goes the other way, with a formant of +2
// for a bright mouth.
constexpr V voc_deep_machine[] = {{"notes", 3},      {"chord", 2},    {"octave", -1}, {"formant", -4},
                                  {"wave", 0},       {"detune", 0.3}, {"bands", 16},  {"sharpness", 0.6},
                                  {"clarity", 0.55}, {"tilt_db", -2}};
// The one vocoder row that sets a root, because a held chord does not follow the melody. In a song
// with another key the user has to move the root, as the description says.
constexpr V voc_words_chord[] = {{"notes", 1},        {"chord", 4},    {"root", 45},
                                 {"wave", 3},         {"detune", 0.5}, {"bands", 20},
                                 {"release_ms", 220}, {"width", 0.9},  {"clarity", 0.7}};
constexpr V voc_played_keys[] = {{"notes", 2},  {"wave", 3},      {"detune", 0.35},
                                 {"bands", 20}, {"clarity", 0.7}, {"width", 0.5}};
// The band count is what the name and description promise, so `bands` has to stay at 8 unless both
// change. The clarity of 0.2, lowest of the vocoder rows, goes with "barely words".
constexpr V voc_vintage_eight[] = {{"notes", 3},       {"chord", 1},        {"wave", 1},
                                   {"detune", 0.1},    {"bands", 8},        {"sharpness", 0.8},
                                   {"clarity", 0.2},   {"consonants", 0.2}, {"attack_ms", 8},
                                   {"release_ms", 90}, {"width", 0}};
// Sets the carrier and leaves out notes, chord and wave, because the sound comes from another
// track, which the user still has to pick.
constexpr V voc_another_track[] = {
    {"carrier", 1}, {"bands", 24}, {"clarity", 0.9}, {"consonants", 0.7}, {"width", 0.4}};
// chop (the vocal chop instrument)
constexpr V chop_pitched_hook[] = {
    {"keymap", 0},  {"play", 0},          {"attack_ms", 1}, {"release_ms", 80},    {"comp", 0.4},
    {"delay", 0.2}, {"delay_sync", 0.75}, {"reverb", 0.18}, {"reverb_size", 0.35}, {"width", 0.3}};
// The one chop row that sets `stutter`; the description reads its 2 as sixteenth retriggers, so
// the number is a choice and not a count of repeats. The level is 6 dB down, about half the
// amplitude. Wobble Vox, the other row with strong drive, is lowered too, by 5 dB.
constexpr V chop_stutter[] = {{"level_db", -6},   {"keymap", 0},    {"play", 0},        {"stutter", 2},
                              {"mono", 1},        {"glide_ms", 25}, {"release_ms", 30}, {"drive", 0.35},
                              {"squash", 0.7},    {"comp", 0.5},    {"filter", 2},      {"cutoff", 180},
                              {"resonance", 0.1}, {"reverb", 0.1},  {"width", 0.15},    {"velocity", 0.2}};
// `mono` and `glide_ms` belong together, since a glide needs one voice that moves from note to
// note. The three mono chop rows set both: 70 ms here, 40 in Wobble Vox and 25 in Stutter Chops.
constexpr V chop_future_bass[] = {
    {"keymap", 0},       {"play", 2},          {"mono", 1},    {"glide_ms", 70}, {"attack_ms", 4},
    {"release_ms", 220}, {"squash", 0.35},     {"comp", 0.45}, {"delay", 0.25},  {"delay_sync", 0.75},
    {"reverb", 0.4},     {"reverb_size", 0.8}, {"width", 0.8}};
// Going by the descriptions, `play` 1 runs a cut once and 2 loops it. With one-shot cuts and a 40
// ms release, what rings on after a note comes from the delay and the reverb.
constexpr V chop_vocal_pluck[] = {{"keymap", 0},       {"play", 1},
                                  {"release_ms", 40},  {"filter", 1},
                                  {"cutoff", 6500},    {"resonance", 0.15},
                                  {"comp", 0.45},      {"delay", 0.4},
                                  {"delay_sync", 0.5}, {"delay_feedback", 0.45},
                                  {"reverb", 0.22},    {"reverb_size", 0.5},
                                  {"width", 0.5}};
constexpr V chop_wobble_vox[] = {{"level_db", -5}, {"keymap", 0},      {"play", 2},     {"mono", 1},
                                 {"glide_ms", 40}, {"filter", 1},      {"cutoff", 900}, {"resonance", 0.55},
                                 {"wobble", 0.7},  {"wobble_rate", 3}, {"drive", 0.5},  {"crush", 0.2},
                                 {"squash", 0.5},  {"comp", 0.5},      {"width", 0.2}};
constexpr V chop_lofi[] = {{"keymap", 0},    {"play", 1},          {"crush", 0.45},   {"filter", 1},
                           {"cutoff", 3200}, {"resonance", 0.1},   {"drive", 0.2},    {"comp", 0.3},
                           {"reverb", 0.25}, {"reverb_size", 0.3}, {"velocity", 0.8}, {"width", 0.2}};
// The zeros are part of the preset: "no effects" is written out for comp and width, which the
// other chop rows turn up. `keymap` 1 is what gives each key its own cut; the other chop rows use
// 0, where the cut is played in tune with the keys.
constexpr V chop_raw_pads[] = {{"keymap", 1}, {"play", 1}, {"pitch_lock", 0}, {"comp", 0}, {"width", 0}};
// voice
constexpr V voice_deeper_male[] = {{"pitch", -3}, {"formant", -2}};
// Pitch counts semitones: 12 doubles the frequency, while the -3 of the deeper male voice
// multiplies it by about 0.84. The formant is set apart from the pitch and rises by 8 here, less
// than the full octave.
constexpr V voice_chipmunk[] = {{"pitch", 12}, {"formant", 8}};
constexpr V voice_robot[] = {{"robot", 1}, {"robot_note", 9}};
constexpr V voice_male_female[] = {{"pitch", 5}, {"formant", 3}};
constexpr V voice_female_male[] = {{"pitch", -5}, {"formant", -3}};
// The mix of 0.5 keeps the original beside the lower octave. At 1 just the low voice would be
// left, and the row would no longer be a double.
constexpr V voice_octave_down[] = {{"pitch", -12}, {"mix", 0.5}};
constexpr V voice_gritty[] = {{"formant", -1}, {"drive_db", 12}};
// resonance
constexpr V res_harsh_female[] = {{"depth_db", 6},    {"sharpness", 0.7}, {"selectivity", 0.5},
                                  {"low_hz", 2800},   {"high_hz", 5500},  {"attack_ms", 3},
                                  {"release_ms", 100}};
// The range is a little wider than the name says: 1800 to 4500 Hz for 2-4 kHz, just as the female
// row uses 2800 to 5500 for 3-5 kHz and the boxy row 180 to 900 for 200 to 800. A ring at the edge
// of the named band is still inside. Move the name and the limits together.
constexpr V res_harsh_male[] = {{"depth_db", 6},   {"sharpness", 0.6}, {"selectivity", 0.5}, {"low_hz", 1800},
                                {"high_hz", 4500}, {"attack_ms", 4},   {"release_ms", 110}};
// The attack is slower than in the two harsh vocal rows, 8 ms against 3 and 4. One cycle at 180 Hz
// lasts about 5.6 ms, so a much faster attack would start to follow the wave itself and not its
// level.
constexpr V res_boxy_room[] = {{"depth_db", 5},  {"sharpness", 0.45}, {"selectivity", 0.45}, {"low_hz", 180},
                               {"high_hz", 900}, {"attack_ms", 8},    {"release_ms", 160}};
constexpr V res_cymbal_fizz[] = {{"depth_db", 5}, {"sharpness", 0.6}, {"low_hz", 5000}, {"high_hz", 14000}};
constexpr V res_bright_guitar[] = {{"depth_db", 5}, {"sharpness", 0.55}, {"low_hz", 2000}, {"high_hz", 6000}};
// 1500 to 12000 Hz is a factor of 8, or three octaves. That is why the depth is the smallest of
// the resonance rows, 3 dB against 5 or 6: deep cuts over so wide a range would change the tone of
// the whole mix.
constexpr V res_master_deharsh[] = {{"depth_db", 3},    {"sharpness", 0.5}, {"selectivity", 0.65},
                                    {"low_hz", 1500},   {"high_hz", 12000}, {"attack_ms", 10},
                                    {"release_ms", 160}};
// rider
constexpr V rider_lead[] = {{"target_db", -18}, {"range_db", 6}, {"speed_ms", 250}, {"gate_db", -50}};
// `speed_ms` is what mainly tells the riders apart: 120 here follows words, 250 in the lead row
// follows phrases, and 400 to 500 in the rest move more slowly still.
constexpr V rider_rap[] = {{"target_db", -16}, {"range_db", 6}, {"speed_ms", 120}, {"gate_db", -45}};
constexpr V rider_rnb[] = {{"target_db", -18}, {"range_db", 5}, {"speed_ms", 400}, {"gate_db", -52}};
// The widest range of the rider rows. A talker at -29 dB can just be brought up to the target of
// -20; one at -32 gets to -23 and no further.
constexpr V rider_podcast[] = {{"target_db", -20}, {"range_db", 9}, {"speed_ms", 400}, {"gate_db", -48}};
constexpr V rider_backing[] = {{"target_db", -22}, {"range_db", 4}, {"speed_ms", 500}, {"gate_db", -52}};
// halftime
constexpr V ht_drop[] = {{"mode", 0}, {"length_beats", 4}};
// Four beats are one bar in 4/4 only. In 3/4 a bar has three beats, so the name and the length
// would no longer agree.
constexpr V ht_last_bar[] = {{"mode", 0}, {"length_beats", 4}, {"active", 1}};
constexpr V ht_stutter16[] = {{"mode", 1}, {"slice_beats", 0.25}};
// Slices are counted in beats: 0.25 is a sixteenth and 0.125 a thirty-second. The one-beat length
// holds eight of these slices; the 1/16 row sets no length.
constexpr V ht_stutter32[] = {{"mode", 1}, {"slice_beats", 0.125}, {"length_beats", 1}};
// `mode` picks the effect: going by the row names, 0 is half speed, 1 stutter, 2 tape stop and 3
// reverse. `slice_beats` appears with mode 1 only, so a changed mode needs its other values looked
// at too.
constexpr V ht_tape_stop[] = {{"mode", 2}, {"length_beats", 2}};
constexpr V ht_reverse[] = {{"mode", 3}, {"length_beats", 2}};
// saturator
constexpr V sat_tape_warmth[] = {
    {"drive_db", 6}, {"mode", 0}, {"tone_hz", 12000}, {"mix", 1}, {"output_db", -2}};
constexpr V sat_crunch[] = {
    {"drive_db", 18}, {"mode", 1}, {"tone_hz", 8000}, {"mix", 0.6}, {"output_db", -6}};
// Tape Warmth and Crunch set the level by hand with output_db, while the rows with auto_gain carry
// no output_db. Keep to one of the two in a row, or the level may be corrected twice. The low cut
// at 150 Hz goes with the clean lows of the description.
constexpr V sat_rap_grit[] = {{"mode", 7},        {"drive_db", 12}, {"mix", 0.45},   {"low_cut_hz", 150},
                              {"tone_hz", 12000}, {"tilt_db", 1.5}, {"auto_gain", 1}};
constexpr V sat_rnb_warm[] = {{"mode", 4},     {"drive_db", 8},    {"mix", 0.6},
                              {"tilt_db", -1}, {"tone_hz", 16000}, {"auto_gain", 1}};
// 24 dB of drive is a factor of about 16 in amplitude, which is why just 0.3 of the result is
// mixed in, the "third" of the description. Drive this hard makes many high harmonics;
// oversampling, which no other saturator row sets, keeps more of them from folding back into the
// audible range.
constexpr V sat_drums_crush[] = {{"mode", 8},       {"drive_db", 24}, {"mix", 0.3},     {"low_cut_hz", 60},
                                 {"tone_hz", 9000}, {"auto_gain", 1}, {"oversample", 1}};
constexpr V sat_bass_warmth[] = {
    {"mode", 6}, {"drive_db", 10}, {"mix", 1}, {"tone_hz", 9000}, {"auto_gain", 1}};
constexpr V sat_synth_fizz[] = {
    {"mode", 3}, {"drive_db", 14}, {"mix", 0.5}, {"tone_hz", 10000}, {"auto_gain", 1}};
constexpr V sat_lofi_edge[] = {
    {"mode", 2}, {"drive_db", 10}, {"mix", 0.5}, {"tone_hz", 6000}, {"tilt_db", -2}};
constexpr V sat_console[] = {{"mode", 5}, {"drive_db", 4}, {"mix", 1}, {"auto_gain", 1}};
// delay
constexpr V dly_rap_slap[] = {{"style", 1},       {"time_ms", 95},     {"sync", 0},
                              {"feedback", 0.08}, {"saturation", 0.2}, {"wobble", 0.1},
                              {"low_cut", 200},   {"high_cut", 6000},  {"mix", 0.2}};
// `sync` counts beats: 1.5 is a dotted quarter, 750 ms at 120 BPM. The delay rows with a time_ms
// set sync to 0, and those with a sync above 0 set no time, so one value decides the delay. To
// turn a row from one kind into the other, change both.
constexpr V dly_pop_throw[] = {{"style", 0},     {"sync", 1.5},      {"feedback", 0.38}, {"duck", 0.65},
                               {"low_cut", 300}, {"high_cut", 5000}, {"mix", 0.28}};
constexpr V dly_trap_throw[] = {{"style", 4},     {"sync", 0.5},      {"feedback", 0.45}, {"duck", 0.5},
                                {"low_cut", 350}, {"high_cut", 4500}, {"width", 1.2},     {"mix", 0.32}};
// Three quarters of a beat is a dotted eighth, 0.5 times 1.5, or 375 ms at 120 BPM. The feedback
// is the highest of the delay rows and makes the repeats pile up: taken as a gain per pass, ten
// passes at 0.72 leave about 4 percent, and at 0.45 about 0.03 percent.
constexpr V dly_dub_tape[] = {{"style", 1},     {"sync", 0.75},   {"feedback", 0.72}, {"saturation", 0.6},
                              {"wobble", 0.45}, {"low_cut", 250}, {"high_cut", 3500}, {"mix", 0.35}};
constexpr V dly_ping_pong[] = {{"style", 4}, {"sync", 0.5}, {"feedback", 0.4}, {"width", 1.5}, {"mix", 0.25}};
// At 28 ms the ear tends to join the copy with the voice and hears no separate echo. The feedback
// of 0 keeps it to one copy; with feedback so short a delay would start to ring, with peaks about
// 36 Hz apart.
constexpr V dly_doubler[] = {{"style", 0},    {"time_ms", 28}, {"sync", 0},
                             {"feedback", 0}, {"width", 2},    {"mix", 0.3}};
constexpr V dly_space_echo[] = {{"style", 3}, {"sync", 0.75}, {"feedback", 0.5}, {"heads", 6}, {"mix", 0.3}};
constexpr V dly_guitar_analog[] = {
    {"style", 2}, {"time_ms", 380}, {"sync", 0}, {"feedback", 0.35}, {"mix", 0.22}};
// reverb
constexpr V rev_lush_plate[] = {{"algo", 1},        {"decay_s", 2.4}, {"predelay_ms", 40},
                                {"damping", 0.3},   {"low_cut", 300}, {"high_cut", 12000},
                                {"mod_depth", 0.4}, {"duck", 0.3},    {"mix", 0.18}};
constexpr V rev_tight_plate[] = {{"algo", 1},      {"decay_s", 0.9},   {"predelay_ms", 15}, {"damping", 0.35},
                                 {"low_cut", 350}, {"high_cut", 9000}, {"mix", 0.12}};
// The 50 ms pre-delay is the longest of the reverb rows. It leaves a gap between a word and its
// tail, so that a 3.2 s hall covers less of the consonants. The ballad chain's description names
// this pre-delay, so keep the two in step.
constexpr V rev_ballad_hall[] = {{"algo", 2},         {"decay_s", 3.2},  {"size", 0.75},
                                 {"predelay_ms", 50}, {"damping", 0.45}, {"low_cut", 200},
                                 {"high_cut", 9000},  {"early", 0.4},    {"mix", 0.22}};
// `algo` picks the kind of space: going by the names and descriptions, 1 is plate, 2 hall, 3 room,
// 4 chamber and 5 the very long spaces. The two rooms have the shortest decays, 0.7 and 0.5 s.
constexpr V rev_drum_room[] = {{"algo", 3}, {"decay_s", 0.7}, {"size", 0.4}, {"early", 0.7}, {"mix", 0.18}};
constexpr V rev_snare_chamber[] = {{"algo", 4},      {"decay_s", 1.6}, {"size", 0.55}, {"predelay_ms", 12},
                                   {"damping", 0.3}, {"low_cut", 250}, {"mix", 0.25}};
// If decay_s is the usual time to fall by 60 dB, this tail loses just 3 dB a second, so the chords
// of a pad overlap for many bars.
constexpr V rev_endless_pad[] = {
    {"algo", 5}, {"decay_s", 20}, {"size", 1}, {"mod_depth", 0.6}, {"mix", 0.35}};
constexpr V rev_ambient_wash[] = {{"algo", 5}, {"decay_s", 8}, {"size", 0.9}, {"damping", 0.5}, {"mix", 0.4}};
constexpr V rev_guitar_room[] = {{"algo", 3},      {"decay_s", 0.5}, {"size", 0.3}, {"predelay_ms", 5},
                                 {"damping", 0.5}, {"low_cut", 250}, {"mix", 0.12}};
// chorus
constexpr V cho_wide_doubler[] = {
    {"rate_hz", 0.3}, {"depth_ms", 2}, {"delay_ms", 18}, {"feedback", 0}, {"mix", 0.35}};
// One cycle at 0.8 Hz takes 1.25 s, against about 3.3 s for the doubler. The depth of 5 ms stays
// below the 12 ms delay, so the moving delay cannot reach zero; keep that order when raising the
// depth.
constexpr V cho_lush[] = {
    {"rate_hz", 0.8}, {"depth_ms", 5}, {"delay_ms", 12}, {"feedback", 0.15}, {"mix", 0.5}};
// phaser
constexpr V ph_guitar[] = {{"stages", 4}, {"rate_hz", 0.3}, {"depth", 0.7}, {"feedback", 0.3}, {"mix", 0.5}};
constexpr V ph_keys[] = {{"stages", 4}, {"rate_hz", 0.6}, {"depth", 0.6}, {"center_hz", 700}, {"mix", 0.5}};
// At 0.1 Hz one sweep takes ten seconds. By the usual rule of one notch for two stages, ten stages
// give five notches where the four-stage rows give two, hence the deeper sound.
constexpr V ph_pad[] = {{"stages", 10}, {"rate_hz", 0.1}, {"depth", 0.9}, {"feedback", 0.6}, {"mix", 0.6}};
// The one phaser row with a sync in place of rate_hz, which ties the sweep to the tempo. Adding a
// rate would leave two values for one speed.
constexpr V ph_drums[] = {{"stages", 6}, {"sync", 4}, {"depth", 0.7}, {"mix", 0.4}};
constexpr V ph_vocal[] = {{"stages", 4}, {"rate_hz", 0.2}, {"depth", 0.4}, {"mix", 0.25}};
// flanger
constexpr V fl_drums_jet[] = {
    {"delay_ms", 1.5}, {"rate_hz", 0.15}, {"depth", 0.9}, {"feedback", 0.7}, {"mix", 0.5}};
constexpr V fl_guitar[] = {
    {"delay_ms", 2.5}, {"rate_hz", 0.3}, {"depth", 0.8}, {"feedback", 0.5}, {"mix", 0.5}};
// 0.05 Hz means 20 s for one cycle, ten bars of 4/4 at 120 BPM, which suits a long build. It is
// also the one flanger row that sets no delay_ms and turns on through_zero instead.
constexpr V fl_riser[] = {
    {"through_zero", 1}, {"rate_hz", 0.05}, {"depth", 1}, {"feedback", 0.6}, {"mix", 0.5}};
constexpr V fl_vocal[] = {{"delay_ms", 1}, {"rate_hz", 0.5}, {"depth", 0.5}, {"feedback", 0.8}, {"mix", 0.3}};
constexpr V fl_bass[] = {{"delay_ms", 3}, {"rate_hz", 0.1}, {"depth", 0.6}, {"spread", 90}, {"mix", 0.35}};
// tremolo
constexpr V tr_guitar[] = {{"rate_hz", 5}, {"depth", 0.6}, {"shape", 0}};
// Half a beat is an eighth note. The phase of 180 degrees sets the two sides against each other,
// so one rises as the other falls and the tremolo becomes a pan; at 0 both sides would dip
// together. The slow pan row uses the same phase.
constexpr V tr_keys_pan[] = {{"sync", 0.5}, {"depth", 0.7}, {"phase", 180}};
// A quarter of a beat is a sixteenth, 125 ms at 120 BPM. The chop needs both the square shape and
// the depth of 1: with less depth the pad would still be heard in the gaps.
constexpr V tr_pad_chop[] = {{"sync", 0.25}, {"depth", 1}, {"shape", 1}};
constexpr V tr_ep_pan[] = {{"rate_hz", 0.8}, {"depth", 0.5}, {"phase", 180}};
// A third of a beat is one note of an eighth triplet, about 167 ms at 120 BPM. The quotient lets
// three pulses fill a beat to within rounding; 0.33 would fall short by a hundredth of a beat each
// beat.
constexpr V tr_synth_pulse[] = {{"sync", 1.0 / 3.0}, {"depth", 0.8}, {"shape", 1}};
// single-device rows
constexpr V tra_more_snap[] = {{"attack_db", 5}, {"sustain_db", -3}};
// The lows stay in the middle so that they do not cancel when the two channels are summed to mono.
// The description names the 120 Hz, so change both together.
constexpr V img_wide_mono[] = {{"width", 1.3}, {"mono_below", 120}};
// A ceiling of -1 dB is about 0.89 of full scale. With 3 dB of gain in front of it, peaks above -4
// dB reach the ceiling. Both master chains and the podcast chain end with this array, and the
// descriptions of the two masters quote the -1 dB.
constexpr V lim_streaming[] = {{"gain_db", 3}, {"ceiling_db", -1}, {"release_ms", 120}};
constexpr V amp_clean[] = {{"model", 0}, {"gain_db", 12}, {"treble", 1}, {"level_db", -8}};
constexpr V amp_crunch[] = {{"model", 1}, {"gain_db", 26}, {"mid", 2}, {"level_db", -12}};
// fet
constexpr V fet_peak_catcher[] = {{"input_db", 8}, {"output_db", -2}, {"attack_us", 400}, {"release_ms", 120},
                                  {"ratio", 4},    {"all", 0},        {"mix", 1}};
// The attack is in microseconds and the release in milliseconds: 60 is 0.06 ms. An attack copied
// from a compressor row would be wrong by a factor of 1000, since 30 ms is 30000 here.
constexpr V fet_rap_aggressive[] = {{"input_db", 16},   {"output_db", -6}, {"attack_us", 60},
                                    {"release_ms", 80}, {"ratio", 8},      {"all", 0},
                                    {"mix", 1}};
constexpr V fet_rock_upfront[] = {{"input_db", 14},    {"output_db", -5}, {"attack_us", 250},
                                  {"release_ms", 150}, {"ratio", 12},     {"all", 0},
                                  {"mix", 1}};
// The two rows with `all` at 1 set no ratio, because the all-buttons setting of the description
// stands in for it; the other fet rows set one. The output is pulled down by 10 dB against 24 dB
// of input drive.
constexpr V fet_drum_smash[] = {{"input_db", 24}, {"output_db", -10}, {"all", 1}, {"mix", 0.35}};
constexpr V fet_bass_control[] = {{"input_db", 10}, {"attack_us", 300}, {"release_ms", 200}, {"ratio", 4}};
constexpr V fet_room_crush[] = {{"input_db", 30}, {"output_db", -14}, {"all", 1}, {"mix", 0.5}};
constexpr V fet_snare_snap[] = {{"input_db", 12}, {"attack_us", 800}, {"release_ms", 60}, {"ratio", 8}};
// opto
constexpr V opto_smooth[] = {
    {"peak_reduction", 0.45}, {"gain_db", 4}, {"limit", 0}, {"warmth", 0.3}, {"mix", 1}};
// The opto rows have no threshold: peak_reduction sets how hard they work. The makeup gain goes up
// along with it, from 0.25 with 2 dB in the bus row to 0.6 with 7 dB in the podcast row. Raising
// the reduction alone would make the sound quieter.
constexpr V opto_silky[] = {
    {"peak_reduction", 0.55}, {"gain_db", 5}, {"limit", 0}, {"warmth", 0.45}, {"mix", 1}};
constexpr V opto_podcast[] = {
    {"peak_reduction", 0.6}, {"gain_db", 7}, {"limit", 1}, {"warmth", 0.15}, {"mix", 1}};
constexpr V opto_bass[] = {{"peak_reduction", 0.5}, {"gain_db", 5}, {"warmth", 0.4}};
constexpr V opto_acoustic[] = {{"peak_reduction", 0.35}, {"gain_db", 3}, {"warmth", 0.2}};
constexpr V opto_gentle_bus[] = {{"peak_reduction", 0.25}, {"gain_db", 2}, {"warmth", 0.2}};
// buscomp
constexpr V bc_mix_glue[] = {{"threshold_db", -14}, {"ratio", 2},        {"attack_ms", 30},
                             {"release_s", 0.3},    {"auto_release", 1}, {"makeup_db", 1}};
// The release is in seconds and the attack in milliseconds: 0.1 is 100 ms. auto_release is
// switched off because the description promises a fixed, fast release, which an automatic one
// would override.
constexpr V bc_drum_slam[] = {{"threshold_db", -24}, {"ratio", 4},     {"attack_ms", 10}, {"release_s", 0.1},
                              {"auto_release", 0},   {"makeup_db", 5}, {"mix", 1},        {"sc_hpf_hz", 90}};
constexpr V bc_parallel_crunch[] = {
    {"threshold_db", -30}, {"ratio", 10}, {"attack_ms", 1}, {"makeup_db", 8}, {"mix", 0.4}};
// sc_hpf_hz filters what the detector hears and not the sound itself, so a kick's low end makes
// the compressor work less and is still heard in full.
constexpr V bc_master_gentle[] = {
    {"threshold_db", -10}, {"ratio", 2},       {"attack_ms", 30}, {"release_s", 0.6},
    {"auto_release", 1},   {"makeup_db", 0.5}, {"mix", 1},        {"sc_hpf_hz", 60}};
constexpr V bc_vocal_bus[] = {
    {"threshold_db", -16}, {"ratio", 2}, {"attack_ms", 10}, {"release_s", 0.2}, {"makeup_db", 1.5}};
// clipper
constexpr V clip_drum_bus[] = {
    {"input_db", 6}, {"ceiling_db", -1}, {"shape", 0.15}, {"output_db", 0}, {"delta", 0}};
constexpr V clip_master_pre[] = {
    {"input_db", 2}, {"ceiling_db", -0.5}, {"shape", 0.4}, {"output_db", 0}, {"delta", 0}};
// With 4 dB of input gain, peaks above -7 dB meet the ceiling of -3. The 2 dB of output gain then
// lifts that top to -1 dB, so the bass stays loud although its peaks are cut.
constexpr V clip_808[] = {
    {"input_db", 4}, {"ceiling_db", -3}, {"shape", 0.6}, {"output_db", 2}, {"delta", 0}};
constexpr V clip_transparent[] = {{"input_db", 0}, {"ceiling_db", -0.3}, {"shape", 0.7}};
constexpr V clip_hard_drums[] = {{"input_db", 9}, {"ceiling_db", -1}, {"shape", 0}};
// tubeeq
constexpr V teq_kick_weight[] = {
    {"low_freq", 1}, {"low_boost_db", 5}, {"low_atten_db", 2}, {"high_boost_db", 0}};
// Boosts and cuts the same low band at once, like the kick row above, but here the cut is the
// larger: 4 dB against 3, where the kick has 2 against 5. That is the weight without the boom.
constexpr V teq_808_tight[] = {
    {"low_freq", 1}, {"low_boost_db", 3}, {"low_atten_db", 4}, {"high_boost_db", 0}};
// The frequency values are switch positions and not Hz: by the descriptions, high_freq 5 is 12 k
// here and 4 is 10 k in the silky row. Writing 12000 here would not fit the scale of the other
// rows.
constexpr V teq_pop_air[] = {{"low_freq", 3},        {"low_boost_db", 0},    {"low_atten_db", 2},
                             {"high_freq", 5},       {"high_boost_db", 5},   {"high_bw", 0.7},
                             {"high_atten_freq", 2}, {"high_atten_db", 1.5}, {"drive", 0.3}};
constexpr V teq_rnb_silky[] = {{"low_freq", 3},        {"low_boost_db", 0},  {"low_atten_db", 1},
                               {"high_freq", 4},       {"high_boost_db", 4}, {"high_bw", 0.9},
                               {"high_atten_freq", 1}, {"high_atten_db", 2}, {"drive", 0.35}};
constexpr V teq_mix_sheen[] = {{"low_boost_db", 1}, {"high_freq", 5}, {"high_boost_db", 2}, {"drive", 0.2}};
constexpr V teq_master_smile[] = {{"low_freq", 1},      {"low_boost_db", 1.5},  {"low_atten_db", 1},
                                  {"high_freq", 6},     {"high_boost_db", 1.5}, {"high_bw", 1},
                                  {"high_atten_db", 0}, {"drive", 0.15}};
// retro
constexpr V ret_lofi_keys[] = {{"noise", 0.25},         {"noise_type", 0},  {"wobble", 0.35},
                               {"wobble_rate_hz", 0.5}, {"distort", 0.15},  {"digital", 0},
                               {"space", 0.15},         {"magnetic", 0.35}, {"tone", -0.35}};
// 12 bits give 4096 amplitude levels, against 65536 at 16 bits, which is where the sampler grit
// comes from. `digital` and `bits` are set together here.
constexpr V ret_dusty_sample[] = {{"noise", 0.3}, {"digital", 0.5}, {"bits", 12}, {"tone", -0.3}};
constexpr V ret_cassette[] = {{"noise", 0.2}, {"noise_type", 1}, {"wobble", 0.3}, {"magnetic", 0.5}};
constexpr V ret_warped_vinyl[] = {{"noise", 0.4}, {"wobble", 0.7}, {"wobble_rate_hz", 0.4}, {"tone", -0.2}};
constexpr V ret_broken_radio[] = {{"noise", 0.5}, {"noise_type", 2}, {"distort", 0.5}, {"tone", 0.6}};
constexpr V ret_old_record[] = {{"noise", 0.2}, {"noise_type", 0}, {"wobble", 0.15}, {"distort", 0.2},
                                {"space", 0.2}, {"magnetic", 0.3}, {"tone", 0.35},   {"mix", 0.85}};
constexpr V ret_subtle_vibe[] = {{"noise", 0.05}, {"wobble", 0.1}, {"magnetic", 0.2}, {"mix", 0.6}};
// bassenh
constexpr V be_kick_phones[] = {{"freq", 80}, {"harmonics", 0.6}, {"bass_db", 0}};
// Small speakers hardly play the lowest notes, but the ear fills in a missing low tone from its
// harmonics: a 50 Hz note is still heard as such from 100, 150 and 200 Hz. So the harmonics can be
// strong while bass_db takes 3 dB off for headroom.
constexpr V be_808_small[] = {{"freq", 120}, {"harmonics", 0.75}, {"bass_db", -3}};
constexpr V be_bass_lift[] = {{"freq", 100}, {"harmonics", 0.45}, {"bass_db", 1}};
constexpr V be_mix_laptop[] = {{"freq", 90}, {"harmonics", 0.3}, {"bass_db", 0}};

// A name may repeat under another type, as "Podcast Voice" does for rider and opto, but of two
// rows with the same type and name fx_preset would find just the first. The chain steps below
// repeat the type, name and array of rows in this table, and the compiler does not compare them. A
// renamed row, or one given another array, therefore needs the same change in the steps.
constexpr FxPreset FX_PRESETS[] = {
    {"eq", "Vocal Clarity", "vocal eq presence air", "Low cut at 90 Hz, less mud, a lift at 4 k and air",
     eq_vocal_clarity},
    {"eq", "Kick Shape", "kick eq drums punch", "Sub weight at 60 Hz, the box out at 350 and click at 3.5 k",
     eq_kick_shape},
    {"eq", "Clean Low End", "eq low cut guitar keys mud",
     "Low cut at 110 Hz and a dip at 250 for anything that is not bass", eq_clean_low_end},
    {"eq", "Master Polish", "master eq tilt air", "Half a dB of low shelf and a gentle top lift",
     eq_master_polish},
    {"compressor", "Vocal Leveler", "vocal compressor smooth", "3:1, medium attack, evens out a performance",
     comp_vocal_leveler},
    {"compressor", "Drum Punch", "drums compressor punch snare kick",
     "Slow attack lets the hit through, fast release", comp_drum_punch},
    {"compressor", "Bus Glue", "bus compressor glue mix", "2:1 with a soft knee, a couple of dB at most",
     comp_bus_glue},
    {"compressor", "Bass Hold", "bass compressor even", "Keeps a bass line at one level", comp_bass_hold},
    {"compressor", "Parallel Smash", "compressor parallel drums smash",
     "Crushed hard and blended in underneath", comp_parallel_smash},
    {"gate", "Tight Drum Gate", "gate drums tom snare tight", "Shuts fast between hits to cut the spill",
     gate_tight_drum},
    {"gate", "Gentle Noise Gate", "gate vocal noise", "Turns the room down between phrases",
     gate_gentle_noise},
    {"deesser", "Soft De-ess", "vocal deesser sibilance", "A few dB off the esses", deess_soft},
    {"vocoder", "Robot Lead", "vocoder robot classic lead vocal siren",
     "The classic: one saw note on the sung melody, twelve bands", voc_robot_lead},
    {"vocoder", "Instant Choir", "vocoder choir harmony stack background vocals siren",
     "Chords from the key that move only when the melody leaves them, wide and slow: a backing choir with no "
     "setup",
     voc_instant_choir},
    {"vocoder", "Talkbox Lead", "vocoder talkbox funk lead tube siren",
     "Narrow pulse with a bright mouth, gliding between notes like a played lead", voc_talkbox},
    {"vocoder", "Whisper", "vocoder whisper noise breath ghost siren",
     "All breath and no notes: the words as a whisper", voc_whisper},
    {"vocoder", "Deep Machine", "vocoder deep low giant dark robot siren",
     "An octave under with a bigger mouth: fifths on the chord roots the melody implies", voc_deep_machine},
    {"vocoder", "Words Through A Chord", "vocoder pad chord held rhythm seventh siren",
     "One held seventh chord that the words pulse through; move root to follow the song", voc_words_chord},
    {"vocoder", "Played From Keys", "vocoder midi keys keyboard played chords siren",
     "The carrier plays the notes you play or another track's part; silent between notes", voc_played_keys},
    {"vocoder", "Vintage Eight Band", "vocoder vintage eight band square raw electro siren",
     "Eight ringing bands and a square wave: raw, electro, barely words", voc_vintage_eight},
    {"vocoder", "Another Track Speaks", "vocoder sidechain carrier pad guitar external siren",
     "For a carrier from another track (pick it under Carrier): levels it hard so any pad or guitar speaks",
     voc_another_track},
    {"chop", "Pitched Hook", "chop vocal chops hook pop pitched instrument",
     "Clean cuts in tune with the keys, a little delay and room: the pop vocal chop", chop_pitched_hook},
    {"chop", "Stutter Chops", "chop vocal chops stutter dubstep brostep riddim instrument",
     "Sixteenth retriggers, squashed and driven: the aggressive dubstep vocal chop", chop_stutter},
    {"chop", "Future Bass Lead", "chop vocal chops future bass lead glide wide instrument",
     "A mono, gliding vocal lead, wide with a big hall behind it", chop_future_bass},
    {"chop", "Vocal Pluck", "chop vocal chops pluck tropical house melodic oneshot instrument",
     "Short one-shot cuts with ping-pong repeats: tropical and melodic house", chop_vocal_pluck},
    {"chop", "Wobble Vox", "chop vocal chops wobble growl dubstep filter lfo instrument",
     "Looped cuts through a resonant low-pass on an eighth-note wobble, crushed: growly", chop_wobble_vox},
    {"chop", "Lo-Fi Chops", "chop vocal chops lofi crushed dark tape instrument",
     "Crushed, dark and loose, with a small room", chop_lofi},
    {"chop", "Raw Pads", "chop vocal chops raw pads dry slices instrument",
     "Every key its own cut, as recorded: no effects", chop_raw_pads},
    {"voice", "Deeper Male Voice", "voice deeper male pitch", "Three semitones down, formants a little lower",
     voice_deeper_male},
    {"voice", "Chipmunk", "voice chipmunk high fun", "An octave up", voice_chipmunk},
    {"voice", "Robot Voice", "voice robot monotone", "One held note, robotic", voice_robot},
    {"voice", "Male to Female", "voice male female gender", "Pitch and formants up", voice_male_female},
    {"voice", "Female to Male", "voice female male gender", "Pitch and formants down", voice_female_male},
    {"voice", "Octave-Down Double", "voice octave double thick", "An octave below, blended in",
     voice_octave_down},
    {"voice", "Gritty Character Vocal", "voice gritty character drive", "Driven, a touch darker",
     voice_gritty},
    {"resonance", "Harsh Female Vocal 3-5 kHz", "resonance harsh vocal female bright smooth",
     "Narrow cuts on whatever rings between 3 and 5 kHz", res_harsh_female},
    {"resonance", "Harsh Male Vocal 2-4 kHz", "resonance harsh vocal male rap nasal",
     "Tames the ringing upper mids of a pushed male voice", res_harsh_male},
    {"resonance", "Boxy Room Vocal", "resonance boxy room mud vocal podcast",
     "Dynamic dips on the room tones between 200 and 800 Hz", res_boxy_room},
    {"resonance", "Cymbal Fizz", "resonance cymbal hats fizz drums", "Smooths the ringing top of cymbals",
     res_cymbal_fizz},
    {"resonance", "Bright Electric Guitar", "resonance guitar bright harsh", "Takes the pick's edge off",
     res_bright_guitar},
    {"resonance", "Master De-harsh", "resonance master mix bus harsh gentle",
     "A light touch across the whole top end of a mix", res_master_deharsh},
    {"rider", "Lead Vocal", "rider lead vocal level ride pop", "Phrase-speed rides, 6 dB either way",
     rider_lead},
    {"rider", "Rap Vocal", "rider rap vocal fast words hip hop", "Quicker rides that follow words",
     rider_rap},
    {"rider", "R&B Vocal", "rider r&b soul vocal smooth dynamic",
     "Slower, gentler rides that keep the dynamics", rider_rnb},
    {"rider", "Podcast Voice", "rider podcast speech dialogue voice over",
     "Evens out a talker who leans in and out, up to 9 dB", rider_podcast},
    {"rider", "Backing Vocals", "rider backing vocals bvs", "Slow rides that keep the backing steady",
     rider_backing},
    {"halftime", "Halftime Drop", "halftime drop slow", "Everything at half speed", ht_drop},
    {"halftime", "Halftime Last Bar", "halftime last bar fill", "Half speed over one bar", ht_last_bar},
    {"halftime", "1/16 Stutter", "stutter sixteenth repeat", "Sixteenth-note repeats", ht_stutter16},
    {"halftime", "1/32 Stutter Fill", "stutter fill thirty-second", "A quick roll for the end of a phrase",
     ht_stutter32},
    {"halftime", "Tape Stop Ending", "tape stop ending", "Slows down to a stop", ht_tape_stop},
    {"halftime", "Reverse Swell", "reverse swell riser", "Played backwards into the next bar", ht_reverse},
    {"saturator", "Tape Warmth", "saturator warm tape", "Light drive with the top rolled off",
     sat_tape_warmth},
    {"saturator", "Crunch", "saturator drive dirty", "Obvious drive for drums or a vocal effect", sat_crunch},
    {"saturator", "Rap vocal - grit", "vocal rap saturator grit aggressive",
     "Pentode bite blended in, lows kept clean", sat_rap_grit},
    {"saturator", "R&B vocal - warm", "vocal rnb saturator warm tube", "Tube preamp warmth, slightly darker",
     sat_rnb_warm},
    {"saturator", "Drums - crush parallel", "drums saturator parallel crush smash",
     "Transistor crush on a third of the signal", sat_drums_crush},
    {"saturator", "Bass - warmth", "bass 808 saturator tape warm",
     "Tape saturation and head bump, top rolled off", sat_bass_warmth},
    {"saturator", "Synth - fizz", "synth saturator fuzz fizz", "Fuzz blended in for edge", sat_synth_fizz},
    {"saturator", "Lo-fi - edge", "lofi saturator clip dark", "Hard clipping with a dark top", sat_lofi_edge},
    {"saturator", "Mix bus - console glue", "mix bus saturator console glue",
     "A little console weight on the mix", sat_console},
    {"delay", "Rap vocal - slap", "delay slap vocal rap short tape",
     "One quick, slightly worn repeat that thickens a dry vocal", dly_rap_slap},
    {"delay", "Pop vocal - 1/4 dotted throw", "delay dotted throw vocal pop long duck",
     "Dotted-quarter repeats that duck under the singing and bloom after the last word", dly_pop_throw},
    {"delay", "Trap ad-lib throw", "delay throw trap adlib eighth ping pong duck",
     "Eighth-note ping-pong for ad-libs, ducked so it only speaks in the gaps", dly_trap_throw},
    {"delay", "Dub tape echo", "delay tape dub reggae saturated long",
     "Dotted-eighth tape repeats that darken, warble and pile up", dly_dub_tape},
    {"delay", "Wide ping-pong - 1/8", "delay ping pong wide eighth", "Eighth notes bouncing wide",
     dly_ping_pong},
    {"delay", "Vocal doubler - thickener", "delay doubler vocal thick short", "A very short wide copy",
     dly_doubler},
    {"delay", "Space echo - three heads", "delay space echo tape heads", "Three tape heads, dotted eighths",
     dly_space_echo},
    {"delay", "Guitar - analog echo", "delay analog guitar dark", "Dark analog repeats behind a guitar",
     dly_guitar_analog},
    {"reverb", "R&B vocal - lush plate", "reverb plate vocal rnb lush smooth",
     "Smooth plate with a little pre-delay that blooms between phrases", rev_lush_plate},
    {"reverb", "Rap vocal - tight plate", "reverb plate vocal rap short",
     "Short, bright plate: space without washing out the words", rev_tight_plate},
    {"reverb", "Ballad hall", "reverb hall long ballad vocal strings piano",
     "Long, dark hall for slow songs, strings and piano", rev_ballad_hall},
    {"reverb", "Drum room", "reverb room drums short", "A tight room around a kit", rev_drum_room},
    {"reverb", "Snare chamber", "reverb chamber snare drums dense",
     "Dense, warm chamber that makes a snare bigger", rev_snare_chamber},
    {"reverb", "Endless pad space", "reverb space pad endless ambient", "A tail that hardly ends",
     rev_endless_pad},
    {"reverb", "Ambient wash", "reverb ambient wash space", "A big, soft wash", rev_ambient_wash},
    {"reverb", "Guitar small room", "reverb room short guitar amp",
     "A little air around an amp or a dry instrument", rev_guitar_room},
    {"chorus", "Wide Doubler", "chorus wide double", "Slow and shallow, mostly width", cho_wide_doubler},
    {"chorus", "Lush Chorus", "chorus lush pad guitar", "The obvious kind", cho_lush},
    {"phaser", "Guitar - slow swirl", "phaser guitar slow swirl", "A slow four-stage swirl", ph_guitar},
    {"phaser", "Keys - electric piano phase", "phaser keys electric piano",
     "The classic electric piano phase", ph_keys},
    {"phaser", "Synth pad - deep sweep", "phaser synth pad deep sweep", "Many stages, slow and deep", ph_pad},
    {"phaser", "Drum bus - 1/4 phase", "phaser drums bus sync", "A sweep locked to the beat", ph_drums},
    {"phaser", "Vocal - subtle movement", "phaser vocal subtle", "Barely there, keeps a vocal moving",
     ph_vocal},
    {"flanger", "Drums - jet sweep", "flanger drums jet sweep", "The jet plane over a drum loop",
     fl_drums_jet},
    {"flanger", "Guitar - classic flange", "flanger guitar classic", "The classic pedal", fl_guitar},
    {"flanger", "Riser - through-zero", "flanger riser through zero", "A through-zero sweep for builds",
     fl_riser},
    {"flanger", "Vocal - metallic", "flanger vocal metallic", "A metallic ring on a voice", fl_vocal},
    {"flanger", "Bass - slow wide flange", "flanger bass slow wide", "Slow and wide, keeps the low end",
     fl_bass},
    {"tremolo", "Guitar - vintage tremolo", "tremolo guitar vintage amp", "The amp's own tremolo", tr_guitar},
    {"tremolo", "Keys - 1/8 auto-pan", "tremolo autopan keys eighth", "Eighth notes from side to side",
     tr_keys_pan},
    {"tremolo", "Pad - 1/16 chop", "tremolo chop pad sixteenth gate", "Square sixteenths that chop a pad",
     tr_pad_chop},
    {"tremolo", "Electric piano - slow pan", "tremolo autopan electric piano slow",
     "A slow pan across the stereo", tr_ep_pan},
    {"tremolo", "Synth - 1/8 triplet pulse", "tremolo synth triplet pulse", "Triplet pulses on a held synth",
     tr_synth_pulse},
    {"transient", "More Snap", "transient drums attack", "Harder hits, shorter ring", tra_more_snap},
    {"imager", "Wide, Mono Lows", "imager wide master",
     "Wider top with everything under 120 Hz in the middle", img_wide_mono},
    {"limiter", "Streaming Ceiling", "limiter master loud", "Catches peaks at -1 dB", lim_streaming},
    {"amp", "Clean Amp", "amp guitar clean", "Clean with a little sparkle", amp_clean},
    {"amp", "Crunch Amp", "amp guitar crunch rock", "Breaking up", amp_crunch},
    {"fet", "Vocal Peak Catcher", "fet vocal peaks fast first compressor",
     "First in a vocal chain: grabs the loud syllables, 3-6 dB on peaks, before a smoother leveller",
     fet_peak_catcher},
    {"fet", "Rap Vocal - Aggressive", "fet rap hip hop vocal aggressive upfront",
     "Fast and hard at 8:1, pins a rap vocal to the front with some bite", fet_rap_aggressive},
    {"fet", "Rock Vocal - Upfront", "fet rock vocal loud dense",
     "12:1 with a medium attack: dense, loud and a little gritty", fet_rock_upfront},
    {"fet", "Drum Smash (Parallel)", "fet drums smash parallel all buttons",
     "All buttons in, blended under the kit", fet_drum_smash},
    {"fet", "Bass Control", "fet bass control even", "Holds a bass steady with some bite", fet_bass_control},
    {"fet", "Room Crush", "fet room mics crush drums", "Room mics crushed flat", fet_room_crush},
    {"fet", "Snare Snap", "fet snare snap attack", "A slow attack that lets the crack through",
     fet_snare_snap},
    {"opto", "Vocal Leveller - Smooth", "opto vocal level smooth after fet",
     "Evens out a whole performance without hearing it work; second after a fast compressor", opto_smooth},
    {"opto", "R&B Vocal - Silky", "opto rnb soul vocal smooth warm",
     "Deeper, slow levelling with a little more tube warmth", opto_silky},
    {"opto", "Podcast Voice", "opto podcast voice spoken dialogue broadcast",
     "Limit mode holds speech at one level, clean", opto_podcast},
    {"opto", "Bass Smoother", "opto bass smooth even", "Slow levelling for a bass line", opto_bass},
    {"opto", "Acoustic Guitar", "opto acoustic guitar gentle", "Gentle levelling that keeps the strum alive",
     opto_acoustic},
    {"opto", "Gentle Bus", "opto bus gentle glue", "A little glue on a group", opto_gentle_bus},
    {"buscomp", "Mix Glue 2 dB", "bus compressor mix glue", "Two dB of glue on the mix", bc_mix_glue},
    {"buscomp", "Drum Bus Slam", "bus compressor drums slam punch",
     "4:1, 10 ms attack, fastest release: drums that hit and breathe", bc_drum_slam},
    {"buscomp", "Parallel Crunch", "bus compressor parallel crunch drums",
     "Heavy compression blended underneath", bc_parallel_crunch},
    {"buscomp", "Master Gentle", "bus compressor master mastering gentle",
     "2:1 with the low end kept out of the detector: a dB of control on a master", bc_master_gentle},
    {"buscomp", "Vocal Bus Glue", "bus compressor vocal group glue", "Holds a stack of vocals together",
     bc_vocal_bus},
    {"clipper", "Drum Bus Clip", "clipper drums bus transient loud",
     "Nearly hard clip: takes the tips off drum hits for a louder bus", clip_drum_bus},
    {"clipper", "Master Pre-Limiter", "clipper master mastering before limiter loud",
     "Before the limiter: shaves the fastest peaks so the limiter works less", clip_master_pre},
    {"clipper", "808 Tamer", "clipper 808 bass sub trap",
     "Soft knee 3 dB down: an 808 that stays loud without poking out", clip_808},
    {"clipper", "Transparent Peak Shave", "clipper transparent peaks gentle",
     "Soft, barely heard peak shaving", clip_transparent},
    {"clipper", "Hard Clip - Loud Drums", "clipper hard drums loud", "Driven into a hard clip",
     clip_hard_drums},
    {"tubeeq", "Kick - weight", "tube eq kick weight low", "Boost and cut at the same low frequency",
     teq_kick_weight},
    {"tubeeq", "808 / bass - tight low end", "tube eq 808 bass tight", "Weight without the boom",
     teq_808_tight},
    {"tubeeq", "Pop vocal - air", "vocal tube eq air bright pop", "Silky lift at 12 k, a little low cleanup",
     teq_pop_air},
    {"tubeeq", "R&B vocal - silky top", "vocal tube eq smooth silky rnb",
     "Broad 10 k boost with the harsh very top shelved back", teq_rnb_silky},
    {"tubeeq", "Mix bus - sheen", "tube eq mix bus sheen", "A little sheen on the whole mix", teq_mix_sheen},
    {"tubeeq", "Master - gentle smile", "master tube eq smile gentle",
     "A dB and a half at each end, barely any drive", teq_master_smile},
    {"retro", "Lo-fi hip hop keys", "lofi keys piano retro vinyl wobble",
     "Crackle, slow wobble, tape and a dark top", ret_lofi_keys},
    {"retro", "Dusty sample", "retro dusty sample crushed", "A sampler's grit and dust", ret_dusty_sample},
    {"retro", "Cassette", "retro cassette tape wobble", "A worn cassette", ret_cassette},
    {"retro", "Warped vinyl", "retro vinyl warped wobble", "A record left in the sun", ret_warped_vinyl},
    {"retro", "Broken radio", "retro radio broken distort", "A small, broken radio", ret_broken_radio},
    {"retro", "Vocal - old record", "vocal retro vintage record",
     "A voice from an old record: crackle, thin top, small room", ret_old_record},
    {"retro", "Subtle vibe", "retro subtle vibe tape", "Just a hint of age", ret_subtle_vibe},
    {"bassenh", "Kick - hits on phones", "bass enhancer kick phone",
     "Harmonics so the kick reads on small speakers", be_kick_phones},
    {"bassenh", "808 - small speakers", "808 bass enhancer phone laptop",
     "Strong harmonics, a little less sub for headroom", be_808_small},
    {"bassenh", "Bass line - lift", "bass enhancer bass line lift", "A bass line that speaks on any speaker",
     be_bass_lift},
    {"bassenh", "Mix bus - laptop help", "bass enhancer mix bus laptop",
     "A touch of low-end help for the mix", be_mix_laptop},
};
// Stops the build when a row is added or lost and this number is not changed with it. It checks
// the count and nothing about names, types or values.
static_assert(std::size(FX_PRESETS) == 139);

// The steps read in signal order. The de-esser follows the compressor, since compression brings
// the esses up. Where a chain has both a delay and a reverb, the delay comes first, so that its
// repeats sit in the same space as the voice.
constexpr ChainStep ch_vocal[] = {{"eq", "Vocal Clarity", eq_vocal_clarity},
                                  {"compressor", "Vocal Leveler", comp_vocal_leveler},
                                  {"deesser", "", deess_soft},
                                  {"delay", "Rap vocal - slap", dly_rap_slap},
                                  {"reverb", "R&B vocal - lush plate", rev_lush_plate}};
// The fast compressor stands before the slow one, as the descriptions of both presets ask. Turned
// round, the slow one would meet the raw peaks and hold the level down after each of them.
constexpr ChainStep ch_vocal_two[] = {{"eq", "Vocal Clarity", eq_vocal_clarity},
                                      {"fet", "Vocal Peak Catcher", fet_peak_catcher},
                                      {"opto", "Vocal Leveller - Smooth", opto_smooth},
                                      {"deesser", "", deess_soft},
                                      {"reverb", "Rap vocal - tight plate", rev_tight_plate}};
// The three words of the description map onto steps: the low cut makes the voices thinner, the 5:1
// compressor flatter and the chorus wider.
constexpr ChainStep ch_backing[] = {{"eq", "Clean Low End", eq_clean_low_end},
                                    {"compressor", "Bass Hold", comp_bass_hold},
                                    {"chorus", "Wide Doubler", cho_wide_doubler},
                                    {"reverb", "R&B vocal - lush plate", rev_lush_plate}};
// Tape saturation tends to round off the attacks, so the transient step comes after it and brings
// them back.
constexpr ChainStep ch_drum_bus[] = {{"compressor", "Drum Punch", comp_drum_punch},
                                     {"saturator", "Tape Warmth", sat_tape_warmth},
                                     {"transient", "More Snap", tra_more_snap}};
constexpr ChainStep ch_bass[] = {{"compressor", "Bass Hold", comp_bass_hold},
                                 {"saturator", "Tape Warmth", sat_tape_warmth}};
constexpr ChainStep ch_guitar[] = {{"amp", "Crunch Amp", amp_crunch},
                                   {"eq", "Clean Low End", eq_clean_low_end},
                                   {"reverb", "Guitar small room", rev_guitar_room}};
constexpr ChainStep ch_keys_pads[] = {{"eq", "Clean Low End", eq_clean_low_end},
                                      {"chorus", "Lush Chorus", cho_lush},
                                      {"reverb", "Ballad hall", rev_ballad_hall}};
// The limiter has to stay last: a step after it could add level and push peaks over the ceiling.
// The same holds for the podcast and loud master chains, which also end with it.
constexpr ChainStep ch_master[] = {{"eq", "Master Polish", eq_master_polish},
                                   {"compressor", "Bus Glue", comp_bus_glue},
                                   {"imager", "Wide, Mono Lows", img_wide_mono},
                                   {"limiter", "", lim_streaming}};
// The rider comes first, as in the other chains that have one. It evens out the words before the
// fast compressor, whose reduction depends on the level it receives; placed later, it would ride
// an already flattened signal.
constexpr ChainStep ch_rap[] = {{"rider", "Rap Vocal", rider_rap},
                                {"resonance", "Harsh Male Vocal 2-4 kHz", res_harsh_male},
                                {"fet", "Rap Vocal - Aggressive", fet_rap_aggressive},
                                {"saturator", "Rap vocal - grit", sat_rap_grit},
                                {"opto", "Vocal Leveller - Smooth", opto_smooth},
                                {"deesser", "", deess_soft},
                                {"tubeeq", "Pop vocal - air", teq_pop_air},
                                {"delay", "Rap vocal - slap", dly_rap_slap},
                                {"reverb", "Rap vocal - tight plate", rev_tight_plate}};
constexpr ChainStep ch_trap_adlibs[] = {
    {"eq", "Clean Low End", eq_clean_low_end},       {"fet", "Rap Vocal - Aggressive", fet_rap_aggressive},
    {"saturator", "Rap vocal - grit", sat_rap_grit}, {"imager", "Wide, Mono Lows", img_wide_mono},
    {"delay", "Trap ad-lib throw", dly_trap_throw},  {"reverb", "Rap vocal - tight plate", rev_tight_plate}};
// Here the de-esser follows the equaliser that lifts the top, so it also catches the esses that
// lift makes louder; the ballad chain does the same. The rap and pop chains de-ess first and add
// the air afterwards.
constexpr ChainStep ch_rnb[] = {{"rider", "R&B Vocal", rider_rnb},
                                {"opto", "R&B Vocal - Silky", opto_silky},
                                {"saturator", "R&B vocal - warm", sat_rnb_warm},
                                {"tubeeq", "R&B vocal - silky top", teq_rnb_silky},
                                {"deesser", "", deess_soft},
                                {"delay", "Pop vocal - 1/4 dotted throw", dly_pop_throw},
                                {"reverb", "R&B vocal - lush plate", rev_lush_plate}};
// The resonance step stands in front of the compressors, so a ringing note is tamed before it can
// trigger them.
constexpr ChainStep ch_pop[] = {{"resonance", "Harsh Female Vocal 3-5 kHz", res_harsh_female},
                                {"fet", "Vocal Peak Catcher", fet_peak_catcher},
                                {"opto", "Vocal Leveller - Smooth", opto_smooth},
                                {"eq", "Vocal Clarity", eq_vocal_clarity},
                                {"deesser", "", deess_soft},
                                {"tubeeq", "Pop vocal - air", teq_pop_air},
                                {"delay", "Pop vocal - 1/4 dotted throw", dly_pop_throw},
                                {"reverb", "R&B vocal - lush plate", rev_lush_plate}};
constexpr ChainStep ch_rock[] = {{"eq", "Vocal Clarity", eq_vocal_clarity},
                                 {"fet", "Rock Vocal - Upfront", fet_rock_upfront},
                                 {"saturator", "Crunch", sat_crunch},
                                 {"opto", "Vocal Leveller - Smooth", opto_smooth},
                                 {"deesser", "", deess_soft},
                                 {"delay", "Rap vocal - slap", dly_rap_slap},
                                 {"reverb", "Snare chamber", rev_snare_chamber}};
// The dotted throw is tied to the tempo, so it grows long in a slow song: 1.5 beats at 70 BPM are
// about 1.29 s.
constexpr ChainStep ch_ballad[] = {{"rider", "Lead Vocal", rider_lead},
                                   {"opto", "R&B Vocal - Silky", opto_silky},
                                   {"tubeeq", "Pop vocal - air", teq_pop_air},
                                   {"deesser", "", deess_soft},
                                   {"delay", "Pop vocal - 1/4 dotted throw", dly_pop_throw},
                                   {"reverb", "Ballad hall", rev_ballad_hall}};
constexpr ChainStep ch_lofi_vocal[] = {{"fet", "Vocal Peak Catcher", fet_peak_catcher},
                                       {"retro", "Vocal - old record", ret_old_record},
                                       {"delay", "Dub tape echo", dly_dub_tape},
                                       {"reverb", "Guitar small room", rev_guitar_room}};
// The rider's gate_db and the gate's threshold are both -48 dB. The rider works in front and may
// raise the level by up to 9 dB, so moving one of the two means checking the other.
constexpr ChainStep ch_podcast[] = {{"rider", "Podcast Voice", rider_podcast},
                                    {"gate", "Gentle Noise Gate", gate_gentle_noise},
                                    {"resonance", "Boxy Room Vocal", res_boxy_room},
                                    {"opto", "Podcast Voice", opto_podcast},
                                    {"eq", "Vocal Clarity", eq_vocal_clarity},
                                    {"deesser", "", deess_soft},
                                    {"limiter", "", lim_streaming}};
// The transient step adds up to 5 dB of attack, so the clipper comes after it; the other way
// round, the new peaks would pass unclipped.
constexpr ChainStep ch_drum_bus_hard[] = {{"buscomp", "Drum Bus Slam", bc_drum_slam},
                                          {"saturator", "Drums - crush parallel", sat_drums_crush},
                                          {"transient", "More Snap", tra_more_snap},
                                          {"clipper", "Drum Bus Clip", clip_drum_bus}};
// Saturation and harmonics both change the peaks, so the clipper stands last and sees the final
// ones.
constexpr ChainStep ch_808[] = {{"saturator", "Bass - warmth", sat_bass_warmth},
                                {"bassenh", "808 - small speakers", be_808_small},
                                {"clipper", "808 Tamer", clip_808}};
constexpr ChainStep ch_lofi_keys[] = {{"eq", "Clean Low End", eq_clean_low_end},
                                      {"retro", "Lo-fi hip hop keys", ret_lofi_keys},
                                      {"reverb", "Guitar small room", rev_guitar_room}};
// The clipper sits right before the limiter, so the fastest peaks are gone when the limiter gets
// the signal. A step put between the two could bring peaks back.
constexpr ChainStep ch_loud_master[] = {
    {"tubeeq", "Master - gentle smile", teq_master_smile}, {"buscomp", "Master Gentle", bc_master_gentle},
    {"resonance", "Master De-harsh", res_master_deharsh},  {"imager", "Wide, Mono Lows", img_wide_mono},
    {"clipper", "Master Pre-Limiter", clip_master_pre},    {"limiter", "", lim_streaming}};

// Chain names are a set of their own and may match effect presets: "Backing Vocals" and "Podcast
// Voice" are rider rows as well. Code that keeps a name alone has to remember which table it came
// from.
constexpr Chain k_chains[] = {
    {"Vocal Chain", "vocal chain lead voice",
     "EQ, leveling, de-ess, a plate and a slap: a lead vocal that sits forward", ch_vocal},
    {"Vocal Chain - Two Compressors", "vocal chain lead fet opto catch level rap pop",
     "EQ, a fast compressor to catch the peaks, a slow one to level it, de-ess and a plate", ch_vocal_two},
    {"Backing Vocals", "vocal chain backing bvs harmony",
     "Thinner, flatter and wider so they sit behind the lead", ch_backing},
    {"Drum Bus", "drums chain bus glue punch", "Glue compression, a little tape and snap for a drum group",
     ch_drum_bus},
    {"Bass Chain", "bass chain di", "Even level and some harmonics so the bass reads on small speakers",
     ch_bass},
    {"Guitar Chain", "guitar chain electric amp", "Crunch amp, low end cleaned up, a short room", ch_guitar},
    {"Keys and Pads", "keys pad chain wide", "Out of the way of the vocal, wide, with a long tail",
     ch_keys_pads},
    {"Master Chain", "master chain mastering loud",
     "Polish EQ, bus glue, width with mono lows, and a limiter at -1 dB", ch_master},
    {"Rap Vocal", "vocal chain rap hip hop lead aggressive upfront",
     "Ride, de-harsh, fast FET grab, grit, opto level, air, a tight slap and plate: loud, forward and clear",
     ch_rap},
    {"Trap Ad-libs", "vocal chain trap adlib ad-lib hype background throw",
     "Cleaned up, crushed and thrown: ad-libs that answer the lead from the sides", ch_trap_adlibs},
    {"R&B Vocal", "vocal chain rnb r&b soul smooth silky lead",
     "Gentle rides, a silky opto, warm tube colour and air, a dotted throw and a lush plate", ch_rnb},
    {"Pop Vocal", "vocal chain pop lead belt bright female male",
     "Harshness smoothed, peaks caught then levelled, clarity and air, a dotted throw and a plate", ch_pop},
    {"Rock Vocal", "vocal chain rock punk grunge lead gritty",
     "Upfront FET, saturation, opto, a slapback and a chamber", ch_rock},
    {"Ballad Vocal", "vocal chain ballad slow piano worship acoustic hall",
     "Natural rides and a smooth opto, air, a long throw and a hall with pre-delay", ch_ballad},
    {"Lo-fi Vocal", "vocal chain lofi lo-fi vintage old record bedroom",
     "Squashed, narrow-band and dusty, with a tape echo", ch_lofi_vocal},
    {"Podcast Voice", "voice chain podcast speech spoken dialogue voiceover",
     "Even level, room noise gated, boxiness tamed, smooth compression and a safe ceiling", ch_podcast},
    {"Drum Bus - Hard", "drums chain bus hip hop trap loud punch clip",
     "Slammed bus comp, parallel crush and a clipper so the drums hit loud without the limiter working",
     ch_drum_bus_hard},
    {"808 Chain", "808 bass chain trap sub phones",
     "Warmth, harmonics that read on phones, and a clipper to keep the peaks in line", ch_808},
    {"Lo-fi Keys", "keys chain lofi lo-fi hip hop chill dusty",
     "Dusty, wobbly keys with low end cleaned and a small room", ch_lofi_keys},
    {"Loud Master", "master chain mastering loud streaming club",
     "Gentle smile, bus glue, mono lows, a pre-limiter clipper and a -1 dB ceiling", ch_loud_master},
};
// A chain added or dropped has to be counted here, as with the effect table.
static_assert(std::size(k_chains) == 20);

}  // namespace

// The spans look straight into constant tables that last for the whole run, so they may be kept
// and read from different threads. Rows come in table order.
std::span<const SynthPreset> synth_presets() noexcept { return SYNTH_PRESETS; }
std::span<const FxPreset> fx_presets() noexcept { return FX_PRESETS; }
std::span<const Chain> chains() noexcept { return k_chains; }

// The comparison is exact and minds upper and lower case: "soft keys" does not find "Soft Keys".
// Without a match the result is null, which the caller must check for.
const SynthPreset* synth_preset(std::string_view name) noexcept {
  for (const SynthPreset& p : SYNTH_PRESETS) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Type and name must both match, because the name alone is not unique: "Podcast Voice" with
// "rider" and with "opto" gives two different rows. The pointer leads into the table and must not
// be freed; it is null when nothing matches.
const FxPreset* fx_preset(std::string_view type, std::string_view name) noexcept {
  for (const FxPreset& p : FX_PRESETS) {
    if (p.type == type && p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace sounds
