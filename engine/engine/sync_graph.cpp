#include "engine/engine/sync_graph.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "engine/base64/base64.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/play_time.h"
#include "engine/engine/session.h"
#include "engine/media/audio_data.h"
#include "engine/media/load.h"
#include "engine/reference/monitor.h"

namespace engine {

namespace {

// Decodes every asset that has no audio yet; a file that cannot be read is reported again at
// every sync until it can. Says whether any was decoded.
bool load_missing_audio(EngineState& state) {
  bool loaded_any = false;
  for (const model::Asset* asset : missing_assets(state)) {
    auto loaded = media::load(asset->path, state.sample_rate);
    if (!loaded) {
      state.warnings.push_back("missing audio " + asset->path + ": " + loaded.error());
      continue;
    }
    auto source = std::make_shared<graph::AudioSource>();
    source->channels = loaded->audio->channels;
    source->sample_rate = state.sample_rate;
    state.audio[asset->id] = std::move(source);
    loaded_any = true;
  }
  return loaded_any;
}

// Captured rigs play their target section for A/B: it goes into the target cache once its
// asset's audio is decoded, mixed to mono.
void fill_tonecast_target(const EngineState& state, const model::Plugin& rec) {
  if (rec.kind != model::PluginKind::builtin) return;
  const dsp::BuiltinInfo* info = dsp::builtin_info(rec.type);
  if (info == nullptr || info->ab_asset == nullptr) return;
  const std::optional<std::string> target = info->ab_asset(rec.state);
  if (!target || state.targets->target_known(*target)) return;
  const auto audio = state.audio.find(*target);
  if (audio == state.audio.end() || !audio->second || audio->second->frames() == 0) return;
  state.targets->target_put(*target, media::mix_mono(audio->second->channels, 0, audio->second->frames()));
}

// Every rig's target, or, while no audio came and only some pieces changed, those of the
// rigs in the changed pieces (only there can a rig or its target be new).
void fill_tonecast_targets(const EngineState& state, const ProjectChanges& changes, bool audio_came) {
  if (audio_came || !changes.same_tracks() || changes.settings || changes.assets) {
    for (const model::Plugin* rec : state.project.all_plugins()) fill_tonecast_target(state, *rec);
    return;
  }
  for (const TrackChange& c : changes.tracks) {
    if (c.index >= state.project.tracks.size() || (!c.settings && !c.chain)) continue;
    const model::Track& t = state.project.tracks[c.index];
    if (t.instrument) fill_tonecast_target(state, *t.instrument);
    if (t.midi_fx) fill_tonecast_target(state, *t.midi_fx);
    for (const model::Plugin& d : t.chain) fill_tonecast_target(state, d);
  }
}
}  // namespace

std::vector<const model::Asset*> missing_assets(const EngineState& state) {
  std::vector<const model::Asset*> out;
  for (const auto& [id, asset] : state.project.assets) {
    if (!state.audio.contains(id)) out.push_back(&asset);
  }
  return out;
}

std::uint64_t state_hash(std::string_view text) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void note_known_state(EngineState& state, std::string_view device_id, std::string_view text) {
  const std::uint64_t hash = state_hash(text);
  state.known_states.insert(hash);
  state.state_hashes.insert_or_assign(std::string(device_id), hash);
}

namespace {

// The hosted devices of the pieces `changes` names (every one when it names none in particular).
std::vector<const model::Plugin*> hosted_devices(const model::Project& project,
                                                 const ProjectChanges& changes) {
  std::vector<const model::Plugin*> out;
  const auto add = [&out](const model::Plugin& rec) {
    if (rec.kind == model::PluginKind::external) out.push_back(&rec);
  };
  const auto add_track = [&add](const model::Track& t) {
    if (t.instrument) add(*t.instrument);
    if (t.midi_fx) add(*t.midi_fx);
    for (const auto& d : t.chain) add(d);
  };
  if (!changes.same_tracks()) {
    for (const model::Plugin* rec : project.all_plugins()) add(*rec);
    return out;
  }
  for (const TrackChange& c : changes.tracks) {
    if (c.index < project.tracks.size() && (c.settings || c.chain)) add_track(project.tracks[c.index]);
  }
  if (changes.settings) {
    for (const auto& d : project.master.chain) add(d);
  }
  return out;
}

// Gives running plugins the state texts that came back in the changed pieces.
void apply_changed_states(EngineState& state, const ProjectChanges& changes) {
  const std::vector<const model::Plugin*> records = hosted_devices(state.project, changes);
  if (changes.same_tracks()) {
    // Forgets the devices that left the project (the session's index knows where each one is).
    std::erase_if(state.state_hashes, [&state](const auto& entry) {
      return !state.index.where.contains(state.index.handle(entry.first));
    });
  } else {
    std::unordered_set<std::string_view> ids;
    for (const model::Plugin* rec : records) ids.insert(rec->id);
    std::erase_if(state.state_hashes, [&ids](const auto& entry) { return !ids.contains(entry.first); });
  }

  // Only texts the engine once set are pushed: a text captured from the plugin is what the
  // plugin holds already, and a foreign one would overwrite the user's work.
  std::vector<const model::Plugin*> push;
  for (const model::Plugin* rec : records) {
    if (!rec->state) continue;
    const std::uint64_t hash = state_hash(*rec->state);
    auto [entry, first_sight] = state.state_hashes.try_emplace(rec->id, hash);
    if (first_sight || entry->second == hash) continue;
    entry->second = hash;
    if (state.known_states.contains(hash)) push.push_back(rec);
  }
  for (const model::Plugin* rec : push) {
    auto plugin = state.ext.find(rec->id);
    if (plugin == state.ext.end() || !plugin->second) continue;
    if (auto bytes = base64::decode(*rec->state)) plugin->second->set_state(*bytes);
  }
}

}  // namespace

void apply_plugin_states(EngineState& state) { apply_changed_states(state, all_changed()); }

void sync_graph(EngineState& state, io::Shared& shared) { sync_graph(state, shared, all_changed()); }

void sync_graph(EngineState& state, io::Shared& shared, const ProjectChanges& changes) {
  const bool everything = !changes.same_tracks();
  if (everything || changes.settings) shared.midi_control.filter.sync(state.project);
  const bool audio_came = load_missing_audio(state);
  fill_tonecast_targets(state, changes, audio_came);
  const LiveTransport transport{play_time(shared, state.project.sample_rate),
                                shared.output_open.load(std::memory_order_acquire)};
  graph::PlanPtr plan =
      build_session(state.project, state.sample_rate, SessionMode::live, state, transport, changes);
  publish_plan(state, shared, std::move(plan));
  // Sets sent to devices are taken from the next block on, never ahead of the plan published
  // with them.
  shared.params_sent.store(graph::params_made(), std::memory_order_release);
  // Every edit: one that only touched a track may still have decoded the reference's audio.
  reference::sync_playback(state.project, state.sample_rate, state.audio, shared.monitor);
  apply_changed_states(state, changes);
}

}  // namespace engine
