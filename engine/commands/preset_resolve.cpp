/*
 * Resolves what a caller typed into concrete objects: an installed plugin from a uid or name, a
 * device from a track and optional plugin, and a running lab plugin from a uid. The first two are
 * plain searches that return copies, so their results outlive the state guard they were made
 * under. The lab plugin is cached in a single slot owned by the engine, and a detached thread
 * started after each opening may empty that slot later.
 */
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/commands/preset_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/presets/preset_host.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

constexpr const char* k_no_external =
    "that track has no VST3/AU plugin — presets here are for third-party plugins (built-in devices have "
    "their own "
    "presets in sound_list)";

// The engine's one cached lab instance for auditions.
struct AuditionSlot {
  // Held during lab->open as well, so a second request waits for a slow opening instead of
  // starting its own.
  std::mutex mutex;
  std::optional<std::string> uid;
  std::shared_ptr<LabPlugin> instance;
  std::chrono::steady_clock::time_point last_use;
};

// A cached instance not asked for again stays this long after it was opened; one in use longer.
constexpr auto k_audition_watch = std::chrono::seconds(90);
// Must stay below k_audition_watch, as the watcher looks only once. An instance unused since
// opening is 90 s idle by then and is dropped; one used 30 s after opening is 60 s idle and stays.
constexpr auto k_audition_idle = std::chrono::seconds(80);
// A cached instance idle for this long or longer is opened anew rather than reused.
constexpr auto k_audition_stale = std::chrono::seconds(600);

}  // namespace

// An exact uid wins. After that names are compared in lower case, and the first hit is returned.
std::optional<PluginEntry> find_installed(const std::vector<PluginEntry>& plugins, std::string_view text) {
  for (const PluginEntry& p : plugins) {
    if (p.uid == text) return p;
  }
  const std::string want = util::unicode_lower(text);
  std::vector<std::string> names;
  names.reserve(plugins.size());
  for (const PluginEntry& p : plugins) names.push_back(util::unicode_lower(p.name));
  // Four passes, strictest first: whole name in VST3, whole name in any format, part of a name in
  // VST3, part in any. So "Synth" finds an AU plugin of exactly that name before a VST3 one called
  // "Synth 2".
  for (const bool contains : {false, true}) {
    for (const bool vst3_only : {true, false}) {
      for (std::size_t i = 0; i < plugins.size(); ++i) {
        if (vst3_only && plugins[i].format != "VST3") continue;
        const bool hit = contains ? names[i].find(want) != std::string::npos : names[i] == want;
        if (hit) return plugins[i];
      }
    }
  }
  return std::nullopt;
}

// Finds the one external plugin meant by a track and an optional plugin name, and returns it with
// the track id or "master". Built-in devices are refused when named and passed over otherwise.
util::Result<std::pair<std::string, model::Plugin>> track_plugin(const engine::EngineState& state,
                                                                 std::string_view track,
                                                                 std::optional<std::string_view> plugin) {
  std::string target = "master";
  if (!util::ascii_equal_ci(track, "master")) {
    auto id = commands::resolve_track(state.project, track);
    if (!id) return util::fail(id.error());
    target = *id;
  }
  if (plugin) {
    auto found = engine::plugin_on(state.project, target, *plugin);
    if (!found) return util::fail(found.error());
    if (found->kind == model::PluginKind::builtin)
      return util::fail("'" + found->name +
                        "' is built in; its presets are in sound_list (kind effect_preset / preset)");
    return std::pair{target, std::move(*found)};
  }
  std::vector<const model::Plugin*> candidates;
  if (target == "master") {
    for (const model::Plugin& p : state.project.master.chain) {
      if (p.kind == model::PluginKind::external) candidates.push_back(&p);
    }
  } else {
    const model::Track* t = nullptr;
    for (const model::Track& x : state.project.tracks) {
      if (x.id == target) t = &x;
    }
    if (t == nullptr) return util::fail("no such track");
    // An external instrument is taken at once, so effects behind it on the same track do not make
    // the request ambiguous.
    if (t->instrument && t->instrument->kind == model::PluginKind::external)
      return std::pair{target, *t->instrument};
    for (const model::Plugin& p : t->chain) {
      if (p.kind == model::PluginKind::external) candidates.push_back(&p);
    }
  }
  if (candidates.empty()) return util::fail(k_no_external);
  // Several effects give an error rather than a guess, since the caller may go on to load into the
  // result.
  if (candidates.size() > 1)
    return util::fail("that track has several VST3/AU plugins — say which with `plugin`");
  return std::pair{target, *candidates.front()};
}

util::Result<std::shared_ptr<LabPlugin>> audition_lab(engine::Engine& engine, std::string_view uid,
                                                      double sample_rate) {
  const std::shared_ptr<AuditionSlot> kept = engine.own<AuditionSlot>();
  AuditionSlot& slot = *kept;
  std::lock_guard lock(slot.mutex);
  const auto now = std::chrono::steady_clock::now();
  if (slot.instance && slot.uid == uid && now - slot.last_use < k_audition_stale) {
    if (!slot.instance->trouble()) {
      slot.last_use = now;
      return slot.instance;
    }
  }
  // The slot is emptied before opening, so a refusal or a failed opening leaves no old instance
  // under the wrong uid.
  slot.uid.reset();
  slot.instance.reset();
  const std::shared_ptr<PresetHost> lab = preset_host(engine);
  if (!lab) return util::fail("plugin hosting is not available in this build");
  if (auto reason = lab->refused(uid)) return util::fail("that plugin is left alone: " + *reason);
  auto opened = lab->open(uid, 512, sample_rate);
  if (!opened) return util::fail(opened.error());
  slot.uid = std::string(uid);
  slot.instance = *opened;
  // Opening may take tens of seconds: the instance's idle time starts once it is open.
  slot.last_use = std::chrono::steady_clock::now();
  // The thread holds only a weak pointer, so it does not keep the slot alive after the engine.
  // Emptying the slot drops just its own reference; a caller still holding the instance keeps it.
  std::thread([watched = std::weak_ptr<AuditionSlot>(kept)] {
    std::this_thread::sleep_for(k_audition_watch);
    const std::shared_ptr<AuditionSlot> s = watched.lock();
    if (!s) return;  // the engine ended, and its instance with it
    std::lock_guard watch_lock(s->mutex);
    if (s->instance && std::chrono::steady_clock::now() - s->last_use > k_audition_idle) {
      s->uid.reset();
      s->instance.reset();
    }
  }).detach();
  return *opened;
}

// Blank text is treated as absent, so callers need only one test for a missing argument.
std::optional<std::string> opt_text(const nlohmann::json& args, std::string_view key) {
  return commands::arg_str(args, key, commands::Blank::absent);
}

}  // namespace presets::cmds
