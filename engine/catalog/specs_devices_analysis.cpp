// Entries 41-57 of the catalogue: device commands and the analysis views.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// Returns a copy of `prop` limited to the given strings, and is used for the band type and stereo
// place in eq_band_add. The list starts as an explicit JSON array so that it is still an array,
// not null, when `values` is empty. Only strings fit, so a numeric choice such as the filter slope
// stays a number with its permitted values written in the description.
Json with_enum(Json prop, std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* v : values) list.push_back(v);
  return with(std::move(prop), "enum", std::move(list));
}

}  // namespace

// Pushes the device commands first and the measuring ones after them, and the order of the pushes
// is the catalogue order. The closing flag is true for entries that report, measure or open a
// window, and false for those that alter a chain. fx_reload also passes false although it is not
// an undo step, so the flag does not mean the same as "can be undone".
void add_device_analysis_specs(Specs& out) {
  // `type` is a plain string with no enum because it also accepts the uid or name of an installed
  // plugin; the built-in names therefore exist only in the description, and a new built-in effect
  // has to be added to that text for callers to learn of it. `sidechain` and `post_fader` fold a
  // following fx_sidechain call into this one. Band properties put the band number in place of N,
  // so the frequency of band 3 is b3_freq, and setting it also switches that band on.
  out.push_back(schema_object(
      "fx_add",
      "Insert an effect on a track or the master. Built-in types: eq, compressor, fet (fast FET character "
      "compressor: catch the peaks), opto (slow program-dependent leveller: level it), buscomp (mix-bus glue "
      "compressor), clipper (4x oversampled clipper before the limiter), utility (polarity flip, a short "
      "delay to "
      "line up two mics, mono, trim), multiband, gate, deesser, transient, saturator (nine characters: tube, "
      "console, tape, pentode, transistor and more), tubeeq (passive program EQ: low boost/cut trick, air, "
      "tube "
      "warmth), retro (lo-fi colour: vinyl, wobble, bit-crush, tape), bassenh (bass harmonics that read on "
      "phones), amp, tonecast (Tonecast: an amp and cabinet matched to a recording; set up with "
      "tonecast_capture "
      "or tonecast_load rather than added bare), chorus, delay (styled echo: digital, tape, analog, space "
      "echo, "
      "ping-pong), reverb (plate, hall, room, chamber, space), phaser, flanger, tremolo (tremolo / "
      "auto-pan), "
      "imager, limiter, shimmer (long shimmer reverb), ott (multiband squash), distortion, shifter "
      "(frequency "
      "shifter), gater (rhythmic gate), autowah, pump (sidechain-style ducking), tune (Vocal Tune, real-time "
      "pitch "
      "correction; vocal_tune sets it up in one step), voice (Voice Shifter: pitch and formant shifting, "
      "robot), "
      "vocoder (Doder: the voice shapes a synth or another track so it speaks the words; set up with the "
      "vocoder "
      "command), resonance (Resonance Suppressor: dynamic cuts on harsh, ringing frequencies), rider (Dered "
      "Evavi: "
      "rides the vocal toward a target level; rider_write turns the rides into volume automation), halftime "
      "(Halftime / Stutter: tempo-synced halftime, stutter, reverse slices, tape stop). plugins_list gives "
      "every "
      "parameter and range. The eq has 24 bands named b1…b24 with the properties bN_on, bN_type, bN_freq, "
      "bN_gain, bN_q, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range and bN_bypass; setting any property of "
      "a "
      "band turns it on, and the older hp_/ls_/hs_/lp_ names still work. `type` may instead be a VST3/AU "
      "plugin "
      "given by uid or name.",
      props({
          {"target", str(k_track_or_master)},
          {"type", str("Built-in type or plugin uid/name")},
          {"params", object("Initial parameters (built-ins). See plugins_list for names and ranges.")},
          {"index", integer("Position in the chain (default: end)")},
          {"sidechain",
           str("compressor, buscomp, gate, multiband, pump: track or bus id/name whose signal keys "
               "this effect (same as calling fx_sidechain afterwards)")},
          {"post_fader",
           boolean("With sidechain: take the key after the source's fader. Default false (before "
                   "the fader, so a muted or turned-down source still keys)")},
      }),
      {"target", "type"}, false));
  // `params` follows two scales: a built-in threshold of -18 dB is passed as -18, while a hosted
  // plugin's parameter takes its position between 0 and 1, whatever unit the plugin displays. Only
  // the target and the plugin are required, so bypass can be switched without sending parameters.
  // Changing `isolate` restarts the plugin, which makes it a heavier step than the other fields.
  out.push_back(schema_object(
      "fx_set",
      "Change an effect's parameters and/or bypass. Built-ins take real units (dB, Hz, ms). VST3/AU "
      "parameters are "
      "addressed by name with a normalised 0–1 value (see fx_params).",
      props({
          {"target", str(k_track_or_master)},
          {"plugin", str("Plugin id, type or name on that target")},
          {"params", object("name → value")},
          {"bypass", boolean()},
          {"isolate",
           boolean("VST3/AU only. true (default) runs the plugin in its own process so a crash cannot "
                   "stop the session; false runs it inside the app for the lowest overhead. Changing it "
                   "restarts the plugin with its settings kept.")},
      }),
      {"target", "plugin"}, false));
  // The default answer is a filtered one. An eq with bands 1 and 2 on lists its global parameters,
  // those two bands and band 3 as the next free one. Each band has ten properties, so all=true
  // brings 24 x 10 = 240 band parameters. A parameter absent from the short list may therefore
  // exist and merely be off or unused.
  out.push_back(schema_object(
      "fx_params",
      "List an effect's parameters with current values and ranges. For the built-in eq it lists the global "
      "parameters, every band that is on and the next free band; all=true lists all 24 bands. For the tide "
      "synth "
      "it lists what the patch uses (sections that are on, envelopes and LFOs that modulate something, "
      "matrix rows "
      "in use and the next free one); all=true lists all 495.",
      props({
          {"target", str(k_track_or_master)},
          {"plugin", str("Plugin id, type or name")},
          {"all", boolean("eq / tide: include everything that is off or unused")},
      }),
      {"target", "plugin"}, true));
  // The returned number is what later edits depend on: with bands 1 and 2 in use the new band is
  // 3, and its gain is then changed through fx_set as b3_gain. Setting b3_on to 0 frees the slot,
  // so a later call may hand out 3 again and a remembered number can come to mean another band.
  // `dyn_thresh` matters only when `dyn_range` is not 0, since a range of 0 leaves the band
  // static. The defaults and numeric ranges are quoted in the descriptions; this entry sets no
  // default, minimum or maximum keys for them.
  out.push_back(schema_object(
      "eq_band_add",
      "Add a band to a built-in eq without hunting for a free slot: turns on the first unused band (of 24) "
      "with "
      "these settings and returns its number N, after which it is edited with fx_set as bN_freq, bN_gain, "
      "bN_q, "
      "bN_type, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range, bN_bypass, and removed with bN_on = 0. A "
      "dynamic "
      "band's gain moves with the level inside it: set it up by giving dyn_range (negative turns down when "
      "loud, "
      "e.g. to tame harshness only where it occurs; positive turns up) and dyn_thresh.",
      props({
          {"target", str(k_track_or_master)},
          {"plugin", str("Which eq, by plugin id (default: the first eq on the target)")},
          {"freq", num("Hz, 10–30000")},
          {"type", with_enum(str("Default bell. low_cut = high-pass, high_cut = low-pass"),
                             {"bell", "low_shelf", "high_shelf", "low_cut", "high_cut", "notch", "band_pass",
                              "tilt"})},
          {"gain", num("dB, -30…30 (bell, shelves, tilt). Default 0")},
          {"q", num("0.05–40. Default 1 for bells, 0.71 for shelves and cuts")},
          {"slope", num("Cuts only, dB/oct: 6, 12, 18, 24, 36, 48, 72 or 96. Default 12")},
          {"place", with_enum(str("Which part of the stereo signal the band works on. Default stereo"),
                              {"stereo", "left", "right", "mid", "side"})},
          {"dyn_range", num("dB, -30…30. 0 (default) = ordinary static band")},
          {"dyn_thresh", num("dB, -90…0: level in the band where the gain starts to move. Default -30")},
      }),
      {"target", "freq"}, false));
  // The tap point decides what a mute does: before the fader, a muted kick still drives the
  // compressor on the bass, while with `post_fader` the ducking stops with the kick. The feedback
  // rule covers routing as well as direct pairs: a vocal track that plays into a bus cannot be
  // keyed from that bus, because its own gain change would alter the key. The string "none" is
  // reserved in `source` for removing the key.
  out.push_back(schema_object(
      "fx_sidechain",
      "Key an effect from another track or bus: its detector then listens to that signal instead of its own "
      "input "
      "(compressor: ducking and pumping; gate: one track opens another; multiband: each band follows that "
      "band of "
      "the key). Works on the built-in compressor, buscomp, gate and multiband. The key is taken after the "
      "source's inserts and before its fader unless post_fader, and is delay-compensated. source \"none\" "
      "removes "
      "the key. A key that would feed back on itself (the keyed track feeds the source) is refused. For the "
      "common "
      "\"duck X under Y\" case use duck instead.",
      props({
          {"target", str(k_track_or_master)},
          {"plugin", str("Plugin id, type or name on that target")},
          {"source", str("Track or bus id/name to listen to, or \"none\"")},
          {"post_fader",
           boolean("Take the key after the source's fader (follows its volume and mute). Default false")},
      }),
      {"target", "plugin"}, false));
  // A depth of 6 dB brings the target to about half its amplitude (10^(-6/20) is roughly 0.50),
  // and it does so for a soft source as for a loud one. The target and source pair identifies an
  // existing ducker, so a repeated call with another depth does not stack a second dip on the
  // first. The name Ducker is part of the contract, because removal through fx_remove relies on
  // it.
  out.push_back(schema_object(
      "duck",
      "Duck one track or bus under another in one step (\"duck the bass under the kick\", \"sidechain the "
      "pad to "
      "the kick\", \"pull the music down when the voice comes in\"): puts a compressor named Ducker on "
      "target, "
      "keyed from source, that turns target down by depth_db whenever source plays and lets it come back "
      "over "
      "release_ms. The depth does not depend on how loud the source is. Calling it again for the same pair "
      "adjusts "
      "that ducker instead of adding another; remove it with fx_remove plugin=Ducker.",
      props({
          {"target", str("What gets turned down: track or bus id/name, or \"master\"")},
          {"source", str("What it makes room for: track or bus id/name (the key)")},
          {"depth_db", num("How far it dips, 1–40 dB. Default 6 (subtle 3, obvious pumping 10+)")},
          {"attack_ms", num("How fast it dips. Default 5")},
          {"release_ms", num("How fast it comes back. Default 150 (tight 60–100, slow swell 250–400)")},
          {"post_fader", boolean("Key from after the source's fader. Default false")},
      }),
      {"target", "source"}, false));
  // Tracks are aligned to the slowest path: if one track holds a limiter with 512 samples of
  // look-ahead and another has no latency, the second is delayed by 512 samples, about 10.7 ms at
  // 48 kHz. A large delay on a track can thus be caused by a plugin on a different one.
  out.push_back(schema_object("latency_get",
                              "Plugin delay compensation report: the session's total latency in samples and "
                              "ms, which plugins cause it "
                              "(look-ahead limiters, some VST3/AU), and how much each track is delayed to "
                              "stay aligned. Everything is "
                              "compensated automatically; this is for explaining or checking it.",
                              none(), {}, true));
  out.push_back(schema_object("fx_remove", "Remove an effect.",
                              props({{"target", str(k_track_or_master)}, {"plugin", str()}}),
                              {"target", "plugin"}, false));
  // `index` is required here, unlike in fx_add where leaving it out means the end of the chain.
  out.push_back(
      schema_object("fx_move", "Reorder an effect within its chain.",
                    props({{"target", str(k_track_or_master)}, {"plugin", str()}, {"index", integer()}}),
                    {"target", "plugin", "index"}, false));
  // The word "instrument" is a reserved value of `plugin` that reaches the track's instrument,
  // which is not one of its insert effects. The entry passes true because opening a window is not
  // an edit.
  out.push_back(schema_object(
      "fx_open_editor",
      "Open a VST3/AU plugin's own window (\"open the synth\", \"show me the compressor\"). plugin "
      "\"instrument\" "
      "is the track's instrument. Built-in devices have no window of their own; they are edited in the app's "
      "inspector.",
      props({{"target", str(k_track_or_master)}, {"plugin", str()}}), {"target", "plugin"}, true));
  // What comes back is the last settings the app holds, which need not be the state the plugin had
  // at the moment it failed.
  out.push_back(schema_object(
      "fx_reload",
      "Restart a VST3/AU plugin that has crashed, stopped answering, or was held back for crashing on load, "
      "and "
      "restore the last settings the app has for it. While a plugin is down its track keeps playing without "
      "it (an "
      "instrument is silent). project_get and fx_status show which plugins need this. Not an undo step.",
      props({{"target", str(k_track_or_master)}, {"plugin", str("Plugin id, type or name on that target")}}),
      {"target", "plugin"}, false));
  // Nothing is required, since the two fields are meant to be given together or not at all, and a
  // list of required names cannot express that pairing.
  out.push_back(schema_object(
      "fx_status",
      "Health of VST3/AU plugins: status (ok, crashed, unresponsive, held), why, whether each runs isolated "
      "in its "
      "own process, crashes this session and audio blocks dropped for answering late. Give target and plugin "
      "for "
      "one plugin, or neither for every hosted plugin in the project.",
      props({{"target", str(k_track_or_master)}, {"plugin", str("Plugin id, type or name on that target")}}),
      {}, true));
  // One `target` string covers three kinds of source, and the kind decides where the measurement
  // is taken: the master after its chain, a track after its inserts, a clip before any effect.
  // Measuring a track twice, once with post_fx=false, shows what its chain as a whole does to the
  // sound, while `inserts` breaks that down effect by effect. `against` uses the same time span
  // for both signals, so `start` and `end` apply to the pair.
  out.push_back(schema_object(
      "analyze",
      "Measure audio: integrated LUFS, peak/true peak, crest, loudness range, energy per frequency band, "
      "resonances, stereo correlation/width, noise floor, clipping, tempo and key estimates, plus flagged "
      "problems. "
      "A track, bus or the master also gets `inserts`: what each effect in its chain did (level and peak in "
      "and "
      "out, and the gain reduction a compressor, limiter, gate or de-esser read on its own meter). target is "
      "\"master\" (the whole mix through the master chain), a track (after its inserts unless post_fx=false) "
      "or a "
      "clip id (raw audio).",
      props({
          {"target", str("\"master\", a track id/name, or a clip id")},
          {"start", num("Seconds (default: whole thing)")},
          {"end", num("Seconds")},
          {"post_fx", boolean("Tracks only: measure after inserts (default true)")},
          {"detail",
           boolean("Add the closer look: third-octave levels, how far each band's loud moments stand over "
                   "its average (hits, spikes, sibilance), stereo width band by band, mid/side and "
                   "left/right balance, the level second by second, and how even the hits are")},
          {"against",
           str("Another track, bus or \"master\" to set the target beside over the same time: level "
               "difference band by band, how much of the target is covered by the other, and whether "
               "their low ends add or cancel")},
      }),
      {"target"}, true));
  // The logarithmic axis gives each octave the same height: 30 Hz to 20 kHz is about 9.4 octaves,
  // so 100 to 200 Hz takes as much room as 5 to 10 kHz.
  out.push_back(schema_object("spectrogram",
                              "Render a spectrogram image (log frequency 30 Hz–20 kHz, time left to right) "
                              "of the master, a track or a clip.",
                              props({{"target", str()}, {"start", num()}, {"end", num()}}), {"target"},
                              true));
  // The cents figure depends on the song key as well as on the audio, so changing the key with
  // project_set can change the result for an untouched clip. One semitone is 100 cents.
  out.push_back(schema_object("pitch_notes",
                              "Detect the notes in a monophonic audio clip (vocal, bass, lead): start, end, "
                              "sung pitch, cents off the song "
                              "key, drift and vibrato per note. On a clip that has note edits it reports the "
                              "take as recorded plus where "
                              "each note is now.",
                              props({{"clip", str(k_clip_id)},
                                     {"detail", boolean("Include each note's pitch contour (for drawing)")}}),
                              {"clip"}, true));
  // The grid also bounds the answer: at 120 BPM a 1/16 step lasts 125 ms, so no transient can be
  // more than 62.5 ms from its nearest line, and a hit later than that counts as early for the
  // next one.
  out.push_back(schema_object(
      "onsets", "Detect transients in an audio clip and how far each is from the grid, in milliseconds.",
      props({{"clip", str(k_clip_id)}, {"grid", str("Default 1/16")}}), {"clip"}, true));
  // This takes an asset id, not a clip id as the entries before it do. Keeping both minimum and
  // maximum preserves short peaks: 480000 frames in 1000 bins is 480 frames a bin, where an
  // average would hide a single loud sample.
  out.push_back(schema_object("asset_peaks", "Waveform overview of an audio asset (min/max per bin).",
                              props({{"asset", str("Asset id")}, {"bins", integer()}}), {"asset"}, true));
}

}  // namespace commands::core
