#include "engine/engine/compile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "engine/engine/automation_compile.h"
#include "engine/engine/midi_compile.h"
#include "engine/engine/sidechain.h"
#include "engine/graph/automation_rt.h"
#include "engine/graph/comp.h"
#include "engine/graph/cue.h"
#include "engine/midi_route/route.h"
#include "engine/model/project.h"
#include "engine/pdc/line_store.h"
#include "engine/stretch/playback.h"
#include "engine/takes/comp_compile.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"

namespace graph {

namespace {

std::atomic<std::uint64_t> g_event_list_ids{0};

std::uint8_t kind_of(model::TrackKind k) {
  switch (k) {
    case model::TrackKind::instrument:
      return k_instrument;
    case model::TrackKind::bus:
      return k_bus;
    default:
      return k_audio;
  }
}

NodePtr find_node(const NodeTable& nodes, const std::string& id) {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : it->second;
}

pdc::LayoutDevice layout_device(const model::Plugin& d, const NodeTable& nodes) {
  pdc::LayoutDevice dev;
  dev.id = d.id;
  if (NodePtr node = find_node(nodes, d.id)) {
    dev.live = true;
    // A hosted plugin reports its own at any time; a built-in device's is the one it has
    // with the parameters it took last (the latency watch follows a change).
    dev.latency = d.kind == model::PluginKind::builtin ? node->latency.load(std::memory_order_relaxed)
                                                       : (node->proc ? node->proc->latency() : 0);
  }
  if (sidechain::is_keyed(d)) {
    dev.key_source = d.sidechain->source;
    dev.post_fader = d.sidechain->post_fader;
  }
  return dev;
}

// Which ordered track a routing name reaches as a bus, under the rules of the plan.
std::optional<std::uint32_t> bus_route(const std::vector<const model::Track*>& ordered,
                                       const std::unordered_map<std::string_view, std::uint32_t>& pos,
                                       const std::string& name, std::uint32_t i) {
  auto it = pos.find(name);
  if (it == pos.end()) return std::nullopt;
  const std::uint32_t j = it->second;
  if (ordered[j]->kind != model::TrackKind::bus || ordered[i]->kind == model::TrackKind::bus || j == i) {
    return std::nullopt;
  }
  return j;
}

void add_clip(const model::Clip& clip, const AudioTable& audio, double rate, std::vector<PClip>& out) {
  const auto& asset = stretch::playback_asset(clip);
  if (!asset) return;
  auto it = audio.find(*asset);
  if (it == audio.end() || !it->second) return;
  PClip c;
  c.audio = it->second;
  c.start = to_samples(clip.start, rate);
  c.src_off = to_samples(clip.offset, rate);
  // The renderer reads the first two channels; a source whose channels differ in length
  // plays only as far as the shorter one.
  std::uint64_t frames = c.audio->channels.empty() ? 0 : c.audio->channels[0].size();
  if (c.audio->channels.size() > 1) frames = std::min<std::uint64_t>(frames, c.audio->channels[1].size());
  const std::uint64_t left = c.src_off < frames ? frames - c.src_off : 0;
  c.len = std::min(to_samples(clip.length, rate), left);
  if (c.len == 0) return;
  c.fade_in = std::min(to_samples(clip.fade_in, rate), c.len);
  c.fade_out = std::min(to_samples(clip.fade_out, rate), c.len);
  c.gain = db_to_gain(clip.gain_db);
  c.fade_in_power = clip.fade_in_power;
  c.fade_out_power = clip.fade_out_power;
  out.push_back(std::move(c));
}

}  // namespace

PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate) {
  auto plan = std::make_shared<Plan>();
  auto [ordered, honoured] = sidechain::order(project);

  pdc::LayoutInput input;
  input.keys_honoured = honoured;
  input.sample_rate = rate;
  input.tracks.reserve(ordered.size());
  for (const model::Track* t : ordered) {
    pdc::LayoutTrack lt;
    lt.id = t->id;
    lt.name = t->name;
    lt.bus = t->kind == model::TrackKind::bus;
    lt.low_latency_monitor = t->kind == model::TrackKind::audio && t->monitor && t->low_latency;
    lt.output = t->output;
    for (const auto& s : t->sends) lt.sends.push_back(s.bus);
    if (t->instrument) lt.instrument = layout_device(*t->instrument, nodes);
    for (const auto& d : t->chain) lt.chain.push_back(layout_device(d, nodes));
    input.tracks.push_back(std::move(lt));
  }
  for (const auto& d : project.master.chain) input.master.push_back(layout_device(d, nodes));
  pdc::Layout layout = pdc::layout(input, store);
  // The layout answers with one entry per track it was given. Should that ever break, the
  // plan keeps the tracks that have an entry and says so, rather than fail a recompile.
  if (layout.tracks.size() != ordered.size()) {
    std::fprintf(stderr, "tembrix: one layout entry per track\n");
    ordered.resize(std::min(ordered.size(), layout.tracks.size()));
  }

  std::unordered_map<std::string_view, std::uint32_t> pos;
  for (std::uint32_t i = 0; i < ordered.size(); ++i) pos.emplace(ordered[i]->id, i);

  auto tempo_map = std::make_shared<tempo::TempoMap>(tempo::map_of(project));
  plan->tempo = tempo_map;
  plan->rate = static_cast<float>(rate);
  plan->bpm = project.bpm;
  plan->time_sig = {project.time_sig.first, project.time_sig.second};

  std::vector<std::string> order_ids;
  for (const model::Track* t : ordered) order_ids.push_back(t->id);
  const automation_rt::IsLive live = [&](std::string_view id) {
    return find_node(nodes, std::string(id)) != nullptr;
  };

  plan->tracks.reserve(ordered.size());
  for (std::uint32_t i = 0; i < ordered.size(); ++i) {
    const model::Track& t = *ordered[i];
    PTrack p;
    p.id = t.id;
    p.kind = kind_of(t.kind);
    p.out_bus = bus_route(ordered, pos, t.output, i);
    p.input.assign(t.input.begin(), t.input.end());
    for (const auto& s : t.sends) {
      if (auto b = bus_route(ordered, pos, s.bus, i)) p.sends.push_back(PSend{*b, db_to_gain(s.level_db)});
    }
    for (const auto& clip : t.clips) {
      if (clip.muted || !(clip.length > 0) || clip.kind != model::ClipKind::audio) continue;
      if (t.kind != model::TrackKind::audio) continue;
      if (takes::plan::has_unflattened_takes(clip)) {
        p.comps.push_back(takes::plan::compile(clip, *clip.takes, audio, false, rate));
        continue;
      }
      add_clip(clip, audio, rate, p.clips);
    }
    TrackMidi midi = compile_midi(project, t, *tempo_map, rate);
    p.events.events = std::move(midi.events);
    p.events.id = ++g_event_list_ids;
    p.steered = t.kind == model::TrackKind::audio && midi.steered;

    p.pdc = std::move(layout.tracks[i]);
    if (!p.comps.empty()) {
      std::uint64_t s = p.pdc.signature;
      for (const auto& comp : p.comps) s = (s ^ comp->hash()) * 0x100000001b3ULL;
      p.pdc.signature = s | 1;
    }

    if (t.instrument) p.instrument = find_node(nodes, t.instrument->id);
    if (t.kind == model::TrackKind::instrument && t.midi_fx) p.midi_fx = find_node(nodes, t.midi_fx->id);
    if (p.instrument) p.instrument_params = p.instrument->params;
    if (p.midi_fx) p.midi_fx_params = p.midi_fx->params;
    for (const auto& d : t.chain) {
      if (NodePtr node = find_node(nodes, d.id)) {
        p.chain_params.push_back(node->params);
        p.chain.push_back(std::move(node));
      }
    }
    auto rt = track_rts.find(t.id);
    p.rt = rt != track_rts.end() && rt->second ? rt->second : std::make_shared<TrackRt>();

    p.volume = db_to_gain(t.volume_db);
    p.pan = static_cast<float>(std::clamp(t.pan, -1.0, 1.0));
    if (std::isnan(p.pan)) p.pan = 0;
    if (auto route = cue::route(t.output)) {
      p.cue = true;
      p.cue_pair = static_cast<std::uint8_t>(*route);
    }
    p.mute = t.mute;
    p.solo = t.solo;
    p.monitor = t.monitor;
    p.armed = t.armed;
    p.builtin_instrument = t.instrument && t.instrument->kind == model::PluginKind::builtin;
    p.hosted = (t.instrument && t.instrument->kind != model::PluginKind::builtin) ||
               (t.midi_fx && t.midi_fx->kind != model::PluginKind::builtin) ||
               std::any_of(t.chain.begin(), t.chain.end(),
                           [](const model::Plugin& d) { return d.kind != model::PluginKind::builtin; });
    p.port = t.midi_in ? midi_route::port_id(*t.midi_in) : midi_route::k_any_port;
    p.channel = std::min<std::uint8_t>(t.midi_ch, 16);
    p.automation = automation_rt::for_track(t, p, order_ids, live, rate);
    plan->tracks.push_back(std::move(p));
  }

  if (project.loop_enabled && project.loop_start + 0.05 < project.loop_end) {
    plan->loop_on = true;
    plan->loop_range = {to_samples(project.loop_start, rate), to_samples(project.loop_end, rate)};
  }
  const double click_db = std::clamp(project.metronome_db, -60.0, 6.0);
  const double level = click_db <= -60.0 ? 0.0 : std::pow(10.0, click_db / 20.0);
  const double angle = (std::clamp(project.metronome_pan, -1.0, 1.0) + 1.0) * M_PI / 4.0;
  plan->click_gain = {static_cast<float>(level * std::cos(angle) * M_SQRT2),
                      static_cast<float>(level * std::sin(angle) * M_SQRT2)};
  plan->metronome = project.metronome;
  for (const auto& t : project.tracks) plan->any_solo = plan->any_solo || t.solo;
  plan->any_monitor =
      std::any_of(plan->tracks.begin(), plan->tracks.end(), [](const PTrack& t) { return t.monitor; });
  for (const auto& d : project.master.chain) {
    if (NodePtr node = find_node(nodes, d.id)) {
      plan->master_params.push_back(node->params);
      plan->master_chain.push_back(std::move(node));
    }
    plan->master_hosted = plan->master_hosted || d.kind != model::PluginKind::builtin;
  }
  plan->master_gain = db_to_gain(project.master.volume_db);
  plan->master_rt = master_rt ? master_rt : std::make_shared<TrackRt>();
  plan->pdc = std::move(layout.plan);
  plan->master_auto = automation_rt::for_master(project, *plan, live, rate);
  return plan;
}

}  // namespace graph
