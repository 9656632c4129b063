/*
 * Answers the sound-library, plugin-status, track-making, recording and drum-pattern commands.
 * command_list ties each command name to its argument schema, its handler and, for some, functions
 * that word a step line or count a use. A handler reads its arguments from JSON, copies what it
 * needs from the engine state under a short read guard, lets the guard go, then calls the function
 * that does the work and answers with JSON or util::fail. Besides the engine state the handlers
 * share the atomics in engine.shared() and the user preferences behind prefs().mutex.
 * start_library stands apart: it loads the favourites and turns the online library on.
 */
#include "engine/sounds/dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/platform/folders.h"
#include "engine/platform/shellexpand.h"
#include "engine/sounds/add.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/instruments.h"
#include "engine/sounds/online.h"
#include "engine/sounds/pattern_cmds.h"
#include "engine/sounds/prefs.h"
#include "engine/sounds/presets.h"
#include "engine/sounds/render.h"
#include "engine/sounds/tracks.h"
#include "engine/step_text/step_text.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode_words.h"

namespace commands::sounds {

using namespace ::sounds;

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

// Filters the catalogue in stages, cheapest first: byte pairs, search text, kind, favourites. The
// count and the categories cover all the matches, while the items stop at the limit, so a caller
// can tell from count > items.size() that the list was cut.
CmdResult sound_list(engine::Engine& engine, const Json& args) {
  std::vector<std::string> words;
  if (auto q = commands::arg_str(args, "query")) words = util::unicode_words(*q);
  const auto kind = commands::arg_str(args, "kind");
  const bool only_favorites = commands::arg_bool(args, "favorites").value_or(false);
  // One copy of the favourites serves the whole call, as a set, because it is asked once per
  // matching entry by the filter and again for the favorite flag.
  const std::vector<std::string> favorites = favorites_copy();
  const std::set<std::string, std::less<>> favorite_set(favorites.begin(), favorites.end());
  std::size_t limit = 200;
  // The cap comes before the cast because turning a double too large for size_t into an integer is
  // undefined. A limit of 2.9 gives 2, while 0, a negative number or 0.5 gives 1, so a match still
  // returns an item.
  if (auto l = commands::arg_f64(args, "limit"))
    limit = *l >= 1 ? static_cast<std::size_t>(std::min(std::trunc(*l), 1e9)) : 1;
  std::size_t count = 0;
  Json items = Json::array();
  Json categories = Json::array();
  std::set<std::string, std::less<>> seen;
  std::optional<std::uint64_t> last_run;
  // Computed once from the query words, so the loop can drop an entry by comparing pair sets
  // without reading its text.
  const Pairs need = pairs_of(words);
  // The entries hold pointers into this view's blocks, so it has to stay alive until the loop is
  // done; what goes into the answer is copied out of the items.
  const View view(engine);
  for (const View::Entry& e : view.entries()) {
    // The byte pairs, then the packed search text: most entries end here unread.
    if (!e.pairs->covers(need) || !matches_text(e.search, words)) continue;
    const Item& item = *e.item;
    // The kind is compared exactly, with no change of case. An unknown word is no error: it leaves
    // the list empty with a count of 0.
    if (kind && item.kind != *kind) continue;
    if (only_favorites && favorite_set.count(item.id) == 0) continue;
    ++count;
    // Neighbours mostly share a category: only a change needs the set.
    if (e.run != last_run) {
      // A new run number does not prove a new category, so the set still decides. Runs 1, 2, 3
      // with categories Bass, Pads, Bass look up the set three times and list Bass and Pads, in
      // the order first met.
      if (seen.find(std::string_view(item.category)) == seen.end()) {
        seen.insert(item.category);
        categories.push_back(item.category);
      }
      // Set only by entries that passed the filters. A category whose entries were all filtered
      // out therefore never reaches the list, and its run does not hide a later one.
      last_run = e.run;
    }
    // There is no break once the limit is reached: the loop has to go on for the count and the
    // categories. With 500 matches and a limit of 200 the answer says count 500 and carries 200
    // items.
    if (items.size() < limit) {
      Json o = Json::object();
      o["id"] = item.id;
      o["name"] = item.name;
      o["kind"] = std::string(item.kind);
      o["category"] = item.category;
      o["tags"] = item.tags;
      o["about"] = item.about;
      o["favorite"] = favorite_set.count(item.id) > 0;
      o["previewable"] = item.previewable;
      items.push_back(std::move(o));
    }
  }
  Json out = Json::object();
  out["count"] = count;
  out["items"] = std::move(items);
  out["categories"] = std::move(categories);
  out["folders"] = folders_copy();
  out["library"] = online::status();
  return out;
}

// Marks or unmarks one id and answers with the id as stored, which may differ from the one given
// because it passes through legacy::sound_id first. The id is not looked up in the catalogue, so
// an unknown one is stored too.
CmdResult sound_favorite(const Json& args) {
  auto id = commands::arg_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  const std::string stored = dsp::videz::legacy::sound_id(*id);
  const bool on = commands::arg_bool(args, "on").value_or(true);
  {
    std::lock_guard lock(prefs().mutex);
    auto& list = prefs().prefs.favorites;
    // Erasing before adding keeps an id in the list at most once and makes both directions
    // repeatable. Marking A in [A, B] gives [B, A], so a second mark moves the id to the end;
    // unmarking an id that is not there changes nothing.
    std::erase(list, stored);
    if (on) list.push_back(stored);
    // Saved while the mutex is still held, so no other holder of it can change the list between
    // this edit and the save.
    save_favorites();
  }
  return Json{{"id", stored}, {"favorite", on}};
}

// Reads or replaces the folder list. With no folders array it only returns the current list; an
// empty array clears it. The mutex is held from the first line to the answer, so the list returned
// is the one this call left behind, and the folder checks on disk run under it too.
CmdResult sound_folders(const Json& args) {
  std::lock_guard lock(prefs().mutex);
  const Json* given = commands::arg_member(args, "folders");
  if (given != nullptr && given->is_array()) {
    // The new list is built on the side and swapped in only when each folder has passed. One bad
    // path fails the whole call and leaves the stored list as it was.
    std::vector<std::string> list;
    for (const Json& v : *given) {
      // Members that are not strings are passed over without an error, so [1, "/loops"] counts as
      // one folder.
      if (!v.is_string()) continue;
      const std::string& raw = v.get_ref<const std::string&>();
      const util::Result<std::string> folder = engine::command_path(raw);
      if (!folder) return util::fail(folder.error());
      const std::string& expanded = *folder;
      std::error_code ec;
      // The error_code form does not throw: a path that cannot be examined reads as not a folder
      // and ends in the error below. That error quotes the path as the caller wrote it, not the
      // expanded one.
      if (expanded.empty() || !std::filesystem::is_directory(expanded, ec)) {
        return util::fail("'" + raw + "' is not a folder");
      }
      // Duplicates are compared after expansion, so two spellings that expand to the same string
      // are stored once. The order given is kept, the first of the two holding the place.
      if (std::find(list.begin(), list.end(), expanded) == list.end()) list.push_back(expanded);
    }
    prefs().prefs.folders = std::move(list);
    save_favorites();
  }
  return Json{{"folders", prefs().prefs.folders}};
}

// Takes an age in seconds and rounds down to whole units; the tests run from the shortest span up,
// so each relies on the ones before it. For example 150 gives "2 minutes ago" and 7200 "2 hours
// ago". Hours run up to two full days: 172799 is "47 hours ago" and 172800 is "2 days ago".
std::string age_text(std::uint64_t age) {
  if (age < 90) return "just now";
  if (age < 3600) return std::to_string(age / 60) + " minutes ago";
  if (age < 172800) return std::to_string(age / 3600) + " hours ago";
  return std::to_string(age / 86400) + " days ago";
}

// The host's failed scan entries as the window reads them: one object per skipped plugin file,
// its path under "file" with the format, status word and detail.
Json skipped_files(const Json& status) {
  // A missing "fail" or one that is not an array gives an empty array rather than null, so the
  // reader can loop over it either way. Entries that are not objects are left out, and an absent
  // text becomes "".
  Json out = Json::array();
  const auto fail = status.find("fail");
  if (fail == status.end() || !fail->is_array()) return out;
  for (const Json& f : *fail) {
    if (!f.is_object()) continue;
    const auto text = [&f](const char* key) { return commands::arg_str(f, key).value_or(""); };
    out.push_back(Json{{"file", text("id")},
                       {"format", text("format")},
                       {"status", text("status")},
                       {"detail", text("detail")}});
  }
  return out;
}

// Starts from the host's own status object and adds totals to it, so whatever keys the host
// reports pass through beside them. Without a host the answer still has the main keys, with zero
// counts, and a note saying why.
CmdResult plugins_status(engine::Engine& engine) {
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard st = engine.read_state();
    // Copying the shared pointer keeps the host alive after the guard ends, so listing plugins and
    // reading the status below do not hold the engine lock.
    host = st->plugin_host;
  }
  if (!host) {
    return Json{{"available", false},
                {"count", 0},
                {"instruments", 0},
                {"effects", 0},
                {"scanned", "never"},
                {"fail", Json::array()},
                {"note", "third-party plugin hosting is not available in this build"}};
  }
  const auto list = host->list();
  Json status = host->status();
  // The keys below can only be set on an object, so any other kind of status is handed back
  // untouched.
  if (!status.is_object()) return status;
  std::size_t instruments = 0;
  std::vector<std::string> vendors;
  for (const auto& p : list) {
    if (p.is_instrument) ++instruments;
    vendors.push_back(p.vendor);
  }
  // std::unique removes only neighbours that are equal, so the names have to be sorted first for
  // the size to be the number of different vendors. Vendors B, A, B become A, B and count as 2. An
  // empty vendor name counts as one as well.
  std::sort(vendors.begin(), vendors.end());
  vendors.erase(std::unique(vendors.begin(), vendors.end()), vendors.end());
  std::string scanned = "never";
  // Seconds since the epoch of the last scan; any non-negative whole number counts, also one
  // past the signed range (a clock far ahead of this one reads as a scan just made).
  const auto found = status.find("scanned_at");
  if (const std::optional<std::uint64_t> at = found != status.end() ? s::whole(*found) : std::nullopt) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Both sides are unsigned, so the larger has to be tested first: subtracting a later scan time
    // from an earlier clock would wrap round to a huge age. With the clock at 1000, a scan at 1500
    // gives age 0 and one at 700 gives 300, "5 minutes ago".
    const std::uint64_t now_s = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    scanned = age_text(now_s > *at ? now_s - *at : 0);
  }
  status["available"] = true;
  status["count"] = list.size();
  status["instruments"] = instruments;
  status["effects"] = list.size() - instruments;
  status["vendors"] = vendors.size();
  status["scanned"] = scanned;
  // The host's raw entries stay under "fail"; this key holds the same failures reshaped by
  // skipped_files.
  status["failed"] = skipped_files(status);
  return status;
}

// Makes a track by one of two ways. An instrument or drums track whose sound is a "preset:tide:"
// or "preset:videz:" item goes through add, the same function sound_add uses; everything else
// becomes a TrackRequest for track_create. All lookups come before the first edit, so an unknown
// sound fails with nothing changed.
CmdResult track_create_cmd(engine::Engine& engine, const Json& args) {
  auto type = commands::arg_str(args, "type");
  if (!type) return util::fail("missing 'type' (audio, instrument, drums, bus)");
  const auto name = commands::arg_str(args, "name");
  const bool arm = commands::arg_bool(args, "arm").value_or(false);
  std::optional<Item> sound;
  if (auto wanted = commands::arg_str(args, "sound")) {
    // find takes the engine lock itself, so it has to run before the read guard further down is
    // opened.
    auto found = find(engine, *wanted);
    if (!found) return util::fail(found.error());
    sound = std::move(found.value());
  } else if (*type == "instrument" && dsp::builtin_info("tide") != nullptr) {
    // find also matches by name and by words, so its answer may be some other item; the id is
    // checked to accept the default only when it is exactly the one meant. If it is not there, no
    // error follows: sound stays empty and track_create decides what to make.
    if (auto found = find(engine, "preset:tide:Electric Piano");
        found && found->id == "preset:tide:Electric Piano") {
      sound = std::move(found.value());
    }
  }
  std::vector<std::uint64_t> input;
  {
    const engine::ReadGuard st = engine.read_state();
    // The inputs are picked from the project under the guard and the guard ends at once, since the
    // edits below need the state for themselves. The add way does not use them.
    input = free_input(st->project, engine.shared().input_channels.load(std::memory_order_relaxed));
  }
  if ((*type == "drums" || *type == "instrument") && sound &&
      (sound->id.starts_with("preset:tide:") || sound->id.starts_with("preset:videz:"))) {
    // Only the id is handed on, with the name and undo group when they were given; add looks the
    // sound up again by itself.
    Json add_args = {{"id", sound->id}};
    if (name) add_args["name"] = *name;
    if (auto g = commands::arg_str(args, "gesture")) add_args["gesture"] = *g;
    auto made = add(engine, add_args);
    if (!made) return made;
    Json out = made.value();
    // The new track is known only by the id in add's answer, so arming is skipped when that answer
    // holds no string under "track".
    if (arm && out.is_object() && out.contains("track") && out["track"].is_string()) {
      const std::string id = out["track"].get<std::string>();
      auto armed = commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
        // Assigns to each track in the project, not only the new one: the one with this id becomes
        // armed and all others are disarmed. A bus is never armed, even if the id is its own.
        for (model::Track& t : st.project.tracks) t.armed = t.id == id && t.kind != model::TrackKind::bus;
        return Json::object();
      });
      if (!armed) return armed;
      out["armed"] = true;
    }
    // Repeats the track id under "id", with null when add named no track, so callers of
    // track_create find it under that key.
    if (out.is_object()) out["id"] = out.contains("track") ? out["track"] : Json(nullptr);
    return out;
  }
  TrackRequest request;
  request.type = *type;
  request.name = name;
  request.input = std::move(input);
  request.sound = std::move(sound);
  // Passed as a pointer, not a copy. The arguments outlive the call, but the request must not be
  // kept beyond it.
  request.args = &args;
  request.arm = arm;
  return track_create(engine, request);
}

// Runs in a fixed order: refuse if a take or count-in is going on or no output is open, stop
// playback, arm or make the track, start the recording, then play the clicks. The refusals come
// first so that they change nothing.
CmdResult record_now(engine::Engine& engine, const Json& args) {
  io::Shared& sh = engine.shared();
  if (sh.recording.load(std::memory_order_acquire) || sh.preview.count_in.load(std::memory_order_acquire)) {
    return util::fail("already recording — transport_stop ends the take");
  }
  if (!sh.output_open.load(std::memory_order_acquire))
    return util::fail("no audio output is open — use audio_configure");
  std::uint32_t bars = 1;
  // Clamped before the cast because a negative double has no value as an unsigned integer. So -1
  // becomes 0, 2.7 becomes 2 and 9 becomes 4; 0 records at once without a click.
  if (auto n = commands::arg_f64(args, "count_in_bars"))
    bars = static_cast<std::uint32_t>(std::clamp(std::trunc(*n), 0.0, 4.0));
  // The exchange stops playback and tells in the same step whether it was running, so only a
  // transport that was playing is reset and waited for. From a stopped transport the call goes on
  // without the 30 ms pause.
  if (sh.playing.exchange(false, std::memory_order_acq_rel)) {
    sh.reset.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const std::uint64_t channels = sh.input_channels.load(std::memory_order_acquire);
  std::vector<std::uint64_t> input;
  {
    const engine::ReadGuard st = engine.read_state();
    input = free_input(st->project, channels);
  }
  // Arming or making the take track and starting are one step: a refused start takes the
  // arming back.
  commands::Steps steps(engine);
  // Gets both whether any input channel exists and which inputs are free. What it returns is the
  // id of a track it had to make, or an empty value when none was made; that is reported below as
  // created_track.
  auto made = record_take(engine, args, channels > 0, input);
  if (!made) return util::fail(made.error());
  // With a count-in the start is asked to defer, since the clicks have to play first. With 0 bars
  // it is not deferred and no clicks are made.
  Json start_args = {{"defer", bars > 0}};
  if (args.is_object() && args.contains("takes")) start_args["takes"] = args["takes"];
  auto started = engine.command("transport_record", start_args);
  if (!started) {
    (void)steps.take_back();
    return started;
  }
  double seconds = 0;
  if (bars > 0) {
    preview::Buf clicks;
    double rate = 48000;
    {
      // Sample rate, tempo and meter are read under one guard so that they belong together. The
      // meter is the one at the playhead, so in a song that changes meter the clicks follow the
      // bar where the take begins.
      const engine::ReadGuard st = engine.read_state();
      rate = st->sample_rate;
      const tempo::TempoMap map = tempo::map_of(st->project);
      const auto meter = map.at_sample(sh.position.load(std::memory_order_acquire), rate);
      clicks = preview::count_in(meter.sig_num, meter.sig_den, bars, meter.bpm, rate);
    }
    // The length comes from the clicks themselves, and has to be read before the buffer is moved
    // away in the next line. For example 96000 samples at a rate of 48000 report 2 seconds.
    seconds = static_cast<double>(clicks.left.size()) / rate;
    sh.preview.start(std::make_shared<const preview::Buf>(std::move(clicks)), true);
  }
  Json out = Json::object();
  // True only if recording began at once. During a count-in it is false, and count_in and
  // count_in_seconds tell how long the wait is.
  out["recording"] = bars == 0;
  out["count_in"] = bars;
  out["count_in_seconds"] = util::rounded(seconds, 2);
  out["tracks"] = started.value().is_object() && started.value().contains("tracks")
                      ? started.value()["tracks"]
                      : Json(nullptr);
  out["created_track"] = made.value() ? Json(*made.value()) : Json(nullptr);
  return out;
}

// Collects the request for replace_effect. `with` may name a library preset, a built-in type or a
// plugin, but only the preset is resolved here; any other text is passed on as it came.
CmdResult fx_replace(engine::Engine& engine, const Json& args) {
  ReplaceRequest request;
  auto target = commands::arg_str(args, "target");
  if (!target) return util::fail("missing 'target'");
  auto plugin = commands::arg_str(args, "plugin");
  if (!plugin) return util::fail("missing 'plugin'");
  auto with = commands::arg_str(args, "with");
  if (!with) return util::fail("missing 'with'");
  for (const FxPreset& p : fx_presets()) {
    // The id has to match exactly, while the bare name may differ in case. The first preset that
    // fits wins, so where two types share a preset name the full "fxpreset:" id is needed to
    // choose the later one.
    if ("fxpreset:" + std::string(p.type) + ":" + std::string(p.name) == *with ||
        util::ascii_equal_ci(p.name, *with)) {
      // Keeps the address of the table's own entry, which is why the loop runs by reference: a
      // copy made by the loop would be gone by the time replace_effect reads it.
      request.preset = &p;
      break;
    }
  }
  if (const Json* params = commands::arg_member(args, "params"); params != nullptr && params->is_object()) {
    for (const auto& [k, v] : params->items()) {
      // Values that are not numbers are dropped without an error, so {"mix": 0.3, "mode": "warm"}
      // sets only mix.
      if (v.is_number()) request.params[k] = v.get<double>();
    }
  }
  request.target = std::move(*target);
  request.plugin = std::move(*plugin);
  request.with = std::move(*with);
  return replace_effect(engine, request);
}

bool is_store_id(const Json& args) {
  const auto id = commands::arg_str(args, "id");
  return id && id->size() > 2 && id->starts_with("pp:");
}

// A store preset id ("pp:...") names a preset of the online store, which the preset commands
// answer for: sound_add loads it, sound_preview previews it. Any other id is a sound of the
// library: none, and the sound command carries on.
std::optional<CmdResult> preset_route(engine::Engine& engine, std::string_view name, const Json& args) {
  if (!is_store_id(args)) return std::nullopt;
  // A preview passes its arguments on whole, level included. A load is rebuilt below with just the
  // id, track and name, so placement arguments such as start or bars do not reach preset_load.
  if (name != "sound_add") return engine.command("preset_preview", args);
  // Reading a missing key of a const JSON object is not allowed. This read is covered by
  // is_store_id, which has already found the id; the two optional keys are tested first.
  Json a = {{"id", args["id"]}};
  if (args.contains("track")) a["track"] = args["track"];
  if (args.contains("name")) a["name"] = args["name"];
  return engine.command("preset_load", a);
}

// A routed command ends here whether it worked or failed: an error from the store is returned as
// it is, and the id is not tried in the library afterwards.
CmdResult sound_add_cmd(engine::Engine& engine, const Json& args) {
  if (auto routed = preset_route(engine, "sound_add", args)) return std::move(*routed);
  return add(engine, args);
}

CmdResult sound_preview_cmd(engine::Engine& engine, const Json& args) {
  if (auto routed = preset_route(engine, "sound_preview", args)) return std::move(*routed);
  return preview_cmd(engine, args);
}

CmdResult sound_preview_stop(engine::Engine& engine, const Json&) {
  engine.shared().preview.stop();
  return Json{{"stopped", true}};
}

CmdResult plugins_status_cmd(engine::Engine& engine, const Json&) { return plugins_status(engine); }

}  // namespace

namespace {

// The assistant's step lines of the commands below.
std::string pattern_get_line(const commands::Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::track_label, step_text::target_label;
  // The clip wins when both are given, and only its presence is tested here. Without a clip the
  // track is named, also when it is missing, in which case track_label gets a null.
  return "Read the drum pattern on " + (member(args, "clip") != nullptr
                                            ? target_label(project, member(args, "clip"))
                                            : track_label(project, arg_or_null(args, "track")));
}

// Where a drum pattern goes: the clip's track and bar, else the track and start bar asked for.
std::string pattern_where(const model::Project& project, const commands::Json& args) {
  using step_text::arg_or_null, step_text::text_of, step_text::track_label, step_text::bar_beat_text,
      step_text::bar_of;
  // A clip id that is not in the project falls through to the track and start below, so the line
  // still has a place to name.
  if (const std::string* id = text_of(args, "clip"))
    for (const model::Track& track : project.tracks)
      for (const model::Clip& clip : track.clips)
        if (clip.id == *id) return track.name + ", bar " + bar_beat_text(project, clip.start);
  const std::string start = bar_of(project, args, "start");
  // The comma is written only with a start after it: a call without one reads as the track's name
  // alone.
  return track_label(project, arg_or_null(args, "track")) + (start.empty() ? start : ", " + start);
}

// The lanes of a pattern's "lanes": each by its sound, else its pad, else its name; a lane with
// none is left out.
std::vector<std::string> lane_names(const commands::Json& args) {
  using step_text::member, step_text::text_of;
  std::vector<std::string> lanes;
  if (const commands::Json* list = member(args, "lanes"); list != nullptr && list->is_array())
    for (const commands::Json& lane : *list)
      for (const char* key : {"sound", "pad", "name"})
        if (const std::string* label = text_of(lane, key)) {
          lanes.push_back(*label);
          // Leaves only the loop over the keys, so a lane gives at most one name. One with both
          // sound and name is listed by its sound.
          break;
        }
  return lanes;
}

std::string pattern_set_line(const commands::Json& args, const model::Project& project) {
  using step_text::number_of, step_text::value_text;
  const std::vector<std::string> lanes = lane_names(args);
  std::string line = "Drum pattern on " + pattern_where(project, args);
  // Counts the named lanes only, since lane_names leaves the others out. Kick, snare and hat read
  // as ": kick, snare, hat", six or more as ": 6 drums", and with no named lane the line goes
  // straight on to the swing.
  if (lanes.size() >= 6) {
    line += ": " + std::to_string(lanes.size()) + " drums";
  } else if (!lanes.empty()) {
    line += ": ";
    for (std::size_t i = 0; i < lanes.size(); ++i) line += (i > 0 ? ", " : "") + lanes[i];
  }
  // Swing comes as a percentage or as a fraction; straight time in either reads as nothing.
  if (auto swing = number_of(args, "swing");
      swing && std::abs(*swing - 50.0) > 0.5 && std::abs(*swing - 0.5) > 0.005)
    line += ", swing " + value_text(*swing, 0);
  return line;
}

// A run of pattern writes reads as the place of the first and how many clips: each call
// writes one clip.
std::string pattern_set_run(const std::string& first, std::size_t count) {
  // Relies on the ", bar" that pattern_where writes after the track's name. "Drum pattern on
  // Drums, bar 1: kick, snare" with 3 calls becomes "Drum pattern on Drums · 3 clips". If the mark
  // is not found, the whole first line is kept.
  return first.substr(0, first.find(", bar")) + " \u00b7 " + std::to_string(count) + " clips";
}

// What the commands below count as: a Vocal Tune added, a Videz (by its sound), a Tide or
// Breaker track made.
std::optional<analytics::Feature> fx_replace_use(const commands::Json& args) {
  const std::string with = commands::arg_str(args, "with").value_or("");
  // The text is kept in a local because the view points into it. Effects come with or without
  // "fx:" in front, and its three characters are cut so that both forms are checked by the same
  // bare name.
  return usage::vocal_tune_added(std::string_view(with).substr(with.starts_with("fx:") ? 3 : 0));
}

std::optional<analytics::Feature> sound_add_use(const commands::Json& args) {
  const auto id = commands::arg_str(args, "id");
  // An effect that is not a Vocal Tune goes on to the next test instead of ending here, and counts
  // as nothing unless that one takes it.
  if (id && id->starts_with("fx:"))
    if (auto tune = usage::vocal_tune_added(std::string_view(*id).substr(3))) return tune;
  if (id && usage::is_videz_sound_id(*id))
    return usage::instrument_added(analytics::insight::InstrumentKind::Videz);
  return std::nullopt;
}

std::optional<analytics::Feature> track_create_use(const commands::Json& args) {
  using analytics::insight::InstrumentKind;
  // The sound is asked before the type: a Videz sound on a track of type instrument counts as
  // Videz, not as Tide. The type alone decides the rest, and an absent type equals neither word.
  if (const auto sound = commands::arg_str(args, "sound"); sound && usage::is_videz_sound_id(*sound))
    return usage::instrument_added(InstrumentKind::Videz);
  const auto type = commands::arg_str(args, "type");
  if (type == "instrument") return usage::instrument_added(InstrumentKind::Tide);
  if (type == "drums") return usage::instrument_added(InstrumentKind::Breaker);
  return std::nullopt;
}

}  // namespace

using commands::schema_object;
using commands::schema_prop;
using Json = nlohmann::json;

// Builds the table afresh on each call. The list before the last argument of schema_object names
// the required arguments. The last is true for the commands that leave the project as it is, also
// those that write preferences such as sound_favorite, and false for those that edit it or record.
commands::CommandList command_list() {
  using commands::call;
  ::commands::CommandList out;
  // One place for each command pushed below, so the list does not have to move its entries while
  // it grows. A command added here should raise the number.
  out.reserve(12);
  out.push_back(
      {.spec = schema_object(
           "plugins_status",
           "What is installed and how the last plugin scan went: how many VST3/AU instruments and effects "
           "are known, when they were scanned (never = no scan yet; plugins_scan does one, and only when the "
           "user asks), which files were skipped because they crashed or hung with the reason, and whether a "
           "scan is running. Use it for \"why can't I see my plugin\", \"do I have any synths installed\".",
           Json::object(), {}, true),
       .handler = &call<&plugins_status_cmd>});
  {
    Json p = Json::object();
    p["target"] = schema_prop("string", "Track id or name, or \"master\"");
    p["plugin"] = schema_prop("string", "The effect to replace: id, type or name");
    p["with"] = schema_prop("string", "What goes there instead");
    p["params"] = schema_prop("object", "Initial parameters (built-ins)");
    out.push_back(
        {.spec = schema_object(
             "fx_replace",
             "Swap one effect for another in the same insert slot, one undo step (\"use the other compressor "
             "here instead\", \"swap the reverb for <plugin name>\"). `with` is a built-in type, an "
             "installed VST3/AU effect by uid or name, or a library effect preset by id or name.",
             std::move(p), {"target", "plugin", "with"}, false),
         .handler = &call<&fx_replace>,
         .feature = &fx_replace_use});
  }
  {
    Json p = Json::object();
    p["query"] = schema_prop(
        "string", "Words to match in names, categories and tags, e.g. \"warm pad\", \"vocal\", \"kick\"");
    Json kind = schema_prop(
        "string",
        "Only this kind (plugin_preset: presets inside installed VST3/AU plugins; preset_list / "
        "preset_search say more about them. sample, loop, midi: the free Tembrix sound library — drum and "
        "synth one-shots, synth loops, chord and drum-groove MIDI — downloaded on first use)");
    // sound_list compares these words exactly with each item's kind, so a kind added to the
    // catalogue has to be added here for callers to learn of it.
    kind["enum"] = Json::array({"instrument", "preset", "kit", "effect", "effect_preset", "chain", "pattern",
                                "audio", "plugin_preset", "sample", "loop", "midi"});
    p["kind"] = std::move(kind);
    p["favorites"] = schema_prop("boolean", "Only the user's favourites");
    // The default told here is the starting value of limit in sound_list; the two have to change
    // together.
    p["limit"] = schema_prop("integer", "Most items to return (default 200)");
    out.push_back({.spec = schema_object(
                       "sound_list",
                       "The sound library in one list: instruments, synth presets, drum kits, effects, "
                       "effect presets, effect chains (vocal chain, drum bus, master…), drum patterns, and "
                       "audio files from the project and the user's sound folders. Each item has an id for "
                       "sound_add / sound_preview. Filter with query words and/or kind. Use this to answer "
                       "\"what sounds do I have\", \"find me a pad\", \"is there a vocal chain\".",
                       std::move(p), {}, true),
                   .handler = &call<&sound_list>});
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id from sound_list, or its name");
    p["track"] = schema_prop(
        "string", "Track id or name, or \"master\" for effects and chains. Omit to create a track.");
    p["start"] = schema_prop("number", "Timeline position in seconds for patterns and audio (default 0)");
    p["bars"] =
        schema_prop("integer", "Patterns: how many bars the clip lasts (the pattern repeats). Default 4");
    Json fit = schema_prop("string",
                           "Audio: auto (default) time-stretches a file of 45 s or less to the song tempo "
                           "when its beat can be found; tempo always tries; none leaves it as recorded");
    fit["enum"] = Json::array({"auto", "tempo", "none"});
    p["fit"] = std::move(fit);
    p["name"] = schema_prop("string", "Name for a track it creates");
    Json pad = Json::object();
    // Two types are allowed, which schema_prop's single type word cannot say, so this property is
    // built by hand.
    pad["type"] = Json::array({"integer", "string"});
    pad["description"] =
        "Library one-shots (kind sample) on a Breaker track: the pad (MIDI note or pad name) the sample goes "
        "on";
    p["pad"] = std::move(pad);
    Json part =
        schema_prop("string", "MIDI items: the chord part (default) or the bass line that comes with it");
    part["enum"] = Json::array({"main", "bass"});
    p["part"] = std::move(part);
    p["gesture"] = schema_prop("string", "Undo group to join");
    out.push_back(
        {.spec = schema_object(
             "sound_add",
             "Put a sound from the library into the session in one undo step. Without `track` it makes the "
             "right kind of track for it: an instrument, preset or kit makes an instrument track that plays "
             "at once; a drum pattern makes a drum track with the pattern on it; an audio file makes an "
             "audio track. With `track`: an instrument/preset/kit replaces that track's instrument, a "
             "pattern or audio file lands on it at `start`, and an effect, effect preset or chain is added "
             "to its inserts (track \"master\" for the master). `id` may also be a plain name (\"Vocal "
             "Chain\", \"Warm Pad\", \"Backbeat\"); the closest library item is used.",
             std::move(p), {"id"}, false),
         .handler = &call<&sound_add_cmd>,
         .feature = &sound_add_use});
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id from sound_list, or its name");
    p["level_db"] = schema_prop("number", "Preview level (default -6)");
    out.push_back({.spec = schema_object(
                       "sound_preview",
                       "Audition a library sound through the preview bus without touching the project: an "
                       "instrument, preset or kit plays a short phrase in the song's key at the song's "
                       "tempo, a pattern plays on its kit, an audio file plays from its start. A new preview "
                       "replaces the one playing. Effects cannot be auditioned on their own.",
                       std::move(p), {"id"}, true),
                   .handler = &call<&sound_preview_cmd>});
  }
  out.push_back({.spec = schema_object("sound_preview_stop", "Stop the preview.", Json::object(), {}, true),
                 .handler = &call<&sound_preview_stop>});
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id");
    p["on"] = schema_prop("boolean", "Default true");
    out.push_back(
        {.spec = schema_object(
             "sound_favorite",
             "Mark or unmark a library item as a favourite (kept across sessions, not part of the project).",
             std::move(p), {"id"}, true),
         .handler = &call<&sound_favorite>});
  }
  {
    Json p = Json::object();
    Json folders = schema_prop("array", "Folder paths");
    folders["items"] = Json{{"type", "string"}};
    p["folders"] = std::move(folders);
    out.push_back(
        {.spec = schema_object(
             "sound_folders",
             "The user's sound folders (loops, samples). Give `folders` to replace the list; with no "
             "arguments it returns the current one. Audio files in them show up in sound_list as kind audio.",
             std::move(p), {}, true),
         .handler = &call<&sound_folders>});
  }
  {
    Json p = Json::object();
    Json type = Json::object();
    type["type"] = "string";
    // track_create_cmd does not check the type against these words itself; it treats "drums" and
    // "instrument" specially and passes any other text on to track_create.
    type["enum"] = Json::array({"audio", "instrument", "drums", "bus"});
    p["type"] = std::move(type);
    p["name"] = schema_prop("string", "Track name");
    p["sound"] = schema_prop("string",
                             "instrument / drums: library item id or name (e.g. \"Warm Pad\", \"Deep\" kit)");
    p["pattern"] = schema_prop("string", "drums: starter pattern name (default \"Backbeat\"), or \"none\"");
    p["start"] = schema_prop("number", "drums: where the starter pattern goes, seconds (default 0)");
    p["arm"] = schema_prop("boolean", "Record-arm the new track (and disarm the others)");
    out.push_back(
        {.spec = schema_object(
             "track_create",
             "Make a track that is ready to use, one undo step. type audio: picks the next hardware input no "
             "other audio track uses. instrument: an instrument track playing Tide (default preset Electric "
             "Piano; `sound` names any instrument / Tide preset / kit from sound_list). drums: a Breaker "
             "sampled kit (the synthesized kit only until a kit is installed; `sound` names a kit) with a "
             "starter beat on it that pattern_set edits (pattern \"none\" for an empty kit). bus: a group / "
             "effect return. Prefer this to track_add when someone says \"give me a drum track\", \"add a "
             "keys track\", \"new vocal track\".",
             std::move(p), {"type"}, false),
         .handler = &call<&track_create_cmd>,
         .feature = &track_create_use});
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name.");
    // The range and default are those record_now applies: it clamps to 0 and 4 and starts from 1.
    p["count_in_bars"] = schema_prop("integer", "Bars of click before recording starts, 0–4 (default 1)");
    p["name"] = schema_prop("string", "Name for a track it creates");
    out.push_back(
        {.spec = schema_object("record_now",
                               "Start recording with a count-in, in one go: arms `track` (or makes a new "
                               "audio track on the next free input when none is given and nothing is armed; "
                               "armed tracks are used as they are), plays `count_in_bars` of click from the "
                               "preview bus, then records from the playhead exactly on the next bar. Stop "
                               "with transport_stop. \"record me\", \"roll\", \"let me get this idea down\".",
                               std::move(p), {}, false),
         .handler = &call<&record_now>,
         .feature = &usage::counts_as<analytics::FeatureKind::RecordNow>});
  }
  {
    Json lane_props = Json::object();
    lane_props["sound"] = schema_prop(
        "string",
        "Drum pad: kick, snare, clap, rim, hat, open_hat, tom_low, tom_mid, tom_high, crash, ride, perc");
    // No type is given here or for steps, because each takes more than one: a number or a name for
    // the pitch, a string or an array for the steps.
    lane_props["pitch"] = Json{{"description", "Instead of sound: MIDI note number or name (C2, F#3)"}};
    lane_props["steps"] = Json{{"description", "String (x X o .) or array of velocities 0–127"}};
    lane_props["gate"] =
        schema_prop("number", "Note length in steps (default 1; longer for bass lines and chords)");
    Json lane = Json::object();
    lane["type"] = "object";
    lane["properties"] = std::move(lane_props);
    // Only the steps are required, because a lane may be named by either sound or pitch and a
    // plain list of required keys cannot say "one of the two".
    lane["required"] = Json::array({"steps"});
    Json p = Json::object();
    p["clip"] = schema_prop("string", "MIDI clip id to rewrite");
    p["track"] = schema_prop("string", "Track id or name.");
    p["start"] = schema_prop("number", "Seconds (default 0)");
    p["bars"] =
        schema_prop("integer", "Clip length in bars (default: keep the clip's length, or 4 for a new one)");
    p["grid"] = schema_prop("string", "Step size: 1/16 (default), 1/8, 1/32, 1/16T, 1/8T");
    p["length"] = schema_prop("integer", "Steps in the pattern before it repeats (default one bar)");
    p["swing"] =
        schema_prop("number", "50 = straight, 66 = triplet feel, up to 75. Delays every second step.");
    p["merge"] = schema_prop("boolean", "Keep lanes that are not mentioned (default false)");
    p["lanes"] = Json{{"type", "array"}, {"items", std::move(lane)}};
    // The one command here that words its own runs: describe writes the line of a single call, and
    // describe_run turns the first such line and the number of calls into one line for several.
    out.push_back(
        {.spec = schema_object(
             "pattern_set",
             "Write a step pattern as an ordinary MIDI clip, one undo step: a grid of steps per drum sound "
             "(or per pitch), with velocity and swing. The pattern repeats to fill the clip. Give `clip` to "
             "rewrite that clip, or `track` (+ `start`) to rewrite the clip that starts there or make one. "
             "Lanes not mentioned are cleared unless merge=true. Steps are either a string, one character "
             "per step (x hit, X accent, o ghost, . rest) or velocities 0–127. Example: {track: \"Drums\", "
             "lanes: [{sound: \"kick\", steps: \"x...x...x...x...\"}, {sound: \"snare\", steps: "
             "\"....x.......x...\"}, {sound: \"hat\", steps: \"x.x.x.x.x.x.x.x.\"}], swing: 58}",
             std::move(p), {"lanes"}, false),
         .handler = &call<&pattern_cmd>,
         .files = commands::Files::project,
         .describe = &pattern_set_line,
         .describe_run = &pattern_set_run});
  }
  {
    Json p = Json::object();
    p["clip"] = schema_prop("string", "MIDI clip id");
    p["track"] = schema_prop("string", "Or the track: its first MIDI clip is read");
    p["grid"] = schema_prop("string", "Step size (default 1/16)");
    out.push_back({.spec = schema_object(
                       "pattern_get",
                       "Read a MIDI clip back as a step pattern: grid, pattern length, swing and the steps "
                       "of every lane, plus whether the clip is exactly that pattern repeated (`exact`). "
                       "Read before changing a beat (\"take the kick off the 3\", \"add ghost notes\").",
                       std::move(p), {}, true),
                   .handler = &call<&pattern_get>,
                   .files = commands::Files::project,
                   .describe = &pattern_get_line});
  }
  return out;
}

}  // namespace commands::sounds

namespace sounds {

// Reads the saved favourites from sounds.json in the settings folder before the online library is
// enabled. sound_list later reports the state of that library under "library".
void start_library() {
  load_favorites(platform::settings_dir() / "sounds.json");
  online::enable();
}

}  // namespace sounds
