/*
 * Adds up the delay between a performer's input and what they hear through one track, and answers
 * with the parts, the total and advice. The device part comes from the io thread and the shared
 * latency values, the plugin and compensation parts from the engine's latency info, and the names
 * and flags from the project state. The track is the one named by target, or else one picked by
 * its monitoring or armed flag. Its chain, the bus it feeds and the master chain are then walked
 * with the same helper, which fills the plugin list and the plugin sum together.
 */
#include "engine/io/monitor_latency.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/io_thread.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/project.h"
#include "engine/pdc/layout.h"

namespace commands::monitor_latency {

using Json = nlohmann::json;

namespace {

// Rounds to hundredths of a millisecond: 256 samples at 48000 Hz are 5.33. A rate of 0 gives
// infinity or NaN, which becomes null.
Json ml_ms(double samples, double rate) {
  const double ms = std::round(samples / rate * 100000.0) / 100.0;
  return std::isfinite(ms) ? Json(ms) : Json(nullptr);
}

const model::Track* ml_track(const model::Project& p, std::string_view id) { return p.track(id); }

}  // namespace

commands::CmdResult monitor_latency(engine::Engine& engine, const Json& args) {
  // Asked before read_state, because this call blocks until the io thread answers and the project
  // should not be held during that wait.
  const Json devices = io::devices(engine);
  // Stays null when the device list gives no numeric size, so the answer shows an unknown buffer
  // as null while the arithmetic uses 0.
  Json buffer_json = nullptr;
  double buffer = 0;
  if (devices.is_object() && devices.contains("current") && devices["current"].is_object() &&
      devices["current"].contains("buffer_size") && devices["current"]["buffer_size"].is_number()) {
    buffer_json = devices["current"]["buffer_size"];
    buffer = buffer_json.get<double>();
  }
  const std::shared_ptr<const pdc::LatencyInfo> info = engine.latency();
  const double in_us = engine.shared().input_latency_us.load();
  const double out_us = engine.shared().output_latency_us.load();
  const auto state = engine.read_state();
  const model::Project& project = state->project;
  const double sr = state->sample_rate;
  std::string id;
  if (args.is_object() && args.contains("target") && args["target"].is_string()) {
    auto found = commands::resolve_track(project, args["target"].get<std::string>());
    if (!found) return util::fail(found.error());
    id = *found;
  } else {
    // A monitoring track wins over an armed one wherever they stand: with track 1 armed and track
    // 2 monitoring, track 2 is chosen. Only audio tracks count in this search; a named target may
    // be of another kind.
    for (const model::Track& t : project.tracks) {
      if (t.kind == model::TrackKind::audio && t.monitor) {
        id = t.id;
        break;
      }
    }
    for (const model::Track& t : project.tracks) {
      // Tested at the top, so this loop does nothing after a monitoring track was found and
      // otherwise ends after the first armed one.
      if (!id.empty()) break;
      if (t.kind == model::TrackKind::audio && t.armed) id = t.id;
    }
    if (id.empty()) return util::fail("no track is monitoring or armed: name one with target");
  }
  // The id was just found in this same project, which state keeps alive, so the pointer is used
  // without a null check.
  const model::Track& track = *ml_track(project, id);
  // Both directions must be known; one alone falls back to the estimate. For example, 5000 and
  // 6000 microseconds at 48000 Hz give 528 samples, while the estimate for a 256-sample buffer is
  // 512.
  const bool measured = in_us > 0 && out_us > 0;
  const double device_samples = measured ? (in_us + out_us) / 1e6 * sr : 2 * buffer;
  Json plugins = Json::array();
  double plugin_samples = 0;
  const auto add = [&](const std::vector<model::Plugin>& chain, const std::string& on) {
    if (!info) return;
    for (const model::Plugin& p : chain) {
      const auto found = info->devices.find(p.id);
      // Plugins without an entry or with zero latency are left out. A bypassed plugin that has
      // latency is still listed and counted, with its bypass flag shown.
      if (found == info->devices.end() || found->second == 0) continue;
      const auto samples = static_cast<double>(found->second);
      plugins.push_back({{"on", on},
                         {"plugin", p.id},
                         {"name", p.name},
                         {"latency_samples", found->second},
                         {"latency_ms", ml_ms(samples, sr)},
                         {"bypass", p.bypass}});
      plugin_samples += samples;
    }
  };
  add(track.chain, track.name);
  const model::Track* bus = ml_track(project, track.output);
  // An output that names a track of another kind is treated as no bus. Only this one bus is looked
  // at; its own output is not followed.
  if (bus != nullptr && bus->kind != model::TrackKind::bus) bus = nullptr;
  if (bus != nullptr) add(bus->chain, bus->name);
  add(project.master.chain, "Master");
  double compensation = 0;
  if (info) {
    for (const pdc::TrackLatency& t : info->tracks) {
      // Compensation on the track and on its bus adds up, since the signal passes through both:
      // 100 and 40 samples count as 140.
      if (t.id == track.id || (bus != nullptr && t.id == bus->id))
        compensation += static_cast<double>(t.compensation);
    }
  }
  const double total = std::round(device_samples + plugin_samples + compensation);
  Json advice = Json::array();
  if (compensation > 0) {
    std::string text = std::to_string(static_cast<long long>(compensation)) +
                       " samples of delay compensation sit on this path";
    // The order of the tests picks the hint: a track with low_latency off gets the first one
    // whether or not it monitors, and the bus hint is left for a track with both turned on.
    if (!track.low_latency) {
      text += ": turn low-latency monitoring back on (track_set low_latency=true)";
    } else if (!track.monitor) {
      text += ": it is bypassed for the track while its input monitoring is on";
    } else {
      text += " (on the bus it feeds): bypass or move the plugin that causes it while tracking";
    }
    advice.push_back(text);
  }
  if (plugin_samples > 0) {
    advice.push_back(
        "plugins on the way add latency of their own: Vocal Tune mode live adds none; bypass look-ahead "
        "limiters and the like while tracking");
  }
  // A size of 128 gives no advice and 256 does; an unknown size counts as 0 and gives none.
  if (buffer > 128) {
    advice.push_back("the buffer is " + std::to_string(static_cast<long long>(buffer)) +
                     " samples: audio_configure buffer_size 64 or 128 is the biggest single saving");
  }
  // The milliseconds are computed from the unrounded device samples, so they can differ slightly
  // from device_samples divided by the rate. The input and output latencies are given as read,
  // even when device_measured is false and the device figure is the two-buffer estimate.
  return Json{{"track", track.id},
              {"name", track.name},
              {"monitoring", track.monitor},
              {"low_latency", track.low_latency},
              {"sample_rate", std::isfinite(sr) ? Json(sr) : Json(nullptr)},
              {"buffer_size", buffer_json},
              {"device_samples", std::round(device_samples)},
              {"device_ms", ml_ms(device_samples, sr)},
              {"device_measured", measured},
              {"input_latency_ms", std::isfinite(in_us) ? Json(in_us / 1000.0) : Json(nullptr)},
              {"output_latency_ms", std::isfinite(out_us) ? Json(out_us / 1000.0) : Json(nullptr)},
              {"plugin_samples", plugin_samples},
              {"plugin_ms", ml_ms(plugin_samples, sr)},
              {"plugins", plugins},
              {"compensation_samples", compensation},
              {"compensation_ms", ml_ms(compensation, sr)},
              {"total_samples", total},
              {"total_ms", ml_ms(total, sr)},
              {"advice", advice},
              {"note",
               "device_* is input latency + output latency as the audio device reports them (each includes "
               "one buffer); if the device was not asked yet it is two buffers. Up to one more buffer can "
               "sit between the input and output streams."}};
}

// The target is optional: the empty "required" list lets a call without arguments through, and the
// handler then searches for a track itself.
commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "monitor_latency";
  s.description =
      "How late a performer hears their own input through a track, in samples and ms, and where it comes "
      "from: the audio device's input and output latency, the buffer size, any plugin on the way (the "
      "track's inserts, its bus, the master chain) that adds latency, and whether delay compensation is "
      "being bypassed for the track (it is while input monitoring is on, unless low_latency is turned off "
      "with track_set). Use it when \"latency is bugging the singer\": the fixes are a smaller buffer "
      "(audio_configure buffer_size 64 or 128), Vocal Tune mode live, and bypassing or moving latency-adding "
      "plugins it lists.";
  s.schema =
      Json{{"type", "object"},
           {"properties",
            {{"target",
              {{"type", "string"},
               {"description", "Track id or name. Default: the first track that is monitoring or armed"}}}}},
           {"required", Json::array()},
           {"additionalProperties", false}};
  s.read_only = true;
  return {{.spec = std::move(s), .handler = &commands::call<&monitor_latency>}};
}

}  // namespace commands::monitor_latency
