#pragma once
// The region being recorded, drawn in the clip lanes from the engine's live picture of the
// take: it follows the playhead while recording and bridges, for up to 3 s after the stop, the
// wait for the new clip's real waveform. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine/rec_live.h"

struct ImDrawList;

namespace model {
struct Project;
struct Track;
}  // namespace model
namespace app::views {
struct ViewIo;
}

namespace app::arrange {

struct TimeView;
struct RowLayout;
struct PeaksCache;
struct ArrangeState;

// Seconds the live picture stays after a recording stopped.
inline constexpr double k_live_grace = 3.0;

// The live picture the lanes keep between frames.
struct LivePeaks {
  engine::LiveCopy copy;
  // The recording start: the transport position of the first frame that saw it recording.
  std::optional<double> started;
  bool was_recording = false;
  std::optional<double> grace_until;  // frame time when the picture stops being drawn
};

// The recorded length drawn, in seconds: `recorded` while stopped; while recording it follows
// the playhead (`playhead`, seconds past the recording start) but stays at most 0.08 s ahead.
double live_extent(double recorded, double playhead, bool recording);

// Whether a stopped recording's picture is still needed for `track`: the project holds a clip
// of it starting at `start` (within 1e-6 s) without takes whose asset has no cached peaks.
bool live_bridges(const PeaksCache& peaks, const model::Track& track, double start);

// Whether the region of `track` is drawn from `live`, its part of the take's picture: while
// recording once its first peaks arrived (until then the track shows the armed placeholder),
// after the stop while the picture bridges the wait for the new clip (`live_bridges`).
bool live_region_shown(bool recording, const engine::CopyTrack& live, const PeaksCache& peaks,
                       const model::Track& track, double start);

// Where an armed track's placeholder ends while recording, in seconds past the recording start:
// at the playhead (`playhead`), or at the end of the last note heard when that lies later.
double placeholder_extent(double playhead, const std::vector<engine::LiveNote>& notes);

// Synchronises the live picture (the arrangement's `live`) and draws the regions into the lanes
// of `view`: an audio track's take with its waveform, every other armed track's placeholder
// from the recording start to the playhead, with the notes an instrument track has heard.
void live_regions(const views::ViewIo& io, ArrangeState& state, ImDrawList* painter,
                  const model::Project& project, const TimeView& view, const RowLayout& rows);

}  // namespace app::arrange
