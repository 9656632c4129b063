/*
 * Builds a complete song in the engine by replaying constant tables as engine commands.
 * build_demo_song makes the folder, settles whether the audio is ready-made or freshly rendered,
 * and hands both to Builder. Its run() starts the project, creates the tracks in Row order with
 * their clips and devices, then sets up the master chain and the transport. The ids of finished
 * tracks stay in track_ids_, because later steps route and send from them. New ids come from a
 * seeded sequence, so adding or reordering a command that makes something changes the ids after
 * it.
 */
#include "headless/demo/demo_song.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/model/id_seed.h"
#include "engine/platform/private_file.h"
#include "headless/demo/demo_commands.h"
#include "headless/demo/keys_notes.h"
#include "headless/demo/stems.h"
#include "headless/demo/voice.h"

namespace app::demo {
namespace {

using Json = nlohmann::json;

constexpr std::string_view k_demo_folder_name = "tembrix-demo";

// The seed of the ids the build makes: the same commands in the same order give the same ids.
constexpr std::uint64_t k_id_seed = 0x7469646577617465ull;

struct TrackRow {
  const char* name;
  const char* kind;
  const char* colour;
  double volume_db;
  double pan;
};

// Creation order; the ids are kept by position.
enum Row : std::size_t {
  kick,
  snare,
  hats,
  overheads,
  // Stands after the four drum tracks, because track() routes them here as soon as this bus exists
  // and needs their ids by then.
  drum_bus,
  bass,
  gtr_l,
  gtr_r,
  keys,
  vox,
  bv1,
  bv2,
  // Must stay last: run() loops up to it, track_ids_ is sized from it, and its sends start from
  // tracks that must already have ids.
  plate
};
// Read as k_tracks[row], so the entries must stand in Row's order; swapping two here without
// swapping the enum would give a track another's name, kind and level.
constexpr TrackRow k_tracks[] = {
    {"Kick", "audio", "#5b8def", -4, 0},
    {"Snare", "audio", "#7d86ee", -8.5, 0.04},
    {"Hats", "audio", "#4fb3c8", -14.5, 0.28},
    {"Overheads", "audio", "#63c7b2", -10.5, 0},
    {"Drum Bus", "bus", "#8c9bd6", -2, 0},
    {"Bass DI", "audio", "#e0a04a", -6.5, 0},
    {"Gtr L", "audio", "#d9c24f", -8, -0.7},
    {"Gtr R", "audio", "#b7cf5c", -8.5, 0.7},
    {"Keys", "instrument", "#d46a6a", -10, -0.18},
    {"Lead Vox", "audio", "#57b894", -5, 0},
    {"BV 1", "audio", "#d880b0", -11, -0.4},
    {"BV 2", "audio", "#e58f7c", -11.5, 0.4},
    {"Plate", "bus", "#9a7bd8", -7, 0},
};

// An audio clip cut from a stem: it holds the stem from start to end and sits at start.
struct ClipRow {
  Row track;
  // Also the WAV file's name, and what clips() compares with to find Kick_02, so it must be unique
  // among the clips and the takes.
  const char* name;
  std::size_t stem;
  // Seconds in the song and in the stem alike. At 48 kHz, Kick_02 takes samples 1,152,000 up to
  // 1,920,000 and sits at 24 s, so the material keeps the timing it was rendered with.
  double start, end;
  double fade_out;  // 0: no edit after the import
};
// Rows of one track are imported from top to bottom. Bars last 2 s, so the cuts at 24 and 40 s
// fall on the start of the chorus and of the outro.
constexpr ClipRow k_clips[] = {
    {kick, "Kick_01", StemIndex::kick, 4, 24, 0},
    {kick, "Kick_02", StemIndex::kick, 24, 40, 0},
    {kick, "Kick_03", StemIndex::kick, 40, 46, 0},
    {snare, "Snare_01", StemIndex::snare, 7, 24, 0},
    {snare, "Snare_02", StemIndex::snare, 24, 40, 0},
    {snare, "Snare_03", StemIndex::snare, 40, 44, 0},
    {hats, "Hats_01", StemIndex::hats, 4, 24, 0},
    {hats, "Hats_02", StemIndex::hats, 24, 40, 0},
    {hats, "Hats_03", StemIndex::hats, 40, 44, 0},
    {overheads, "OH_01", StemIndex::oh_left, 4, 48, 1.2},  // stereo with the right overhead
    {bass, "Bass DI_01", StemIndex::bass_di, 8, 24, 0},
    {bass, "Bass DI_02", StemIndex::bass_di, 24, 40, 0},
    {bass, "Bass DI_03", StemIndex::bass_di, 40, 48, 0},
    {gtr_l, "Gtr L intro", StemIndex::gtr_l, 0, 8, 0},
    {gtr_l, "Gtr L_02", StemIndex::gtr_l, 8, 24, 0},
    {gtr_l, "Gtr L_03", StemIndex::gtr_l, 24, 40, 0},
    {gtr_l, "Gtr L outro", StemIndex::gtr_l, 40, 48, 1.0},
    {gtr_r, "Gtr R_01", StemIndex::gtr_r, 24, 40, 0},
    {gtr_r, "Gtr R outro", StemIndex::gtr_r, 40, 48, 1.0},
    {bv1, "BV 1 oohs_01", StemIndex::bv1, 24, 31.85, 0},
    {bv1, "BV 1 oohs_02", StemIndex::bv1, 32, 39.85, 0},
    {bv1, "BV 1 outro", StemIndex::bv1, 40, 44, 0.6},
    {bv2, "BV 2 oohs_01", StemIndex::bv2, 28, 31.85, 0},
    {bv2, "BV 2 oohs_02", StemIndex::bv2, 32, 39.85, 0},
};
// The lead vocal's takes (verse, chorus, ad lib), each imported whole.
constexpr const char* k_take_names[] = {"Lead Vox take 3", "Lead Vox chorus take 2", "Ad lib"};

// The device chains. Parameter values the engine reads as whole numbers (switches, modes,
// frequencies) are written as JSON integers, all others as floating-point numbers. The
// equalisers use the older names (high-pass, shelves and three bells), which the equaliser
// reads into its bands.
struct DeviceRow {
  Row track;
  const char* type;
  // JSON text, parsed when the device is added. It must be well formed, because Json::parse throws
  // on a syntax error instead of returning a Result.
  const char* params;
};
// clang-format off
const DeviceRow k_devices[] = {
    {kick, "gate", R"({"threshold_db": -34.0, "range_db": -50.0, "attack_ms": 0.5, "hold_ms": 90.0, "release_ms": 140.0})"},
    {kick, "eq", R"({"hp_on": 1, "hp_freq": 30, "ls_gain": 3.0, "ls_freq": 62, "b1_gain": -5.0, "b1_freq": 340, "b1_q": 1.4, "b2_gain": 3.5, "b2_freq": 3800, "b2_q": 1.2})"},
    {kick, "compressor", R"({"threshold_db": -14.0, "ratio": 4.0, "attack_ms": 22.0, "release_ms": 80.0, "makeup_db": 2.0})"},
    {snare, "gate", R"({"threshold_db": -32.0, "range_db": -36.0, "attack_ms": 0.3, "hold_ms": 70.0, "release_ms": 160.0})"},
    {snare, "eq", R"({"hp_on": 1, "hp_freq": 95, "b1_gain": 2.5, "b1_freq": 210, "b1_q": 1.2, "b2_gain": -3.0, "b2_freq": 620, "b2_q": 2.0, "hs_gain": 3.5, "hs_freq": 7000})"},
    {snare, "compressor", R"({"threshold_db": -16.0, "ratio": 3.5, "attack_ms": 12.0, "release_ms": 110.0, "makeup_db": 2.5})"},
    {snare, "transient", R"({"attack_db": 4.0, "sustain_db": -2.5})"},
    {hats, "eq", R"({"hp_on": 1, "hp_freq": 380, "b3_gain": -2.5, "b3_freq": 4200, "b3_q": 2.2, "hs_gain": 2.0, "hs_freq": 11000})"},
    {overheads, "eq", R"({"hp_on": 1, "hp_freq": 240, "b1_gain": -2.5, "b1_freq": 480, "b1_q": 1.1, "hs_gain": 2.5, "hs_freq": 9500})"},
    {overheads, "compressor", R"({"threshold_db": -20.0, "ratio": 2.5, "attack_ms": 30.0, "release_ms": 180.0, "makeup_db": 1.5})"},
    {drum_bus, "compressor", R"({"threshold_db": -18.0, "ratio": 2.0, "attack_ms": 30.0, "release_ms": 120.0, "knee_db": 10.0, "makeup_db": 1.5, "mix": 0.7})"},
    {drum_bus, "saturator", R"({"drive_db": 4.0, "mode": 0, "mix": 0.5})"},
    {drum_bus, "eq", R"({"ls_gain": 1.5, "ls_freq": 80, "hs_gain": 1.5, "hs_freq": 10000})"},
    {bass, "amp", R"({"model": 0, "gain_db": 14.0, "bass": 3.0, "mid": -2.0, "treble": 1.0, "level_db": -8.0})"},
    {bass, "eq", R"({"hp_on": 1, "hp_freq": 34, "b1_gain": -3.0, "b1_freq": 250, "b1_q": 1.3, "b2_gain": 2.5, "b2_freq": 900, "b2_q": 1.0})"},
    {bass, "compressor", R"({"threshold_db": -20.0, "ratio": 4.0, "attack_ms": 25.0, "release_ms": 150.0, "makeup_db": 2.0})"},
    {gtr_l, "amp", R"({"model": 1, "gain_db": 20.0, "bass": -1.0, "mid": 2.5, "treble": 2.0, "presence": 1.5, "level_db": -12.0})"},
    {gtr_l, "eq", R"({"hp_on": 1, "hp_freq": 110, "b1_gain": -2.5, "b1_freq": 400, "b1_q": 1.2, "b3_gain": -2.0, "b3_freq": 3300, "b3_q": 3.0})"},
    {gtr_r, "amp", R"({"model": 1, "gain_db": 24.0, "bass": 0.0, "mid": 1.0, "treble": 3.0, "presence": 2.5, "level_db": -13.0})"},
    {gtr_r, "eq", R"({"hp_on": 1, "hp_freq": 130, "b1_gain": -3.0, "b1_freq": 520, "b1_q": 1.5, "hs_gain": 1.5, "hs_freq": 8000})"},
    {gtr_r, "chorus", R"({"rate_hz": 0.45, "depth_ms": 2.5, "mix": 0.22})"},
    {keys, "eq", R"({"hp_on": 1, "hp_freq": 140, "b2_gain": -2.0, "b2_freq": 1800, "b2_q": 1.0})"},
    {keys, "chorus", R"({"rate_hz": 0.3, "depth_ms": 5.0, "mix": 0.3})"},
    {keys, "delay", R"({"sync": 0.75, "feedback": 0.3, "ping_pong": 1, "mix": 0.18})"},
    {vox, "eq", R"({"hp_on": 1, "hp_freq": 95, "ls_gain": -1.5, "ls_freq": 180, "b1_gain": -3.5, "b1_freq": 290, "b1_q": 1.6, "b2_gain": 2.5, "b2_freq": 3100, "b2_q": 0.9, "b3_gain": -2.0, "b3_freq": 6800, "b3_q": 3.0, "hs_gain": 2.5, "hs_freq": 10000})"},
    {vox, "compressor", R"({"threshold_db": -22.0, "ratio": 3.0, "attack_ms": 8.0, "release_ms": 140.0, "makeup_db": 3.0})"},
    {vox, "deesser", R"({"freq": 6500, "amount_db": 6.0})"},
    {vox, "saturator", R"({"drive_db": 3.0, "mode": 1, "mix": 0.35})"},
    {bv1, "eq", R"({"hp_on": 1, "hp_freq": 160, "b1_gain": -3.0, "b1_freq": 320, "b1_q": 1.2, "hs_gain": 3.0, "hs_freq": 9000})"},
    {bv1, "compressor", R"({"threshold_db": -24.0, "ratio": 4.0, "attack_ms": 6.0, "release_ms": 160.0, "makeup_db": 3.0})"},
    {bv1, "chorus", R"({"rate_hz": 0.3, "depth_ms": 5.0, "mix": 0.35})"},
    {plate, "reverb", R"({"size": 0.72, "damping": 0.45, "predelay_ms": 28.0, "mix": 1.0})"},
    {plate, "eq", R"({"hp_on": 1, "hp_freq": 250, "hs_gain": -3.0})"},
};
const std::pair<const char*, const char*> k_master_chain[] = {
    {"multiband", R"({"low_freq": 130, "high_freq": 3800, "low_threshold_db": -22.0, "low_ratio": 2.5, "mid_threshold_db": -20.0, "mid_ratio": 1.8, "high_threshold_db": -24.0, "high_ratio": 2.0, "high_gain_db": 1.0})"},
    {"imager", R"({"width": 1.2, "mono_below": 120})"},
    {"limiter", R"({"gain_db": 3.0, "ceiling_db": -1.0})"},
};
// clang-format on

// Sends to the plate, in the order they are set.
constexpr std::pair<Row, double> k_sends[] = {{snare, -16}, {overheads, -24}, {gtr_l, -22}, {gtr_r, -20},
                                              {keys, -18},  {vox, -14},       {bv1, -9},    {bv2, -9}};

struct KeysSection {
  const char* name;
  int first_bar, bars;
};
// The sections join without gaps: 0 + 4 = 4, 4 + 8 = 12, 12 + 8 = 20, and 20 + 4 = 24 bars make
// the whole 48 s. keys_track() recognises the verse by its first bar, 4, so moving it means
// changing that test too.
constexpr KeysSection k_keys[] = {
    {"Keys intro", 0, 4}, {"Keys verse", 4, 8}, {"Keys chorus", 12, 8}, {"Keys outro", 20, 4}};

// Builds the song into the engine; `stems` and `takes` (verse, chorus, ad lib) are read only.
class Builder {
 public:
  // With `made`, the clips' files there are imported and `stems` and `takes` are not read.
  Builder(engine::Engine& engine, std::filesystem::path folder, std::optional<std::filesystem::path> made,
          const SongStems& stems, const Stem (&takes)[3])
      : engine_(engine), ctx_{std::move(folder), engine, std::move(made)}, stems_(stems), takes_(takes) {}

  util::Result<DemoIds> run() {
    if (auto s = start(); !s) return util::fail(s.error());
    for (std::size_t r = kick; r <= plate; ++r) {
      if (auto s = track(static_cast<Row>(r)); !s) return util::fail(s.error());
    }
    if (auto s = master_and_transport(); !s) return util::fail(s.error());
    return ids_;
  }

 private:
  util::Status start() {
    // project_new has to come first so that the tempo, key and master level land in the new
    // project. 120 bpm makes a bar of four beats 4 * 60 / 120 = 2 s, the bar length behind the
    // positions in the tables and in keys_track().
    for (auto& [name, args] : {std::pair<const char*, Json>{"project_new", {{"name", "Tidewater Motel"}}},
                               {"project_set", {{"bpm", 120.0}, {"key", "A"}, {"scale", "minor"}}},
                               {"master_set", {{"volume_db", -6.0}}}}) {
      if (auto done = demo_command(engine_, name, args); !done) return util::fail(done.error());
    }
    return {};
  }

  util::Result<Json> cmd(std::string_view name, Json args) {
    return demo_command(engine_, name, std::move(args));
  }

  // Entries are looked up by rows_of, but the devices go on track_ids_[row]; that is how BV 2,
  // which has no entries, gets its own copies of BV 1's chain.
  util::Status devices(Row row) {
    const Row rows_of = row == bv2 ? bv1 : row;  // the backing vocals share one chain
    for (const DeviceRow& d : k_devices) {
      if (d.track != rows_of) continue;
      auto id = demo_fx_add(engine_, track_ids_[row], d.type, Json::parse(d.params));
      if (!id) return util::fail(id.error());
      const std::string_view type = d.type;
      // The value inside id is itself optional: a device that came back without a text id leaves
      // the field empty and the build goes on.
      if (row == kick && type == "compressor") ids_.kick_comp = *id;
      if (row == keys && type == "delay") ids_.keys_delay = *id;
      if (row == vox && type == "eq") ids_.vox_eq = *id;
    }
    return {};
  }

  util::Status clips(Row row) {
    for (const ClipRow& c : k_clips) {
      if (c.track != row) continue;
      const Stem& left = stems_[c.stem];
      std::optional<std::span<const float>> right;
      // The overheads are the one track with a stereo clip: the table names the left stem, and the
      // right one is added here and cut over the same range.
      if (row == overheads) right = std::span<const float>(stems_[StemIndex::oh_right]);
      auto id = demo_clip_import(ctx_, track_ids_[row], c.name, left, c.start, c.end, right);
      if (!id) return util::fail(id.error());
      if (row == kick && std::string_view(c.name) == "Kick_02") ids_.kick_clip = *id;
      if (c.fade_out > 0) {
        if (auto s = cmd("clip_set", {{"clip", *id}, {"fade_out", c.fade_out}}); !s)
          return util::fail(s.error());
      }
    }
    return {};
  }

  // Creates the track of one row and fills it. The keys and the lead vocal leave early for their
  // own methods, which add their devices themselves. The others go through clips(), which finds no
  // entries for a bus, and then devices(); a bus finally connects the tracks that feed it.
  util::Status track(Row row) {
    const TrackRow& t = k_tracks[row];
    auto id = demo_track_add(engine_, t.kind, t.name, t.colour, t.volume_db, t.pan);
    if (!id) return util::fail(id.error());
    // Stored before anything else because clips(), devices(), keys_track() and lead_vocal() take
    // their target from here.
    track_ids_[row] = *id;
    if (row == kick) ids_.kick_track = *id;
    if (row == keys) ids_.keys_track = *id;
    if (row == vox) ids_.vox_track = *id;

    if (row == overheads) {
      // The inner {0, 1} becomes the JSON array [0, 1]; the library makes an object only of pairs
      // that begin with a string.
      if (auto s = cmd("track_set", {{"track", *id}, {"input", {0, 1}}}); !s) return util::fail(s.error());
    }
    if (row == keys) return keys_track();
    if (row == vox) return lead_vocal();
    if (auto s = clips(row); !s) return s;
    if (row == bv1) return {};  // its devices follow BV 2's clips
    if (row == bv2) {
      // Adds BV 1's chain, postponed from its own turn; the call below does the same for BV 2.
      // Moving either call changes the order in which the seeded ids are handed out.
      if (auto s = devices(bv1); !s) return s;
    }
    if (auto s = devices(row); !s) return s;
    if (row == drum_bus) {
      // Routing waits until now because the output needs the bus id, and the bus is created after
      // its sources.
      for (Row routed : {kick, snare, hats, overheads}) {
        if (auto s = cmd("track_set", {{"track", track_ids_[routed]}, {"output", *id}}); !s)
          return util::fail(s.error());
      }
    }
    if (row == plate) {
      for (auto [from, level] : k_sends) {
        // Json::array is spelled out because plain braces around a single value are ambiguous in
        // this library. The snare's turn sends a list of one object, with this bus and -16 dB.
        Json sends = Json::array({{{"bus", *id}, {"level_db", level}}});
        if (auto s = cmd("track_set", {{"track", track_ids_[from]}, {"sends", std::move(sends)}}); !s)
          return util::fail(s.error());
      }
    }
    return {};
  }

  util::Status keys_track() {
    const std::string& id = track_ids_[keys];
    for (const KeysSection& k : k_keys) {
      auto made = cmd("midi_clip_create", {{"track", id},
                                           {"start", 2.0 * k.first_bar},
                                           {"length", 2.0 * k.bars},
                                           {"notes", keys_clip_notes(k.first_bar, k.bars)}});
      if (!made) return util::fail(made.error());
      const std::optional<std::string> clip = result_id(*made);
      if (!clip) continue;  // the clip keeps the name the handler gave it
      if (k.first_bar == 4) ids_.keys_clip = *clip;
      if (auto s = cmd("clip_set", {{"clip", *clip}, {"name", k.name}}); !s) return util::fail(s.error());
    }
    // A triangle wave with a soft attack and a long release.
    Json synth = {
        {"wave", 3}, {"attack_ms", 12.0}, {"release_ms", 420.0}, {"cutoff", 3200.0}, {"gain_db", -14.0}};
    if (auto s =
            cmd("track_set_instrument", {{"track", id}, {"type", "synth"}, {"params", std::move(synth)}});
        !s)
      return util::fail(s.error());
    return devices(keys);
  }

  // One take imported at 0 s, moved into place and cut in two (or, for the ad lib, only
  // trimmed); `parts` are the clip_set edits of the pieces, in order.
  util::Status take(const char* name, const Stem& audio, double at, std::optional<double> split,
                    std::vector<Json> parts) {
    const std::string& track = track_ids_[vox];
    // The range covers the full length, so nothing is cut. With ready-made files the take is empty
    // and the end comes to 0, but the import then uses the file whole.
    auto id = demo_clip_import(ctx_, track, name, audio, 0, static_cast<double>(audio.size()) / k_rate);
    if (!id) return util::fail(id.error());
    // Comes before the split, whose time is a position in the song: the verse take, moved to 8 s
    // and cut at 16 s, breaks 8 s into its own audio.
    if (auto s = cmd("clip_move", {{"clip", *id}, {"start", at}}); !s) return util::fail(s.error());
    std::vector<std::optional<std::string>> pieces{*id};
    if (split) {
      auto cut = cmd("clip_split", {{"clip", *id}, {"time", *split}});
      if (!cut) return util::fail(cut.error());
      // Both slots are cleared, then filled from the result by position. If the result is no
      // array, or an entry has no id, the slot stays empty and the edit meant for that piece is
      // skipped.
      pieces = {std::nullopt, std::nullopt};
      if (cut->is_array()) {
        for (std::size_t i = 0; i < 2 && i < cut->size(); ++i) pieces[i] = result_id((*cut)[i]);
      }
    }
    for (std::size_t i = 0; i < pieces.size() && i < parts.size(); ++i) {
      if (!pieces[i]) continue;  // a piece without an id is not named
      parts[i]["clip"] = *pieces[i];
      if (auto s = cmd("clip_set", std::move(parts[i])); !s) return util::fail(s.error());
      if (std::string_view(name) == k_take_names[0] && i == 0) ids_.vox_clip = *pieces[i];
    }
    return {};
  }

  // Places the three takes with their edits, then adds the vocal chain. Verse A ends at 8 + 7.2 =
  // 15.2 s and Verse B at 16 + 7.6 = 23.6 s, which leaves a short rest before the next piece.
  util::Status lead_vocal() {
    if (auto s = take(k_take_names[0], takes_[0], 8, 16.0,
                      {{{"name", "Verse A take 3"}, {"length", 7.2}, {"fade_in", 0.12}, {"fade_out", 0.35}},
                       {{"name", "Verse B take 3"}, {"length", 7.6}, {"fade_out", 0.3}}});
        !s)
      return s;
    if (auto s = take(k_take_names[1], takes_[1], 24, 32.0,
                      {{{"name", "Chorus A take 2"}, {"length", 7.8}, {"gain_db", 1.5}, {"fade_out", 0.25}},
                       {{"name", "Chorus B take 2"}, {"length", 7.75}, {"fade_out", 0.4}}});
        !s)
      return s;
    if (auto s = take(k_take_names[2], takes_[2], 40, std::nullopt, {{{"length", 3.7}, {"fade_out", 0.5}}});
        !s)
      return s;
    return devices(vox);
  }

  util::Status master_and_transport() {
    for (const auto& [type, params] : k_master_chain) {
      auto id = demo_fx_add(engine_, "master", type, Json::parse(params));
      if (!id) return util::fail(id.error());
      if (std::string_view(type) == "limiter") ids_.master_limiter = *id;
    }
    // The chorus (bars 13 to 20) is ready as a loop but left off; playback starts in the verse.
    if (auto s = cmd("transport_set", {{"loop_start", 24.0}, {"loop_end", 40.0}, {"loop_enabled", false}});
        !s)
      return util::fail(s.error());
    // One second into the verse, which starts at 8 s.
    if (auto s = cmd("transport_seek", {{"time", 9.0}}); !s) return util::fail(s.error());
    return {};
  }

  engine::Engine& engine_;
  DemoContext ctx_;
  // This and takes_ are references: the caller must keep the audio alive until run() has returned.
  const SongStems& stems_;
  const Stem (&takes_)[3];
  // Indexed by Row; an entry is empty until track() has created that track, so a step may read
  // only rows already passed.
  std::string track_ids_[plate + 1];
  DemoIds ids_;
};

// The folder TEMBRIX_DEMO_AUDIO names, when it holds the file of every clip the build imports.
std::optional<std::filesystem::path> made_audio() {
  const char* env = std::getenv("TEMBRIX_DEMO_AUDIO");
  if (env == nullptr || *env == '\0') return std::nullopt;
  const std::filesystem::path made = env;
  const auto holds = [&made](const std::string& name) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    return std::filesystem::is_regular_file(made / (name + ".wav"), ec);
  };
  // All or nothing: one missing file out of the 27 (24 clips and 3 takes) turns the folder down
  // and the build renders everything, so old and new audio are not mixed.
  for (std::string_view name : audio_file_names())
    if (!holds(std::string(name))) return std::nullopt;
  return made;
}

}  // namespace

// Reads the same tables as clips() and lead_vocal(), so the list stays in step with what is
// imported. The views point at string literals and remain valid for the whole run.
std::vector<std::string_view> audio_file_names() {
  std::vector<std::string_view> names;
  for (const ClipRow& c : k_clips) names.emplace_back(c.name);
  for (const char* take : k_take_names) names.emplace_back(take);
  return names;
}

util::Result<std::filesystem::path> private_temp_folder(std::string_view name, std::string_view what) {
  auto own = platform::private_temp_dir();
  if (!own) return util::fail(what.empty() ? own.error() : std::string(what) + ": " + own.error());
  const std::filesystem::path folder = *own / name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error code alone tells failure: create_directories also returns false when the folder
  // already exists, which is fine here.
  if (ec)
    return util::fail(what.empty() ? ec.message()
                                   : std::string(what) + " " + folder.string() + ": " + ec.message());
  return folder;
}

util::Result<std::filesystem::path> demo_folder() {
  return private_temp_folder(k_demo_folder_name, "the demo folder");
}

// Both audio routes end in the same Builder run under the same seed, so the ids agree. Folder and
// stems are dealt with before the first command, so a failure there leaves the open project
// untouched.
util::Result<DemoIds> build_demo_song(engine::Engine& engine) {
  // The build's own failure is the system's reason alone; its caller says what failed.
  auto made = private_temp_folder(k_demo_folder_name, "");
  if (!made) return util::fail(made.error());
  const std::filesystem::path folder = std::move(*made);

  if (std::optional<std::filesystem::path> audio = made_audio()) {
    // Builder takes references, so it needs empty objects to bind to even though the samples are
    // not read.
    const SongStems none{};
    const Stem no_takes[3];
    // A named local, because it has to live until run() returns: the ids are made during that
    // call.
    const model::SeededIds repeatable(k_id_seed);
    return Builder(engine, folder, std::move(audio), none, no_takes).run();
  }
  auto stems = render_stems(k_song_samples);
  if (!stems) return util::fail(stems.error());
  // The order has to match k_take_names, because lead_vocal() pairs names and takes by position.
  const Stem takes[3] = {render_vocal_take(verse_take()), render_vocal_take(chorus_take()),
                         render_vocal_take(adlib_take())};

  const model::SeededIds repeatable(k_id_seed);
  return Builder(engine, folder, std::nullopt, *stems, takes).run();
}

}  // namespace app::demo
