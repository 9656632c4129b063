#include "engine/commands/recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/take_record.h"
#include "engine/engine/audio_io.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/lookups.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/recorder.h"
#include "engine/engine/snapshot.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

using ::takes::record::RecTrack;

// The device's round trip in frames.
std::uint64_t device_latency(const io::Shared& sh, double rate) {
  const std::uint64_t us = std::uint64_t(sh.input_latency_us.load(std::memory_order_acquire)) +
                           sh.output_latency_us.load(std::memory_order_acquire);
  // Rounded, not cut: the latencies arrive as whole microseconds already cut toward zero (a
  // 1024-frame device at 48 kHz reports 21333 us), and cutting again would place every take
  // one frame early.
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(us) * rate / 1'000'000.0));
}

// A plain audio clip from the whole compensated recording; false when nothing was made.
util::Result<bool> plain_audio(engine::EngineState& state, const engine::Rec& rec, std::uint64_t latency,
                               const RecTrack& rt, double start_time, ::takes::record::RecAudio& audio,
                               Json& clips) {
  if (audio.frames() <= latency + 64) return false;
  const auto chans = ::takes::record::chosen_channels(rt.input, rec.channels);
  if (chans.empty()) {
    state.warnings.push_back(::takes::record::no_channel_warning(rt.name));
    return false;
  }
  model::Track* track = nullptr;
  for (auto& t : state.project.tracks) {
    if (t.id == rt.id && track == nullptr) track = &t;
  }
  const std::size_t n = track ? track->clips.size() + 1 : 1;
  const std::string name = rt.name + " take " + std::to_string(n);
  auto asset = audio.store(state, rt.id, name);
  if (!asset) return util::fail(asset.error());
  if (track == nullptr) return false;
  const double length = state.project.assets.at(*asset).duration;
  track->clips.push_back(model::Clip::audio(name, *asset, start_time, length));
  clips.push_back(
      Json{{"track", rt.id}, {"clip", track->clips.back().id}, {"length", util::finite_or_null(length)}});
  return true;
}

// A plain MIDI clip of everything the track heard.
void plain_midi(engine::EngineState& state, const engine::Rec& rec, std::uint64_t plugin_latency,
                const RecTrack& rt, const tempo::TempoMap& map, Json& clips) {
  const double rate = state.sample_rate;
  const double start_time = static_cast<double>(rec.start) / rate;
  std::uint64_t latest = rec.start;
  const std::optional<std::uint8_t> port = ::takes::record::midi_port(rt);
  for (const auto& e : rec.midi) {
    if (engine::midi_heard_by(e, port, rt.midi_ch)) latest = std::max(latest, e.position);
  }
  // Held notes end at the last event the track heard, unshifted by the plugin latency.
  auto cut =
      ::takes::record::cut_midi(rec, rt, plugin_latency, rate, map, {0}, {start_time}, latest - rec.start);
  ::takes::record::MidiPass& pass = cut.front();
  if (pass.notes.empty() && pass.ctl.empty()) return;
  double last = 0.0;
  for (const auto& n : pass.notes) last = std::max(last, n.start + n.length);
  for (const auto& c : pass.ctl) last = std::max(last, c.at);
  const double beats = std::max(1.0, std::ceil(last));
  const double length = map.beat_to_sec(map.sec_to_beat(start_time) + beats) - start_time;
  for (auto& t : state.project.tracks) {
    if (t.id != rt.id) continue;
    const std::size_t notes = pass.notes.size();
    const std::size_t controllers = pass.ctl.size();
    model::Clip clip = model::Clip::midi(rt.name + " take", std::move(pass.notes), start_time, length);
    clip.ctl = std::move(pass.ctl);
    t.clips.push_back(std::move(clip));
    clips.push_back(
        Json{{"track", rt.id}, {"clip", t.clips.back().id}, {"notes", notes}, {"controllers", controllers}});
    return;
  }
}

}  // namespace

CmdResult start_recording(engine::Engine& engine, const Json& args) {
  std::uint64_t channels = 0;
  std::vector<std::string> names;
  {
    const engine::ReadGuard state = engine.read_state();
    bool audio = false;
    for (const auto& t : state->project.tracks) {
      if (!t.armed || t.kind == model::TrackKind::bus) continue;
      names.push_back(t.name);
      audio = audio || t.kind == model::TrackKind::audio;
    }
    if (names.empty()) return util::fail(k_no_armed_track);
    channels = engine.shared().input_channels.load(std::memory_order_acquire);
    if (audio && channels == 0) return util::fail(k_no_audio_input);
  }
  io::Shared& sh = engine.shared();
  // What the rings still hold belongs to the recording that was in the slot, not this one.
  engine::drain_recorder(*engine.recorder(), sh);
  const std::uint64_t position = sh.position.load(std::memory_order_acquire);

  const bool takes = arg_bool(args, "takes").value_or(true);
  const std::optional<std::string> midi = arg_str(args, "midi");
  const bool merge = midi && (*midi == "overdub" || *midi == "merge");
  const bool defer = arg_bool(args, "defer").value_or(false);

  const auto plan = sh.plan.published();
  const bool loop_takes = takes && plan && plan->loop_on && position < plan->loop_range[1];
  sh.loop_record.store(loop_takes, std::memory_order_release);
  {
    engine::Rec rec;
    rec.loop_takes = loop_takes;
    if (plan) {
      rec.loop_start = plan->loop_range[0];
      rec.loop_end = plan->loop_range[1];
    }
    rec.start = position;
    rec.channels = channels;
    // Room for five minutes of input (at most 1.5 GB in all), reserved but not touched: the
    // pages are only committed as the recorder fills them, and the recorder thread does not
    // stop draining the record ring to copy a grown buffer while the ring fills.
    constexpr double k_reserve_bytes = 1.5e9;
    const double rate = static_cast<double>(sh.sample_rate.load(std::memory_order_acquire));
    rec.input.resize(channels);
    for (std::vector<float>& channel : rec.input) {
      channel.reserve(static_cast<std::size_t>(
          std::min(rate * 300.0, k_reserve_bytes / sizeof(float) / static_cast<double>(channels))));
    }
    rec.takes = takes;
    rec.merge_midi = merge;
    engine.recorder()->put(std::move(rec));
  }
  if (!defer) {
    sh.recording.store(true, std::memory_order_release);
    sh.playing.store(true, std::memory_order_release);
  }
  // The live picture: the recording audio tracks that have an input channel to show, and the
  // recording instrument tracks with the port and channel they hear.
  engine::Live::Tracks live;
  std::vector<engine::LiveMidiSource> live_midi;
  double rate = 48000;
  {
    const engine::ReadGuard state = engine.read_state();
    const std::uint64_t now = sh.input_channels.load(std::memory_order_acquire);
    for (const ::takes::record::RecTrack& t : ::takes::record::armed_tracks(state->project)) {
      if (t.kind == model::TrackKind::instrument) {
        live_midi.push_back(engine::LiveMidiSource{t.id, ::takes::record::midi_port(t), t.midi_ch});
        continue;
      }
      if (t.kind != model::TrackKind::audio) continue;
      auto chosen = ::takes::record::chosen_channels(t.input, now);
      if (!chosen.empty()) live.emplace_back(t.id, std::move(chosen));
    }
    rate = state->sample_rate;
  }
  const auto latest = sh.plan.published();
  const std::uint64_t plan_latency = latest ? latest->pdc.total : 0;
  engine.live()->start(live, device_latency(sh, rate) + plan_latency, plan_latency, rate, live_midi);
  return Json{{"recording", true}, {"tracks", names}, {"loop_takes", loop_takes}};
}

CmdResult finish_recording(engine::Engine& engine) {
  io::Shared& sh = engine.shared();
  sh.recording.store(false, std::memory_order_release);
  sh.playing.store(false, std::memory_order_release);
  sh.reset.store(true, std::memory_order_release);
  // The callbacks that were already running push their last input meanwhile (sleep_for
  // resumes after a signal for the time that is left).
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  engine::drain_recorder(*engine.recorder(), sh);
  engine.live()->advance(*engine.recorder());
  engine.live()->stop();
  std::optional<engine::Rec> taken;
  {
    std::lock_guard lock(engine.recorder()->mutex);
    taken.swap(engine.recorder()->rec);
  }
  if (!taken) return Json{{"clips", Json::array()}};
  engine::Rec& rec = *taken;

  engine::StateGuard state = engine.lock_state();
  model::Project& project = state->project;
  engine::Snapshot before =
      engine::Snapshot::take(project, state->undo.empty() ? nullptr : &state->undo.back());
  const double rate = state->sample_rate;
  const auto plan = sh.plan.published();
  const std::uint64_t plugin_latency = plan ? plan->pdc.total : 0;
  const std::uint64_t latency = device_latency(sh, rate) + plugin_latency;
  const double start_time = static_cast<double>(rec.start) / rate;
  const tempo::TempoMap map = tempo::map_of(project);

  Json clips = Json::array();
  const std::vector<RecTrack> armed = ::takes::record::armed_tracks(project);
  // Every file is written before the project changes. A pass that still fails part-way is
  // undone whole: the project goes back to the copy, and the assets and files this pass
  // added go, so that a failure leaves the project and its other takes as they were.
  ::takes::record::RecAudio audio;
  if (auto written = audio.write(rec, latency, armed, engine::project_audio_dir(*state), rate); !written)
    return util::fail(written.error());
  const auto fail_whole = [&](const std::string& error) -> CmdResult {
    audio.abandon(*state);
    project = before.restore();
    return util::fail(error);
  };
  auto plain = ::takes::record::intercept(*state, rec, latency, plugin_latency, armed, audio, clips);
  if (!plain) return fail_whole(plain.error());
  for (const RecTrack& rt : *plain) {
    if (rt.kind == model::TrackKind::audio) {
      auto made = plain_audio(*state, rec, latency, rt, start_time, audio, clips);
      if (!made) return fail_whole(made.error());
    } else if (rt.kind == model::TrackKind::instrument) {
      plain_midi(*state, rec, plugin_latency, rt, map, clips);
    }
  }
  if (!before.equals(project)) {
    if (state->undo.size() >= k_undo_limit) state->undo.erase(state->undo.begin());
    state->undo.push_back(std::move(before));
    state->redo.clear();
  }
  engine::sync_graph(*state, sh);
  engine.notify_listener(*state);
  return Json{{"clips", std::move(clips)},
              {"latency_compensated_samples", latency},
              {"plugin_latency_samples", plugin_latency}};
}

}  // namespace commands
