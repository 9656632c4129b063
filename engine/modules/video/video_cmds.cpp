#include "engine/modules/video/video_cmds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/load.h"
#include "engine/model/project.h"
#include "engine/model/video.h"
#include "engine/modules/video/video_common.h"
#include "engine/platform/shellexpand.h"
#include "video/lib/probe.h"
#include "video/lib/video_info.h"
#include "video/video_cmd/video_cuts.h"

namespace commands::video_cmd {

namespace {

using commands::CmdResult;

double playhead_of(engine::Engine& engine) {
  const Json meters = engine.meters();
  const auto it = meters.find("position");
  return it != meters.end() && it->is_number() ? it->get<double>() : 0.0;
}

CmdResult run_edit(engine::Engine& engine, CmdResult (*step)(model::Project&, const Json&),
                   const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& s) { return step(s.project, args); });
}

// The edit of video_import: the record replaced, the sound (when there is any) on a new track.
CmdResult import_video(engine::EngineState& state, const Json& args, const std::string& path,
                       const std::string& name, const tembrix_video::VideoInfo& info,
                       std::optional<media::Channels>& sound, const std::optional<std::string>& reason) {
  model::Project& project = state.project;
  auto start = time_arg(project, args, "start");
  if (!start) return util::fail(start.error());
  model::Video video;
  video.path = path;
  video.name = name;
  video.start = std::max(start->value_or(0.0), 0.0);
  if (std::isnan(video.start)) video.start = 0.0;
  video.fps = info.fps;
  video.duration = info.duration;
  video.width = info.width;
  video.height = info.height;
  bool drop = tembrix_video::timecode::is_drop_frame_rate(info.fps);
  if (auto text = commands::arg_str(args, "timecode_start")) {
    const auto frames = tembrix_video::timecode::tc_to_frames(*text, info.fps);
    if (!frames) return util::fail("'" + *text + "' is not a timecode");
    video.tc_start = static_cast<double>(*frames) / info.fps;
    drop = drop && text->find(';') != std::string::npos;
  }
  video.drop_frame = drop;
  if (sound) {
    const double frames = static_cast<double>(sound->empty() ? 0 : sound->front().size());
    auto asset = engine::store_rendered_audio(state, name + " sound", std::move(*sound),
                                              engine::project_audio_dir(state));
    if (!asset) return util::fail(asset.error());
    model::Track track =
        model::Track::new_(model::TrackKind::audio, name + " (video sound)", project.tracks.size());
    model::Clip clip = model::Clip::audio(name + " sound", *asset, video.start,
                                          std::min(frames / state.sample_rate, video.duration + 0.5));
    video.audio_track = track.id;
    video.audio_clip = clip.id;
    track.clips.push_back(std::move(clip));
    project.tracks.push_back(std::move(track));
  }
  project.video = std::move(video);
  Json answer = video_json(project, 0.0);
  if (reason) {
    answer["note"] = "the picture was imported but its sound could not be read (" + *reason +
                     "); import it separately with clip_import if needed";
  }
  return answer;
}

CmdResult video_import(engine::Engine& engine, const Json& args) {
  const auto given = commands::arg_str(args, "path");
  if (!given) return util::fail("missing 'path'");
  const util::Result<std::string> place = engine::command_path(*given);
  if (!place) return util::fail(place.error());
  const std::string& path = *place;
  auto info = tembrix_video::probe(path);
  if (!info) return util::fail(info.error());
  const bool with_sound = info->has_audio && commands::arg_bool(args, "audio").value_or(true);
  const double rate = engine.read_state()->sample_rate;
  std::optional<media::Channels> sound;
  std::optional<std::string> reason;
  if (with_sound) {
    auto loaded = media::load(path, rate);
    if (loaded) {
      sound = loaded->audio->channels;
    } else {
      reason = loaded.error();
    }
  }
  std::string name = std::filesystem::path(path).stem().string();
  if (name.empty()) name = "Video";
  return commands::edit(engine, [&](engine::EngineState& s) {
    return import_video(s, args, path, name, *info, sound, reason);
  });
}

CmdResult video_relink(engine::Engine& engine, const Json& args) {
  const auto given = commands::arg_str(args, "path");
  if (!given) return util::fail("missing 'path'");
  const util::Result<std::string> place = engine::command_path(*given);
  if (!place) return util::fail(place.error());
  const std::string& path = *place;
  auto info = tembrix_video::probe(path);
  if (!info) return util::fail(info.error());
  return commands::edit(engine, [&](engine::EngineState& s) { return relink(s.project, args, path, *info); });
}

CmdResult video_get(engine::Engine& engine, const Json&) {
  const double playhead = playhead_of(engine);
  const auto state = engine.read_state();
  return video_json(state->project, playhead);
}

CmdResult video_hit_add(engine::Engine& engine, const Json& args) {
  const double playhead = playhead_of(engine);
  return commands::edit(engine, [&](engine::EngineState& s) { return hit_add(s.project, args, playhead); });
}

CmdResult video_cuts_cmd(engine::Engine& engine, const Json& args) {
  std::string path;
  {
    const auto state = engine.read_state();
    const model::Project& project = state->project;
    if (!project.video) return util::fail(std::string(k_no_video_import));
    auto found = resolve(project);
    if (!found) return util::fail(missing_text(*project.video));
    path = *found;
  }
  const double sensitivity = commands::arg_f64(args, "sensitivity").value_or(0.5);
  auto cuts = tembrix_video::video_cuts(path, sensitivity);
  if (!cuts) return util::fail(cuts.error());
  std::size_t added = 0;
  if (commands::arg_bool(args, "apply").value_or(false)) {
    auto applied = commands::edit(engine, [&](engine::EngineState& s) -> CmdResult {
      auto count = cut_hits(s.project, *cuts);
      if (!count) return util::fail(count.error());
      return Json(*count);
    });
    if (!applied) return applied;
    added = applied->get<std::size_t>();
  }
  const auto state = engine.read_state();
  const model::Project& project = state->project;
  if (!project.video) return util::fail(std::string(k_no_video_import));
  const auto placement = placement_of(*project.video);
  Json list = Json::array();
  for (const double cut : *cuts) {
    const double t = placement.start + cut;
    list.push_back(
        Json{{"time", ms(t)}, {"timecode", placement.timecode(t)}, {"bar", bar_label(project, t)}});
  }
  return Json{{"cuts", std::move(list)}, {"added", added}};
}

CmdResult video_locate(engine::Engine& engine, const Json& args) {
  double t = 0.0;
  {
    const auto state = engine.read_state();
    const model::Project& project = state->project;
    if (!project.video) return util::fail(std::string(k_no_video_import));
    const model::Video& v = *project.video;
    const auto placement = placement_of(v);
    const auto frame = args.is_object() ? args.find("frame") : args.end();
    if (auto text = commands::arg_str(args, "timecode")) {
      const auto at = placement.timeline_of_tc(*text);
      if (!at) return util::fail("'" + *text + "' is not a timecode at " + fps_text(v.fps) + " fps");
      t = *at;
    } else if (frame != args.end() && frame->is_number_integer() &&
               (!frame->is_number_unsigned() || frame->get<std::uint64_t>() <= INT64_MAX)) {
      t = v.start + static_cast<double>(frame->get<std::int64_t>()) / v.fps;
    } else if (auto key = commands::arg_str(args, "hit")) {
      auto hit = find_hit(v.hits, *key);
      if (!hit) return util::fail(hit.error());
      t = v.start + (*hit)->time;
    } else {
      return util::fail("give a timecode, a frame or a hit");
    }
  }
  t = std::isnan(t) ? 0.0 : std::max(t, 0.0);
  auto seek = engine.command("transport_seek", Json{{"time", t}});
  if (!seek) return util::fail(seek.error());
  const auto state = engine.read_state();
  const model::Project& project = state->project;
  if (!project.video) return util::fail(std::string(k_no_video_import));
  return Json{{"time", ms(t)},
              {"timecode", placement_of(*project.video).timecode(t)},
              {"bar", bar_label(project, t)}};
}

CmdResult video_set(engine::Engine& engine, const Json& args) {
  return run_edit(engine, &set_timecode, args);
}
CmdResult video_offset(engine::Engine& engine, const Json& args) {
  return run_edit(engine, &offset_video, args);
}
CmdResult video_remove(engine::Engine& engine, const Json& args) {
  return run_edit(engine, &remove_video, args);
}
CmdResult video_hit_remove(engine::Engine& engine, const Json& args) {
  return run_edit(engine, &remove_hit, args);
}

}  // namespace

CmdResult video_export(engine::Engine& engine, const Json& args);

commands::CommandList command_list() {
  using commands::call;
  return commands::routed(specs(), {{"video_import", &call<&video_import>},
                                    {"video_offset", &call<&video_offset>},
                                    {"video_set", &call<&video_set>},
                                    {"video_remove", &call<&video_remove>},
                                    {"video_relink", &call<&video_relink>},
                                    {"video_get", &call<&video_get>},
                                    {"video_hit_add", &call<&video_hit_add>},
                                    {"video_hit_remove", &call<&video_hit_remove>},
                                    {"video_cuts", &call<&video_cuts_cmd>},
                                    {"video_locate", &call<&video_locate>},
                                    {"video_export", &call<&video_export>}});
}

}  // namespace commands::video_cmd
