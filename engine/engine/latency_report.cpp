/*
 * Turns the plan's latency figures, counted in samples, into JSON. The report command joins them
 * with device and track names read from the project, while the annotating functions write them
 * into project JSON that already exists. Either way a device is matched to its figure by its id,
 * and milliseconds come from one rounding function.
 */
#include "engine/engine/latency_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/pdc/layout.h"

namespace pdc {

namespace {

constexpr const char* k_note =
    "Everything is delay-compensated: tracks, sends, buses and sidechain keys arrive sample-aligned, "
    "playback and "
    "recording account for the total, and bounces start at time zero. A bypassed plugin keeps its latency so "
    "toggling it never shifts timing.";

}  // namespace

// 512 samples at 48000 give 10.666... ms, returned as 10.67. NaN is replaced first because
// std::max(NaN, 1.0) would return the NaN; zero, negative and tiny rates are then raised to 1, so
// the division never meets zero.
nlohmann::json to_ms(std::uint64_t samples, double rate) {
  if (std::isnan(rate)) rate = 1;
  const double ms = static_cast<double>(samples) / std::max(rate, 1.0) * 1000.0;
  const double rounded = std::round(ms * 100.0) / 100.0;
  if (!std::isfinite(rounded)) return nullptr;
  return rounded;
}

commands::CmdResult cmd_latency_get(engine::Engine& engine) {
  const auto info = engine.latency();
  nlohmann::json plugins = nlohmann::json::array();
  {
    // The lock is held for this block only, since names are read from the project; the track rows
    // and totals below need nothing but `info`.
    const auto state = engine.read_state();
    const model::Project& p = state->project;
    auto row = [&](const model::Plugin& d, const std::string& target, const std::string& target_name) {
      auto it = info->devices.find(d.id);
      // Devices the plan has no figure for, or a figure of zero, get no row.
      if (it == info->devices.end() || it->second == 0) return;
      plugins.push_back({{"target", target},
                         {"target_name", target_name},
                         {"plugin", d.id},
                         {"name", d.name},
                         {"bypass", d.bypass},
                         {"latency_samples", it->second},
                         {"latency_ms", to_ms(it->second, info->sample_rate)}});
    };
    // Without any figures every row would be dropped, so the walk is skipped.
    if (!info->devices.empty()) {
      for (const auto& t : p.tracks) {
        if (t.instrument) row(*t.instrument, t.id, t.name);
        for (const auto& d : t.chain) row(d, t.id, t.name);
      }
      for (const auto& d : p.master.chain) row(d, "master", "Master");
    }
  }
  nlohmann::json tracks = nlohmann::json::array();
  for (const auto& t : info->tracks) {
    // A track with no latency of its own stays in the list when it is delayed to line up with
    // others, as its compensation is then not zero.
    if (t.latency == 0 && t.compensation == 0) continue;
    tracks.push_back({{"id", t.id},
                      {"name", t.name},
                      {"latency_samples", t.latency},
                      {"compensation_samples", t.compensation}});
  }
  nlohmann::json report = {{"total_samples", info->total},
                           {"total_ms", to_ms(info->total, info->sample_rate)},
                           {"master_input_samples", info->master_input},
                           {"plugins", std::move(plugins)},
                           {"tracks", std::move(tracks)},
                           {"note", k_note}};
  // JSON has no NaN or infinity, so a rate that is not finite becomes an explicit null.
  report["sample_rate"] =
      std::isfinite(info->sample_rate) ? nlohmann::json(info->sample_rate) : nlohmann::json();
  return report;
}

// An object without a string id, or with an id the plan does not know, gets 0, so the field is
// present on every object passed in.
void annotate_device(nlohmann::json& device, const LatencyInfo& info) {
  if (!device.is_object()) return;
  std::uint64_t samples = 0;
  auto id = device.find("id");
  if (id != device.end() && id->is_string()) {
    auto it = info.devices.find(id->get<std::string>());
    if (it != info.devices.end()) samples = it->second;
  }
  device["latency_samples"] = samples;
}

// Parts that are absent or of another JSON type are passed over, yet any object given still
// receives its "latency" total.
void annotate_project(nlohmann::json& project, const LatencyInfo& info) {
  if (!project.is_object()) return;
  auto tracks = project.find("tracks");
  if (tracks != project.end() && tracks->is_array()) {
    for (auto& t : *tracks) {
      if (!t.is_object()) continue;
      auto inst = t.find("instrument");
      if (inst != t.end() && inst->is_object()) annotate_device(*inst, info);
      auto chain = t.find("chain");
      if (chain != t.end() && chain->is_array()) {
        for (auto& d : *chain) annotate_device(d, info);
      }
    }
  }
  auto master = project.find("master");
  if (master != project.end() && master->is_object()) {
    auto chain = master->find("chain");
    if (chain != master->end() && chain->is_array()) {
      for (auto& d : *chain) annotate_device(d, info);
    }
  }
  project["latency"] = project_latency(info);
}

nlohmann::json project_latency(const LatencyInfo& info) {
  return {{"total_samples", info.total}, {"total_ms", to_ms(info.total, info.sample_rate)}};
}

}  // namespace pdc
