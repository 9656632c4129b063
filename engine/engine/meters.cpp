// The meters snapshot: built from atomics and the published plan only, so that pollers at
// frame rate never wait for a running command.
#include "engine/engine/meters.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"

namespace engine {

namespace {

constexpr double k_floor_db = -120.0;

nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json db_json(float peak) {
  const auto db = peak_db(peak);
  return db ? nlohmann::json(*db) : nlohmann::json(nullptr);
}

// Takes both peaks of a record (each reset in the same exchange that reads it).
nlohmann::json take_peaks(graph::TrackRt& rt) {
  const float left = rt.take_peak(0);
  const float right = rt.take_peak(1);
  return nlohmann::json::array({db_json(left), db_json(right)});
}

}  // namespace

std::optional<double> peak_db(float peak) noexcept {
  if (!(peak > 1e-9f)) return k_floor_db;
  if (std::isinf(peak)) return std::nullopt;
  const double db = 20.0 * std::log10(static_cast<double>(peak));
  if (std::isnan(db)) return k_floor_db;
  return std::max(db, k_floor_db);
}

nlohmann::json Engine::meters() {
  const graph::PlanPtr plan = shared_->plan.published();
  const std::uint32_t rate_hz = shared_->sample_rate.load(std::memory_order_acquire);
  const double rate = rate_hz <= 1 ? 1.0 : static_cast<double>(rate_hz);

  nlohmann::json tracks = nlohmann::json::object();
  for (const graph::PTrack& track : plan->tracks) {
    if (track.rt) tracks[track.id] = take_peaks(*track.rt);
  }
  const std::uint64_t latency = plan->pdc.total;
  const bool playing = shared_->playing.load(std::memory_order_acquire);
  std::uint64_t frames = shared_->position.load(std::memory_order_acquire);
  // While playing the position the listener hears lags the rendered one by the plan latency.
  if (playing) frames = frames > latency ? frames - latency : 0;

  nlohmann::json out = nlohmann::json::object();
  out["tracks"] = std::move(tracks);
  out["playing"] = playing;
  out["position"] = finite_or_null(static_cast<double>(frames) / rate);
  out["recording"] = shared_->recording.load(std::memory_order_acquire);
  const sounds::preview::Preview& voice = shared_->preview;
  out["count_in"] = voice.count_in.load(std::memory_order_acquire);
  if (voice.state.load(std::memory_order_acquire) != sounds::preview::idle) {
    const double length = static_cast<double>(voice.frames.load(std::memory_order_acquire));
    out["preview"] = nlohmann::json::array(
        {static_cast<double>(voice.pos.load(std::memory_order_acquire)) / rate, length / rate});
  } else {
    out["preview"] = nullptr;
  }
  out["latency_samples"] = latency;
  out["master"] =
      plan->master_rt ? take_peaks(*plan->master_rt) : nlohmann::json::array({k_floor_db, k_floor_db});
  const float load = shared_->load.load(std::memory_order_relaxed);
  out["cpu"] = std::isfinite(load) ? nlohmann::json(static_cast<double>(load)) : nlohmann::json(nullptr);
  out["undo_depth"] = undo_depth();
  return out;
}

}  // namespace engine
