/*
 * Holds the table of built-in devices and answers questions put to it by type name: what to
 * construct, which traits a type has, what parameters and state it starts with, and how edits are
 * checked. A row joins a name and its texts to a parameter table, a maker and optional hooks;
 * functions ahead of the table supply such hooks, so one device's peculiarities are reached
 * through its row. builtin_info finds a row for the single-trait, default and merge functions,
 * while create runs its own stricter search. The table is constant and no state is kept between
 * calls; only the maps passed in change.
 */
#include "engine/dsp/registry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "engine/current/setup.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/sampler.h"
#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/builtin/deesser.h"
#include "engine/dsp/builtin/gate.h"
#include "engine/dsp/builtin/limiter.h"
#include "engine/dsp/chop/chop.h"
#include "engine/dsp/classic/buscomp.h"
#include "engine/dsp/classic/clipper.h"
#include "engine/dsp/classic/fet.h"
#include "engine/dsp/classic/opto.h"
#include "engine/dsp/classic/snap.h"
#include "engine/dsp/click.h"
#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/saturator.h"
#include "engine/dsp/current/current.h"
#include "engine/dsp/drums/drums.h"
#include "engine/dsp/echo/echo.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/eq/param_message.h"
#include "engine/dsp/modfx/flanger.h"
#include "engine/dsp/modfx/phaser.h"
#include "engine/dsp/modfx/tremolo.h"
#include "engine/dsp/more/amp.h"
#include "engine/dsp/more/chorus.h"
#include "engine/dsp/more/imager.h"
#include "engine/dsp/more/multiband.h"
#include "engine/dsp/more/transient.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/sampled/player.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/space/reverb.h"
#include "engine/dsp/space/timing.h"
#include "engine/dsp/synth/synth.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/rack/standalone.h"
#include "engine/dsp/tide/tide.h"
#include "engine/dsp/tonecast/tonecast.h"
#include "engine/dsp/tune/tune.h"
#include "engine/dsp/utility.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/synth.h"
#include "engine/dsp/vocal_rhythm/family.h"
#include "engine/dsp/vocoder/vocoder.h"
#include "engine/model/current_state.h"

namespace dsp {
namespace {

// Maker for a device whose class alone decides what is built. The string_view is ignored; it is
// there because makers in the table share one signature with the family creators such as
// color::create, which take the name to pick a member. Device must be default-constructible and
// derive from Processor. As the name is dropped here, "chop" and "salvage" both yield a
// default-constructed chop::engine::Chop that has not been told which of the two it stands for.
template <class Device>
std::unique_ptr<Processor> make(std::string_view) {
  return std::make_unique<Device>();
}

// Keeps "not stored" apart from "stored as 0": a missing name gives nullopt, while a stored 0
// gives an optional holding 0.0. The steering tests below depend on that and check the optional
// before reading it. The number is copied out, so later changes to the map do not reach the
// result.
std::optional<double> row_value(const ParamMap& params, std::string_view name) {
  const auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

// Doder plays the track's MIDI notes in its "midi" notes mode (2).
bool vocoder_steered(const ParamMap& params) {
  const std::optional<double> v = row_value(params, "notes");
  // Rounding makes the test accept stored values from 1.5 up to, but not including, 2.5: 1.6
  // becomes 2 and counts, while 2.5 rounds away from zero to 3 and does not. The exact comparison
  // is sound because std::round yields a whole number. With no "notes" value stored the answer is
  // false, whatever default the parameter table gives.
  return v && std::round(*v) == 2.0;
}

// Vocal Tune aims at the track's MIDI notes once its MIDI target is on.
bool tune_steered(const ParamMap& params) {
  const std::optional<double> v = row_value(params, "midi_target");
  // On means strictly above one half: 0.5 is still off, 0.51 is on, and a missing value is off.
  // The band switches in eq_automation_rows draw the line differently, with 0.5 itself counting as
  // on.
  return v && *v > 0.5;
}

// An empty result means resolve_dir found something to play; any other result is the reason for
// silence. The text starts at its verb, so it reads as a sentence only once a name is put in
// front. Both results may be returned as views because one is empty and the other is a literal
// that lasts as long as the program. An absent state is not turned away here but handed to
// State::parse, which decides what absence means.
std::string_view sampled_nothing_loaded(const std::optional<std::string>& state) {
  if (sampled::resolve_dir(sampled::state::State::parse(state))) return {};
  return "has no instrument loaded, so it made no sound: sampled_load loads one";
}

// A captured rig plays the section it was matched to for A/B.
std::optional<std::string> tonecast_target(const std::optional<std::string>& state) {
  // Three cases end in nullopt: no stored state, a state that Rig::parse gives no rig for, and a
  // rig without a target. The caller cannot tell them apart. This early return has to come first,
  // because the next statement dereferences the optional, which is undefined when it is empty.
  if (!state) return std::nullopt;
  // The leading :: starts the lookup at the global namespace. This function sits inside dsp, where
  // a plain tonecast would be looked for in dsp first and could name a different namespace than
  // the one holding Rig.
  const std::optional<::tonecast::Rig> rig = ::tonecast::Rig::parse(*state);
  return rig ? rig->target : std::nullopt;
}

// The drum kit counterpart of sampled_nothing_loaded, with the same contract: empty when a kit
// resolves, otherwise a literal that needs a name in front. The state format is the breaker's own,
// so the two parsers are not interchangeable.
std::string_view breaker_nothing_loaded(const std::optional<std::string>& state) {
  if (breaker::resolve_dir(breaker::state::State::parse(state))) return {};
  return "has no kit loaded, so it made no sound: breaker_kit_load loads one (breaker_kits lists them)";
}

// Tide offers its four macros first, then the rows its patch uses (every row with `all`),
// without the table, source, destination and via choices.
std::vector<std::size_t> tide_automation_rows(const ParamMap& params, bool all) {
  const std::size_t rows = std::size(tables::tide_params);
  std::vector<std::size_t> out;
  // These rows are pushed before the main pass so that they lead the list, which means the result
  // is in order of offering and not in table order. The bound on rows keeps the indexes inside the
  // table if it is ever shorter: with 13 rows only 11 and 12 would go in.
  for (std::size_t i = 11; i <= 14 && i < rows; ++i) out.push_back(i);
  // Worked out once ahead of the loop, since every row's test needs the same picture of what the
  // patch uses. It is computed from the stored values alone and is passed along even when `all` is
  // set.
  const tide::InUse used = tide::in_use(params);
  // Row 500 is the last one considered, so anything after it is not offered even with `all`; the
  // bound on rows ends the loop sooner for a smaller table. The bounds 11 and 14 given to
  // tide::automatable repeat those of the loop above. If the macros move within the table, both
  // places have to change together.
  for (std::size_t i = 0; i < rows && i <= 500; ++i)
    if (tide::automatable(i, 11, 14, all, used)) out.push_back(i);
  return out;
}

// The EQ offers its globals and the rows of the bands that are on.
std::vector<std::size_t> eq_automation_rows(const ParamMap& params, bool) {
  // The unnamed bool is the same "all rows" flag that Tide's hook honours. Here it has no effect:
  // a band that is off stays out of the list even when everything is asked for. Indexes come out
  // in ascending table order.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::size(tables::eq_params); ++i) {
    // Rows 0 to 3 are the globals and skip the band test. From row 4 on, each band takes ten rows
    // in a row: row 4 gives 0 / 10 + 1 = 1, row 13 gives 9 / 10 + 1 = 1, and row 14 gives 10 / 10
    // + 1 = 2. The guard must precede the subtraction, because i is unsigned and 3 - 4 would wrap
    // to a huge number. Changing the number of globals or the rows per band in the table means
    // changing this arithmetic too.
    if (i >= 4) {
      const std::size_t band = (i - 4) / 10 + 1;
      // Band numbers in the keys start at 1, which is why 1 was added above: rows 24 to 33 ask for
      // "b3_on". The switch is read from the stored values, not from the table's defaults.
      const auto on = params.find("b" + std::to_string(band) + "_on");
      // A band whose switch was never stored counts as off. Writing the test as a negated >= also
      // leaves out a NaN, for which a plain `< 0.5` would be false and would let the band through.
      if (on == params.end() || !(on->second >= 0.5)) continue;
    }
    out.push_back(i);
  }
  return out;
}

// Videz reads texts by its own rows only: a name it lacks is an error, not a family's word.
std::optional<util::Result<double>> videz_text(std::string_view name, std::string_view text) {
  // The condition asks only whether string_value gave an answer for this name; what it answered is
  // passed on as it stands.
  if (auto read = videz::string_value(name, text)) return read;
  // No answer from string_value becomes a filled optional holding a failure, so this hook never
  // returns nullopt. That difference is the point: an empty optional would say "not handled here",
  // while a failure settles the matter. The name is copied into a std::string because a
  // string_view cannot be joined to a literal with +.
  return util::Result<double>(util::fail("Videz has no parameter '" + std::string(name) + "'"));
}

// The built-in devices in table order. "salvage" shares the table and the device of "chop".
// A family's members are made by the family's own creator, which reads the type name.
const BuiltinInfo kEntries[] = {
    {"eq", "EQ",
     "Parametric EQ with up to 24 bands (b1…b24). Each band: on, type (bell, low/high shelf, low/high cut, "
     "notch, band-pass, tilt), freq, gain, Q, slope for cuts, stereo placement (stereo/left/right/mid/side) "
     "and an optional dynamic range that compresses or expands just that band. Setting any property of a "
     "band turns it on; eq_band_add picks a free band for you. Zero latency, minimum phase.",
     tables::eq_params, false, make<eq::Eq>, k_offered | k_bands, 10, "", 14, nullptr, nullptr, "", nullptr,
     nullptr, eq_automation_rows,
     "the eq's are output_db, scale and, per band N of 1–24, bN_freq, bN_gain, bN_q, bN_dyn_thresh, "
     "bN_dyn_range (see fx_params)"},
    {"compressor", "Compressor",
     "Feed-forward stereo-linked compressor with soft knee and parallel mix. Takes a sidechain key from "
     "another track or bus (fx_sidechain, or duck for the usual kick-ducks-bass move); key_hpf_hz filters "
     "what the detector hears, range_db caps the gain reduction.",
     tables::compressor_params, false, make<builtin::Compressor>,
     k_keyed | k_reduces_gain | k_dynamics | k_offered, 20, ""},
    {"gate", "Gate",
     "Noise gate / expander. Takes a sidechain key from another track or bus (fx_sidechain), so one track "
     "can open another.",
     tables::gate_params, false, make<builtin::Gate>, k_keyed | k_reduces_gain | k_dynamics | k_offered, 90,
     ""},
    {"deesser", "De-esser",
     "Split-band de-esser: compresses only the band above `freq` when sibilance crosses the threshold.",
     tables::deesser_params, false, make<builtin::DeEsser>, k_reduces_gain | k_dynamics | k_offered, 100, ""},
    {"saturator", "Saturator",
     "Saturation and distortion with nine characters (mode): 0 soft (smooth, the original tape curve), 1 "
     "warm (asymmetric, the original tube curve), 2 hard clip, 3 fuzz, 4 tube preamp (even harmonics, rounds "
     "the top), 5 console (transformer weight, the lows saturate first), 6 tape (soft top, head bump, "
     "glues), 7 pentode (aggressive, bites), 8 transistor (hard, buzzy fuzz). drive_db pushes into the "
     "curve; punish adds 18 dB more for destruction. After the curve: tilt_db (dark to bright), low_cut_hz "
     "and tone_hz (high cut). mix below 1 for parallel saturation. auto_gain keeps the loudness about the "
     "same as drive changes, so judge the colour, not the volume. Oversampled 2x (oversample 0) or 4x "
     "(oversample 1).",
     tables::saturator_params, false, make<color::saturator::Saturator>, k_dynamics | k_offered, 120,
     "nine characters: tube, console, tape, pentode, transistor and more"},
    {"limiter", "Limiter",
     "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
     tables::limiter_params, false, make<builtin::Limiter>,
     k_reduces_gain | k_dynamics | k_master_limiter | k_offered, 250, ""},
    {"delay", "Delay",
     "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, repeats that "
     "darken), 2 analog (dark, a little lo-fi), 3 space echo (three playback heads, pick them with heads), 4 "
     "ping-pong. sync > 0 locks time to tempo in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4, "
     "1.5 = dotted 1/4, 1/3 = 1/8 triplet). feel swings the repeats, low_cut/high_cut and saturation sit "
     "inside the feedback loop, wobble adds wow and flutter, duck turns the repeats down while the dry "
     "signal plays (the classic vocal throw), width spreads them.",
     tables::delay_params, false, make<echo::Echo>, k_offered, 190,
     "styled echo: digital, tape, analog, space echo, ping-pong"},
    {"reverb", "Reverb",
     "Algorithmic reverb: algo 1 plate (vocals, snares), 2 hall (big and smooth), 3 room (tight, drums), 4 "
     "chamber (dense and warm), 5 space (huge, slowly evolving tails up to 100 s, for pads and ambient "
     "washes), 0 classic (the original). decay_s is the time to fall 60 dB; size sets the room's dimensions; "
     "predelay_ms (or predelay_sync in beats) keeps the dry sound clear; damping darkens the tail over time, "
     "high_cut/low_cut shape it; mod_depth/mod_rate keep long tails moving; early balances reflections "
     "against the tail; duck lets it bloom in the gaps.",
     tables::reverb_params, false, make<space::Reverb>, k_offered, 200, "plate, hall, room, chamber, space"},
    {"amp", "Amp",
     "Guitar/bass amp simulator with cabinet. model 0 clean, 1 crunch, 2 high gain. Put it first on a DI "
     "guitar or bass; also useful subtly on vocals or keys for grit.",
     tables::amp_params, false, make<more::Amp>, k_dynamics | k_offered, 160, ""},
    {"tonecast", "Tonecast",
     "Tonecast: an amp and cabinet matched to a recording. tonecast_capture points it at a section of a song "
     "where a guitar or bass plays (tonecast_scan finds the sections in a whole song) and captures the rig "
     "so a DI through it lands near that tone: a quick match first (fitted gain stages, tight/boost input, "
     "sag, a short cabinet response), then a learned amp (a small network read from the section by a "
     "pretrained model, or trained from the DI of the same take when there is one); never delay, reverb or "
     "modulation. It is a blind match, not a clone: tonecast_describe gives the match score and what limited "
     "it. After capture the controls are offsets on the captured tone: gain, bass/mid/treble/presence, "
     "tight, cab_blend, level_db, input_db; ab 1 plays the target section at matched loudness. Without a "
     "capture it is a plain amp (tonecast_load picks a starting rig: clean, edge, crunch, high gain, fuzz; "
     "bass clean, grit, driven). Put it first on a DI guitar or bass.",
     tables::tonecast_params, false, make<tonecast::rig::Tonecast>, k_dynamics | k_offered | k_counted, 170,
     "Tonecast: an amp and cabinet matched to a recording; set up with tonecast_capture or tonecast_load "
     "rather than added bare",
     0, nullptr, nullptr, "", nullptr, tonecast_target},
    {"multiband", "Multiband Compressor",
     "Three-band compressor (crossovers at low_freq and high_freq). For controlling low end on a bass or the "
     "mix bus, taming harsh upper mids only when they jump out, or gluing a master. Takes a sidechain key "
     "(fx_sidechain): each band then follows the same band of the key.",
     tables::multiband_params, false, make<more::Multiband>, k_keyed | k_dynamics | k_offered, 80, ""},
    {"imager", "Stereo Imager",
     "Stereo width (mid/side) and bass mono. width 0 = mono, 1 = unchanged, 2 = double the sides. mono_below "
     "keeps the low end centred.",
     tables::imager_params, false, make<more::Imager>, k_offered, 240, ""},
    {"transient", "Transient Shaper",
     "Level-independent attack and sustain control. More attack for punch on drums, less sustain to dry up "
     "room or ring.",
     tables::transient_params, false, make<more::Transient>, k_dynamics | k_offered, 110, ""},
    {"chorus", "Chorus",
     "Stereo chorus / doubler. Short delay_ms with feedback gets flanger-like; rate near 0.3 with depth 5 "
     "thickens pads and backing vocals.",
     tables::chorus_params, false, make<more::Chorus>, k_offered, 180, ""},
    {"tune", "Vocal Tune",
     "Real-time pitch correction for a lead vocal or any monophonic line, to sing through while tracking or "
     "to leave on in the mix. Finds the sung note, moves it to the nearest note of the key (follows the "
     "project key unless told otherwise) at speed_ms, and keeps the formants so the voice does not change "
     "character. Breaths, consonants and anything within `tolerance` pass untouched. mode live adds no "
     "latency; mode mix looks ahead 10-20 ms for cleaner note starts. hard_tune is the robotic stepped "
     "effect. key, scale, mode, voice and the note_* switches can be set by name. Put it first in the chain, "
     "before compression. Use vocal_tune to set it up in one step; for fixing individual notes of a recorded "
     "take use audio_tune instead.",
     tables::tune_params, false, make<tune::Tune>, k_follows_key | k_offered | k_vocal_tune, 330,
     "Vocal Tune, real-time pitch correction; vocal_tune sets it up in one step", 0, nullptr, tune_steered},
    {"synth", "Basic Synth", "16-voice subtractive synth. wave 0 saw, 1 square, 2 sine, 3 triangle.",
     tables::synth_params, true, make<synth::Synth>, k_offered, 0, ""},
    {"tide", "Tide",
     "Flagship wavetable synth: 3 wavetable oscillators (160 tables, unison to 16, warp), sub, noise, 2 "
     "multimode filters, 4 envelopes, 4 LFOs, 4 macros, a 32-slot modulation matrix and an effects rack. "
     "Program it with synth_patch (presets, partial patches, readable mod rows), read it with "
     "synth_describe; synth_presets and synth_tables list what ships. Every control is also a plain "
     "parameter for fx_set (osc1_table, filter1_cutoff, env1_attack_ms, lfo1_rate, mod1_src, macro1, "
     "fx_reverb_mix ...).",
     tables::tide_params, true, make<tide::synth::Tide>, k_offered | k_counted, 0, "", 37, tide::params_view,
     nullptr, "mpe_bend_range", nullptr, nullptr, tide_automation_rows},
    {"drums", "Drum Kit",
     "Twelve synthesized drum pads on the General MIDI notes: kick 36, rim 37, snare 38, clap 39, low tom "
     "41, closed hat 42, mid tom 45, open hat 46, high tom 48, crash 49, ride 51, perc 56. kit 0 Studio, 1 "
     "Deep, 2 Electro, 3 Dusty. Program it with pattern_set.",
     tables::drums_params, true, make<drums::Drums>, k_offered | k_drum_kit, 0, ""},
    {"breaker", "Breaker",
     "Signature drum sampler: plays sampled drum kits (acoustic, electronic, percussion, lo-fi) from the kit "
     "library. Pads on General MIDI notes (36 kick, 38 snare, 42/46 hats ...), velocity layers, round "
     "robins, multi-mic kits with a mic mixer. Load a kit with breaker_kit_load, read it with "
     "breaker_describe, shape pads with breaker_pad_set (level, tune, decay, filter, drive, choke ...), mics "
     "with breaker_mic_set. Kit-wide parameters (fx_set): level_db, glue, room, humanize, and the kit bus "
     "(bus_low_db, bus_mid_db, bus_presence_db, bus_air_db, parallel, bus_drive). Kits come with produced "
     "mixes (breaker_mix picks one, or raw: the samples as recorded); kit-wide values set while a mix is on "
     "move relative to that mix.",
     tables::breaker_params, true, make<breaker::sampler::Breaker>,
     k_offered | k_drum_kit | k_pads | k_counted, 0, "", 0, nullptr, nullptr, "", breaker_nothing_loaded,
     nullptr, nullptr, "", nullptr, "breaker_sample_assign"},
    {"chop", "Chop",
     "Signature vocal chop instrument: a vocal (or any recording) cut into slices by sung note, transient or "
     "grid, played from the keyboard. keymap split (default): pads from C2 pick and play a cut, keys from C4 "
     "play that cut as a melody, so one hand swaps cuts while the other plays; slices: every key its own "
     "slice; keys: one cut across the keyboard. Classic repitch with pitch_lock (the key you press is the "
     "note you hear). Gate, one-shot or loop playback, tempo-synced stutter, glide and mono legato, filter "
     "with synced wobble, drive, crush, multiband squash, compressor, delay, reverb. Make one with the chop "
     "command (from a track, a time range or a file); edit cuts with chop_slice; read it with chop_describe.",
     tables::chop_params, true, make<chop::engine::Chop>, k_offered | k_pads, 0, ""},
    {"salvage", "Salvage",
     "Signature crate-digging sampler: a crate of short original 60s-80s style records (soul, funk, gospel, "
     "Italo disco, quiet storm, bossa, psych and film cues ...), each with its key, tempo, beats and bars. "
     "Dig one up with the salvage command and it is cut on its own beats (or bars, half-beats, hits, sung "
     "notes) onto pads from C2, tuned to the song's key. Same engine and parameters as Chop: keymap slices "
     "(default: every key its own cut, the classic chop), split or keys (one cut played as a melody), "
     "gate/one-shot/loop playback, stutter, glide, filter, drive, crush, squash, compressor, delay, reverb. "
     "salvage_crate lists the records; chop_slice edits cuts.",
     tables::chop_params, true, make<chop::engine::Chop>, k_offered, 0, ""},
    {"sampled", "Vero",
     "Vero, the signature sampled-instrument player: plays real recorded instruments from the instrument "
     "library (recorded with Tembrix Capture, or imported from SFZ with sampled_import_sfz). Load one with "
     "sampled_load, read it with sampled_describe (profile, range, strings, articulations and their "
     "keyswitches), pick an articulation with sampled_articulation (or play its keyswitch note). Fretted "
     "instruments pick strings like a player (hand position, low-fret bias), keep each string monophonic, "
     "and turn overlapping notes into hammer-ons, pull-offs and slides. Parameters (fx_set): level_db, tone, "
     "release_ms, legato, slide_ms, release_noise, fret_noise, humanize, vel_curve, string_lock, "
     "chan_strings, blend.",
     tables::sampled_params, true, make<sampled::player::Sampler>, k_offered, 0, "", 0, nullptr, nullptr, "",
     sampled_nothing_loaded},
    {"videz", "Videz",
     "Signature analog-style mono/duo synth in the classic 70s American monosynth tradition: 3 band-limited "
     "oscillators (triangle, sharktooth, saw, square, wide/narrow pulse, variable; osc 3 doubles as an LFO), "
     "sub and noise, a mixer with an overdrive feedback path, a self-oscillating 4-pole ladder low-pass "
     "(6-24 dB, drive, key tracking), two snappy ADSRs, two LFOs, a six-row mod matrix with mod-wheel depth, "
     "glide, mono or duo paraphonic voicing, an arpeggiator, a 16-step sequencer (accent, glide, tie, rest), "
     "output drive, tape delay and spring reverb. Program it with videz_patch (presets, params), read it "
     "with videz_describe; videz_presets lists 120+ factory sounds; videz_arp and videz_seq drive the "
     "pattern section.",
     tables::videz_params, true, make<videz::synth::Videz>, k_offered | k_counted, 0, "", 0, nullptr, nullptr,
     "", nullptr, nullptr, nullptr, "", videz_text},
    {"click", "Click",
     "The metronome as a track: a click on every beat of the session's tempo and meter maps (an eighth-note "
     "click in 17/8, the bar's first beat accented), with its own fader, mute, solo, inserts and output. Add "
     "one with click_track_add (its output defaults to the monitor, so it never lands in a mix); shape it "
     "with click_set (sound beep/wood/tick/bell, accent, subdivision); print it to audio with click_bounce.",
     tables::click_params, true, make<click::Click>, k_offered, 0, ""},
    {"fet", "FET Compressor",
     "Fast, aggressive character compressor: the first compressor in a vocal chain to catch peaks, and the "
     "one that smashes drums. Turn `input_db` up to drive it into its fixed threshold (more input = more "
     "compression and more colour), bring `output_db` down to match. Attack in microseconds (20-800), "
     "release 50-1100 ms, ratio 4/8/12/20, and `all` for every ratio at once (over-compression, distortion "
     "and pumping; use it in parallel with mix 0.3-0.5). Harmonic colour rises with gain reduction.",
     tables::fet_params, false, make<classic::Fet>, k_reduces_gain | k_dynamics | k_offered, 30,
     "fast FET character compressor: catch the peaks"},
    {"opto", "Opto Compressor",
     "Slow, smooth, program-dependent leveller (light-dependent cell): about 10 ms attack, then a fast ~60 "
     "ms release of half the reduction and a slow 1-5 s tail that gets longer the longer and harder it was "
     "working. One control does the work: `peak_reduction`; `gain_db` makes it back up. `limit` 1 for a "
     "firmer ratio. Put it after a fast compressor to level a vocal or bass; `warmth` adds subtle tube "
     "colour.",
     tables::opto_params, false, make<classic::Opto>, k_reduces_gain | k_dynamics | k_offered, 40,
     "slow program-dependent leveller: level it"},
    {"buscomp", "Bus Compressor",
     "VCA mix-bus glue compressor, stereo linked and feed-forward. Ratio 2/4/10, attack 0.1/0.3/1/3/10/30 "
     "ms, release 0.1/0.3/0.6/1.2 s or auto_release (fast after hits, slow under sustained compression). For "
     "1-3 dB of glue on a mix or drum bus, or slammed in parallel (mix < 1). sc_hpf_hz keeps the low end "
     "from pumping it. Takes a sidechain key (fx_sidechain).",
     tables::buscomp_params, false, make<classic::BusComp>, k_keyed | k_reduces_gain | k_dynamics | k_offered,
     50, "mix-bus glue compressor"},
    {"clipper", "Clipper",
     "4x oversampled soft/hard clipper with a ceiling that is never exceeded. Shaves peaks off drums, 808s "
     "or a whole mix before the limiter so the limiter works less. `input_db` drives it, `shape` 0 hard to 1 "
     "soft, `delta` 1 plays only what is being clipped off. 48 samples of latency (1 ms at 48 kHz, "
     "compensated).",
     tables::clipper_params, false, make<classic::Clipper>, k_dynamics | k_offered, 60,
     "4x oversampled clipper before the limiter"},
    {"utility", "Utility",
     "Polarity flip, a short delay for lining up two mics on one source, mono sum and level trim. Flip the "
     "polarity of a snare-bottom mic, a DI against its amp, or one of a pair that phase_check says is "
     "fighting its partner.",
     tables::utility_params, false, make<utility::Utility>, k_offered, 70,
     "polarity flip, a short delay to line up two mics, mono, trim"},
    {"tubeeq", "Tube EQ",
     "Passive-style program EQ with tube warmth, for weight and air that never sounds harsh. Low section: "
     "pick low_freq (0 = 20, 1 = 30, 2 = 60, 3 = 100 Hz), then low_boost_db raises a shelf there and "
     "low_atten_db cuts a shelf a little higher; use both together for the classic tight, deep low end (the "
     "bottom comes up, the mud just above goes down). High section: high_boost_db is a bell at high_freq (0 "
     "= 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = 12k, 6 = 16k) whose width is high_bw (0 sharp, 1 broad); "
     "high_atten_db is a gentle shelf cut at high_atten_freq (0 = 5k, 1 = 10k, 2 = 20k) to smooth the very "
     "top. drive adds subtle even harmonics. Kick, bass, vocals, the mix bus and the master.",
     tables::tubeeq_params, false, color::create, k_dynamics | k_offered, 130,
     "passive program EQ: low boost/cut trick, air, tube warmth"},
    {"retro", "Retro",
     "Lo-fi colour box for vintage texture on anything: samples, keys, drums, vocals, the whole beat. Six "
     "modules, each off at 0: noise (noise_type 0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz; "
     "generated, plays only while the transport runs), wobble (wow and flutter, wobble_rate_hz sets the slow "
     "drift; free-running, not tempo-synced), distort (soft drive), digital (bit depth `bits` and "
     "sample-rate reduction `rate_hz`), space (a short dark room) and magnetic (tape saturation, head bump, "
     "top-end loss and random dropouts). tone darkens (negative) or thins (positive) the result; magnitude "
     "scales every module at once; mix blends with the dry signal. 6 ms latency, compensated.",
     tables::retro_params, false, color::create, k_dynamics | k_offered, 140,
     "lo-fi colour: vinyl, wobble, bit-crush, tape"},
    {"bassenh", "Bass Enhancer",
     "Psychoacoustic bass: makes kick and bass audible on phones, laptops and small speakers without adding "
     "sub energy. freq is the crossover: the band below it is used to generate harmonics (2x, 3x, 4x the "
     "note) that the ear hears as the missing low note. harmonics sets how much of them; bass_db sets the "
     "level of the original low band (turn it down to save headroom while keeping the perceived bass). Use "
     "on a kick, 808 or bass track, or gently on the mix bus.",
     tables::bassenh_params, false, color::create, k_dynamics | k_offered, 150,
     "bass harmonics that read on phones"},
    {"voice", "Voice Shifter",
     "Real-time pitch and formant shifting for vocal character: deeper or higher voices, chipmunk, gender "
     "flips, an octave-down double, a monotone robot. pitch moves the voice in semitones, formant changes "
     "the size of the throat independently (deeper/darker or smaller/brighter without changing the note), "
     "quantize keeps the shifted voice on the key, robot flattens every note onto robot_note, drive adds "
     "grit, mix blends with the original (0.5 for a double). Zero latency in live mode. Put it early in the "
     "chain, after any tuning.",
     tables::voice_params, false, vocal_rhythm::create, k_follows_key | k_offered, 340,
     "Voice Shifter: pitch and formant shifting, robot"},
    {"resonance", "Resonance Suppressor",
     "Dynamic resonance suppressor: finds the frequencies that ring or stick out of the sound moment to "
     "moment (harsh 2-5 kHz on a vocal, boxy room modes, cymbal fizz, whistling guitar) and pulls only those "
     "down, leaving the rest of the tone alone. depth_db is the most it cuts, sharpness how narrow, "
     "selectivity how much a peak must stick out, low_hz/high_hz the range it works in, delta plays what it "
     "removes. Use it where a static EQ cut would dull the sound: \"it's harsh at 3k\" is depth 5-8 with "
     "focus 2-6 kHz. Latency: one frame (about 21 ms at 48 kHz), compensated.",
     tables::resonance_params, false, vocal_rhythm::create, k_offered, 360,
     "Resonance Suppressor: dynamic cuts on harsh, ringing frequencies"},
    {"rider", "Dered Evavi",
     "Rides the vocal's gain toward a target level in real time, before compression, like an engineer riding "
     "the fader: quiet words come up, loud ones come down, at most range_db either way, at speed_ms. Breaths "
     "and silence (below gate_db) are never boosted. No latency. Put it before the compressor. rider_write "
     "renders the rides into the track's volume automation (and bypasses the device) so they can be seen and "
     "edited.",
     tables::rider_params, false, vocal_rhythm::create, k_offered, 370,
     "Dered Evavi: rides the vocal toward a target level; rider_write turns the rides into volume "
     "automation"},
    {"halftime", "Halftime / Stutter",
     "Tempo-synced rhythm effect on whatever plays through it: halftime (the window plays at half speed, an "
     "octave down: the half-time drop), stutter (the first slice repeats, 1/4 to 1/32), reverse (slices "
     "played backwards) and tape stop (slows to a halt). length_beats is the synced window (4 = a bar), "
     "slice_beats the stutter/reverse slice. pattern picks which of every eight windows are hit, or automate "
     "active per bar: \"halftime the last bar\" is length 4 with pattern \".......x\" (or active automated "
     "on for that bar only). No latency. On a bus or the master it does the whole mix.",
     tables::halftime_params, false, vocal_rhythm::create, k_offered, 380,
     "Halftime / Stutter: tempo-synced halftime, stutter, reverse slices, tape stop"},
    {"vocoder", "Doder",
     "Vocoder with its own synth: the track's voice shapes a carrier so the carrier speaks the words. Put it "
     "on the vocal track. notes: harmony (what the vocoder command sets up: chords from the project key that "
     "move only when the melody leaves them, steady on any voice), follow (the carrier takes every sung note "
     "onto the key and stacks a chord on it: for clean, tuned leads), chord (one held chord on root), midi "
     "(notes from another track: the vocoder command's midi_from, or played live). carrier sidechain uses "
     "another track (a pad, a guitar) as the carrier instead: route it with fx_sidechain. 8-32 bands, "
     "formant shift, clarity (carrier levelling), consonants (noise on S/T/K), freeze, gate, width. No "
     "latency, so it can be sung through live. The vocoder command sets all of this up in one step.",
     tables::vocoder_params, false, make<vocoder::Vocoder>, k_keyed | k_follows_key | k_offered, 350,
     "Doder: the voice shapes a synth or another track so it speaks the words; set up with the vocoder "
     "command",
     0, nullptr, vocoder_steered},
    {"phaser", "Phaser",
     "Stereo phaser: 2-12 all-pass stages swept by an LFO, free (rate_hz) or locked to the song (sync in "
     "beats per cycle). feedback sharpens the notches, center_hz sets where they sweep, spread offsets the "
     "right side for width. Slow and subtle on keys and guitars, deep on pads and drums.",
     tables::phaser_params, false, make<modfx::Phaser>, k_offered, 210, ""},
    {"flanger", "Flanger",
     "Flanger: a 0.1-10 ms delay swept by an LFO (free or synced), with positive or negative feedback. "
     "through_zero gives the deep tape-style cancellation (10 ms latency, compensated). The jet sweep on "
     "drums, guitars and risers.",
     tables::flanger_params, false, make<modfx::Flanger>, k_offered, 220, ""},
    {"tremolo", "Tremolo / Auto-pan",
     "Level modulation: free (rate_hz) or locked to the song (sync in beats), sine/triangle/square/saw. "
     "phase offsets the right side; 180 makes it an auto-pan. Square at 1/16 chops a pad into a rhythm.",
     tables::tremolo_params, false, make<modfx::Tremolo>, k_offered, 230, "tremolo / auto-pan"},
    {"shimmer", "Shimmer Reverb",
     "Long, lush reverb (up to 40 s) with a pitch-shifted halo fed back into the tail, and freeze. For huge "
     "pads, vocals throws and cinematic space.",
     tables::shimmer_params, false, tide::standalone::create, 0, 260, "long shimmer reverb"},
    {"ott", "Multiband Squash",
     "Three-band upward and downward compression: squeezes the loud parts and lifts quiet detail, the hyped, "
     "aggressive sound used on basses, leads and drum buses. One amount knob.",
     tables::ott_params, false, tide::standalone::create, 0, 270, "multiband squash"},
    {"distortion", "Distortion",
     "Ten distortion curves (tape, tube, clip, fuzz, fold, bitcrush, diode, sine fold, downsample, "
     "asymmetric) with a high-pass before and a low-pass after, and a mode that keeps the dynamics.",
     tables::distortion_params, false, tide::standalone::create, 0, 280, ""},
    {"shifter", "Frequency Shifter",
     "Frequency shifter / ring modulator. A few Hz gives endless barber-pole phasing; hundreds make "
     "metallic, inharmonic tones.",
     tables::shifter_params, false, tide::standalone::create, 0, 290, "frequency shifter"},
    {"gater", "Gater",
     "Tempo-synced gate with eight 16-step patterns: turns a held chord or pad into a rhythm. Follows the "
     "song position.",
     tables::gater_params, false, tide::standalone::create, 0, 300, "rhythmic gate"},
    {"autowah", "Auto-Wah",
     "Envelope-following wah: the harder you play, the further the filter opens (or closes). For guitar, "
     "clav, bass and keys.",
     tables::autowah_params, false, tide::standalone::create, 0, 310, ""},
    {"pump", "Pump",
     "Tempo-synced volume shaper: sidechain-style ducking on every beat without a sidechain, plus swell, "
     "reverse, offbeat, chop and tremolo shapes. With a sidechain source and trigger 1 it ducks from the "
     "real key instead.",
     tables::pump_params, false, tide::standalone::create, k_keyed, 320, "sidechain-style ducking"},
    {"current", "Current",
     "Signature chord instrument (a MIDI effect ahead of the track's instrument): one key plays a full, "
     "voiced chord from a curated set for a genre and mood. Set it up with current_set (set, key, voicing, "
     "bass, strum, arp ...), read the key map with current_describe, write progressions to clips with "
     "current_write.",
     tables::current_params, false, make<proc::Current>, k_counted, 0, ""},
};

// Compares without regard to ASCII case, so "Derazir" and "DERAZIR" both match. Only whole names
// count: "derazir2" fails on length. It allocates nothing and cannot throw, which lets the
// noexcept lookup in builtin_info call it for every name it is given.
bool is_former_videz_name(std::string_view type) noexcept {
  constexpr std::string_view kFormer = "derazir";
  // Beyond turning away most names at once, this check is what allows the loop to index both
  // strings with the same i.
  if (type.size() != kFormer.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    char c = type[i];
    // Folds only A to Z, by arithmetic and independent of the locale: 'D' is 68, and 68 - 65 + 97
    // = 100, which is 'd'. std::tolower would depend on the locale and needs its argument cast to
    // unsigned char first. Other bytes pass through unchanged and then simply fail to match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kFormer[i]) return false;
  }
  return true;
}

// Makes the list of accepted names that merge_params adds to its error, in table order, such as
// "a, b, c". Names are copied as they stand, so two rows sharing a name would show it twice. No
// rows give an empty string.
std::string valid_names(std::span<const ParamSpec> rows) {
  std::string list;
  for (const ParamSpec& row : rows) {
    // Putting the separator before each name but the first avoids having to trim one off the end.
    if (!list.empty()) list += ", ";
    list += row.name;
  }
  return list;
}

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and its order is the
// table's order. Code that holds pointers to entries from here and from builtin_info can compare
// them, as both point into the same array.
std::span<const BuiltinInfo> builtins() noexcept { return kEntries; }

// Finds the row for a type name, or null when there is none. Apart from the former Videz name,
// matching is exact and case matters: "eq" is found, "EQ" is not, since the display title is not
// searched. The pointer refers to the static table, so it never dangles and must not be freed.
// Functions that go through here accept the former name as well; those that compare the type
// string directly do not.
const BuiltinInfo* builtin_info(std::string_view type) noexcept {
  // Only the local view is redirected, to a literal, so the caller's string is untouched. The
  // entry that comes back carries the current name, and callers should go on with entry->name and
  // not with the string they passed in.
  if (is_former_videz_name(type)) type = "videz";
  for (const BuiltinInfo& entry : kEntries) {
    if (entry.name == type) return &entry;
  }
  return nullptr;
}

// An unknown type answers false, the same as a known type that lacks the trait. A caller that must
// tell the two apart has to use builtin_info and check for null.
bool builtin_has(std::string_view type, Trait trait) noexcept {
  const BuiltinInfo* entry = builtin_info(type);
  return entry != nullptr && entry->has(trait);
}

// Joins the names of the types that carry a trait, in table order. For k_pads that is "breaker,
// chop"; for k_follows_key it is "tune, voice, vocoder". These are the type names that create
// accepts, not the display titles. A trait nobody carries gives an empty string.
std::string builtin_names(Trait trait) {
  std::string list;
  for (const BuiltinInfo& entry : kEntries) {
    if (!entry.has(trait)) continue;
    if (!list.empty()) list += ", ";
    list += entry.name;
  }
  return list;
}

// All rows of all devices pass, except those of "current" that lie before k_base_note. The row at
// k_base_note itself passes. Because the test is on position, inserting or moving rows in that
// table shifts which ones are held back unless the constant moves with them. The row is taken to
// be an index into info.params and is not checked against its size.
bool automatable(const BuiltinInfo& info, std::size_t row) noexcept {
  return !(info.name == "current" && row < current::k_base_note);
}

// Builds a new device that the caller owns, or returns null for a name that is not in the table.
// It does not go through builtin_info, because that would accept the former name in any case:
// "DERAZIR" gets an entry there but null here. A successful lookup is therefore no promise that
// create will succeed with the same string, so pass the entry's own name.
std::unique_ptr<Processor> create(std::string_view type) {
  // Only the exact lower-case former name builds Videz; the registry lookup is looser.
  if (type == "derazir") type = "videz";
  for (const BuiltinInfo& entry : kEntries) {
    // The maker receives the table's name, not the caller's string. Family creators choose a
    // member by it: "tubeeq", "retro" and "bassenh" all arrive at color::create and differ only in
    // this argument. The view it gets points at a literal and so outlives the call. An entry
    // without a maker gives null, which a caller cannot tell from an unknown type.
    if (entry.name == type) return entry.make != nullptr ? entry.make(entry.name) : nullptr;
  }
  return nullptr;
}

// Checks edits against the device's table and writes them into params in place, clamped and
// snapped. Names not in `edits` keep their values. In the general path each edit is stored before
// the next is checked, so when a name turns out to be unknown, the edits visited before it are
// already in the map. A caller that wants all or nothing should merge into a copy and keep it only
// on success.
util::Status merge_params(std::string_view type, ParamMap& params, const ParamMap& edits) {
  const BuiltinInfo* entry = builtin_info(type);
  // Fails before params is touched. The former Videz name does not end up here, as builtin_info
  // has already mapped it to an entry.
  if (entry == nullptr) return util::fail("unknown builtin '" + std::string(type) + "'");
  // Tide, Videz and the EQ hand over to their own merges, so the clamping and snapping below do
  // not apply to them. The comparison uses entry->name because `type` may still hold the former
  // Videz name, which would miss the branch and fall through to the general rules.
  if (entry->name == "tide") return tide::merge(params, edits);
  if (entry->name == "videz") return videz::merge(params, edits);
  // The equaliser keeps its bands by its own rules (band switches, older key layouts).
  if (entry->name == "eq") return eq::merge(params, edits);
  for (const auto& [name, edit] : edits) {
    // A linear search by exact name. The capture gives the structured binding an ordinary
    // reference name, since capturing a structured binding directly is not allowed before C++20.
    // If two rows shared a name, the first would supply the range.
    const auto row = std::find_if(entry->params.begin(), entry->params.end(),
                                  [&key = name](const ParamSpec& spec) { return spec.name == key; });
    // This must be tested before the row is read below, as the end iterator has no min or max. An
    // unknown name is an error and is not skipped, and the message lists the accepted names so
    // that the caller can correct the edit.
    if (row == entry->params.end()) {
      if (entry->name == "eq") return util::fail(eq::bad_param_message(name));
      return util::fail("'" + std::string(entry->name) + "' has no parameter '" + name +
                        "'. Valid: " + valid_names(entry->params));
    }
    // An out-of-range edit is not an error; it is pulled to the nearest limit. With a range of 0
    // to 1, an edit of 1.7 becomes 1 and one of -3 becomes 0. The clamp runs first so that snap,
    // which gets the device and parameter names to decide by, starts from a value within the row's
    // range. What is stored can therefore differ from what was asked for.
    const double value = classic::snap(entry->name, name, std::clamp(edit, row->min, row->max));
    // Overwrites a stored value or adds a missing one, so params need not hold every row
    // beforehand. A plain insert would leave an existing value as it was and lose the edit.
    params.insert_or_assign(name, value);
  }
  return {};
}

// Rewrites stored values in place for the two types that have a migration and leaves the maps of
// all others alone. The type is compared directly, so it has to be the exact table name. Nothing
// is returned, so a caller cannot see from here whether anything changed.
void upgrade_stored_params(std::string_view type, ParamMap& params) {
  // The EQ's migration runs only when needs_migration recognises the map as needing it; a map that
  // does not is passed through untouched.
  if (type == "eq" && eq::needs_migration(params)) eq::migrate(params);
  // Reverb has no test in front: space::migrate is called each time, on every map that comes
  // through. The cast marks its result as dropped on purpose.
  if (type == "reverb") (void)space::migrate(params);
}

// Gives the starting values for a device. An empty map has more than one meaning: it comes back
// for an unknown type and for Tide, whose table does have rows. Use builtin_info, not emptiness,
// to find out whether a type exists.
ParamMap default_params(std::string_view type) {
  // Tested before the lookup so that Tide's map starts with nothing stored and its rows' defaults
  // are not written out. Code that reads a fresh Tide map must cope with absent names.
  if (type == "tide") return {};
  const BuiltinInfo* entry = builtin_info(type);
  if (entry == nullptr) return {};
  return spec_defaults(entry->params);
}

// Only these three types start with a state; every other type, known or not, gets nullopt.
// Tonecast reads a state as well but receives none here, and tonecast_target answers nullopt for
// that case. Names are compared exactly and the table is not consulted, so a new device that needs
// a starting state has to be added here as well as to the table.
std::optional<std::string> default_state(std::string_view type) {
  // The leading :: takes default_state from the global namespace current. Inside dsp a plain
  // current, as used for k_base_note above, is looked for in dsp first.
  if (type == "current") return ::current::default_state();
  if (type == "sampled") return sampled::default_state();
  if (type == "breaker") return breaker::default_state();
  return std::nullopt;
}

// Turns parameter rows into a map of their defaults. The values are taken as the table gives them,
// without the clamp and snap that merge_params applies, so each row's default must itself be a
// legal value. The keys are copied into strings of their own and do not depend on the rows
// afterwards. No rows give an empty map.
ParamMap spec_defaults(std::span<const ParamSpec> rows) {
  // The insert_or_assign below is what makes the later row win: rows x = 1 and then x = 3 leave x
  // = 3, where emplace would keep 1.
  ParamMap defaults;
  // In table order, so that of two rows with one name the later wins.
  for (const ParamSpec& row : rows) defaults.insert_or_assign(std::string(row.name), row.default_value);
  return defaults;
}

}  // namespace dsp
