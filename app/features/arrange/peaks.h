#pragma once
// Waveform peaks of audio assets for the views: taken from the views' shared cache, else asked
// of the engine once in the background (`asset_peaks` on a one-shot thread); a failed request
// is asked again 2 s later at the earliest. Drawing reads only cached peaks. Main thread.

#include <string>

#include "app/features/arrange/peaks_cache.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}

namespace app::arrange {

// Seconds after a failed request before it is asked again.
inline constexpr double k_peaks_retry = 2.0;

// The bins asked for: clamp(floor(duration × 400), 2000, 20000); 4000 for an unknown asset.
int peak_bins(const model::Project& project, const std::string& asset);

// The cached peaks of `asset` in `cache`, or null (then a request may have been sent through
// the io's sink, whose reply fills the cache: the cache outlives it).
PeaksPtr request_peaks(const views::ViewIo& io, PeaksCache& cache, const std::string& asset);
// Stores peaks for `asset` (the reply of a request, or a test's).
void cache_peaks(PeaksCache& cache, const std::string& asset, PeaksPtr peaks);

// Draws peaks covering `duration` seconds of source into `rect`, showing `length` seconds from
// `offset`, scaled by linear `gain`: one vertical stroke per point column, clipped to `clip`.
void paint_waveform(ImDrawList* painter, panels::Rect rect, panels::Rect clip, const Peaks& peaks,
                    panels::theme::Color colour, double duration, double offset, double length, double gain);
// The same for cached peaks (never changed once cached): a waveform drawn where it was in the
// frame before reuses that frame's columns.
void paint_waveform(ImDrawList* painter, panels::Rect rect, panels::Rect clip, const PeaksPtr& peaks,
                    panels::theme::Color colour, double duration, double offset, double length, double gain);

}  // namespace app::arrange
