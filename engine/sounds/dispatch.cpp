#include "engine/sounds/dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/dsp/registry.h"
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
#include "engine/sounds/specs.h"
#include "engine/sounds/tracks.h"
#include "engine/step_text/step_text.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace commands::sounds {

using namespace ::sounds;

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

CmdResult sound_list(engine::Engine& engine, const Json& args) {
  std::vector<std::string> words;
  if (auto q = commands::arg_str(args, "query")) {
    const std::string lower = util::unicode_lower(*q);
    std::size_t pos = 0;
    while (pos < lower.size()) {
      while (pos < lower.size() && std::isspace(static_cast<unsigned char>(lower[pos]))) ++pos;
      std::size_t end = pos;
      while (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end]))) ++end;
      if (end > pos) words.push_back(lower.substr(pos, end - pos));
      pos = end;
    }
  }
  const auto kind = commands::arg_str(args, "kind");
  const bool only_favorites = commands::arg_bool(args, "favorites").value_or(false);
  const std::vector<std::string> favorites = favorites_copy();
  const std::set<std::string, std::less<>> favorite_set(favorites.begin(), favorites.end());
  std::size_t limit = 200;
  if (auto l = commands::arg_f64(args, "limit"))
    limit = *l >= 1 ? static_cast<std::size_t>(std::min(std::trunc(*l), 1e9)) : 1;
  std::size_t count = 0;
  Json items = Json::array();
  Json categories = Json::array();
  std::set<std::string, std::less<>> seen;
  std::optional<std::uint64_t> last_run;
  const Pairs need = pairs_of(words);
  const View view(engine);
  for (const View::Entry& e : view.entries()) {
    // The byte pairs, then the packed search text: most entries end here unread.
    if (!e.pairs->covers(need) || !matches_text(e.search, words)) continue;
    const Item& item = *e.item;
    if (kind && item.kind != *kind) continue;
    if (only_favorites && favorite_set.count(item.id) == 0) continue;
    ++count;
    // Neighbours mostly share a category: only a change needs the set.
    if (e.run != last_run) {
      if (seen.find(std::string_view(item.category)) == seen.end()) {
        seen.insert(item.category);
        categories.push_back(item.category);
      }
      last_run = e.run;
    }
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

CmdResult sound_favorite(const Json& args) {
  auto id = commands::arg_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  const std::string stored = current_sound_id(*id);
  const bool on = commands::arg_bool(args, "on").value_or(true);
  {
    std::lock_guard lock(prefs().mutex);
    auto& list = prefs().prefs.favorites;
    std::erase(list, stored);
    if (on) list.push_back(stored);
    save_favorites_locked();
  }
  return Json{{"id", stored}, {"favorite", on}};
}

CmdResult sound_folders(const Json& args) {
  std::lock_guard lock(prefs().mutex);
  const Json* given = commands::arg_member(args, "folders");
  if (given != nullptr && given->is_array()) {
    std::vector<std::string> list;
    for (const Json& v : *given) {
      if (!v.is_string()) continue;
      const std::string& raw = v.get_ref<const std::string&>();
      const util::Result<std::string> folder = engine::command_path(raw);
      if (!folder) return util::fail(folder.error());
      const std::string& expanded = *folder;
      std::error_code ec;
      if (expanded.empty() || !std::filesystem::is_directory(expanded, ec)) {
        return util::fail("'" + raw + "' is not a folder");
      }
      if (std::find(list.begin(), list.end(), expanded) == list.end()) list.push_back(expanded);
    }
    prefs().prefs.folders = std::move(list);
    save_favorites_locked();
  }
  return Json{{"folders", prefs().prefs.folders}};
}

std::string age_text(std::uint64_t age) {
  if (age < 90) return "just now";
  if (age < 3600) return std::to_string(age / 60) + " minutes ago";
  if (age < 172800) return std::to_string(age / 3600) + " hours ago";
  return std::to_string(age / 86400) + " days ago";
}

CmdResult plugins_status(engine::Engine& engine) {
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard st = engine.read_state();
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
  if (!status.is_object()) return status;
  std::size_t instruments = 0;
  std::vector<std::string> vendors;
  for (const auto& p : list) {
    if (p.is_instrument) ++instruments;
    vendors.push_back(p.vendor);
  }
  std::sort(vendors.begin(), vendors.end());
  vendors.erase(std::unique(vendors.begin(), vendors.end()), vendors.end());
  std::string scanned = "never";
  if (auto it = status.find("scanned_at");
      it != status.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::int64_t at = it->get<std::int64_t>();
    scanned = age_text(now > at ? static_cast<std::uint64_t>(now - at) : 0);
  }
  status["available"] = true;
  status["count"] = list.size();
  status["instruments"] = instruments;
  status["effects"] = list.size() - instruments;
  status["vendors"] = vendors.size();
  status["scanned"] = scanned;
  return status;
}

CmdResult track_create_cmd(engine::Engine& engine, const Json& args) {
  auto type = commands::arg_str(args, "type");
  if (!type) return util::fail("missing 'type' (audio, instrument, drums, bus)");
  const auto name = commands::arg_str(args, "name");
  const bool arm = commands::arg_bool(args, "arm").value_or(false);
  std::optional<Item> sound;
  if (auto wanted = commands::arg_str(args, "sound")) {
    auto found = find(engine, *wanted);
    if (!found) return util::fail(found.error());
    sound = std::move(found.value());
  } else if (*type == "instrument" && dsp::builtin_info("tide") != nullptr) {
    if (auto found = find(engine, "preset:tide:Electric Piano");
        found && found->id == "preset:tide:Electric Piano") {
      sound = std::move(found.value());
    }
  }
  std::vector<std::uint64_t> input;
  {
    const engine::ReadGuard st = engine.read_state();
    input = free_input(st->project, engine.shared().input_channels.load(std::memory_order_relaxed));
  }
  if ((*type == "drums" || *type == "instrument") && sound &&
      (sound->id.starts_with("preset:tide:") || sound->id.starts_with("preset:videz:"))) {
    Json add_args = {{"id", sound->id}};
    if (name) add_args["name"] = *name;
    if (auto g = commands::arg_str(args, "gesture")) add_args["gesture"] = *g;
    auto made = add(engine, add_args);
    if (!made) return made;
    Json out = made.value();
    if (arm && out.is_object() && out.contains("track") && out["track"].is_string()) {
      const std::string id = out["track"].get<std::string>();
      auto armed = commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
        for (model::Track& t : st.project.tracks) t.armed = t.id == id && t.kind != model::TrackKind::bus;
        return Json::object();
      });
      if (!armed) return armed;
      out["armed"] = true;
    }
    if (out.is_object()) out["id"] = out.contains("track") ? out["track"] : Json(nullptr);
    return out;
  }
  TrackRequest request;
  request.type = *type;
  request.name = name;
  request.input = std::move(input);
  request.sound = std::move(sound);
  request.args = &args;
  request.arm = arm;
  return track_create(engine, request);
}

CmdResult record_now(engine::Engine& engine, const Json& args) {
  io::Shared& sh = engine.shared();
  if (sh.recording.load(std::memory_order_acquire) || sh.preview.count_in.load(std::memory_order_acquire)) {
    return util::fail("already recording — transport_stop ends the take");
  }
  if (!sh.output_open.load(std::memory_order_acquire))
    return util::fail("no audio output is open — use audio_configure");
  std::uint32_t bars = 1;
  if (auto n = commands::arg_f64(args, "count_in_bars"))
    bars = static_cast<std::uint32_t>(std::clamp(std::trunc(*n), 0.0, 4.0));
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
  auto made = record_take(engine, args, channels > 0, input);
  if (!made) return util::fail(made.error());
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
      const engine::ReadGuard st = engine.read_state();
      rate = st->sample_rate;
      const tempo::TempoMap map = tempo::map_of(st->project);
      const auto meter = map.at_sample(sh.position.load(std::memory_order_acquire), rate);
      clicks = preview::count_in(meter.sig_num, meter.sig_den, bars, meter.bpm, rate);
    }
    seconds = static_cast<double>(clicks.left.size()) / rate;
    sh.preview.start(std::make_shared<const preview::Buf>(std::move(clicks)), true);
  }
  Json out = Json::object();
  out["recording"] = bars == 0;
  out["count_in"] = bars;
  out["count_in_seconds"] = s::rounded(seconds, 2);
  out["tracks"] = started.value().is_object() && started.value().contains("tracks")
                      ? started.value()["tracks"]
                      : Json(nullptr);
  out["created_track"] = made.value() ? Json(*made.value()) : Json(nullptr);
  return out;
}

CmdResult fx_replace(engine::Engine& engine, const Json& args) {
  ReplaceRequest request;
  auto target = commands::arg_str(args, "target");
  if (!target) return util::fail("missing 'target'");
  auto plugin = commands::arg_str(args, "plugin");
  if (!plugin) return util::fail("missing 'plugin'");
  auto with = commands::arg_str(args, "with");
  if (!with) return util::fail("missing 'with'");
  for (const FxPreset& p : fx_presets()) {
    if ("fxpreset:" + std::string(p.type) + ":" + std::string(p.name) == *with ||
        util::ascii_equal_ci(p.name, *with)) {
      request.preset = &p;
      break;
    }
  }
  if (const Json* params = commands::arg_member(args, "params"); params != nullptr && params->is_object()) {
    for (const auto& [k, v] : params->items()) {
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
// answer for; any other id is a sound of the library.
CmdResult sound_add_cmd(engine::Engine& engine, const Json& args) {
  if (!is_store_id(args)) return add(engine, args);
  Json a = {{"id", args["id"]}};
  if (args.contains("track")) a["track"] = args["track"];
  if (args.contains("name")) a["name"] = args["name"];
  return engine.command("preset_load", a);
}

CmdResult sound_preview_cmd(engine::Engine& engine, const Json& args) {
  if (!is_store_id(args)) return preview_cmd(engine, args);
  return engine.command("preset_preview", args);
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
  return "Read the drum pattern on " + (member(args, "clip") != nullptr
                                            ? target_label(project, member(args, "clip"))
                                            : track_label(project, arg_or_null(args, "track")));
}

// Where a drum pattern goes: the clip's track and bar, else the track and start bar asked for.
std::string pattern_where(const model::Project& project, const commands::Json& args) {
  using step_text::arg_or_null, step_text::text_of, step_text::track_label, step_text::bar_beat_text,
      step_text::bar_of;
  if (const std::string* id = text_of(args, "clip"))
    for (const model::Track& track : project.tracks)
      for (const model::Clip& clip : track.clips)
        if (clip.id == *id) return track.name + ", bar " + bar_beat_text(project, clip.start);
  const std::string start = bar_of(project, args, "start");
  return track_label(project, arg_or_null(args, "track")) + (start.empty() ? start : ", " + start);
}

std::string pattern_set_line(const commands::Json& args, const model::Project& project) {
  using step_text::member, step_text::text_of, step_text::number_of, step_text::value_text;
  std::vector<std::string> lanes;
  if (const commands::Json* list = member(args, "lanes"); list != nullptr && list->is_array())
    for (const commands::Json& lane : *list)
      for (const char* key : {"sound", "pad", "name"})
        if (const std::string* label = text_of(lane, key)) {
          lanes.push_back(*label);
          break;
        }
  std::string line = "Drum pattern on " + pattern_where(project, args);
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
  return first.substr(0, first.find(", bar")) + " \u00b7 " + std::to_string(count) + " clips";
}

// What the commands below count as: a Vocal Tune added, a Videz (by its sound), a Tide or
// Breaker track made.
std::optional<tembrix_analytics::Feature> fx_replace_use(const commands::Json& args) {
  const auto with = commands::arg_str(args, "with");
  if (with == "tune" || with == "fx:tune")
    return tembrix_analytics::Feature{tembrix_analytics::FeatureKind::VocalTuneAdded, {}};
  return std::nullopt;
}

std::optional<tembrix_analytics::Feature> sound_add_use(const commands::Json& args) {
  const auto id = commands::arg_str(args, "id");
  if (id == "fx:tune") return tembrix_analytics::Feature{tembrix_analytics::FeatureKind::VocalTuneAdded, {}};
  if (id && usage::is_videz_sound_id(*id))
    return usage::instrument_added(tembrix_analytics::insight::InstrumentKind::Videz);
  return std::nullopt;
}

std::optional<tembrix_analytics::Feature> track_create_use(const commands::Json& args) {
  using tembrix_analytics::insight::InstrumentKind;
  if (const auto sound = commands::arg_str(args, "sound"); sound && usage::is_videz_sound_id(*sound))
    return usage::instrument_added(InstrumentKind::Videz);
  const auto type = commands::arg_str(args, "type");
  if (type == "instrument") return usage::instrument_added(InstrumentKind::Tide);
  if (type == "drums") return usage::instrument_added(InstrumentKind::Breaker);
  return std::nullopt;
}

}  // namespace

commands::CommandList command_list() {
  using commands::call;
  return commands::routed(
      specs(),
      {
          {"sound_list", &call<&sound_list>},
          {.name = "sound_add", .handler = &call<&sound_add_cmd>, .feature = &sound_add_use},
          {"sound_preview", &call<&sound_preview_cmd>},
          {"sound_preview_stop", &call<&sound_preview_stop>},
          {"sound_favorite", &call<&sound_favorite>},
          {"sound_folders", &call<&sound_folders>},
          {"plugins_status", &call<&plugins_status_cmd>},
          {.name = "track_create", .handler = &call<&track_create_cmd>, .feature = &track_create_use},
          {.name = "fx_replace", .handler = &call<&fx_replace>, .feature = &fx_replace_use},
          {.name = "record_now",
           .handler = &call<&record_now>,
           .feature = &usage::counts_as<tembrix_analytics::FeatureKind::RecordNow>},
          {"pattern_get", &call<&pattern_get>, commands::Files::project, &pattern_get_line},
          {"pattern_set", &call<&pattern_set>, commands::Files::project, &pattern_set_line, &pattern_set_run},
      });
}

}  // namespace commands::sounds

namespace sounds {

void start_library() {
  load_favorites(platform::settings_dir() / "sounds.json");
  online::enable();
}

}  // namespace sounds
