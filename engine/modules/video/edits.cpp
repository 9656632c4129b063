/*
 * Carries out the edits to a project's video: relinking the file, timecode settings, moving it on
 * the timeline, removing it, and adding or deleting hit points. Each command first needs
 * project.video to be set and answers with JSON or an error text. Hit times stay relative to the
 * first frame, which is why moving the video never touches them. Functions that add hits sort the
 * list by time afterwards.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/model/video.h"
#include "engine/modules/video/video_cmds.h"
#include "engine/modules/video/video_common.h"
#include "engine/util/utf8.h"
#include "video/lib/video_info.h"

namespace commands::video_cmd {

namespace {

std::string one_decimal(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// Stable, so hits at the same time keep the order in which they were added.
void sort_hits(std::vector<Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.time < b.time; });
}

}  // namespace

// The length check comes before any write, so a refused file leaves the project as it was. Start
// and hits are kept.
commands::CmdResult relink(model::Project& project, const Json& args, const std::string& path,
                           const video::VideoInfo& info) {
  if (!project.video) return util::fail(std::string(k_no_video));
  model::Video& v = *project.video;
  const bool force = commands::arg_bool(args, "force").value_or(false);
  // Written as a negated "within one second" so that a NaN duration is refused too. Against a 60.0
  // s video, 61.0 s passes and 61.2 s needs force.
  if (!(std::abs(info.duration - v.duration) <= 1.0) && !force) {
    return util::fail("that video is " + one_decimal(info.duration) + " s long but the project's was " +
                      one_decimal(v.duration) + " s — is it the same video? (force=true to use it anyway)");
  }
  // Stored and answered as JSON text: a folder name that is not UTF-8 comes out mended.
  v.path = util::mended_utf8(path);
  v.fps = info.fps;
  v.duration = info.duration;
  v.width = info.width;
  v.height = info.height;
  return Json{{"path", v.path}, {"found", true}};
}

// Cuts are seconds from the first frame, the same base as Hit::time. Returns how many hits were
// added.
util::Result<std::size_t> cut_hits(model::Project& project, std::span<const double> cuts) {
  if (!project.video) return util::fail(std::string(k_no_video));
  model::Video& v = *project.video;
  // Slightly under one frame: 0.036 s at 25 fps, where frames are 0.04 s apart. A cut on the
  // neighbouring frame therefore still gets its own hit.
  const double tolerance = 0.9 / v.fps;
  const std::int64_t offset = placement_of(v).first_frame();
  std::size_t added = 0;
  for (const double cut : cuts) {
    // Hits added earlier in this loop are compared as well, so a cut listed twice is added once.
    const bool near = std::any_of(v.hits.begin(), v.hits.end(),
                                  [&](const Hit& h) { return std::abs(h.time - cut) < tolerance; });
    if (near) continue;
    // The label counts from the timecode of the first frame. At 25 fps with a start of
    // 01:00:00:00, a cut at 2.0 s is frame 50 and is named "Cut 01:00:02:00".
    const auto frame = static_cast<std::int64_t>(std::floor(v.fps * cut + k_frame_slack));
    v.hits.push_back(Hit{model::new_id("hit"),
                         "Cut " + video::timecode::frames_to_tc(frame + offset, v.drop_frame, v.fps), cut});
    ++added;
  }
  sort_hits(v.hits);
  return added;
}

commands::CmdResult set_timecode(model::Project& project, const Json& args) {
  if (!project.video) return util::fail(std::string(k_no_video_import));
  model::Video& v = *project.video;
  if (auto text = commands::arg_str(args, "timecode_start")) {
    const auto frames = video::timecode::tc_to_frames(*text, v.fps);
    if (!frames) return util::fail("'" + *text + "' is not a timecode at " + fps_text(v.fps) + " fps");
    // Stored as seconds, not as a frame count: 01:00:00:00 at 25 fps is frame 90000 and becomes
    // 3600.
    v.tc_start = static_cast<double>(*frames) / v.fps;
  }
  if (auto drop = commands::arg_bool(args, "drop_frame")) {
    // Turning drop-frame off is accepted at any rate; just turning it on is checked.
    if (*drop && !video::timecode::is_drop_frame_rate(v.fps)) {
      return util::fail("drop-frame timecode is only for 29.97 and 59.94 fps; this video is " +
                        fps_text(v.fps) + " fps");
    }
    v.drop_frame = *drop;
  }
  if (auto name = commands::arg_str(args, "name")) v.name = *name;
  return Json{
      {"timecode_start", video::timecode::frames_to_tc(placement_of(v).first_frame(), v.drop_frame, v.fps)},
      {"drop_frame", v.drop_frame},
      {"name", v.name}};
}

// The arguments add up: `start` replaces the position, then `by` and `frames` are added to it.
// With start 10, by 2 and frames 5 at 25 fps the video lands at 12.2 s.
commands::CmdResult offset_video(model::Project& project, const Json& args) {
  if (!project.video) return util::fail(std::string(k_no_video_import));
  const double before = project.video->start;
  double start = before;
  if (args.is_object()) {
    auto given = time_arg(project, args, "start");
    if (!given) return util::fail(given.error());
    if (*given) start = **given;
    if (auto by = commands::arg_f64(args, "by")) start += *by;
    const auto frames = args.find("frames");
    if (frames != args.end() && (frames->is_number_integer())) {
      // An unsigned JSON number can exceed the signed range; such a value is ignored instead of
      // converted.
      const bool fits = frames->is_number_unsigned() ? frames->get<std::uint64_t>() <= INT64_MAX : true;
      if (fits) start += static_cast<double>(frames->get<std::int64_t>()) / project.video->fps;
    }
  }
  // NaN is tested first because std::max(NaN, 0.0) would return NaN.
  start = std::isnan(start) ? 0.0 : std::max(start, 0.0);
  // Measured after the clamp, so the sound moves as far as the picture really did. From 1.0 s with
  // by = -3 the start becomes 0 and the shift is -1, not -3.
  const double shift = start - before;
  model::Video& v = *project.video;
  if (commands::arg_bool(args, "move_audio").value_or(true) && v.audio_clip) {
    if (auto at = project.find_clip(*v.audio_clip)) {
      model::Clip& clip = project.tracks[at->first].clips[at->second];
      clip.start = std::max(clip.start + shift, 0.0);
    }
  }
  v.start = start;
  return Json{{"start", ms(start)}, {"moved_by", ms(shift)}, {"start_bar", bar_label(project, start)}};
}

commands::CmdResult remove_video(model::Project& project, const Json& args) {
  if (!project.video) return util::fail(std::string(k_no_video));
  // A copy, since the name, hit count and audio track id are still needed after the reset.
  const model::Video v = *project.video;
  project.video.reset();
  bool removed = false;
  if (commands::arg_bool(args, "audio").value_or(false) && v.audio_track) {
    const auto before = project.tracks.size();
    std::erase_if(project.tracks, [&](const model::Track& t) { return t.id == *v.audio_track; });
    // Comparing sizes reports whether a track really went; the stored id may no longer match one.
    removed = project.tracks.size() != before;
  }
  return Json{{"removed", v.name}, {"hits_removed", v.hits.size()}, {"audio_track_removed", removed}};
}

// `time` is a timeline position and falls back to the playhead. Snapping is done relative to the
// video's start: with start 10 at 25 fps, 12.03 is 50.75 frames in, rounds to 51 and lands at
// 12.04.
commands::CmdResult hit_add(model::Project& project, const Json& args, double playhead) {
  auto given = time_arg(project, args, "time");
  if (!given) return util::fail(given.error());
  const double t = given->value_or(playhead);
  if (!project.video) return util::fail(std::string(k_no_video_import));
  model::Video& v = *project.video;
  const double snapped = v.start + std::round((t - v.start) * v.fps) / v.fps;
  const double r = snapped - v.start;
  // The small margin lets rounding error through at both ends, and the negated form also rejects
  // NaN.
  if (!(r >= -1e-9 && r <= v.duration + 1e-9)) {
    char text[160];
    std::snprintf(text, sizeof text, "that is outside the video (it runs %.2fs to %.2fs on the timeline)",
                  v.start, v.start + v.duration);
    return util::fail(text);
  }
  const std::int64_t frame = static_cast<std::int64_t>(std::floor(v.fps * r + k_frame_slack));
  std::string name = commands::arg_str(args, "name")
                         .value_or("Hit " + video::timecode::frames_to_tc(
                                                placement_of(v).first_frame() + frame, v.drop_frame, v.fps));
  // Adding and subtracting the start can cost precision, so the time is rounded to a whole frame
  // again, with a tiny negative raised to 0.
  Hit hit{model::new_id("hit"), std::move(name), std::round(std::max(r, 0.0) * v.fps) / v.fps};
  v.hits.push_back(hit);
  sort_hits(v.hits);
  return hit_json(project, v, hit);
}

commands::CmdResult remove_hit(model::Project& project, const Json& args) {
  if (!project.video) return util::fail(std::string(k_no_video));
  model::Video& v = *project.video;
  if (commands::arg_bool(args, "all").value_or(false)) {
    const std::size_t count = v.hits.size();
    v.hits.clear();
    return Json{{"removed", count}};
  }
  if (auto key = commands::arg_str(args, "hit")) {
    auto found = find_hit(v.hits, *key);
    if (!found) return util::fail(found.error());
    // The id is copied because erase_if shifts elements, and the found pointer would then refer to
    // a different hit or a removed one.
    const std::string id = (*found)->id;
    std::erase_if(v.hits, [&](const Hit& h) { return h.id == id; });
    return Json{{"removed", 1}};
  }
  return util::fail("which hit? Give 'hit' (id or name) or all=true");
}

}  // namespace commands::video_cmd
