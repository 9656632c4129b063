#include "engine/engine/compile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <tuple>
#include <unordered_map>

#include "engine/engine/automation_compile.h"
#include "engine/engine/edit_reach.h"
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

// What a live device reports as its latency: a hosted plugin its own at any time; a built-in
// device the one it has with the parameters it took last (the latency watch follows a change).
std::uint64_t latency_of(const Node& node, bool hosted) {
  if (!hosted) return node.latency.load(std::memory_order_relaxed);
  return node.proc ? node.proc->latency() : 0;
}

pdc::LayoutDevice layout_device(const model::Plugin& d, const NodeTable& nodes, CompileCache::Track* laid) {
  pdc::LayoutDevice dev;
  dev.id = d.id;
  if (NodePtr node = find_node(nodes, d.id)) {
    const bool hosted = d.kind != model::PluginKind::builtin;
    dev.live = true;
    dev.latency = latency_of(*node, hosted);
    if (laid != nullptr) {
      laid->nodes.emplace_back(std::move(node), hosted);
      laid->hosted = laid->hosted || hosted;
    }
  }
  if (engine::sidechain::is_keyed(d)) {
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

// The plan entry of the track at plan position `i`, with its delay layout `pdc` and the
// layout's device latencies.
PTrack compile_track(const model::Project& project, std::uint32_t i,
                     const std::vector<const model::Track*>& ordered,
                     const std::unordered_map<std::string_view, std::uint32_t>& pos,
                     std::span<const std::string> order_ids, const NodeTable& nodes,
                     const TrackRtTable& track_rts, const AudioTable& audio, const tempo::TempoMap& tempo_map,
                     pdc::TrackPdc pdc, const pdc::LatencyInfo* latency, double rate) {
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
  TrackMidi midi = compile_midi(project, t, tempo_map, rate);
  p.events.events = std::move(midi.events);
  p.events.id = ++g_event_list_ids;
  p.steered = t.kind == model::TrackKind::audio && midi.steered;

  p.pdc = std::move(pdc);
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
  if (auto route = graph::cue::route(t.output)) {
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
  const engine::automation_rt::IsLive live = [&](std::string_view id) {
    return find_node(nodes, std::string(id)) != nullptr;
  };
  p.automation = engine::automation_rt::for_track(t, p, order_ids, live, rate, latency);
  return p;
}

// The delay layout's view of one track, with the nodes whose latencies it read.
CompileCache::Track layout_track(const model::Track& t, const NodeTable& nodes) {
  CompileCache::Track out;
  pdc::LayoutTrack& lt = out.layout;
  lt.id = t.id;
  lt.name = t.name;
  lt.bus = t.kind == model::TrackKind::bus;
  lt.low_latency_monitor = t.kind == model::TrackKind::audio && t.monitor && t.low_latency;
  lt.output = t.output;
  for (const auto& s : t.sends) lt.sends.push_back(s.bus);
  if (t.instrument) lt.instrument = layout_device(*t.instrument, nodes, &out);
  for (const auto& d : t.chain) lt.chain.push_back(layout_device(d, nodes, &out));
  return out;
}

bool same_device(const pdc::LayoutDevice& a, const pdc::LayoutDevice& b) {
  return a.id == b.id && a.live == b.live && a.latency == b.latency && a.key_source == b.key_source &&
         a.post_fader == b.post_fader;
}

bool same_devices(const std::vector<pdc::LayoutDevice>& a, const std::vector<pdc::LayoutDevice>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_device);
}

bool same_layout(const CompileCache::Track& a, const CompileCache::Track& b) {
  const pdc::LayoutTrack& x = a.layout;
  const pdc::LayoutTrack& y = b.layout;
  const bool same_instrument = x.instrument.has_value() == y.instrument.has_value() &&
                               (!x.instrument || same_device(*x.instrument, *y.instrument));
  return same_instrument && a.nodes == b.nodes && x.id == y.id && x.name == y.name && x.bus == y.bus &&
         x.low_latency_monitor == y.low_latency_monitor && x.output == y.output && x.sends == y.sends &&
         same_devices(x.chain, y.chain);
}

// Whether the latencies a track was laid out with still hold: nothing of it changed, so its
// devices are the same nodes and only what they report may have moved. While `builtin_held`
// (no built-in device noted a new latency since), only its hosted plugins are asked.
bool latencies_hold(const CompileCache::Track& laid, bool builtin_held) {
  if (builtin_held && !laid.hosted) return true;
  std::size_t n = 0;
  const auto holds = [&](const pdc::LayoutDevice& d) {
    if (!d.live) return true;
    if (n >= laid.nodes.size()) return false;
    const auto& [node, hosted] = laid.nodes[n++];
    return (builtin_held && !hosted) || latency_of(*node, hosted) == d.latency;
  };
  if (laid.layout.instrument && !holds(*laid.layout.instrument)) return false;
  return std::all_of(laid.layout.chain.begin(), laid.layout.chain.end(), holds);
}

bool same_device_pdc(const pdc::DevicePdc& a, const pdc::DevicePdc& b) {
  return a.latency == b.latency && a.dry_line == b.dry_line && a.key_line == b.key_line &&
         a.pre_line == b.pre_line && a.key_source == b.key_source && a.key_offset == b.key_offset &&
         a.input_delay == b.input_delay && a.key_kind == b.key_kind;
}

bool same_send_pdc(const pdc::SendPdc& a, const pdc::SendPdc& b) {
  return a.tap == b.tap && a.delay == b.delay;
}

bool same_track_pdc(const pdc::TrackPdc& a, const pdc::TrackPdc& b) {
  return std::equal(a.devices.begin(), a.devices.end(), b.devices.begin(), b.devices.end(),
                    same_device_pdc) &&
         std::equal(a.sends.begin(), a.sends.end(), b.sends.begin(), b.sends.end(), same_send_pdc) &&
         a.line == b.line && a.out_tap == b.out_tap && a.out_delay == b.out_delay &&
         a.in_latency == b.in_latency && a.out_latency == b.out_latency && a.signature == b.signature;
}

// Whether the cached entries were compiled against the same rate, tempo and decoded audio.
bool cache_fits(const CompileCache& cache, const model::Project& project, const AudioTable& audio,
                double rate) {
  if (!cache.plan || cache.rate != rate || cache.bpm != project.bpm || cache.time_sig != project.time_sig ||
      !(cache.tempo == project.tempo) || cache.audio.size() != audio.size())
    return false;
  std::size_t k = 0;
  for (const auto& [id, source] : audio) {
    if (cache.audio[k].second != source.get() || cache.audio[k].first != id) return false;
    ++k;
  }
  return true;
}

// Which plan positions may keep their cached entry; false in `layout_holds` when the layout
// as a whole has to be worked out again. The delay layout input of a position read again is
// stored in place in the cache (marked in `read`); `dirt` is null when nothing may be kept.
struct Reuse {
  std::vector<bool> keep;
  std::vector<bool> read;
  bool layout_holds = false;
};

Reuse plan_reuse(const model::Project& project, const std::vector<const model::Track*>& ordered,
                 bool honoured, bool order_kept, const NodeTable& nodes, const AudioTable& audio, double rate,
                 CompileCache& cache, const std::vector<TrackDirt>* dirt, bool builtin_held) {
  const std::size_t n = ordered.size();
  Reuse r{std::vector<bool>(n, false), std::vector<bool>(n, false), false};
  // Entries are kept only while the processing order is the one compiled before, so that
  // every plan position, bus route and send means what it meant.
  bool same_order = dirt != nullptr && dirt->size() == project.tracks.size() && honoured == cache.honoured &&
                    cache.order.size() == n && cache.tracks.size() == n && cache.needs.size() == n &&
                    cache.plan && cache.plan->tracks.size() == n && cache_fits(cache, project, audio, rate);
  for (std::size_t i = 0; i < n && same_order && !order_kept; ++i)
    same_order = cache.order[i] == ordered[i]->id;
  r.layout_holds = same_order;
  if (!same_order) cache.tracks.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(ordered[i] - project.tracks.data());
    const TrackDirt d = same_order ? (*dirt)[at] : TrackDirt::rebuild;
    // A steered track plays the notes of other tracks, and a track whose devices follow lanes
    // holds their values in its automation: both are compiled again whenever they change.
    const std::uint8_t needs = same_order ? cache.needs[i] : 0;
    const bool steered = (needs & CompileCache::k_steered) != 0;
    const bool plain = same_order && needs == 0;
    if (d == TrackDirt::clean && same_order && !steered && latencies_hold(cache.tracks[i], builtin_held)) {
      r.keep[i] = true;
      continue;
    }
    CompileCache::Track fresh = layout_track(*ordered[i], nodes);
    const bool same_input = same_order && same_layout(fresh, cache.tracks[i]);
    cache.tracks[i] = std::move(fresh);
    r.read[i] = true;
    if (d == TrackDirt::values && plain && same_input) {
      r.keep[i] = true;
      continue;
    }
    // The entry is compiled again; the delay layout, which reads only this input of the
    // track, still holds while the input came out the same (a fader, a pan, a clip moved).
    if (!same_input) r.layout_holds = false;
  }
  return r;
}

// Whether the tracks left out of the plan (beyond the most it holds) are untouched: their
// solo still counts.
bool unchanged_beyond(const model::Project& project, const std::vector<const model::Track*>& ordered,
                      const std::vector<TrackDirt>& dirt) {
  if (ordered.size() == project.tracks.size()) return true;
  std::vector<bool> in_plan(project.tracks.size(), false);
  for (const model::Track* t : ordered) in_plan[static_cast<std::size_t>(t - project.tracks.data())] = true;
  for (std::size_t i = 0; i < dirt.size(); ++i) {
    if (!in_plan[i] && dirt[i] == TrackDirt::rebuild) return false;
  }
  return true;
}

// The check of the reach: a kept order is the one the project's links give.
void check_kept_order(const model::Project& project, const std::vector<const model::Track*>& kept,
                      bool honoured) {
  const auto [ordered, fresh_honoured] = engine::sidechain::order(project);
  if (ordered != kept || fresh_honoured != honoured) {
    std::fprintf(stderr, "tembrix: the processing order kept for an edit is not the project's\n");
    std::abort();
  }
}

// The processing order reads only the tracks' links: while none changed, it is the one
// compiled before (true then), else the project's links give it afresh.
bool processing_order(const model::Project& project, const CompileCache& cache, const Dirt* dirt,
                      std::vector<const model::Track*>& ordered, bool& honoured) {
  const bool order_kept =
      dirt != nullptr && !dirt->links && cache.plan && dirt->tracks.size() == project.tracks.size() &&
      cache.project_tracks == project.tracks.size() && cache.at.size() == cache.order.size();
  if (order_kept) {
    ordered.reserve(cache.at.size());
    for (const std::uint32_t at : cache.at) ordered.push_back(&project.tracks[at]);
    if (engine::reach_checked()) check_kept_order(project, ordered, honoured);
  } else {
    std::tie(ordered, honoured) = engine::sidechain::order(project);
  }
  return order_kept;
}

// The delay layout of the tracks in order and the master, reading the input of each track
// the reuse did not read.
pdc::Layout lay_out(std::vector<const model::Track*>& ordered, const std::vector<pdc::LayoutDevice>& master,
                    bool honoured, const NodeTable& nodes, double rate, pdc::LineStore& store,
                    CompileCache& cache, Reuse& reuse) {
  pdc::LayoutInput input;
  input.keys_honoured = honoured;
  input.sample_rate = rate;
  input.tracks.reserve(ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (!reuse.read[i]) {
      cache.tracks[i] = layout_track(*ordered[i], nodes);
      reuse.read[i] = true;
    }
    input.tracks.push_back(cache.tracks[i].layout);
  }
  input.master = master;
  pdc::Layout layout = pdc::layout(input, store);
  // The layout answers with one entry per track it was given. Should that ever break, the
  // plan keeps the tracks that have an entry and says so, rather than fail a recompile.
  if (layout.tracks.size() != ordered.size()) {
    std::fprintf(stderr, "tembrix: one layout entry per track\n");
    ordered.resize(std::min(ordered.size(), layout.tracks.size()));
  }
  return layout;
}

// Where each track id stands in the plan, kept with the order: made again only when the
// kept ids are another list than the one they were made over.
void keep_positions(CompileCache& cache, std::size_t count) {
  if (cache.positions_over == cache.order.data()) return;
  cache.positions.clear();
  cache.positions.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) cache.positions.emplace(cache.order[i], i);
  cache.positions_over = cache.order.data();
}

// The track ids in order and where each stands, for this compile.
void fresh_positions(const std::vector<const model::Track*>& ordered, std::size_t count,
                     std::vector<std::string>& ids,
                     std::unordered_map<std::string_view, std::uint32_t>& pos) {
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) ids.push_back(ordered[i]->id);
  pos.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) pos.emplace(ordered[i]->id, i);
}

// What the plan holds for the whole project: the loop, the click, solo and monitoring, the
// master's chain and the delay plan.
void project_wide(Plan& plan, const model::Project& project, const NodeTable& nodes,
                  const TrackRtPtr& master_rt, const pdc::Layout& layout, double rate) {
  if (project.loop_enabled && project.loop_start + 0.05 < project.loop_end) {
    plan.loop_on = true;
    plan.loop_range = {to_samples(project.loop_start, rate), to_samples(project.loop_end, rate)};
  }
  const double click_db = std::clamp(project.metronome_db, -60.0, 6.0);
  const double level = click_db <= -60.0 ? 0.0 : std::pow(10.0, click_db / 20.0);
  const double angle = (std::clamp(project.metronome_pan, -1.0, 1.0) + 1.0) * M_PI / 4.0;
  plan.click_gain = {static_cast<float>(level * std::cos(angle) * M_SQRT2),
                     static_cast<float>(level * std::sin(angle) * M_SQRT2)};
  plan.metronome = project.metronome;
  for (const auto& t : project.tracks) plan.any_solo = plan.any_solo || t.solo;
  plan.any_monitor =
      std::any_of(plan.tracks.begin(), plan.tracks.end(), [](const PTrack& t) { return t.monitor; });
  for (const auto& d : project.master.chain) {
    if (NodePtr node = find_node(nodes, d.id)) {
      plan.master_params.push_back(node->params);
      plan.master_chain.push_back(std::move(node));
    }
    plan.master_hosted = plan.master_hosted || d.kind != model::PluginKind::builtin;
  }
  plan.master_gain = db_to_gain(project.master.volume_db);
  plan.master_rt = master_rt ? master_rt : std::make_shared<TrackRt>();
  plan.pdc = layout.plan;
  const engine::automation_rt::IsLive live = [&](std::string_view id) {
    return find_node(nodes, std::string(id)) != nullptr;
  };
  plan.master_auto = engine::automation_rt::for_master(project, plan, live, rate);
}

// What the next compile reads: the plan, the order and the layout it was made with, and what
// it read of the project. `fresh_layout` null: the cached layout held.
void remember(CompileCache& cache, const PlanPtr& plan, const model::Project& project,
              const AudioTable& audio, const std::vector<const model::Track*>& ordered, double rate,
              bool ids_kept, std::vector<std::string> fresh_ids, std::vector<pdc::LayoutDevice> master,
              pdc::Layout* fresh_layout, bool honoured) {
  const std::size_t count = ordered.size();
  cache.tracks.resize(count);
  if (!cache_fits(cache, project, audio, rate)) {
    cache.audio.clear();
    for (const auto& [id, source] : audio) cache.audio.emplace_back(id, source.get());
  }
  if (!ids_kept) {
    cache.positions.clear();
    cache.positions_over = nullptr;
    cache.order = std::move(fresh_ids);
    cache.at.clear();
    cache.at.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      cache.at.push_back(static_cast<std::uint32_t>(ordered[i] - project.tracks.data()));
  }
  cache.project_tracks = project.tracks.size();
  cache.master = std::move(master);
  if (fresh_layout != nullptr) cache.layout = std::move(*fresh_layout);
  cache.honoured = honoured;
  cache.rate = rate;
  cache.bpm = project.bpm;
  cache.time_sig = project.time_sig;
  if (!(cache.tempo == project.tempo)) cache.tempo = project.tempo;
  cache.plan = plan;
}

}  // namespace

PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate) {
  CompileCache cache;
  return compile(project, nodes, track_rts, audio, master_rt, store, rate, cache);
}

PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate,
                CompileCache& cache, const Dirt* dirt) {
  std::vector<const model::Track*> ordered;
  bool honoured = cache.honoured;
  const bool order_kept = processing_order(project, cache, dirt, ordered, honoured);
  // Read before any latency is: a device that notes a new one while this compile reads moves
  // the count past it, and the next compile reads again.
  const std::uint64_t moves = latency_moves();
  const bool builtin_held = cache.plan && moves == cache.latency_moves;
  cache.latency_moves = moves;
  Reuse reuse = plan_reuse(project, ordered, honoured, order_kept, nodes, audio, rate, cache,
                           dirt ? &dirt->tracks : nullptr, builtin_held);
  std::vector<pdc::LayoutDevice> master;
  for (const auto& d : project.master.chain) master.push_back(layout_device(d, nodes, nullptr));
  const bool layout_holds = reuse.layout_holds && same_devices(master, cache.master);
  if (layout_holds && !dirt->project && unchanged_beyond(project, ordered, dirt->tracks) &&
      std::all_of(reuse.keep.begin(), reuse.keep.end(), [](bool k) { return k; })) {
    // Nothing the plan holds changed (values went to the devices as messages).
    return cache.plan;
  }
  auto plan = std::make_shared<Plan>();

  pdc::Layout fresh_layout;
  if (!layout_holds) fresh_layout = lay_out(ordered, master, honoured, nodes, rate, store, cache, reuse);
  const pdc::Layout& layout = layout_holds ? cache.layout : fresh_layout;
  const std::size_t count = ordered.size();

  auto tempo_map = std::make_shared<tempo::TempoMap>(tempo::map_of(project));
  plan->tempo = tempo_map;
  plan->rate = static_cast<float>(rate);
  plan->bpm = project.bpm;
  plan->time_sig = {project.time_sig.first, project.time_sig.second};

  // The plan's track ids in order: those compiled before while the order was kept.
  const bool ids_kept = order_kept && cache.order.size() == count;
  std::vector<std::string> fresh_ids;
  std::unordered_map<std::string_view, std::uint32_t> fresh_pos;
  if (ids_kept)
    keep_positions(cache, count);
  else
    fresh_positions(ordered, count, fresh_ids, fresh_pos);
  const std::vector<std::string>& order_ids = ids_kept ? cache.order : fresh_ids;
  const std::unordered_map<std::string_view, std::uint32_t>& pos = ids_kept ? cache.positions : fresh_pos;

  plan->tracks.reserve(count);
  cache.needs.resize(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A kept entry (its delay lines, automation and event list) stays when its delay layout
    // came out the same.
    if (reuse.keep[i] && (layout_holds || same_track_pdc(layout.tracks[i], cache.plan->tracks[i].pdc))) {
      plan->tracks.push_back(cache.plan->tracks.entry(i));
      continue;
    }
    plan->tracks.push_back(compile_track(project, i, ordered, pos, order_ids, nodes, track_rts, audio,
                                         *tempo_map, layout.tracks[i], layout.plan.info.get(), rate));
    const PTrack& made = plan->tracks[i];
    const bool lanes = made.automation && (made.automation->has_fx() || made.automation->has_instrument());
    cache.needs[i] = static_cast<std::uint8_t>((made.steered ? CompileCache::k_steered : 0) |
                                               (lanes ? CompileCache::k_device_lanes : 0));
  }

  project_wide(*plan, project, nodes, master_rt, layout, rate);

  remember(cache, plan, project, audio, ordered, rate, ids_kept, std::move(fresh_ids), std::move(master),
           layout_holds ? nullptr : &fresh_layout, honoured);
  return plan;
}

}  // namespace graph
