/*
 * Decides how finely an asset's waveform is asked for, tracks each request through a PeaksCache,
 * and hands cached peaks to the shared mesh painter. request_peaks is called from drawing code on
 * every frame: it returns ready peaks at once, otherwise null, and starts a request unless one is
 * pending or a recent failure is still waiting. The reply moves the asset from pending to ready
 * through cache_peaks, or to failed.
 */
#include "app/features/arrange/peaks.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/kit/widgets/clip_paint.h"
#include "engine/model/project.h"

namespace app::arrange {

// A 10 s asset gets 4000 bins; 3 s gives 1200, raised to 2000, and 60 s gives 24000, cut to 20000.
// A non-finite duration counts as 0 and so gets 2000. Clamping comes before the cast, so a huge
// duration can't overflow the int.
int peak_bins(const model::Project& project, const std::string& asset) {
  const auto it = project.assets.find(asset);
  if (it == project.assets.end()) return 4000;
  const double d = std::isfinite(it->second.duration) ? std::floor(it->second.duration * 400.0) : 0.0;
  return static_cast<int>(std::clamp(d, 2000.0, 20000.0));
}

void cache_peaks(PeaksCache& cache, const std::string& asset, PeaksPtr peaks) {
  cache.pending.erase(asset);
  cache.failed.erase(asset);
  cache.ready[asset] = std::move(peaks);
}

namespace {

// A missing key or a non-array gives an empty vector. An element that isn't a number becomes 0
// instead of being skipped, so later bins keep their index.
std::vector<float> floats(const nlohmann::json& result, const char* key) {
  std::vector<float> out;
  const auto it = result.find(key);
  if (it == result.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (const nlohmann::json& v : *it) out.push_back(v.is_number() ? v.get<float>() : 0.0f);
  return out;
}

}  // namespace

PeaksPtr request_peaks(const views::ViewIo& io, PeaksCache& cache, const std::string& asset) {
  if (const auto it = cache.ready.find(asset); it != cache.ready.end()) return it->second;
  if (cache.pending.count(asset) != 0) return nullptr;
  if (const auto it = cache.failed.find(asset); it != cache.failed.end()) {
    // The frame that drained the failure stamps it (`stamp_failures`); a cache without a frame
    // loop times it from the first frame that asks after it.
    if (std::isnan(it->second)) it->second = io.snap.frame_time;
    if (io.snap.frame_time - it->second < k_peaks_retry) return nullptr;
  }
  // Marked before sending, so the next frames return null instead of sending the same request
  // again.
  cache.pending.insert(asset);
  io.sink.send_threaded("asset_peaks", {{"asset", asset}, {"bins", peak_bins(io.snap.project, asset)}},
                        [&cache, asset](const commands::CmdResult& r) {
                          if (!r) {
                            cache.pending.erase(asset);
                            // NaN means "failed, time not yet known", since the reply handler uses
                            // no frame time.
                            cache.failed[asset] = std::numeric_limits<double>::quiet_NaN();
                            return;
                          }
                          // A successful reply that isn't an object still caches empty peaks, so
                          // the asset counts as ready and isn't asked for again.
                          auto peaks = std::make_shared<Peaks>();
                          if (r->is_object()) {
                            peaks->min = floats(*r, "min");
                            peaks->max = floats(*r, "max");
                          }
                          cache_peaks(cache, asset, std::move(peaks));
                        });
  return nullptr;
}

namespace {

WaveformView waveform_view(panels::Rect r, panels::Rect clip, double duration, double offset, double length,
                           double gain) {
  // One column per point of the visible part, joined into one mesh (the shared clip painter).
  return {{r.left, r.top, r.right, r.bottom},
          {clip.left, clip.top, clip.right, clip.bottom},
          duration,
          offset,
          length,
          static_cast<float>(gain)};
}

}  // namespace

void paint_waveform(ImDrawList* p, panels::Rect r, panels::Rect clip, const Peaks& peaks,
                    panels::theme::Color colour, double duration, double offset, double length, double gain) {
  paint_waveform_mesh(p, waveform_view(r, clip, duration, offset, length, gain), peaks.min, peaks.max,
                      panels::theme::packed(colour));
}

void paint_waveform(ImDrawList* p, panels::Rect r, panels::Rect clip, const PeaksPtr& peaks,
                    panels::theme::Color colour, double duration, double offset, double length, double gain) {
  if (!peaks) return;
  paint_waveform_mesh(p, waveform_view(r, clip, duration, offset, length, gain), peaks, peaks->min,
                      peaks->max, panels::theme::packed(colour));
}

}  // namespace app::arrange
