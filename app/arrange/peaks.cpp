/*
 * Fetches the waveform peaks of audio assets through a command, keeps them in a cache and paints
 * them. An asset is ready, pending or failed: request_peaks answers from the ready entries, or
 * starts a threaded request and gives null until the reply has filled the cache. Callers therefore
 * ask again on later frames.
 */
#include "app/arrange/peaks.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "engine/model/project.h"

namespace app::arrange {

// Asks for 400 bins per second of audio, held between 2000 and 20000: 2 s gives 800, raised to
// 2000; 10 s gives 4000; 60 s gives 24000, cut to 20000. A duration that is not finite counts as 0
// and gets 2000, and an unknown asset gets 4000.
int peak_bins(const model::Project& project, const std::string& asset) {
  const auto it = project.assets.find(asset);
  if (it == project.assets.end()) return 4000;
  const double d = std::isfinite(it->second.duration) ? std::floor(it->second.duration * 400.0) : 0.0;
  return static_cast<int>(std::clamp(d, 2000.0, 20000.0));
}

// Clears the pending and failed marks along with storing the peaks, so an asset does not stay in
// two states at once.
void cache_peaks(app::App& app, const std::string& asset, PeaksPtr peaks) {
  PeaksCache& cache = state(app).peaks;
  cache.pending.erase(asset);
  cache.failed.erase(asset);
  cache.ready[asset] = std::move(peaks);
}

namespace {

std::vector<float> floats(const nlohmann::json& result, const char* key) {
  std::vector<float> out;
  const auto it = result.find(key);
  if (it == result.end() || !it->is_array()) return out;
  out.reserve(it->size());
  // An entry that is not a number becomes 0 instead of being skipped, so later bins keep their
  // index and min and max stay aligned.
  for (const nlohmann::json& v : *it) out.push_back(v.is_number() ? v.get<float>() : 0.0f);
  return out;
}

}  // namespace

PeaksPtr request_peaks(app::App& app, const std::string& asset) {
  PeaksCache& cache = state(app).peaks;
  if (const auto it = cache.ready.find(asset); it != cache.ready.end()) return it->second;
  if (cache.pending.count(asset) != 0) return nullptr;
  // A failure blocks new requests until k_peaks_retry has passed on the frame clock; otherwise a
  // broken asset would be requested again on each frame that paints it.
  if (const auto it = cache.failed.find(asset);
      it != cache.failed.end() && app.frame_time - it->second < k_peaks_retry)
    return nullptr;
  cache.pending.insert(asset);
  // The reply captures the asset name by value, because it runs after this call has returned. A
  // reply that is not an object still stores empty peaks, which paint nothing and are not
  // requested again.
  app::send_command_threaded(app, "asset_peaks", {{"asset", asset}, {"bins", peak_bins(*app.project, asset)}},
                             [asset](app::App& a, const commands::CmdResult& r) {
                               if (!r) {
                                 PeaksCache& c = state(a).peaks;
                                 c.pending.erase(asset);
                                 c.failed[asset] = a.frame_time;
                                 return;
                               }
                               auto peaks = std::make_shared<Peaks>();
                               if (r->is_object()) {
                                 peaks->min = floats(*r, "min");
                                 peaks->max = floats(*r, "max");
                               }
                               cache_peaks(a, asset, std::move(peaks));
                             });
  return nullptr;
}

// Paints one bar per point of width. The clip shows `length` seconds of the asset from `offset`
// on: with length 10 and a width of 500, a point covers 0.02 s, which at 400 bins per second is 8
// bins.
void paint_waveform(ImDrawList* p, panels::Rect r, panels::Rect clip, const Peaks& peaks,
                    panels::theme::Color colour, double duration, double offset, double length, double gain) {
  const std::size_t bins = std::min(peaks.min.size(), peaks.max.size());
  if (bins == 0 || duration <= 0 || length <= 0 || r.width() <= 0) return;
  const float mid = (r.top + r.bottom) * 0.5f;
  const float half = (r.bottom - r.top) * 0.5f;
  const double bins_per_sec = static_cast<double>(bins) / duration;
  const double sec_per_pt = length / r.width();
  const float x_from = std::max(r.left, clip.left);
  const float x_to = std::min(r.right, clip.right);
  const ImU32 col = panels::theme::packed(colour);
  for (float x = std::floor(x_from); x < x_to; x += 1.0f) {
    const double t0 = offset + (x - r.left) * sec_per_pt;
    const double t1 = t0 + sec_per_pt;
    auto b0 = static_cast<std::ptrdiff_t>(std::floor(t0 * bins_per_sec));
    auto b1 = static_cast<std::ptrdiff_t>(std::ceil(t1 * bins_per_sec));
    b0 = std::clamp<std::ptrdiff_t>(b0, 0, static_cast<std::ptrdiff_t>(bins));
    b1 = std::clamp<std::ptrdiff_t>(b1, b0 + 1, static_cast<std::ptrdiff_t>(bins));
    if (b0 >= static_cast<std::ptrdiff_t>(bins)) break;
    // Starting both at 0 makes the bar reach the middle line even where the bins lie wholly on one
    // side of it.
    float lo = 0, hi = 0;
    for (std::ptrdiff_t b = b0; b < b1; ++b) {
      lo = std::min(lo, peaks.min[static_cast<std::size_t>(b)]);
      hi = std::max(hi, peaks.max[static_cast<std::size_t>(b)]);
    }
    const float g = static_cast<float>(gain);
    const float y0 = mid - std::clamp(hi * g, -1.0f, 1.0f) * half;
    const float y1 = mid - std::clamp(lo * g, -1.0f, 1.0f) * half;
    // The bar is at least one point tall, so silence shows as a thin line.
    p->AddRectFilled(ImVec2(x, y0), ImVec2(x + 1, std::max(y1, y0 + 1)), col);
  }
}

}  // namespace app::arrange
