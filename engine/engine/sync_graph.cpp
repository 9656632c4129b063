#include "engine/engine/sync_graph.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/engine/automation_compile.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/play_time.h"
#include "engine/host_seam/base64.h"
#include "engine/host_seam/ext_proc.h"
#include "engine/media/audio_data.h"
#include "engine/media/load.h"
#include "engine/midi_route/route.h"

namespace engine {

namespace {

// Devices are prepared for, and hosted plugins loaded with, the render plan's largest block.
constexpr std::uint32_t k_prepare_block = 1024;

std::string no_host_warning(const model::Plugin& rec) {
  return "plugin '" + rec.name + "' needs the plugin host, which is not available in this build";
}

// Decodes every asset that has no audio yet; a file that cannot be read is reported again at
// every sync until it can.
void load_missing_audio(EngineState& state) {
  for (const model::Asset* asset : missing_assets(state)) {
    auto loaded = assets::load(asset->path, state.sample_rate);
    if (!loaded) {
      state.warnings.push_back("missing audio " + asset->path + ": " + loaded.error());
      continue;
    }
    auto source = std::make_shared<graph::AudioSource>();
    source->channels = loaded->audio->channels;
    source->sample_rate = state.sample_rate;
    state.audio[asset->id] = std::move(source);
  }
}

// The processor of a hosted device, or null with the warning that says why.
std::unique_ptr<dsp::Processor> load_external(EngineState& state, const model::Plugin& rec) {
  if (!state.plugin_host) {
    state.warnings.push_back(no_host_warning(rec));
    return nullptr;
  }
  auto loaded = state.plugin_host->load_with(rec.type, k_prepare_block, LoadOptions{rec.name, rec.isolate},
                                             state.sample_rate);
  if (!loaded || !*loaded) {
    if (!loaded && loaded.error() != k_no_plugin_host) {
      state.warnings.push_back("could not load plugin '" + rec.name + "': " + loaded.error());
    } else {
      state.warnings.push_back(no_host_warning(rec));
    }
    return nullptr;
  }
  std::shared_ptr<ExtPlugin> plugin = std::move(*loaded);
  if (rec.state) {
    if (auto bytes = base64_decode(*rec.state)) plugin->set_state(*bytes);
  }
  state.ext[rec.id] = plugin;
  return std::make_unique<ExtProc>(std::move(plugin));
}

// Makes the live device of a record that has none, or a fresh one in place of the one it
// has; null when it cannot be made (retried at the next sync). A new node is in no plan yet,
// so the engine configures it here itself.
graph::NodePtr create_device(EngineState& state, const model::Plugin& rec, std::string signature,
                             graph::NodeParamsPtr params) {
  std::unique_ptr<dsp::Processor> proc;
  if (rec.kind == model::PluginKind::builtin) {
    proc = dsp::create(rec.type);
    if (proc) proc->prepare(static_cast<float>(state.sample_rate), k_prepare_block);
  } else {
    proc = load_external(state, rec);
  }
  if (!proc) return nullptr;
  if (auto tap = proc->tap()) {
    state.taps[rec.id] = std::move(tap);
  } else {
    state.taps.erase(rec.id);
  }
  auto node = std::make_shared<graph::Node>(std::move(proc));
  node->bypass.store(rec.bypass, std::memory_order_relaxed);
  if (rec.kind == model::PluginKind::builtin) {
    node->state = rec.state;
    node->proc->set_state(rec.state ? std::optional<std::string_view>(*rec.state) : std::nullopt);
    node->params = std::move(params);
    std::lock_guard lock(node->mutex);
    graph::take_params(*node, node->params.get());
  }
  state.nodes[rec.id] = node;
  state.signatures[rec.id] = std::move(signature);
  return node;
}

// The device's parameters with its automated ones at their lane values at `seconds`: from
// the first track whose lanes drive it, else the master's; none when nothing drives it.
std::optional<dsp::ParamMap> automation_overlay(const model::Project& project, const model::Plugin& rec,
                                                double seconds) {
  for (const auto& t : project.tracks) {
    if (auto o = automation_rt::overlay(t.automation, rec, seconds)) return o;
  }
  return automation_rt::overlay(project.master.automation, rec, seconds);
}

// Every row of the type's table under its name, at the value `given` holds or the row's
// default; names `given` holds beyond the table come along.
dsp::ParamMap full_params(std::string_view type, const dsp::ParamMap& given) {
  dsp::ParamMap out = given;
  if (const dsp::BuiltinInfo* info = dsp::builtin_info(type)) {
    for (const dsp::ParamSpec& row : info->params) out.try_emplace(std::string(row.name), row.default_value);
  }
  return out;
}

bool same_names(const dsp::ParamMap& a, const dsp::ParamMap& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first; });
}

// Keeps, replaces or makes the live device of a record and brings it up to date. A built-in
// device whose parameters changed gets them through the next plan (the audio side hands them
// over at the top of the device's block); one whose state text or parameter names changed,
// whose new values it cannot take on the audio thread, or whose state named what was missing,
// is made anew and swapped in.
void sync_device(EngineState& state, const model::Plugin& rec, double play_seconds) {
  std::string signature = device_signature(rec);
  if (auto old = state.signatures.find(rec.id); old != state.signatures.end() && old->second != signature) {
    // The old processor and plugin live on while an older plan still holds them.
    state.nodes.erase(rec.id);
    state.ext.erase(rec.id);
  }
  graph::NodePtr node;
  if (auto it = state.nodes.find(rec.id); it != state.nodes.end()) node = it->second;
  if (rec.kind == model::PluginKind::external) {
    if (!node) node = create_device(state, rec, std::move(signature), nullptr);
    if (node) node->bypass.store(rec.bypass, std::memory_order_relaxed);
    return;
  }
  // An automated device keeps its lane values at the play position rather than jumping back
  // to the record's resting values until the audio side's next change.
  // Pitch devices ("tune", "voice", "vocoder") will take the project's key and scale here.
  std::optional<dsp::ParamMap> overlay = automation_overlay(state.project, rec, play_seconds);
  const dsp::ParamMap& given = overlay ? *overlay : rec.params;
  if (node) {
    node->bypass.store(rec.bypass, std::memory_order_relaxed);
    if (node->state == rec.state && node->params && node->params->source == given &&
        !node->proc->retry_state())
      return;
  }
  graph::NodeParamsPtr params = graph::make_params(full_params(rec.type, given), given);
  if (node && node->state == rec.state && !node->proc->retry_state() && node->params &&
      same_names(node->params->values, params->values) &&
      node->proc->takes_params_live(node->params->values, params->values)) {
    node->params = std::move(params);
    return;
  }
  create_device(state, rec, std::move(signature), std::move(params));
}

// Captured rigs play their target section for A/B: it goes into the target cache once its
// asset's audio is decoded, mixed to mono.
void fill_tonecast_targets(const EngineState& state) {
  for (const model::Plugin* rec : state.project.all_plugins()) {
    if (rec->type != "tonecast" || !rec->state) continue;
    const std::optional<tonecast::Rig> rig = tonecast::Rig::parse(*rec->state);
    if (!rig || !rig->target || tonecast::rig::target_known(*rig->target)) continue;
    const auto audio = state.audio.find(*rig->target);
    if (audio == state.audio.end() || !audio->second || audio->second->frames() == 0) continue;
    tonecast::rig::target_put(*rig->target,
                              assets::mix_mono(audio->second->channels, 0, audio->second->frames()));
  }
}

}  // namespace

std::string device_signature(const model::Plugin& record) {
  if (record.kind == model::PluginKind::builtin || record.isolate) return record.type;
  return record.type + '\x01' + "in-process";
}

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

void record_known_state(EngineState& state, std::string_view device_id, std::string_view text) {
  const std::uint64_t hash = state_hash(text);
  state.known_states.insert(hash);
  state.state_hashes.insert_or_assign(std::string(device_id), hash);
}

void apply_plugin_states(EngineState& state) {
  std::vector<const model::Plugin*> records;
  std::unordered_set<std::string_view> ids;
  for (const model::Plugin* rec : state.project.all_plugins()) {
    if (rec->kind != model::PluginKind::external) continue;
    records.push_back(rec);
    ids.insert(rec->id);
  }
  std::erase_if(state.state_hashes, [&ids](const auto& entry) { return !ids.contains(entry.first); });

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
    if (auto bytes = base64_decode(*rec->state)) plugin->second->set_state(*bytes);
  }
}

void sync_graph(EngineState& state, io::Shared& shared) {
  midi_in::sync(state.project);
  load_missing_audio(state);
  fill_tonecast_targets(state);
  // Nothing below changes the project, so its records are read in place and their ids
  // borrowed.
  std::unordered_set<std::string_view> ids;
  const double play_seconds = play_time(shared, state.project.sample_rate);
  for (const model::Plugin* rec : state.project.all_plugins()) {
    sync_device(state, *rec, play_seconds);
    ids.insert(rec->id);
  }

  const auto vanished = [&ids](const auto& entry) { return !ids.contains(entry.first); };
  std::erase_if(state.nodes, vanished);
  std::erase_if(state.signatures, vanished);
  std::erase_if(state.taps, vanished);
  std::erase_if(state.ext, vanished);

  // With no stream playing the plans, nothing would hand new parameters to the devices
  // before an offline render or a latency reading: the engine does it, as nothing waits.
  if (!shared.output_open.load(std::memory_order_acquire)) {
    for (const auto& [id, node] : state.nodes) {
      if (!node->params) continue;
      std::lock_guard lock(node->mutex);
      graph::take_params(*node, node->params.get());
    }
  }

  // Records of tracks that left the project stay: an undo that brings a track back finds its
  // meters and state where they were.
  for (const auto& t : state.project.tracks) {
    auto& rt = state.track_rts[t.id];
    if (!rt) rt = std::make_shared<graph::TrackRt>();
  }
  publish_plan(state, shared);
  // Reference tracks follow the project here once their playback exists.
  apply_plugin_states(state);
}

}  // namespace engine
