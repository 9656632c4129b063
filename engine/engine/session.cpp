#include "engine/engine/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

#include "engine/automation/lanes.h"
#include "engine/base64/base64.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/keys.h"
#include "engine/engine/automation_compile.h"
#include "engine/engine/compile.h"
#include "engine/engine/load_status.h"
#include "engine/host_seam/ext_proc.h"
#include "engine/host_seam/plugin_host.h"

namespace engine {

namespace {

// Devices are prepared for, and hosted plugins loaded with, the render plan's largest block.
constexpr std::uint32_t k_prepare_block = 1024;

std::string no_host_warning(const model::Plugin& rec) {
  return "plugin '" + rec.name + "' needs the plugin host, which is not available in this build";
}

// The running instance of a hosted device, loaded with the record's state, or null with the
// warning that says why.
std::shared_ptr<ExtPlugin> load_live(Session& session, const model::Plugin& rec, double rate) {
  if (!session.plugin_host) {
    session.warnings.push_back(no_host_warning(rec));
    return nullptr;
  }
  auto loaded =
      session.plugin_host->load_with(rec.type, k_prepare_block, LoadOptions{rec.name, rec.isolate}, rate);
  if (!loaded || !*loaded) {
    if (!loaded && loaded.error() != k_no_plugin_host) {
      session.warnings.push_back("could not load plugin '" + rec.name + "': " + loaded.error());
    } else {
      session.warnings.push_back(no_host_warning(rec));
    }
    return nullptr;
  }
  std::shared_ptr<ExtPlugin> plugin = std::move(*loaded);
  if (rec.state) {
    if (auto bytes = base64::decode(*rec.state)) plugin->set_state(*bytes);
  }
  session.ext[rec.id] = plugin;
  return plugin;
}

// Makes the device of a record that has none, or a fresh one in place of the one it has;
// null when it cannot be made (live: retried at the next sync). A built-in device is made
// from its type; a hosted one is loaded (live) or runs the session's own instance (offline).
// A new node is in no plan yet, so it takes its parameters here.
graph::NodePtr make_node(Session& session, const model::Plugin& rec, double rate, SessionMode mode,
                         std::string signature, graph::NodeParamsPtr params) {
  std::unique_ptr<dsp::Processor> proc;
  if (rec.kind == model::PluginKind::builtin) {
    proc = dsp::create(rec.type);
    if (proc) {
      // What a device may play of the project beside its own state: Tonecast's A/B sections.
      proc->install_prebuilt(tonecast::rig::TargetsOffer(session.targets));
      proc->prepare(static_cast<float>(rate), k_prepare_block);
    }
  } else if (mode == SessionMode::live) {
    if (auto plugin = load_live(session, rec, rate)) proc = std::make_unique<ExtProc>(std::move(plugin));
  } else if (auto own = session.ext.find(rec.id); own != session.ext.end() && own->second) {
    proc = std::make_unique<ExtProc>(own->second);
  }
  if (!proc) return nullptr;
  if (auto tap = proc->tap()) {
    session.taps[rec.id] = std::move(tap);
  } else {
    session.taps.erase(rec.id);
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
  session.nodes[rec.id] = node;
  session.signatures[rec.id] = std::move(signature);
  return node;
}

// What bringing one device in step did to its node.
enum class Synced {
  kept,     // nothing, or only its bypass switch
  values,   // its new parameter values went to it as a message
  made,     // a node was made for it (anew or in place of the old one)
  missing,  // it has no node (it cannot be made now)
};

// The device's parameters with its automated ones at their lane values at `seconds`: from
// the first track whose lanes drive it, else the master's; none when nothing drives it.
std::optional<dsp::ParamMap> overlay_at_playhead(const model::Project& project, const SessionIndex& index,
                                                 std::uint32_t handle, const model::Plugin& rec,
                                                 double seconds) {
  if (auto drivers = index.drivers.find(handle); drivers != index.drivers.end()) {
    for (const std::uint32_t at : drivers->second) {
      if (at >= project.tracks.size()) continue;
      if (auto o = automation::overlay(project.tracks[at].automation, rec, seconds)) return o;
    }
  }
  return automation::overlay(project.master.automation, rec, seconds);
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

bool follows_key(const model::Plugin& rec) { return dsp::builtin_has(rec.type, dsp::k_follows_key); }

// Keeps, replaces or makes the device of a record and brings it up to date. A built-in
// device whose parameters changed is sent them (the audio side hands them over at the top of
// the device's block); one whose state text or parameter names changed, whose new values it
// cannot take on the audio thread, or whose state named what was missing, is made anew and
// swapped in with the next plan. Offline sessions start without nodes, so every device is made.
Synced sync_device(Session& session, const model::Project& project, const model::Plugin& rec, double rate,
                   SessionMode mode, double play_seconds) {
  const std::uint32_t handle = session.index.handle(rec.id);
  std::string signature = device_signature(rec);
  if (auto old = session.signatures.find(rec.id);
      old != session.signatures.end() && old->second != signature) {
    // The old processor and plugin live on while an older plan still holds them.
    session.nodes.erase(rec.id);
    session.ext.erase(rec.id);
  }
  graph::NodePtr node;
  if (auto it = session.nodes.find(rec.id); it != session.nodes.end()) node = it->second;
  const auto made = [&](graph::NodeParamsPtr params) {
    graph::NodePtr fresh = make_node(session, rec, rate, mode, std::move(signature), std::move(params));
    if (fresh && fresh->proc->retry_state()) {
      session.index.retrying.insert(handle);
    } else {
      session.index.retrying.erase(handle);
    }
    if (fresh) {
      session.index.missing.erase(handle);
    } else {
      session.index.missing.insert(handle);
    }
    return fresh ? Synced::made : Synced::missing;
  };
  session.index.missing.erase(handle);
  if (rec.kind == model::PluginKind::external) {
    if (!node) return made(nullptr);
    node->bypass.store(rec.bypass, std::memory_order_relaxed);
    return Synced::kept;
  }
  // An automated live device keeps its lane values at the play position rather than jumping
  // back to the record's resting values until the audio side's next change; an offline
  // render sets them itself before its first block.
  std::optional<dsp::ParamMap> overlay;
  if (mode == SessionMode::live)
    overlay = overlay_at_playhead(project, session.index, handle, rec, play_seconds);
  // The pitch devices hear the project's key and scale through two hidden keys; each decides
  // by its own follow_project whether to use them.
  if (follows_key(rec))
    overlay = dsp::tune::with_project(overlay ? *overlay : rec.params, project.key, project.scale);
  const dsp::ParamMap& given = overlay ? *overlay : rec.params;
  if (node) {
    node->bypass.store(rec.bypass, std::memory_order_relaxed);
    if (node->state == rec.state && node->params && node->params->source == given &&
        !node->proc->retry_state()) {
      session.index.retrying.erase(handle);
      return Synced::kept;
    }
  }
  graph::NodeParamsPtr params = graph::make_params(full_params(rec.type, given), given);
  if (node && node->state == rec.state && !node->proc->retry_state() && node->params &&
      same_names(node->params->values, params->values) &&
      node->proc->takes_params_live(node->params->values, params->values)) {
    graph::send_params(*node, std::move(params));
    session.index.retrying.erase(handle);
    return Synced::values;
  }
  return made(std::move(params));
}

// The handles of the devices a list of lanes names.
std::vector<std::uint32_t> driven_by(SessionIndex& index, const automation::Automation& automation) {
  std::vector<std::uint32_t> out;
  for (const auto& lane : automation.lanes) {
    const auto split = automation::split_fx(lane.param);
    if (!split) continue;
    const std::uint32_t h = index.handle(split->first);
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  }
  return out;
}

void add_driver(SessionIndex& index, std::uint32_t device, std::uint32_t at) {
  auto& list = index.drivers[device];
  list.insert(std::upper_bound(list.begin(), list.end(), at), at);
}

void drop_driver(SessionIndex& index, std::uint32_t device, std::uint32_t at) {
  auto it = index.drivers.find(device);
  if (it == index.drivers.end()) return;
  std::erase(it->second, at);
  if (it->second.empty()) index.drivers.erase(it);
}

// The devices of one track, instrument and MIDI effect first.
std::vector<const model::Plugin*> devices_of(const model::Track& t) {
  std::vector<const model::Plugin*> out;
  if (t.instrument) out.push_back(&*t.instrument);
  if (t.midi_fx) out.push_back(&*t.midi_fx);
  for (const auto& d : t.chain) out.push_back(&d);
  return out;
}

// Records what the index knows of the track at `at`: its devices and the devices its lanes
// drive.
void index_track(SessionIndex& index, const model::Track& t, std::uint32_t at) {
  SessionIndex::Track& entry = index.tracks[at];
  for (const std::uint32_t h : entry.devices) {
    if (auto w = index.where.find(h); w != index.where.end() && w->second == static_cast<std::int32_t>(at))
      index.where.erase(w);
  }
  for (const std::uint32_t h : entry.driven) drop_driver(index, h, at);
  entry.id = t.id;
  entry.devices.clear();
  for (const model::Plugin* rec : devices_of(t)) {
    const std::uint32_t h = index.handle(rec->id);
    entry.devices.push_back(h);
    index.where[h] = static_cast<std::int32_t>(at);
  }
  entry.driven = driven_by(index, t.automation);
  for (const std::uint32_t h : entry.driven) add_driver(index, h, at);
}

// Records the ids of the clips the track at `at` holds.
void index_clips(SessionIndex& index, const model::Track& t, std::uint32_t at) {
  SessionIndex::Track& entry = index.tracks[at];
  for (const std::string& id : entry.clips) {
    const auto it = index.clip_holders.find(id);
    if (it == index.clip_holders.end()) continue;
    std::erase(it->second, at);
    if (it->second.empty()) index.clip_holders.erase(it);
  }
  entry.clips.clear();
  for (const model::Clip& clip : t.clips) {
    entry.clips.push_back(clip.id);
    std::vector<std::uint32_t>& holders = index.clip_holders[clip.id];
    const auto place = std::lower_bound(holders.begin(), holders.end(), at);
    if (place == holders.end() || *place != at) holders.insert(place, at);
  }
}

void index_master(SessionIndex& index, const model::Master& master) {
  for (const std::uint32_t h : index.master_devices) {
    if (auto w = index.where.find(h); w != index.where.end() && w->second == SessionIndex::k_master)
      index.where.erase(w);
  }
  index.master_devices.clear();
  for (const auto& d : master.chain) {
    const std::uint32_t h = index.handle(d.id);
    index.master_devices.push_back(h);
    index.where[h] = SessionIndex::k_master;
  }
  index.master_driven = driven_by(index, master.automation);
}

// The record of a device the index places, or null.
const model::Plugin* record_of(const model::Project& project, const SessionIndex& index,
                               std::uint32_t handle) {
  const auto w = index.where.find(handle);
  if (w == index.where.end()) return nullptr;
  const std::string& id = index.name(handle);
  if (w->second == SessionIndex::k_master) {
    for (const auto& d : project.master.chain) {
      if (d.id == id) return &d;
    }
    return nullptr;
  }
  const auto at = static_cast<std::size_t>(w->second);
  if (at >= project.tracks.size()) return nullptr;
  for (const model::Plugin* rec : devices_of(project.tracks[at])) {
    if (rec->id == id) return rec;
  }
  return nullptr;
}

void forget_device(Session& session, const std::string& id) {
  session.nodes.erase(id);
  session.signatures.erase(id);
  session.taps.erase(id);
  session.ext.erase(id);
}

// Every device brought in step and the index built again: for a project the session has not
// seen change by change.
void sync_all(const model::Project& project, double rate, SessionMode mode, Session& session,
              double play_seconds) {
  SessionIndex& index = session.index;
  index.tracks.assign(project.tracks.size(), {});
  index.where.clear();
  index.drivers.clear();
  index.master_devices.clear();
  index.retrying.clear();
  index.missing.clear();
  index.track_positions.clear();
  index.clip_holders.clear();
  for (std::uint32_t at = 0; at < project.tracks.size(); ++at) {
    index_track(index, project.tracks[at], at);
    index_clips(index, project.tracks[at], at);
    index.track_positions.try_emplace(project.tracks[at].id, at);
  }
  index_master(index, project.master);
  index.key = project.key;
  index.scale = project.scale;
  index.built = mode == SessionMode::live;
  // Nothing below changes the project, so its records are read in place and their ids
  // borrowed.
  std::unordered_set<std::string_view> ids;
  for (const model::Plugin* rec : project.all_plugins()) {
    sync_device(session, project, *rec, rate, mode, play_seconds);
    ids.insert(rec->id);
  }
  const auto vanished = [&ids](const auto& entry) { return !ids.contains(entry.first); };
  std::erase_if(session.nodes, vanished);
  std::erase_if(session.signatures, vanished);
  std::erase_if(session.taps, vanished);
  std::erase_if(session.ext, vanished);
}

// Whether the index still describes the project around the changes: the tracks in their
// places and the key the pitch devices took.
bool index_fits(const model::Project& project, const SessionIndex& index, const ProjectChanges& changes) {
  if (!index.built || !changes.same_tracks() || index.tracks.size() != project.tracks.size() ||
      index.key != project.key || index.scale != project.scale)
    return false;
  return std::all_of(changes.tracks.begin(), changes.tracks.end(), [&](const TrackChange& c) {
    return c.index < project.tracks.size() && index.tracks[c.index].id == project.tracks[c.index].id;
  });
}

// Brings in step only the devices the changes reach: those of changed pieces, those driven
// by changed lanes and those whose state asks to be given again. Says how far the changes
// reached into each track's plan entry; `touched` gets the nodes sent new values.
graph::Dirt sync_changed(const model::Project& project, double rate, Session& session, double play_seconds,
                         const ProjectChanges& changes, std::vector<graph::Node*>& touched) {
  SessionIndex& index = session.index;
  graph::Dirt dirt;
  dirt.tracks.assign(project.tracks.size(), graph::TrackDirt::clean);
  dirt.project = changes.settings || changes.assets;
  dirt.links = changes.links;
  const auto mark = [&dirt](std::int32_t at, graph::TrackDirt d) {
    if (at == SessionIndex::k_master) {
      if (d == graph::TrackDirt::rebuild) dirt.project = true;
      return;
    }
    auto& slot = dirt.tracks[static_cast<std::size_t>(at)];
    slot = std::max(slot, d);
  };

  // What the changed pieces held before, and the devices their lanes drove.
  std::set<std::uint32_t> before;
  std::set<std::uint32_t> visit(index.retrying.begin(), index.retrying.end());
  visit.insert(index.missing.begin(), index.missing.end());
  for (const TrackChange& c : changes.tracks) {
    const SessionIndex::Track& entry = index.tracks[c.index];
    before.insert(entry.devices.begin(), entry.devices.end());
    if (c.settings) visit.insert(entry.driven.begin(), entry.driven.end());
    mark(static_cast<std::int32_t>(c.index),
         c.settings || c.clips ? graph::TrackDirt::rebuild : graph::TrackDirt::values);
  }
  if (changes.settings) {
    before.insert(index.master_devices.begin(), index.master_devices.end());
    visit.insert(index.master_driven.begin(), index.master_driven.end());
  }
  for (const TrackChange& c : changes.tracks) {
    if (c.clips) index_clips(index, project.tracks[c.index], static_cast<std::uint32_t>(c.index));
    if (!c.settings && !c.chain) continue;
    index_track(index, project.tracks[c.index], static_cast<std::uint32_t>(c.index));
    const SessionIndex::Track& entry = index.tracks[c.index];
    visit.insert(entry.devices.begin(), entry.devices.end());
    if (c.settings) visit.insert(entry.driven.begin(), entry.driven.end());
  }
  if (changes.settings) {
    index_master(index, project.master);
    visit.insert(index.master_devices.begin(), index.master_devices.end());
    visit.insert(index.master_driven.begin(), index.master_driven.end());
  }

  for (const std::uint32_t h : visit) {
    const model::Plugin* rec = record_of(project, index, h);
    if (rec == nullptr) continue;
    const std::int32_t at = index.where.at(h);
    switch (sync_device(session, project, *rec, rate, SessionMode::live, play_seconds)) {
      case Synced::kept:
        break;
      case Synced::values:
        mark(at, graph::TrackDirt::values);
        if (auto node = session.nodes.find(rec->id); node != session.nodes.end())
          touched.push_back(node->second.get());
        break;
      case Synced::made:
      case Synced::missing:
        mark(at, graph::TrackDirt::rebuild);
        break;
    }
  }
  // Devices that left every piece they were in.
  for (const std::uint32_t h : before) {
    if (index.where.contains(h)) continue;
    forget_device(session, index.name(h));
    index.retrying.erase(h);
    index.missing.erase(h);
  }
  return dirt;
}

// How the messages of an offline session name its render.
struct RenderWords {
  const char* noun;  // "the export"
  const char* done;  // "exported"
};

RenderWords words_of(SessionMode mode) {
  switch (mode) {
    case SessionMode::bounce:
      return {"the bounce", "bounced"};
    case SessionMode::analysis:
      return {"the analysis", "measured"};
    default:
      return {"the export", "exported"};
  }
}

bool is_instrument_of_a_track(const model::Project& project, const std::string& id) {
  return std::any_of(project.tracks.begin(), project.tracks.end(),
                     [&](const model::Track& t) { return t.instrument && t.instrument->id == id; });
}

std::string status_words(const ExtStatus& status) {
  return status.detail.empty() ? std::string(state_name(status.state)) : status.detail;
}

// About 1.5 s of silence through a fresh instance, so that its first rendered block does not
// carry what a plugin does only when it starts (fade-ins, settling filters, first analysis).
void warm_up(ExtPlugin& plugin, double rate) {
  constexpr std::size_t k_chunk = 512;
  const auto frames = static_cast<std::uint64_t>(std::clamp(std::floor(1.5 * rate), 0.0, 1e9));
  const std::uint64_t calls = std::max<std::uint64_t>(frames / k_chunk, 1);
  std::vector<float> left(k_chunk), right(k_chunk);
  dsp::BlockCtx ctx;
  ctx.bpm = 120;
  ctx.sig_num = 4;
  ctx.sig_den = 4;
  ctx.sample_rate = static_cast<float>(rate);
  ctx.playing = false;
  for (std::uint64_t i = 0; i < calls; ++i) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    ctx.position = i * k_chunk;
    plugin.process(left, right, ctx);
  }
  plugin.reset();
}

}  // namespace

std::string device_signature(const model::Plugin& record) {
  if (record.kind == model::PluginKind::builtin || record.isolate) return record.type;
  return record.type + '\x01' + "in-process";
}

graph::PlanPtr build_session(const model::Project& project, double rate, SessionMode mode, Session& session,
                             const LiveTransport& transport, const ProjectChanges& changes) {
  const bool live = mode == SessionMode::live;
  if (!live) {
    session.nodes.clear();
    session.signatures.clear();
    session.taps.clear();
    session.index = SessionIndex{};
  }
  const bool step = live && index_fits(project, session.index, changes);
  std::vector<graph::Node*> touched;
  graph::Dirt dirt;
  if (step) {
    dirt = sync_changed(project, rate, session, transport.play_seconds, changes, touched);
  } else {
    sync_all(project, rate, mode, session, transport.play_seconds);
  }

  // With no stream playing the plans, nothing would hand new parameters to the devices
  // before an offline render or a latency reading: the engine does it, as nothing waits.
  if (!transport.output_open) {
    const auto hand_over = [](graph::Node& node) {
      if (!node.params) return;
      std::lock_guard lock(node.mutex);
      graph::take_params(node, node.params.get());
    };
    if (step) {
      for (graph::Node* node : touched) hand_over(*node);
    } else {
      for (const auto& [id, node] : session.nodes) hand_over(*node);
    }
  }

  // Records of tracks that left the project stay: an undo that brings a track back finds its
  // meters and state where they were.
  if (!step) {
    for (const auto& t : project.tracks) {
      auto& rt = session.track_rts[t.id];
      if (!rt) rt = std::make_shared<graph::TrackRt>();
    }
  }
  return graph::compile(project, session.nodes, session.track_rts, session.audio, session.master_rt,
                        session.pdc, rate, session.compiled, step ? &dirt : nullptr);
}

graph::PlanPtr compile_session(const model::Project& project, double rate, Session& session) {
  return graph::compile(project, session.nodes, session.track_rts, session.audio, session.master_rt,
                        session.pdc, rate, session.compiled);
}

std::optional<std::uint32_t> SessionIndex::find(std::string_view id) const {
  const auto it = handles_.find(id);
  if (it == handles_.end()) return std::nullopt;
  return it->second;
}

model::Plugin* indexed_device(model::Project& project, const SessionIndex& index, std::string_view id) {
  const std::optional<std::uint32_t> h = index.find(id);
  if (!h) return nullptr;
  const auto w = index.where.find(*h);
  if (w == index.where.end()) return nullptr;
  if (w->second == SessionIndex::k_master) {
    for (model::Plugin& d : project.master.chain) {
      if (d.id == id) return &d;
    }
    return nullptr;
  }
  const auto at = static_cast<std::size_t>(w->second);
  if (at >= project.tracks.size()) return nullptr;
  model::Track& t = project.tracks[at];
  if (t.instrument && t.instrument->id == id) return &*t.instrument;
  if (t.midi_fx && t.midi_fx->id == id) return &*t.midi_fx;
  for (model::Plugin& d : t.chain) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

std::optional<std::size_t> indexed_track(const model::Project& project, const SessionIndex& index,
                                         std::string_view id) {
  const auto it = index.track_positions.find(id);
  if (it == index.track_positions.end() || it->second >= project.tracks.size() ||
      project.tracks[it->second].id != id)
    return std::nullopt;
  return it->second;
}

std::optional<std::size_t> IndexedTracks::position(std::string_view id) const noexcept {
  const auto it = index_->track_positions.find(id);
  if (it == index_->track_positions.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> indexed_clip_track(const model::Project& project, const SessionIndex& index,
                                              std::string_view id) {
  // Trusted only while the tracks stand where the index saw them.
  if (!index.built || index.tracks.size() != project.tracks.size()) return std::nullopt;
  const auto it = index.clip_holders.find(id);
  if (it == index.clip_holders.end() || it->second.empty()) return std::nullopt;
  const std::uint32_t at = it->second.front();
  const model::Track& t = project.tracks[at];
  if (index.tracks[at].id != t.id ||
      std::none_of(t.clips.begin(), t.clips.end(), [&](const model::Clip& c) { return c.id == id; }))
    return std::nullopt;
  return at;
}

std::uint32_t SessionIndex::handle(std::string_view id) {
  if (auto it = handles_.find(id); it != handles_.end()) return it->second;
  const auto h = static_cast<std::uint32_t>(names_.size());
  names_.emplace_back(id);
  handles_.emplace(names_.back(), h);
  return h;
}

PluginTable load_offline_plugins(const SessionSeed& seed, SessionMode mode, bool realtime,
                                 std::vector<std::string>& warnings) {
  const RenderWords words = words_of(mode);
  const std::string noun = words.noun;
  PluginTable out;
  for (const model::Plugin* rec : seed.project.all_plugins()) {
    if (rec->kind != model::PluginKind::external) continue;
    const std::string& name = rec->name;
    if (!seed.host) {
      warnings.push_back("'" + name + "' was left out: plugin hosting is not available");
      continue;
    }
    auto live_it = seed.live_plugins.find(rec->id);
    const std::shared_ptr<ExtPlugin> live = live_it != seed.live_plugins.end() ? live_it->second : nullptr;
    std::optional<ExtStatus> status;
    if (live) status = live->status();
    if (!status) {
      warnings.push_back("'" + name + "' is not loaded in the session and was left out of " + noun);
      continue;
    }
    if (status->state != ExtState::ok) {
      const char* how = is_instrument_of_a_track(seed.project, rec->id) ? "silent" : "bypassed (dry)";
      warnings.push_back("'" + name + "' is " + std::string(state_name(status->state)) +
                         ": in the session, so it was " + words.done + " the way it plays now: " + how);
      continue;
    }
    auto loaded =
        seed.host->load_with(rec->type, k_prepare_block, LoadOptions{name, rec->isolate}, seed.sample_rate);
    if (!loaded || !*loaded) {
      warnings.push_back("'" + name + "' was left out of " + noun + ": " +
                         (loaded ? std::string(k_no_plugin_host) : loaded.error()));
      continue;
    }
    std::shared_ptr<ExtPlugin> fresh = std::move(*loaded);
    fresh->set_state(live->get_state());
    const std::optional<ExtStatus> started = fresh->status();
    if (!started || started->state != ExtState::ok) {
      const std::string why = started ? status_words(*started) : std::string("not loaded");
      warnings.push_back("'" + name + "' did not start for " + noun + " (" + why + ") and was left out");
      continue;
    }
    if (!realtime) fresh->set_offline(true);
    warm_up(*fresh, seed.sample_rate);
    const auto first = std::chrono::steady_clock::now();
    while (fresh->latency() != live->latency() &&
           std::chrono::steady_clock::now() - first < std::chrono::milliseconds(1500)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (const std::uint32_t mine = fresh->latency(), theirs = live->latency(); mine != theirs) {
      warnings.push_back("'" + name + "' reports " + std::to_string(mine) + " samples of latency in " + noun +
                         " and " + std::to_string(theirs) +
                         " in the session; its timing may be off by the difference");
    }
    out[rec->id] = std::move(fresh);
  }
  return out;
}

void warn_failed_plugins(const model::Project& project, const PluginTable& plugins, SessionMode mode,
                         std::vector<std::string>& warnings) {
  for (const model::Plugin* rec : project.all_plugins()) {
    const auto it = plugins.find(rec->id);
    if (it == plugins.end() || !it->second) continue;
    const std::optional<ExtStatus> now = it->second->status();
    if (now && now->state == ExtState::ok) continue;
    warnings.push_back("'" + rec->name + "' failed during " + words_of(mode).noun + " (" +
                       (now ? status_words(*now) : "not loaded") + ")");
  }
}

}  // namespace engine
