// The Salvage commands: salvage_crate lists and filters the crate's records; salvage digs one
// out, cuts it onto the pads of a Salvage on a new track (with a starter flip), or re-digs,
// re-cuts or restyles the Salvage on a track. The crate is read, the record decoded and cut
// and the source loaded outside the engine lock; the change is one edit.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/music_names.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/content/crate.h"
#include "engine/dsp/chop/source.h"
#include "engine/dsp/salvage/styles.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/engine/record_forms.h"
#include "engine/media/decode.h"
#include "engine/model/project.h"
#include "engine/modules/chop/chop_cmds.h"
#include "engine/process/salvage_cut.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"
#include "engine/util/unicode_words.h"

namespace salvage_cmd {
namespace {

using chop_cmd::choice;
using chop_cmd::prop;
using chop_cmd::props;
using commands::CmdResult;
using commands::Json;
using dsp::salvage::Record;

constexpr std::string_view k_empty_crate =
    "Salvage's crate is not on this computer yet: get it from Salvage's panel (one download), then try again";

// Returned for new and changed devices alike. C2 here is pitch 36, the base make_track adds to
// each cut number.
constexpr std::string_view k_made_note =
    "Pads from C2: one cut each (keymap slices). Re-dig with salvage { target, record | query | how | at_bar "
    "}; edit a cut with chop_slice; hold one as a pad with style pad.";

// A key's relative major (0 = C … 11), or none when its name does not read.
std::optional<int> relative_major(std::string_view key, std::string_view scale) {
  const std::optional<unsigned> pc = analysis::key_index(key);
  if (!pc) return std::nullopt;
  // Minor keys move up three semitones: A minor is 9 + 3 = 12, so 0, the same as C major. A scale
  // name that doesn't start with "min" counts as major.
  const bool minor = util::ascii_lower(scale).starts_with("min");
  return static_cast<int>((*pc + (minor ? 3 : 0)) % 12);
}

// The shortest way from the record's key to the song's, from -6 to 5 semitones. Song 0 and record
// 9 give 3; song 9 and record 0 give -3. A distance of six goes down, not up.
int shift(int song, int record) {
  const int t = ((song - record) % 12 + 12) % 12;
  return t > 5 ? t - 12 : t;
}

}  // namespace

// Accepts forms like "80s", "'70s" and "1980". Text that holds no number matches every record, so
// an unreadable era doesn't filter.
bool era_matches(const Record& r, std::string_view text) {
  std::string_view t = util::unicode_trim(text);
  while (!t.empty() && t.back() == 's') t.remove_suffix(1);
  while (!t.empty() && t.front() == '\'') t.remove_prefix(1);
  const auto v = dsp::salvage::read_number(t);
  if (!v) return true;
  // A full year compares decades: 1984 and 1980 both give 198. Below 100 only the tens digit
  // counts, so "80" matches 1984 through 8 == 8.
  if (*v >= 100) return r.era / 10 == *v / 10;
  return (r.era % 100) / 10 == *v / 10;
}

// Every word that counts must be found somewhere in the record's text or era; one miss rejects the
// record. A query with no such words matches everything.
bool query_matches(const Record& r, std::string_view text) {
  // Era and vocals are spelled out as words, so a query can ask for "vocal" or "instrumental"
  // without using the separate filter.
  const std::string hay =
      util::unicode_lower(r.id + " " + r.title + " " + r.style + " " + r.label + " " + std::to_string(r.era) +
                          " " + (r.vocals ? "vocal vocals singing" : "instrumental"));
  for (std::string w : util::unicode_words(text)) {
    // One-byte words and the fillers on the next line are skipped, since requiring them would
    // reject good records over grammar.
    if (w.size() < 2) continue;
    if (w == "and" || w == "the" || w == "with" || w == "some" || w == "song" || w == "record") continue;
    while (!w.empty() && w.back() == 's') w.pop_back();
    // A substring is enough, so "funk" finds "funky". Trailing s letters are already gone, which
    // lets a plural find the singular.
    if (hay.find(w) != std::string::npos) continue;
    // Lets a decade match by meaning: "70s" has become "70", which isn't in the text "1974", but
    // era_matches accepts it.
    if (!w.empty() && w.back() == '0' && era_matches(r, w)) continue;
    return false;
  }
  return true;
}

namespace {

std::optional<int> song_key(const model::Project& p) { return relative_major(p.key, p.scale); }

// The record's shift to the song for sorting: 0 when its key does not read.
int distance(const Record& r, int song) {
  const auto k = relative_major(r.key, r.scale);
  return k ? std::abs(shift(song, *k)) : 0;
}

// Tries the whole query first and loosens it only when nothing matches. Among the matches the
// record nearest the song's key wins; with no readable song key, crate order decides.
util::Result<Record> pick(const dsp::salvage::RecordList& list, std::string_view query,
                          std::optional<int> song) {
  // These pointers lead into the caller's list, which must stay alive until the chosen record is
  // copied out at the end.
  std::vector<const Record*> found;
  for (const Record& r : *list)
    if (query_matches(r, query)) found.push_back(&r);
  if (found.empty()) {
    // The looser pass accepts a record if a single word of three bytes or more matches. The break
    // stops a record that matches several words from being added twice.
    const std::vector<std::string> ws = util::split_white_space(query);
    for (const Record& r : *list) {
      for (const std::string& w : ws)
        if (w.size() >= 3 && query_matches(r, w)) {
          found.push_back(&r);
          break;
        }
    }
  }
  // The stable sort keeps crate order among records equally far from the song's key, so the same
  // query gives the same pick.
  if (song)
    std::stable_sort(found.begin(), found.end(), [&](const Record* a, const Record* b) {
      return distance(*a, *song) < distance(*b, *song);
    });
  if (found.empty()) return util::fail("no record in the crate matches '" + std::string(query) + "'");
  return *found.front();
}

// Everything salvage works out before the edit. make_track only reads it, so it must be complete
// by then, slices included.
struct Dig {
  std::optional<std::string> target;  // the track id
  // Set together with `target`, and make_track relies on that: it dereferences the device without
  // a check whenever a target is present.
  std::optional<model::Plugin> device;
  Record record;
  bool match_key = true;
  std::optional<std::string> style;
  dsp::salvage::State state;
  bool riff = true;
  dsp::salvage::Cut cut = dsp::salvage::Cut::Beats;
  // `at` is in seconds on the song's timeline and `bar` counts bars of the record from 1. They are
  // unrelated positions.
  double at = 0;
  std::size_t bar = 1;
};

// One note of the starter flip. Start and length are in beats, and `cut` is a zero-based pad
// number that make_track wraps to the slices that exist.
struct Step {
  double start, length;
  std::uint8_t cut;
};

// Returns a view of a static table, so the span stays valid after the call. Each pattern fills
// eight beats, two bars of 4/4. Hits and notes share the last table through the default case.
std::span<const Step> flip_steps(dsp::salvage::Cut cut) {
  static constexpr Step k_bars[] = {{0, 4, 0}, {4, 2, 1}, {6, 2, 0}};
  static constexpr Step k_beats[] = {{0, 1, 0},       {1, 0.75, 2},  {1.75, 0.25, 3}, {2, 1, 1},
                                     {3, 0.5, 0},     {3.5, 0.5, 5}, {4, 1, 0},       {5, 0.75, 2},
                                     {5.75, 0.25, 3}, {6, 1, 6},     {7, 0.5, 7},     {7.5, 0.5, 4}};
  static constexpr Step k_halves[] = {{0, 0.5, 0}, {0.5, 0.5, 1}, {1, 0.5, 4},  {1.75, 0.25, 5},
                                      {2, 0.5, 2}, {2.5, 0.5, 3}, {3, 0.5, 0},  {3.5, 0.5, 7},
                                      {4, 0.5, 0}, {4.5, 0.5, 1}, {5, 0.5, 4},  {5.75, 0.25, 5},
                                      {6, 0.5, 8}, {6.5, 0.5, 9}, {7, 0.5, 10}, {7.5, 0.5, 11}};
  static constexpr Step k_hits[] = {{0, 1, 0}, {1, 0.5, 1}, {1.5, 0.5, 2}, {2, 1, 3}, {3, 1, 1},
                                    {4, 1, 0}, {5, 0.5, 1}, {5.5, 0.5, 2}, {6, 1, 4}, {7, 1, 5}};
  switch (cut) {
    case dsp::salvage::Cut::Bars:
      return k_bars;
    case dsp::salvage::Cut::Beats:
      return k_beats;
    case dsp::salvage::Cut::Halves:
      return k_halves;
    default:
      return k_hits;
  }
}

// Creating and changing share this single edit, so the tempo, key, track and device changes belong
// to one step. The slow work was done in salvage, and what can still fail here returns an error.
CmdResult make_track(engine::Engine& engine, const Dig& dig, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    // A song counts as empty when a new track is being made and no track has a clip. Tracks
    // without clips don't matter, and a change to an existing Salvage never resets the song.
    bool empty_song = !dig.target;
    for (const model::Track& t : project.tracks)
      if (!t.clips.empty()) empty_song = false;
    int moved = 0;
    if (empty_song) {
      // Through the tempo setter: a tempo map's first point is the tempo the song plays at.
      if (std::isfinite(dig.record.bpm)) {
        // Rounded to a tenth: 92.46 becomes 92.5. A record tempo that isn't finite leaves the
        // song's tempo alone, while the key and scale are still taken.
        if (auto set = commands::tempo_cmds::set_base_tempo(st, std::round(dig.record.bpm * 10.0) / 10.0);
            !set)
          return util::fail(set.error());
      }
      project.key = dig.record.key;
      project.scale = dig.record.scale;
    } else if (dig.match_key) {
      // The empty-song branch leaves `moved` at 0 because the song has just taken the record's
      // key. Here song 7 and record 5 give 2 semitones up. If either key can't be read, nothing is
      // moved.
      const auto song = song_key(project);
      const auto rec = relative_major(dig.record.key, dig.record.scale);
      if (song && rec) moved = shift(*song, *rec);
    }
    // A given style wins, a new device falls back to raw, and a changed one keeps its current
    // parameters. salvage has already refused unknown styles, so dereferencing the looked-up style
    // holds.
    dsp::ParamMap params;
    if (dig.style)
      params = *dsp::salvage::style_params(*dig.style);
    else if (!dig.target)
      params = *dsp::salvage::style_params("raw");
    else
      params = dig.device->params;
    // A re-cut or restyle that names no record, query or match_key doesn't count as retuning.
    const bool retune =
        args.is_object() && (args.contains("record") || args.contains("query") || args.contains("match_key"));
    // Without this condition a simple re-cut would overwrite a transpose the user had set by hand.
    if (!dig.target || retune) params.insert_or_assign("transpose", static_cast<double>(moved));
    // The slices are replaced on both routes, so the old `slice` value is not carried over to the
    // new set.
    params.insert_or_assign("slice", 0.0);
    Json out;
    if (!dig.target) {
      auto made = engine::builtin_plugin(st, "salvage", params);
      if (!made) return util::fail(made.error());
      model::Plugin device = std::move(made->record);
      device.state = dsp::salvage::State::encode(dig.state);
      const std::string name = commands::arg_str(args, "name").value_or(dig.record.title + " (Salvage)");
      model::Track track = model::Track::new_(model::TrackKind::instrument, name, project.tracks.size());
      track.instrument = device;
      if (dig.riff) {
        // Never zero here, because salvage refuses an empty cut before calling. The remainder
        // below depends on it.
        const std::size_t n = dig.state.chop.slices.size();
        std::vector<model::Note> notes;
        for (const Step& s : flip_steps(dig.cut)) {
          model::Note note;
          note.start = s.start;
          // The small gap lets one note end before the next begins, even when both use the same
          // pad.
          note.length = s.length - 0.02;
          // Cut 5 with four slices wraps to 1 and plays pitch 37, so a short set of cuts still
          // fills the whole pattern.
          note.pitch = static_cast<std::uint8_t>(36 + s.cut % n);
          // Notes on a whole beat are accented; those between beats are softer.
          note.velocity = s.start == std::floor(s.start) ? 112 : 96;
          notes.push_back(note);
        }
        // One bar in seconds: 2 at 120 bpm in 4/4, so the clip lasts 4. The tempo is read after
        // the empty-song branch, so the clip follows a tempo set there.
        const double bar = 60.0 / project.bpm * 4.0 * project.time_sig.first / project.time_sig.second;
        track.clips.push_back(model::Clip::midi("Flip", std::move(notes), dig.at, 2.0 * bar));
      }
      out = chop_cmd::describe(device);
      out["created"] = true;
      // The id has to be read before the track is moved into the project below.
      out["track"] = track.id;
      out["track_name"] = name;
      project.tracks.push_back(std::move(track));
    } else {
      model::Plugin device = *dig.device;
      device.params = params;
      device.state = dsp::salvage::State::encode(dig.state);
      // The track is looked up again because it was last seen under an earlier read guard and may
      // have been deleted since.
      model::Track* track = project.track_mut(*dig.target);
      if (track == nullptr) return util::fail("track vanished");
      track->instrument = device;
      out = chop_cmd::describe(device);
      out["created"] = false;
      out["track"] = *dig.target;
    }
    const Record& r = dig.record;
    out["record"] = Json{{"id", r.id},
                         {"title", r.title},
                         {"kind", Record::kind(r)},
                         {"key", r.key + " " + r.scale},
                         {"bpm", util::rounded(r.bpm, 1)},
                         {"vocals", r.vocals}};
    out["cut"] = std::string(dsp::salvage::cut_name(dig.cut)) + " from bar " + std::to_string(dig.bar);
    out["transpose"] = moved;
    out["cuts"] = commands::slices_json(dig.state.chop.slices, 0);
    // Reported only when the song's key and tempo were up for change, so the caller learns that
    // more than a track was added.
    if (empty_song)
      out["song_set_to"] = Json{{"bpm", project.bpm}, {"key", project.key + " " + project.scale}};
    out["note"] = k_made_note;
    return out;
  });
}

}  // namespace

// The filters combine, so a record must pass each one that was given. Sorting comes next and the
// limit last, which keeps the nearest records when the list is cut short.
CmdResult salvage_crate(engine::Engine& engine, const Json& args) {
  const dsp::salvage::RecordList list = dsp::salvage::crate_records();
  if (list->empty()) return util::fail(std::string(k_empty_crate));
  const std::optional<int> song = song_key(engine.project());
  std::optional<int> wanted;
  if (const auto key = commands::arg_str(args, "key")) {
    const std::vector<std::string> ws = util::split_white_space(*key);
    if (!ws.empty()) {
      // The first word is the key and an optional second one the scale. "A minor" becomes 0, the
      // same value as "C". A key that can't be read leaves the filter off.
      if (const auto pc = analysis::key_index(ws[0])) {
        const bool minor = ws.size() > 1 && util::ascii_lower(ws[1]).starts_with("min");
        wanted = static_cast<int>((*pc + (minor ? 3 : 0)) % 12);
      }
    }
  }
  const auto query = commands::arg_str(args, "query");
  const auto era = commands::arg_str(args, "era");
  const auto vocals = commands::arg_bool(args, "vocals");
  // Holds pointers into the list above, so `list` has to outlive both the sort and the output
  // loop.
  std::vector<const Record*> kept;
  for (const Record& r : *list) {
    if (query && !query_matches(r, *query)) continue;
    if (era && !era_matches(r, *era)) continue;
    if (vocals && r.vocals != *vocals) continue;
    if (wanted) {
      const auto k = relative_major(r.key, r.scale);
      // With a key filter on, a record whose own key can't be read is dropped, not guessed at.
      if (!k || *k != *wanted) continue;
    }
    kept.push_back(&r);
  }
  // Does nothing when the song's key can't be read, since there is no distance to sort by.
  if (commands::arg_bool(args, "near_key").value_or(false) && song)
    std::stable_sort(kept.begin(), kept.end(), [&](const Record* a, const Record* b) {
      return distance(*a, *song) < distance(*b, *song);
    });
  const std::uint64_t limit = chop_cmd::whole_arg(args, "limit").value_or(40);
  Json records = Json::array();
  for (std::size_t i = 0; i < kept.size() && i < limit; ++i) {
    const Record& r = *kept[i];
    // Null means the song has no readable key. If only the record's key is unreadable, the value
    // is 0.
    Json to_song = nullptr;
    if (song) {
      const auto k = relative_major(r.key, r.scale);
      to_song = k ? shift(*song, *k) : 0;
    }
    records.push_back(
        Json{{"id", r.id},
             {"title", r.title},
             {"kind", Record::kind(r)},
             {"key", r.key + " " + r.scale},
             {"bpm", util::rounded(r.bpm, 1)},
             {"seconds", std::isfinite(r.seconds) ? Json(std::round(r.seconds)) : Json(nullptr)},
             {"vocals", r.vocals},
             {"transpose_to_song", to_song}});
  }
  // `matching` counts every record that passed the filters, not just those listed, so a caller can
  // tell that the limit cut the list.
  return Json{{"records", records}, {"matching", kept.size()}, {"in_crate", list->size()}};
}

// Reads the target, picks the record, decodes, finds the start, cuts and loads, in that order, and
// hands a complete Dig to make_track. An error before that last call leaves the project untouched.
CmdResult salvage(engine::Engine& engine, const Json& args) {
  Dig dig;
  if (const auto style = commands::arg_str(args, "style")) {
    const std::string s = util::unicode_lower(*style);
    // Checked first, both to fail before any decoding and because make_track later dereferences
    // the same lookup.
    if (!dsp::salvage::style_params(s)) {
      std::string names;
      for (const auto& row : dsp::salvage::styles())
        names += (names.empty() ? "" : ", ") + std::string(row.name);
      return util::fail("unknown style '" + s + "': " + names);
    }
    dig.style = s;
  }
  if (const auto how = commands::arg_str(args, "how")) {
    const auto cut = dsp::salvage::parse_cut(*how);
    if (!cut) return util::fail("unknown how '" + *how + "': beats, bars, halves, hits, notes");
    dig.cut = *cut;
  }
  // A missing count becomes 16, 0 becomes 1 and 100 becomes 48.
  const std::size_t wanted = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(chop_cmd::whole_arg(args, "slices").value_or(16), 1, 48));
  // Stays empty for a new device or when the saved state doesn't parse. The later steps read it as
  // "no earlier record".
  dsp::salvage::State old;
  if (const auto target = commands::arg_str(args, "target")) {
    // The guard ends with this block, so the decoding below doesn't run under it. What is needed
    // later is copied into `dig` and `old`.
    const auto st = engine.read_state();
    auto id = commands::resolve_track(st->project, *target);
    if (!id) return util::fail(id.error());
    const model::Track* t = st->project.track(*id);
    if (t == nullptr) return util::fail("track vanished");
    if (!t->instrument || t->instrument->type != "salvage")
      return util::fail("'" + t->name + "' has no Salvage. Make one with salvage { query: \"soul\" }");
    dig.target = *id;
    dig.device = *t->instrument;
    if (dig.device->state) {
      if (auto read = dsp::salvage::State::parse(*dig.device->state)) old = std::move(*read);
    }
  }
  const bool has_record = args.is_object() && args.contains("record");
  const bool has_query = args.is_object() && args.contains("query");
  if (has_record || has_query) {
    const dsp::salvage::RecordList list = dsp::salvage::crate_records();
    if (list->empty()) return util::fail(std::string(k_empty_crate));
    // When both are given, record wins and query is ignored.
    if (has_record) {
      const Json& v = args["record"];
      // A bare number is accepted too: 12 is turned into the text "12" and looked up like an id or
      // title.
      const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
      auto found = dsp::salvage::find(text);
      if (!found) return util::fail("no record '" + text + "' in the crate (salvage_crate lists them)");
      dig.record = std::move(*found);
    } else {
      const auto query = commands::arg_str(args, "query");
      if (!query) return util::fail("pick a record: record (id or title) or query (words)");
      auto chosen = pick(list, *query, song_key(engine.project()));
      if (!chosen) return util::fail(chosen.error());
      dig.record = std::move(*chosen);
    }
  } else if (!dig.target) {
    return util::fail("pick a record: record (id or title) or query (words); salvage_crate lists them");
  } else {
    // A target without a record or query keeps its record, found by the id in its saved state.
    // That fails when the state held none or the crate no longer has it.
    auto found = dsp::salvage::find(old.record);
    if (old.record.empty() || !found) return util::fail("this Salvage's record is no longer in the crate");
    dig.record = std::move(*found);
  }
  // A reference into `dig`, used until the end of the function, so dig.record must not be moved or
  // replaced after this.
  const Record& r = dig.record;
  const std::string file = (dsp::salvage::root() / r.file).string();
  auto decoded = media::decode(file);
  if (!decoded) return util::fail(decoded.error());
  // Stays empty if the file decodes to no channels. With two or more, the first two are mixed over
  // the shorter length.
  std::vector<float> mono;
  if (decoded->channels.size() == 1)
    mono = decoded->channels.front();
  else if (decoded->channels.size() >= 2)
    mono = analysis::to_mono(decoded->channels[0], decoded->channels[1], 0,
                             std::min(decoded->channels[0].size(), decoded->channels[1].size()));
  const auto rate = static_cast<float>(decoded->sample_rate);
  std::uint64_t start = 0;
  if (const auto bar = chop_cmd::whole_arg(args, "at_bar")) {
    // Bars count from 1, and 0 is taken as 1. With downbeats {0, 4, 8}, bar 3 is index 2 and
    // starts at 8. A bar past the last downbeat starts at 0.
    const std::uint64_t index = *bar == 0 ? 0 : *bar - 1;
    start = index < r.downbeats.size() ? r.downbeats[index] : 0;
  } else if (dig.target && old.record == r.id && !args.contains("how")) {
    // Same record and no new `how`: the old start is kept, so changing only the style or the
    // number of slices doesn't jump to another part of the record.
    start = old.from_beat;
  } else {
    start = dsp::salvage::loudest_window(r, mono, 4, rate);
  }
  // Slicing starts at `start` and uses the record's own data along with the audio. Nothing has
  // been changed yet, so an empty result can simply be refused.
  std::vector<dsp::chop::Slice> cuts = dsp::salvage::cut(r, mono, dig.cut, start, wanted, rate);
  if (cuts.empty()) return util::fail("found nothing to cut there (try another bar or how)");
  // Loading the source now, before the edit, means a file that can't be loaded never ends up on a
  // track.
  if (auto loaded = dsp::chop::engine::load_source(file); !loaded) return util::fail(loaded.error());
  dig.bar = 1;
  // Turns the start back into a bar number: the first downbeat at or after it. With {0, 4, 8},
  // start 4 is bar 2 and start 5 is bar 3. If there is none, bar 1 stands.
  for (std::size_t i = 0; i < r.downbeats.size(); ++i)
    if (r.downbeats[i] >= start) {
      dig.bar = i + 1;
      break;
    }
  // The state is built from scratch on every call, not patched, so all its fields describe the
  // same dig.
  dig.state.chop.source = file;
  dig.state.chop.from = r.title + " (" + Record::kind(r) + "), bar " + std::to_string(dig.bar);
  dig.state.chop.how = std::string(dsp::salvage::cut_name(dig.cut));
  dig.state.chop.slices = std::move(cuts);
  dig.state.record = r.id;
  dig.state.title = r.title;
  dig.state.record_key = r.key + " " + r.scale;
  dig.state.record_bpm = r.bpm;
  // Read back on the next call to keep the same place, so it must be the start the slices were
  // really cut from.
  dig.state.from_beat = start;
  dig.match_key = commands::arg_bool(args, "match_key").value_or(true);
  dig.riff = commands::arg_bool(args, "riff").value_or(true);
  // A negative position is raised to 0, since the flip can't start before the song does.
  dig.at = std::max(commands::arg_f64(args, "at").value_or(0.0), 0.0);
  return make_track(engine, dig, args);
}

// The limit of 40 and the key example are repeated by hand from salvage_crate and relative_major,
// so keep the texts in step with that code.
commands::Command salvage_crate_record() {
  return {
      .spec = commands::schema_object(
          "salvage_crate",
          "List the records in Salvage's crate (short original 60s-80s style songs to chop): id, title, era "
          "and style, key, tempo, length, vocals or not. Filter by style words, key, era or vocals; with "
          "near_key the records closest to the song's key come first.",
          props({
              {"query",
               prop("string",
                    "Words in the title or style (\"soul\", \"funk\", \"italo\", \"gospel\", \"bossa\")")},
              {"key", prop("string",
                           "Only this key, e.g. \"A minor\" (relative keys count: C major matches A minor)")},
              {"era", prop("string", "\"60s\", \"70s\" or \"80s\"")},
              {"vocals", prop("boolean", "true: only records with singing; false: only instrumentals")},
              {"near_key", prop("boolean", "Sort by how little they need transposing to the song's key")},
              {"limit", prop("integer", "Most to list (default 40)")},
          }),
          {}, true),
      .handler = &commands::call<&salvage_crate>};
}

// The `how` and `style` lists are typed out here, while salvage accepts whatever parse_cut and
// style_params know. A new cut or style has to be added in both places before callers can see and
// use it.
commands::Command salvage_record() {
  return {
      .spec = commands::schema_object(
          "salvage",
          "Dig a record out of Salvage's crate onto pads, in one undo step: \"chop a soul record\", \"flip "
          "something funky in A minor\", \"make a beat from an old record\". Puts a Salvage (the "
          "crate-digging sampler) on a new instrument track with the record cut on its own beats (default), "
          "bars, half-beats, hits or sung notes from C2 up, tuned to the song's key, plus a 2-bar starter "
          "flip. In an empty song it sets the song's tempo and key from the record instead. Pick the record "
          "by id or title (salvage_crate lists them), or by query words for the best match. With `target` (a "
          "track with a Salvage) it re-digs another record, re-cuts (how, at_bar, slices) or restyles "
          "instead. Edit single cuts with chop_slice; fx_set takes Chop's parameters.",
          props({
              {"record", prop("string", "Record id (\"012-gospel\" or 12) or title")},
              {"query", prop("string",
                             "Or words to find one (\"gospel\", \"70s funk with horns\"); the first match "
                             "closest to the song's key wins")},
              {"target",
               prop("string", "A track that already has a Salvage: change it instead of making a new one")},
              {"how",
               choice("beats (default): one cut per beat, the classic chop. bars: one per bar (long phrases, "
                      "loops). halves: eighth-notes. hits: at every attack. notes: each sung note",
                      {"beats", "bars", "halves", "hits", "notes"})},
              {"at_bar", prop("integer",
                              "Bar of the record to start cutting from, counted from 1. Default: the loudest "
                              "4 bars (usually the hook)")},
              {"slices", prop("integer", "How many cuts, 1 to 48 (default 16)")},
              {"style",
               choice(
                   "raw (default: one cut per key, one-shot, the classic chop), dusty (crushed, darker, "
                   "driven), gate (plays only while held), melody (pads pick a cut, keys from C4 play it as "
                   "a melody), pad (a cut held as a slow, wide, looping pad), stutter (1/16 retriggers)",
                   {"raw", "dusty", "gate", "melody", "pad", "stutter"})},
              {"match_key", prop("boolean",
                                 "Transpose the record onto the song's key (default true; classic repitch, "
                                 "so tempo moves with it)")},
              {"name", prop("string", "Name of the new track")},
              {"riff", prop("boolean", "Write the starter flip on the new track (default true)")},
              {"at", prop("number", "Seconds on the timeline for the starter flip (default 0)")},
          }),
          {}, false),
      .handler = &commands::call<&salvage>};
}

}  // namespace salvage_cmd
