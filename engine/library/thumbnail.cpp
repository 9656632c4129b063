/*
 * Turns a project into a small JSON drawing of its arrangement. The end of the last clip is found
 * first, as it sets the scale by which an audio clip gets its share of columns; each kept track
 * then becomes a lane whose unmuted clips carry level columns, note triples or just position and
 * length. Nothing is held between calls.
 */
#include "engine/library/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

using nlohmann::json;

namespace library {

namespace {

constexpr std::size_t k_max_columns = 320;
// Samples read per column and channel; the step skips the rest, so long clips stay cheap.
constexpr std::int64_t k_reads_per_column = 96;
constexpr std::size_t k_max_notes = 160;

// Muted clips count too, so muting one does not change the scale. A NaN clip end is passed over,
// as std::max then keeps `end`.
double project_end(const model::Project& project) {
  double end = 0.0;
  for (const model::Track& track : project.tracks) {
    for (const model::Clip& clip : track.clips) end = std::max(end, clip.start + clip.length);
  }
  return end;
}

// Written as !(at > 0) so that NaN also gives 0; the upper bound is tested before the cast, which
// is undefined for values too large for the integer.
std::int64_t frame_at(double rate, double seconds, std::int64_t frames) {
  double at = std::floor(rate * seconds);
  if (!(at > 0)) return 0;
  return at >= static_cast<double>(frames) ? frames : static_cast<std::int64_t>(at);
}

json levels(const model::Clip& clip, const std::vector<std::vector<float>>& channels, double end,
            double rate) {
  // A 30 s clip in a 120 s project gets 80 columns, and the shortest clip still gets one. The
  // caller makes sure that `end` is above zero.
  double wanted = std::ceil(clip.length / end * static_cast<double>(k_max_columns));
  std::size_t columns = std::isfinite(wanted) ? static_cast<std::size_t>(std::clamp(wanted, 1.0, 320.0)) : 1;
  const double gain = clip.gain_db > -60.0 ? std::pow(10.0, clip.gain_db / 20.0) : 0.0;
  const auto frames = static_cast<std::int64_t>(channels.empty() ? 0 : channels.front().size());
  json out = json::array();
  for (std::size_t i = 0; i < columns; ++i) {
    const double n = static_cast<double>(columns);
    std::int64_t a = frame_at(rate, clip.offset + clip.length * static_cast<double>(i) / n, frames);
    std::int64_t b = frame_at(rate, clip.offset + clip.length * static_cast<double>(i + 1) / n, frames);
    // The division rounds down, so 1000 frames give a step of 10 and 100 reads. The minimum of 1
    // keeps the loop below moving when a column spans fewer than 96 frames.
    std::int64_t step = std::max<std::int64_t>((b - a) / k_reads_per_column, 1);
    float peak = 0.0f;
    for (const std::vector<float>& channel : channels) {
      // A channel shorter than the first is read only as far as it goes.
      const std::int64_t stop = std::min(b, static_cast<std::int64_t>(channel.size()));
      for (std::int64_t f = a; f < stop; f += step)
        peak = std::max(peak, std::fabs(channel[static_cast<std::size_t>(f)]));
    }
    // An endless gain over silence gives NaN, which counts as silence.
    const double scaled = gain * static_cast<double>(peak);
    const double value = scaled > 0.0 ? std::min(scaled, 1.0) : 0.0;
    // The square root lifts quiet parts: a level of 0.25 is stored as 127 rather than 63.
    out.push_back(std::min(255, static_cast<int>(std::sqrt(value) * 255.0)));
  }
  return out;
}

json notes(const model::Clip& clip, const tempo::TempoMap& map) {
  json out = json::array();
  // One tempo for the whole song: beats scale straight to seconds, as the clip editors draw.
  const bool one_tempo = map.segments().size() == 1;
  const double seconds_per_beat = 60.0 / map.segments().front().bpm0;
  const double clip_beat = map.sec_to_beat(clip.start);
  for (std::size_t i = 0; i < clip.notes.size() && i < k_max_notes; ++i) {
    const model::Note& note = clip.notes[i];
    // Note starts are beats from the clip's start: at a steady 120 bpm, a note at beat 3 lasting 1
    // beat is stored as 1.5 and 0.5 seconds. With tempo changes both ends go through the map,
    // since a beat's length then depends on where it falls.
    double start =
        one_tempo ? clip.start + seconds_per_beat * note.start : map.beat_to_sec(clip_beat + note.start);
    double end = one_tempo ? start + seconds_per_beat * note.length
                           : map.beat_to_sec(map.sec_to_beat(start) + note.length);
    out.push_back(
        json::array({util::rounded(start - clip.start, 2), util::rounded(end - start, 2), note.pitch}));
  }
  return out;
}

}  // namespace

json thumbnail(const model::Project& project, const DecodedAudio* audio, double rate) {
  const double end = project_end(project);
  const tempo::TempoMap map = tempo::map_of(project);
  json lanes = json::array();
  for (const model::Track& track : project.tracks) {
    if (track.kind == model::TrackKind::bus && track.clips.empty()) continue;
    json clips = json::array();
    for (const model::Clip& clip : track.clips) {
      if (clip.muted) continue;
      json c{{"s", util::rounded(clip.start, 3)}, {"l", util::rounded(clip.length, 3)}};
      if (clip.kind == model::ClipKind::midi) {
        c["n"] = notes(clip, map);
      } else if (audio && !audio->empty() && clip.asset && end > 0) {
        // A clip whose asset has no decoded audio gets no "p" but is still listed with its
        // position and length.
        if (auto it = audio->find(*clip.asset); it != audio->end() && it->second) {
          c["p"] = levels(clip, *it->second, end, rate);
        }
      }
      clips.push_back(std::move(c));
    }
    lanes.push_back(json{{"color", track.color},
                         {"kind", std::string(model::to_string(track.kind))},
                         {"clips", std::move(clips)}});
  }
  return json{{"v", 1}, {"length", util::finite_or_null(end)}, {"lanes", std::move(lanes)}};
}

}  // namespace library
