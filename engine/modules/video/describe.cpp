/*
 * Turns the project's video and its hit points into the JSON and text that commands answer with,
 * and reads time arguments and hit keys coming in. Hit times are stored as seconds from the
 * video's first frame, so hit_json adds the video's start to get a timeline time before asking for
 * bar or timecode. video_json combines the resolved path, the placement and every hit into one
 * answer.
 */
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/model/project.h"
#include "engine/model/video.h"
#include "engine/modules/video/video_cmds.h"
#include "engine/modules/video/video_common.h"
#include "engine/util/ascii.h"
#include "video/video_cmd/resolve.h"

namespace commands::video_cmd {

// The result is still in seconds, kept to three decimals: 1.23456 becomes 1.235. NaN and infinity
// have no JSON number, so they become null.
Json ms(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  return std::round(seconds * 1000.0) / 1000.0;
}

// A beat within 0.005 of 1 would print as 1.00, so it is left out: bar 5 beat 1.002 gives "bar 5",
// beat 3.5 gives "bar 5 beat 3.50".
std::string bar_label(const model::Project& project, double seconds) {
  const automation::BarBeat at = automation::bar_beat(project, seconds);
  char text[96];
  if (std::abs(at.beat - 1.0) < 0.005) {
    std::snprintf(text, sizeof text, "bar %.0f", at.bar);
  } else {
    std::snprintf(text, sizeof text, "bar %.0f beat %.2f", at.bar, at.beat);
  }
  return text;
}

video::timecode::Placement placement_of(const model::Video& video) {
  return {video.start, video.fps, video.duration, video.tc_start, video.drop_frame};
}

std::string missing_text(const model::Video& video) {
  return "the video file is missing (" + video.path + ") — relink it with video_relink";
}

// An absent or null key gives an empty optional, not an error, so each caller picks its own
// default.
util::Result<std::optional<double>> time_arg(const model::Project& project, const Json& args,
                                             std::string_view key) {
  if (!args.is_object()) return std::optional<double>();
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<double>();
  if (it->is_number()) return std::optional<double>(it->get<double>());
  if (it->is_string()) {
    auto t = automation::parse_time(project, it->get<std::string>());
    if (!t) return util::fail(t.error());
    return std::optional<double>(*t);
  }
  return util::fail("a time must be seconds, a timecode or text like \"bar 17\"");
}

std::optional<std::string> resolve(const model::Project& project) {
  if (!project.video) return std::nullopt;
  return video::resolve(project.video->path, project.path.value_or(""));
}

Json hit_json(const model::Project& project, const model::Video& video, const Hit& hit) {
  const double t = video.start + hit.time;
  return Json{{"id", hit.id},
              {"name", hit.name},
              {"time", ms(t)},
              {"timecode", placement_of(video).timecode(t)},
              {"frame", static_cast<std::int64_t>(std::floor(hit.time * video.fps + k_frame_slack))},
              {"bar", bar_label(project, t)}};
}

Json video_json(const model::Project& project, double playhead) {
  if (!project.video) return Json{{"video", nullptr}};
  const model::Video& v = *project.video;
  const auto placement = placement_of(v);
  const auto found = resolve(project);
  const double end = v.start + v.duration;
  // Kept as a double until the range test below, because a playhead outside the picture must give
  // null rather than a cast frame number.
  const double index = std::floor(v.fps * (playhead - v.start) + k_frame_slack);
  // Frames count from 0, so 10 s at 25 fps ends on frame 249. The floor of 0 covers a zero
  // duration.
  const double last = std::max(std::ceil(v.fps * v.duration - k_frame_slack) - 1.0, 0.0);
  Json hits = Json::array();
  for (const Hit& hit : v.hits) hits.push_back(hit_json(project, v, hit));
  const double frames = std::round(v.fps * v.duration);
  return Json{
      {"name", v.name},
      {"path", v.path},
      {"found", found.has_value()},
      {"moved_to", found && *found != v.path ? Json(*found) : Json(nullptr)},
      {"width", v.width},
      {"height", v.height},
      {"fps", ms(v.fps)},
      {"frames", std::isfinite(frames) ? Json(static_cast<std::int64_t>(frames)) : Json(nullptr)},
      {"duration", ms(v.duration)},
      {"start", ms(v.start)},
      {"end", ms(end)},
      {"start_bar", bar_label(project, v.start)},
      {"end_bar", bar_label(project, end)},
      {"timecode_start", video::timecode::frames_to_tc(placement.first_frame(), v.drop_frame, v.fps)},
      {"drop_frame", v.drop_frame},
      {"playhead",
       {{"time", ms(playhead)},
        {"timecode", placement.timecode(playhead)},
        {"frame", index >= 0 && index <= last ? Json(static_cast<std::int64_t>(index)) : Json(nullptr)}}},
      {"audio_track", v.audio_track ? Json(*v.audio_track) : Json(nullptr)},
      {"hits", std::move(hits)}};
}

// Ids are tried across the whole list before names, so a name that equals another hit's id cannot
// win. Of equal names the first in the list is taken. The pointer refers into the vector and ends
// with any change to it.
util::Result<const Hit*> find_hit(const std::vector<Hit>& hits, std::string_view key) {
  for (const Hit& h : hits)
    if (h.id == key) return &h;
  for (const Hit& h : hits)
    if (util::ascii_equal_ci(h.name, key)) return &h;
  std::string names;
  for (std::size_t i = 0; i < hits.size(); ++i) names += (i == 0 ? "" : ", ") + hits[i].name;
  return util::fail("no hit point '" + std::string(key) + "'. Hits: " + names);
}

}  // namespace commands::video_cmd
