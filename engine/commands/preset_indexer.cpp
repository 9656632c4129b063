/*
 * Works through the installed plugins one at a time on a detached background thread and records
 * which kinds of preset take effect in each. start gathers what the run needs into a Context,
 * claims the running flag and launches the thread. The run then selects plugins, opens those with
 * checks outstanding, groups their presets by kind, tries up to three of each and stores a
 * verdict. The store and the file cache are used under their own locks, progress goes through the
 * status lock, and the running and stop flags are atomic. A plugin that can't be opened or checked
 * gets the reason in its record, and the run moves on to the next.
 */
#include "engine/commands/preset_indexer.h"

#include <sys/resource.h>
#if !defined(__APPLE__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/thread_name.h"
#include "engine/host_seam/programs.h"
#include "engine/presets/discovery.h"
#include "engine/presets/ids.h"
#include "engine/presets/lab.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/store.h"
#include "engine/util/ascii.h"

namespace presets::indexer {

using Json = nlohmann::json;

// Shared pointers, because the thread is detached and may outlast the command that started it:
// they keep the host, store, file cache and transport flags alive until the run ends. start fills
// it in before the thread exists, and the run only reads it.
struct Indexer::Context {
  std::shared_ptr<PresetHost> lab;
  std::shared_ptr<store::Store> store;
  std::shared_ptr<sources::FileCache> files;
  std::shared_ptr<io::Shared> shared;  // the transport flags
  std::vector<std::string> filter;
  double sample_rate = 48000;
  // When set, plugins whose record carries a skip reason are tried again instead of being passed
  // over.
  bool retry = false;
};

namespace {

// How often a paused run looks at the transport and the stop flag, so a stop during playback is
// noticed within about a quarter of a second.
constexpr auto k_pause_step = std::chrono::milliseconds(250);

// This thread alone into the system's background band, so indexing never competes with audio
// or the UI: on macOS the Darwin background priority, which also throttles its disk access;
// elsewhere a nice value of 19 for this thread.
void lower_to_background() {
#if defined(__APPLE__)
  (void)::setpriority(PRIO_DARWIN_THREAD, 0, PRIO_DARWIN_BG);
#else
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
#endif
}

// The component type of an Audio Unit key: after its first "/" up to the next "," or "/".
std::string au_component_type(std::string_view uid) {
  // For "AU|x/aumu,abcd" the text after the first slash is "aumu,abcd", and the cut at the comma
  // gives "aumu". With neither a comma nor a slash after it, the whole rest is taken. An empty
  // result means no type was found.
  if (uid.substr(0, 3) != "AU|") return {};
  const std::size_t slash = uid.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view rest = uid.substr(slash + 1);
  return std::string(rest.substr(0, rest.find_first_of(",/")));
}

// The plugins a run visits: those of the filter, else every one but the Audio Units that are
// neither instruments nor effects and those a VST3 of the same name stands for (unless preset
// files name them); plugins with preset files first, then by name.
std::vector<PluginEntry> select_plugins(const std::vector<PluginEntry>& plugins,
                                        const std::map<std::string, std::vector<PresetRef>>& by_uid,
                                        const std::vector<std::string>& filter) {
  std::vector<PluginEntry> selected;
  for (const PluginEntry& p : plugins) {
    // A filter names exact uids and overrides the rules below, so an Audio Unit they would leave
    // out is visited when asked for by uid.
    if (!filter.empty()) {
      if (std::find(filter.begin(), filter.end(), p.uid) != filter.end()) selected.push_back(p);
      continue;
    }
    if (p.format == "AU") {
      // An Audio Unit whose key does not carry its component type counts as another type.
      const std::string type = au_component_type(p.uid);
      if (type != "aumu" && type != "aufx" && type != "aumf") continue;
      // Names are matched without regard to ASCII case, so "Synth" and "SYNTH" count as the same
      // plugin in two formats.
      const bool has_vst3 = std::any_of(plugins.begin(), plugins.end(), [&](const PluginEntry& q) {
        return q.format == "VST3" && util::ascii_equal_ci(q.name, p.name);
      });
      if (has_vst3 && !by_uid.contains(p.uid)) continue;
    }
    selected.push_back(p);
  }
  std::stable_sort(selected.begin(), selected.end(), [&](const PluginEntry& a, const PluginEntry& b) {
    // True means "has no preset files". When the two differ, a goes first exactly when b is the
    // one without files. Equal names keep the order in which the host listed them.
    const bool na = !by_uid.contains(a.uid), nb = !by_uid.contains(b.uid);
    if (na != nb) return nb;
    return util::ascii_lower(a.name) < util::ascii_lower(b.name);
  });
  return selected;
}

// Whether this version of the plugin still has kinds to check: a skipped one only on a retry.
bool needs_work(const Indexer::Context& ctx, const PluginEntry& p, const std::vector<PresetRef>& files) {
  bool work = true;
  std::lock_guard lock(ctx.store->mutex());
  const auto rec = ctx.store->index.plugins.find(p.uid);
  // Verdicts hold for one version. A record of another version is treated as no record, so an
  // updated plugin is checked afresh.
  if (rec != ctx.store->index.plugins.end() && rec->second.version == p.version) {
    const store::PluginRec& r = rec->second;
    if (r.skipped && !ctx.retry) {
      work = false;
    } else {
      // A "program" verdict is expected even of plugins without programs, for which kinds_of
      // writes a failed one. Without that entry such a plugin would count as unfinished in each
      // run.
      bool complete = r.formats.contains("program");
      for (const PresetRef& f : files) complete = complete && r.formats.contains(f.kind);
      // A skipped record gets this far only on a retry, and then there is work even if a verdict
      // is present for each kind.
      work = !complete || r.skipped.has_value();
    }
  }
  return work;
}

// The opened plugin's presets by kind: its programs when they look real (stored in its record,
// else a failed "program" verdict), then its preset files.
std::map<std::string, std::vector<PresetRef>> kinds_of(const Indexer::Context& ctx, const PluginEntry& p,
                                                       const std::vector<PresetRef>& files,
                                                       LabPlugin& instance) {
  const bool instrument = instance.is_instrument();
  auto programs = instance.programs();
  // A program list that can't be read is treated like an empty one and does not fail the plugin.
  const std::vector<std::string> names = programs ? programs->names : std::vector<std::string>{};
  const bool real = ::presets::cmds::programs_look_real(names);
  {
    std::lock_guard lock(ctx.store->mutex());
    store::PluginRec& rec = ctx.store->plugin_rec(p.uid, p.name, p.version, instrument);
    // The plugin has just opened, so an earlier skip reason no longer holds. If a later check
    // fails, the run writes a new one.
    rec.skipped.reset();
    rec.instrument = instrument;
    rec.programs = real ? names : std::vector<std::string>{};
    rec.at = unix_now();
    // Saved before any checking starts, so the program names are kept even if the run ends during
    // the checks.
    ctx.store->save();
  }
  std::map<std::string, std::vector<PresetRef>> kinds;
  if (real) {
    for (std::size_t i = 0; i < names.size(); ++i)
      kinds["program"].push_back(::presets::cmds::program_entries(p.uid, p.name, instrument, i, names[i]));
  }
  for (const PresetRef& f : files) kinds[f.kind].push_back(f);
  // No programs to try, so the verdict is written here with the reason. One already stored for
  // this version is left as it stands.
  if (!kinds.contains("program")) {
    std::lock_guard lock(ctx.store->mutex());
    store::PluginRec& rec = ctx.store->plugin_rec(p.uid, p.name, p.version, instrument);
    if (!rec.formats.contains("program")) {
      const std::string detail = names.empty()       ? "the plugin has no program list"
                                 : names.size() == 1 ? "the plugin has a single program"
                                                     : "its program list is only placeholders";
      rec.formats["program"] = store::Check{false, detail, "", 0, 0.0F, 0.0F, 0.0F, unix_now()};
    }
  }
  return kinds;
}

// Up to three presets of a kind (the first, the middle and the last) as lab trials; those
// that do not load are left out.
std::vector<lab::Trial> trials_of(const Indexer::Context& ctx, const PluginEntry& p,
                                  const std::vector<PresetRef>& refs) {
  std::vector<const PresetRef*> chosen;
  // Three presets or fewer are all taken. The separate branch also keeps an empty list away from
  // the indexing below, which needs at least one element.
  if (refs.size() <= 3) {
    for (const PresetRef& r : refs) chosen.push_back(&r);
  } else {
    // Ten presets give positions 0, 4 and 9, and four give 0, 1 and 3. Spreading the picks makes
    // it less likely that all of them come from one group of similar presets.
    chosen = {&refs[0], &refs[(refs.size() - 1) / 2], &refs.back()};
  }
  std::vector<lab::Trial> trials;
  {
    std::lock_guard lock(ctx.store->mutex());
    // The lock is held across all the loads, as load_source works on the store. At most three
    // presets are read, and no plugin is rendered meanwhile.
    for (const PresetRef* r : chosen) {
      auto loaded = ::presets::cmds::load_source(*r, p.format, *ctx.store);
      if (!loaded) continue;
      lab::Trial t{r->name, {}};
      // Each of the three loaded forms maps to the matching form of a trial. The bytes can be
      // moved out because the loaded value is local to this turn of the loop.
      if (auto* st = std::get_if<::presets::cmds::LoadedState>(&*loaded)) {
        t.load = std::move(st->bytes);
      } else if (auto* prog = std::get_if<::presets::cmds::LoadedProgram>(&*loaded)) {
        t.load = lab::Trial::Program{prog->index};
      } else {
        t.load = std::get<::presets::cmds::LoadedParams>(*loaded).values;
      }
      trials.push_back(std::move(t));
    }
  }
  // May be empty, when none of the chosen presets loaded. The run then stores a failed verdict
  // without rendering.
  return trials;
}

}  // namespace

// The change runs under the status lock, so it must not call set or status itself: the mutex is
// not recursive. It should touch nothing but the Status, since the run also calls this while
// holding the store's lock.
void Indexer::set(const std::function<void(Status&)>& change) {
  std::lock_guard lock(status_mutex_);
  change(status_);
}

bool Indexer::request_stop() {
  const bool was = running_.load();
  // Set even when nothing is running. That does no harm to a later run, because start clears the
  // flag once it has claimed the run.
  stop_.store(true);
  return was;
}

Json Indexer::status() const {
  // The lock covers the progress fields, while "running" comes from its own atomic. At the end of
  // a run a reader can therefore briefly see the phase "idle" with running still true.
  std::lock_guard lock(status_mutex_);
  const Status& s = status_;
  Json verified = Json::array();
  for (const Status::Verified& v : s.verified)
    verified.push_back({{"plugin", v.plugin}, {"format", v.kind}, {"ok", v.ok}});
  Json skipped = Json::array();
  for (const Status::Skipped& k : s.skipped) skipped.push_back({{"plugin", k.plugin}, {"reason", k.reason}});
  return Json{{"running", running_.load()},
              {"phase", s.phase},
              {"paused", s.paused},
              {"plugin", s.plugin},
              {"plugins_done", s.plugins_done},
              {"plugins_total", s.plugins_total},
              {"presets_done", s.presets_done},
              {"presets_total", s.presets_total},
              {"heard_this_run", s.heard_this_run},
              {"ms_per_preset", s.heard_count > 0 ? s.heard_ms / s.heard_count : 0},
              {"verified", verified},
              {"skipped", skipped},
              {"finished", s.finished ? Json(*s.finished) : Json()},
              {"started_at", s.started_at ? Json(*s.started_at) : Json()}};
}

util::Status Indexer::start(engine::Engine& engine, std::vector<std::string> filter, bool retry) {
  auto ctx = std::make_shared<Context>();
  {
    // The guard is confined to this block, so the engine state is not held while the rest is set
    // up and the thread starts.
    const engine::ReadGuard state = engine.read_state();
    ctx->lab = engine::preset_host_of(state->plugin_host.get());
    ctx->sample_rate = state->sample_rate;
  }
  // Checked before the running flag is claimed, so this return has nothing to undo.
  if (!ctx->lab) return util::fail("plugin hosting is not available in this build");
  const ::presets::cmds::Shared shared = ::presets::cmds::shared_of(engine);
  ctx->store = shared.preset_store;
  ctx->files = shared.preset_files;
  ctx->shared = engine.shared_ptr();
  ctx->filter = std::move(filter);
  ctx->retry = retry;
  // The exchange tests and claims in one step, so of two starts at once exactly one sees false and
  // goes on. From here a failure has to clear the flag again, or no later run could start.
  if (running_.exchange(true))
    return util::fail("the preset indexer is already running (preset_index_status shows where it is)");
  // Cleared only after the claim. A start that is refused must not wipe out a stop meant for the
  // run in progress.
  stop_.store(false);
  set([](Status& s) {
    s = Status{};
    s.phase = "starting";
    s.started_at = unix_now();
  });
  // The thread holds its own reference to the indexer, which keeps the object and its flags alive
  // while the detached thread uses them.
  const std::shared_ptr<Indexer> self = shared.preset_indexer;
  try {
    std::thread([self, ctx] {
      engine::name_this_thread("tembrix-preset-index");
      lower_to_background();
      std::optional<std::string> error;
      bool unexpected = false;
      // An exception leaving a thread's function would end the whole program, so anything thrown
      // by the run is caught here and becomes a message in the status.
      try {
        if (auto r = self->run(*ctx); !r) error = r.error();
      } catch (...) {
        unexpected = true;
      }
      {
        // Reached however the run ended, so what was learned before a stop or an error is written
        // out.
        std::lock_guard lock(ctx->store->mutex());
        ctx->store->save();
      }
      const bool stopped = self->stop_.load();
      self->set([&](Status& s) {
        // The first cause that applies wins: an exception, then an error, then a stop, then
        // "done". A run that failed after a stop was asked for reports its error.
        s.finished = unexpected ? std::string("the indexer stopped unexpectedly")
                     : error    ? *error
                     : stopped  ? std::string("stopped")
                                : std::string("done");
        s.phase = "idle";
        s.paused = false;
      });
      // Cleared last. Earlier, a new start could reset the status and then have it overwritten by
      // the closing update of this run.
      self->running_.store(false);
    }).detach();
  } catch (const std::system_error& e) {
    // No thread was created, so nobody else would release the claim made above.
    running_.store(false);
    return util::fail(e.what());
  }
  return {};
}

util::Status Indexer::run(const Context& ctx) {
  std::vector<PluginEntry> plugins;
  for (const host::PluginInfo& p : ctx.lab->plugins())
    plugins.push_back(PluginEntry{p.uid, p.name, p.format, p.version, p.is_instrument});
  std::vector<std::string> extra;
  {
    std::lock_guard lock(ctx.store->mutex());
    // The extra roots are copied under the store's lock, and the file cache is locked only after
    // that one is released, so the two locks are not held together here.
    extra = ctx.store->index.roots;
  }
  std::shared_ptr<const std::vector<PresetRef>> found;
  {
    std::lock_guard lock(ctx.files->mutex());
    found = roots(*ctx.files, extra, plugins, false);
  }
  std::map<std::string, std::vector<PresetRef>> by_uid;
  for (const PresetRef& r : *found) by_uid[r.uid].push_back(r);

  // Must come before the loop, whose lookups add empty entries to by_uid. The selection takes the
  // presence of a uid as a sign that preset files exist.
  const std::vector<PluginEntry> selected = select_plugins(plugins, by_uid, ctx.filter);
  set([&](Status& s) { s.plugins_total = selected.size(); });

  // Waits while the transport plays or records; false when a stop came meanwhile.
  auto wait_transport = [&] {
    while (ctx.shared->playing.load() || ctx.shared->recording.load()) {
      set([](Status& s) { s.paused = true; });
      std::this_thread::sleep_for(k_pause_step);
      // The stop flag is read here only while the transport is running, which is why the callers
      // test it themselves before they wait.
      if (stop_.load()) return false;
    }
    set([](Status& s) { s.paused = false; });
    return true;
  };

  for (const PluginEntry& p : selected) {
    if (stop_.load() || !wait_transport()) return {};
    set([&](Status& s) {
      s.plugin = p.name;
      s.presets_done = s.presets_total = 0;
      s.phase = "loading";
    });
    // A plugin without preset files gets an empty list inserted here. Map elements stay in place
    // on insertion, so the reference holds for the whole turn.
    const std::vector<PresetRef>& files = by_uid[p.uid];
    std::optional<std::string> failure;
    // A refusal by the host goes into this run's status but not into the store, so the host is
    // asked again in the next run.
    if (auto reason = ctx.lab->refused(p.uid)) {
      set([&](Status& s) { s.skipped.push_back({p.name, *reason}); });
    } else {
      if (needs_work(ctx, p, files)) {
        auto opened = ctx.lab->open(p.uid, 512, ctx.sample_rate);
        if (!opened) {
          failure = opened.error();
        } else {
          LabPlugin& instance = **opened;
          const bool instrument = instance.is_instrument();
          const std::map<std::string, std::vector<PresetRef>> kinds = kinds_of(ctx, p, files, instance);
          // Named references, not a structured binding: the lambdas below capture the kind, and
          // clang 14 (the fuzz build's compiler) cannot capture a binding.
          for (const auto& entry : kinds) {
            const std::string& kind = entry.first;
            const auto& refs = entry.second;
            if (kind == "snapshot") continue;
            {
              std::lock_guard lock(ctx.store->mutex());
              // A kind already judged for this version is left alone, so an interrupted run
              // resumes with the kinds still missing. The block ends the lock before the possibly
              // long wait and the rendering.
              if (ctx.store->check_of(p.uid, p.version, kind)) continue;
            }
            // Leaves the loop over kinds only. The plugin is still counted as done, and the test
            // at the end of the outer loop then ends the run if a stop was asked for.
            if (stop_.load() || !wait_transport()) break;
            set([&](Status& s) { s.phase = "checking " + kind; });
            const std::vector<lab::Trial> trials = trials_of(ctx, p, refs);
            // The verdict that stands when no trial could be loaded. It is stored like any other,
            // so the kind is not tried again for this version.
            store::Check verdict{false, kind + " presets do not apply to the " + p.format + " build",
                                 "",    0,
                                 0.0F,  0.0F,
                                 0.0F,  unix_now()};
            if (!trials.empty()) {
              // The third argument tells raw state files from the other kinds: rfind at position 0
              // is a test for the "raw:" prefix.
              auto checked = lab::check_preset(instance, trials, kind.rfind("raw:", 0) == 0, ctx.sample_rate);
              if (!checked) {
                failure = checked.error();
                // An error here means the check itself could not be carried out, unlike a failed
                // verdict. The plugin's remaining kinds are dropped, while verdicts already stored
                // for it stay.
                break;
              }
              verdict = std::move(*checked);
            }
            set([&](Status& s) { s.verified.push_back({p.name, kind, verdict.ok}); });
            std::lock_guard lock(ctx.store->mutex());
            ctx.store->plugin_rec(p.uid, p.name, p.version, instrument).formats[kind] = verdict;
            // Saved after each kind, so ending early loses at most the check in progress.
            ctx.store->save();
          }
        }
      }
    }
    // Stored with the version, the reason makes later runs pass over this plugin until it is
    // updated or a retry is asked for.
    if (failure) {
      std::lock_guard lock(ctx.store->mutex());
      // Uses the instrument flag from the host's list, because a plugin that failed to open has no
      // instance to ask.
      store::PluginRec& rec = ctx.store->plugin_rec(p.uid, p.name, p.version, p.instrument);
      rec.skipped = *failure;
      rec.at = unix_now();
      ctx.store->save();
      set([&](Status& s) { s.skipped.push_back({p.name, *failure}); });
    }
    set([](Status& s) { ++s.plugins_done; });
    if (stop_.load()) return {};
  }
  return {};
}

}  // namespace presets::indexer
