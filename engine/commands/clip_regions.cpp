/*
 * Helpers for cutting a clip by its loudness: one gives the levelled mono signal, one turns sample
 * regions into clip copies, and one swaps those copies into the track. The copies differ from the
 * clip in id, position and fades alone.
 */
#include "engine/commands/clip_regions.h"

#include <algorithm>
#include <iterator>

#include "engine/graph/plan.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/stretch/render.h"

namespace commands {

std::vector<float> heard_mono(const std::vector<std::vector<float>>& channels, double gain_db) {
  // The empty check keeps front() from being called on a clip without channels.
  std::vector<float> mono = stretch::mono_mix(channels, 0, channels.empty() ? 0 : channels.front().size());
  const float gain = graph::db_to_gain(gain_db);
  for (float& v : mono) v *= gain;
  return mono;
}

std::vector<model::Clip> region_clips(const model::Clip& clip, const SampleRegions& regions, double rate,
                                      double fade_in_max, double fade_out_max) {
  std::vector<model::Clip> out;
  out.reserve(regions.size());
  for (const auto& [s, e] : regions) {
    model::Clip piece = clip;
    if (!out.empty()) piece.id = model::new_id("clip");
    // Regions count from the clip's own start, so one shift serves timeline and source alike. At
    // 48000, region 48000 to 120000 of a clip with start 10 and offset 2 gives start 11, offset 3,
    // length 1.5.
    const double from = static_cast<double>(s) / rate;
    piece.start = clip.start + from;
    piece.offset = clip.offset + from;
    piece.length = static_cast<double>(e) / rate - from;
    // With each fade held to half the piece, the two cannot overlap.
    piece.fade_in = std::min(piece.length / 2, fade_in_max);
    piece.fade_out = std::min(piece.length / 2, fade_out_max);
    out.push_back(std::move(piece));
  }
  return out;
}

void replace_clip(model::Project& project, std::pair<std::size_t, std::size_t> place,
                  std::vector<model::Clip> pieces) {
  auto& clips = project.tracks[place.first].clips;
  const auto at = static_cast<std::ptrdiff_t>(place.second);
  // The index still marks the gap after the erase; with no pieces the clip is simply removed.
  clips.erase(clips.begin() + at);
  clips.insert(clips.begin() + at, std::make_move_iterator(pieces.begin()),
               std::make_move_iterator(pieces.end()));
}

}  // namespace commands
