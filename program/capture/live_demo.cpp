/*
 * Builds a pretend recording in two stages. Engine commands add and arm an audio track, whose
 * returned id then labels synthetic samples that are written straight into the engine's live
 * picture. The project is read after the track exists, and its rate and tempo map place the take
 * in time. The closing seek puts the transport at the end of the pretend take.
 */
#include "program/capture/live_demo.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/recorder.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "program/capture/fixture_data.h"

namespace app::capture {

namespace {

constexpr double k_take_seconds = 6.5;
constexpr double k_start_beat = 16;

void rec_demo_step(engine::Engine& engine, const char* name, nlohmann::json args) {
  const commands::CmdResult r = engine.command(name, std::move(args));
  if (!r) std::fprintf(stderr, "tembrix: demo %s: %s\n", name, r.error().c_str());
}

}  // namespace

void rec_live_demo(engine::Engine& engine,
                   const std::vector<std::pair<std::string, std::vector<float>>>& inputs, double rate,
                   double start) {
  const std::shared_ptr<engine::Live>& live = engine.live();
  // An engine without a live picture leaves nothing to fill, yet start_rec_demo still seeks and
  // returns true.
  if (!live) return;
  const std::size_t ch = inputs.size();
  std::size_t n = 0;
  // The longest input sets the length of every channel, so the copies below stay in bounds.
  for (const auto& input : inputs) n = std::max(n, input.second.size());
  engine::Rec rec;
  rec.input.assign(ch, std::vector<float>(n, 0.0f));
  engine::Live::Tracks tracks;
  for (std::size_t i = 0; i < ch; ++i) {
    std::copy(inputs[i].second.begin(), inputs[i].second.end(), rec.input[i].begin());
    tracks.emplace_back(inputs[i].first, std::vector<std::uint64_t>{i});
  }
  rec.channels = ch;
  // A sample index, not seconds: 8 s at 48000 Hz gives 384000. Negative values are clamped first
  // because converting them to an unsigned integer is undefined.
  rec.start = static_cast<std::uint64_t>(std::max(rate * start, 0.0));
  live->start(tracks, 0, 0, rate);
  live->advance_from(rec);
}

bool start_rec_demo(engine::Engine& engine) {
  const commands::CmdResult r = engine.command("track_add", {{"kind", "audio"}, {"name", "Lead Take"}});
  if (!r || !r->is_object() || !r->contains("id") || !(*r)["id"].is_string()) {
    std::fprintf(stderr, "tembrix: --rec-demo could not add a track\n");
    return false;
  }
  const std::string track = (*r)["id"].get<std::string>();
  rec_demo_step(engine, "track_set", {{"track", track}, {"armed", true}});
  const model::Project project = engine.project();
  const double rate = std::max(project.sample_rate, 8000.0);
  // At a steady 120 bpm beat 16 falls at 8 s, so the seek below goes to 14.5 s.
  const double start = ::tempo::map_of(project).beat_to_sec(k_start_beat);
  std::vector<DemoInput> made = demo_input_audio({track}, rate);
  std::vector<std::pair<std::string, std::vector<float>>> inputs;
  for (DemoInput& in : made) inputs.emplace_back(std::move(in.name), std::move(in.samples));
  rec_live_demo(engine, inputs, rate, start);
  rec_demo_step(engine, "transport_seek", {{"time", start + k_take_seconds}});
  return true;
}

}  // namespace app::capture
