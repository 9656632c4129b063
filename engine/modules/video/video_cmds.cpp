/*
 * Runs the commands on the project's one video and lists them with their schemas. A handler does
 * its slow work first (probing, decoding, searching for cuts) on local values, then takes the
 * outcome to the project through commands::edit, or reads through engine.read_state(). What the
 * commands share is the record in project.video: hit and cut times in it count from the first
 * frame, so adding the video's start turns them into timeline seconds. A handler that lets go of
 * the state between two phases looks for the video again afterwards, as it may have been removed
 * meanwhile.
 */
#include "engine/modules/video/video_cmds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/load.h"
#include "engine/media/resample.h"
#include "engine/model/project.h"
#include "engine/model/video.h"
#include "engine/modules/video/video_common.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/utf8.h"
#include "video/lib/probe.h"
#include "video/lib/sound.h"
#include "video/lib/video_info.h"
#include "video/video_cmd/video_cuts.h"

namespace commands::video_cmd {

namespace {

using commands::CmdResult;

// Playhead time in seconds from the engine's meters. A missing or non-numeric position counts as
// 0, so callers need no failure path.
double playhead_of(engine::Engine& engine) {
  // Held in a local because the iterator below points into it.
  const Json meters = engine.meters();
  const auto it = meters.find("position");
  return it != meters.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Wraps a project step that needs nothing but the project and the arguments. Steps that need more,
// such as a playhead or a probed file, call commands::edit with their own lambda instead.
CmdResult run_edit(engine::Engine& engine, CmdResult (*step)(model::Project&, const Json&),
                   const Json& args) {
  // The step's failure is handed back as the command's own answer.
  return commands::edit(engine, [&](engine::EngineState& s) { return step(s.project, args); });
}

// The edit of video_import: the record replaced, the sound (when there is any) on a new track.
CmdResult import_video(engine::EngineState& state, const Json& args, const std::string& path,
                       const std::string& name, const video::VideoInfo& info,
                       std::optional<media::Channels>& sound, const std::optional<std::string>& reason) {
  // The checks that can fail come before the project is touched: the new track and the new record
  // go in only after the last of them, so a refused import leaves the old video and the track list
  // as they were.
  model::Project& project = state.project;
  // Read inside the edit because a text such as "bar 17" has to be resolved against this project.
  auto start = time_arg(project, args, "start");
  if (!start) return util::fail(start.error());
  // A fresh record, not a changed copy of the old one, so hits of a previous video do not carry
  // over. The audio track made for that previous video is not touched here.
  model::Video video;
  // Stored and answered as JSON text: a file or folder name that is not UTF-8 comes out mended.
  video.path = util::mended_utf8(path);
  video.name = name;
  // A start before the timeline's beginning is moved to 0.
  video.start = std::max(start->value_or(0.0), 0.0);
  // std::max returns its first argument when the comparison is false, and comparisons with NaN are
  // false, so a NaN start comes through the line above and has to be caught here.
  if (std::isnan(video.start)) video.start = 0.0;
  video.fps = info.fps;
  video.duration = info.duration;
  video.width = info.width;
  video.height = info.height;
  // Without a timecode_start, a drop-frame rate such as 29.97 turns drop-frame counting on by
  // default.
  bool drop = video::timecode::is_drop_frame_rate(info.fps);
  if (auto text = commands::arg_str(args, "timecode_start")) {
    const auto frames = video::timecode::tc_to_frames(*text, info.fps);
    if (!frames) return util::fail("'" + *text + "' is not a timecode");
    // tc_start is kept in seconds, not frames: at 25 fps "01:00:00:00" is 90000 frames, stored as
    // 3600.0.
    video.tc_start = static_cast<double>(*frames) / info.fps;
    // A given timecode decides by its separator, but only at a rate that allows dropping. At 29.97
    // fps "01:00:00;00" keeps drop-frame on and "01:00:00:00" turns it off; at 25 fps a semicolon
    // changes nothing.
    drop = drop && text->find(';') != std::string::npos;
  }
  video.drop_frame = drop;
  if (sound) {
    // Counted before the samples are moved away in the next statement. A sound without channels
    // counts as 0 frames.
    const double frames = static_cast<double>(sound->empty() ? 0 : sound->front().size());
    auto asset = engine::store_rendered_audio(state, name + " sound", std::move(*sound),
                                              engine::project_audio_dir(state));
    if (!asset) return util::fail(asset.error());
    model::Track track =
        model::Track::new_(model::TrackKind::audio, name + " (video sound)", project.tracks.size());
    // The clip starts with the picture and may outlast it by half a second at most. For a 10 s
    // video at 48000 Hz, 576000 frames (12 s) give a clip of 10.5 s, while 432000 frames (9 s)
    // give 9 s.
    model::Clip clip = model::Clip::audio(name + " sound", *asset, video.start,
                                          std::min(frames / state.sample_rate, video.duration + 0.5));
    // The two ids tie the record to its sound, so they are taken before clip and track are moved
    // into their lists.
    video.audio_track = track.id;
    video.audio_clip = clip.id;
    track.clips.push_back(std::move(clip));
    project.tracks.push_back(std::move(track));
  }
  project.video = std::move(video);
  // The playhead is given as 0 here, so the answer's playhead values describe the start of the
  // timeline and not the transport's real position.
  Json answer = video_json(project, 0.0);
  // Unreadable sound does not fail the import; the picture goes in without an audio track and the
  // answer says why.
  if (reason) {
    answer["note"] = "the picture was imported but its sound could not be read (" + *reason +
                     "); import it separately with clip_import if needed";
  }
  return answer;
}

// The video file of a command's "path": where it stands and what it holds.
struct GivenVideo {
  // The place engine::command_path made of the argument, not the text as the caller gave it.
  std::string path;
  video::VideoInfo info;
};

// Shared by import and relink. It works without the engine state, so both call it before their
// edit, and a missing path, an unusable path or a file that cannot be probed ends the command with
// no undo step begun.
util::Result<GivenVideo> given_video(const Json& args) {
  const auto given = commands::arg_str(args, "path");
  if (!given) return util::fail("missing 'path'");
  util::Result<std::string> place = engine::command_path(*given);
  if (!place) return util::fail(place.error());
  auto info = video::probe(*place);
  if (!info) return util::fail(info.error());
  return GivenVideo{std::move(place).value(), std::move(info).value()};
}

// Three phases: probe the file, decode its sound at the engine's rate, then make one edit from the
// results. Decoding stays outside the edit because it can take long for a big file.
CmdResult video_import(engine::Engine& engine, const Json& args) {
  auto given = given_video(args);
  if (!given) return util::fail(given.error());
  // These two refer into `given`, which must therefore live until the edit at the end has run.
  const std::string& path = given->path;
  const video::VideoInfo& info = given->info;
  // A file without sound skips decoding altogether, even with audio=true, and its answer carries
  // no note.
  const bool with_sound = info.has_audio && commands::arg_bool(args, "audio").value_or(true);
  // The state handle is a temporary that ends with this statement, so it is not held while the
  // sound is decoded.
  const double rate = engine.read_state()->sample_rate;
  std::optional<media::Channels> sound;
  std::optional<std::string> reason;
  if (with_sound) {
    // The video's own sound at the engine's rate; should the video library not read it, the
    // general decoder tries the file as any sound file.
    if (auto own = video::read_audio(path)) {
      // Brought to the engine's rate here because import_video works out the clip length by
      // dividing the frame count by the project's sample rate.
      sound = media::resample(std::move(own->channels), own->sample_rate, rate);
    } else if (auto loaded = media::load(path, rate)) {
      sound = loaded->audio->channels;
    } else {
      // Reached only when both readers failed; the text is the general decoder's error, since
      // `loaded` is still in scope in this branch.
      reason = loaded.error();
    }
  }
  // The file name without folder and extension: "/takes/Scene 3.mov" gives "Scene 3". It also
  // names the sound, its track and its clip.
  std::string name = util::mended_utf8(std::filesystem::path(path).stem().string());
  if (name.empty()) name = "Video";
  return commands::edit(
      engine, [&](engine::EngineState& s) { return import_video(s, args, path, name, info, sound, reason); });
}

// The new file is probed before the edit; whether its length is acceptable is decided by relink
// inside it, where the stored record is at hand.
CmdResult video_relink(engine::Engine& engine, const Json& args) {
  auto given = given_video(args);
  if (!given) return util::fail(given.error());
  return commands::edit(
      engine, [&](engine::EngineState& s) { return relink(s.project, args, given->path, given->info); });
}

CmdResult video_get(engine::Engine& engine, const Json&) {
  // Read before the state handle is taken, so the engine is not called again while the handle is
  // held.
  const double playhead = playhead_of(engine);
  const auto state = engine.read_state();
  return video_json(state->project, playhead);
}

CmdResult video_hit_add(engine::Engine& engine, const Json& args) {
  // The edit step sees only the project, so the playhead that serves as the default time is
  // fetched beforehand and passed in.
  const double playhead = playhead_of(engine);
  return commands::edit(engine, [&](engine::EngineState& s) { return hit_add(s.project, args, playhead); });
}

// Takes the state up to three times: to find the file, to add hits when apply is set, and to
// describe the result. The search between them decodes the whole video and works only on the
// copied path.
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
  auto cuts = video::video_cuts(path, sensitivity);
  if (!cuts) return util::fail(cuts.error());
  // Stays 0 without apply, so the answer has the same shape either way.
  std::size_t added = 0;
  if (commands::arg_bool(args, "apply").value_or(false)) {
    // An edit answers with JSON, so the count leaves the lambda as a JSON number and is read back
    // below. An error from cut_hits becomes the command's error.
    auto applied = commands::edit(engine, [&](engine::EngineState& s) -> CmdResult {
      auto count = cut_hits(s.project, *cuts);
      if (!count) return util::fail(count.error());
      return Json(*count);
    });
    if (!applied) return applied;
    added = applied->get<std::size_t>();
  }
  // Read afresh, because the video may have been moved or removed during the search. The answer
  // then uses the placement as it is now.
  const auto state = engine.read_state();
  const model::Project& project = state->project;
  if (!project.video) return util::fail(std::string(k_no_video_import));
  const auto placement = placement_of(*project.video);
  Json list = Json::array();
  for (const double cut : *cuts) {
    // Cuts count from the first frame: with the video starting at 8.0 s, a cut at 2.5 is answered
    // as 10.5.
    const double t = placement.start + cut;
    list.push_back(
        Json{{"time", ms(t)}, {"timecode", placement.timecode(t)}, {"bar", bar_label(project, t)}});
  }
  // `added` can be smaller than the list, since a cut with a hit already close by gets no second
  // one.
  return Json{{"cuts", std::move(list)}, {"added", added}};
}

// Works out one target time from the arguments, seeks there, and answers with the same time in
// three forms. If several arguments are given, a timecode wins over a frame, and a frame over a
// hit.
CmdResult video_locate(engine::Engine& engine, const Json& args) {
  double t = 0.0;
  {
    const auto state = engine.read_state();
    const model::Project& project = state->project;
    if (!project.video) return util::fail(std::string(k_no_video_import));
    const model::Video& v = *project.video;
    const auto placement = placement_of(v);
    // The end iterator stands for "no frame", also when the arguments are not an object.
    const auto frame = args.is_object() ? args.find("frame") : args.end();
    if (auto text = commands::arg_str(args, "timecode")) {
      const auto at = placement.timeline_of_tc(*text);
      if (!at) return util::fail("'" + *text + "' is not a timecode at " + fps_text(v.fps) + " fps");
      t = *at;
    } else if (frame != args.end() && frame->is_number_integer() &&
               (!frame->is_number_unsigned() || frame->get<std::uint64_t>() <= INT64_MAX)) {
      // Frame 0 is the first frame: with a start of 10 s at 25 fps, frame 50 is at 12 s. Negative
      // frames point before the picture.
      t = v.start + static_cast<double>(frame->get<std::int64_t>()) / v.fps;
    } else if (auto key = commands::arg_str(args, "hit")) {
      auto hit = find_hit(v.hits, *key);
      if (!hit) return util::fail(hit.error());
      // Hits are stored relative to the first frame, which is why they follow the video when it
      // moves.
      t = v.start + (*hit)->time;
    } else {
      return util::fail("give a timecode, a frame or a hit");
    }
  }
  // NaN is tested first because std::max would let it through. Times before the timeline's
  // beginning become 0, and the answer reports this corrected time.
  t = std::isnan(t) ? 0.0 : std::max(t, 0.0);
  // Sent after the block above has let go of the state, as the seek is an engine command of its
  // own.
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

// The schema pieces of the module's entries.

// A time takes a number or a text, so it names no type.
Json time_prop(std::string_view description) {
  // The appended text starts with a full stop, so descriptions passed in must end without one.
  return Json{{"description", std::string(description) +
                                  ". Seconds, text the timeline understands (\"bar 17\", a section "
                                  "name), or a video timecode HH:MM:SS:FF (\"01:00:12:05\")"}};
}

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage; the list below takes its
// address.
CmdResult video_export(engine::Engine& engine, const Json& args);

// Pairs each schema with its handler. Defaults promised in the descriptions are applied in the
// code, such as audio=true in video_import and sensitivity 0.5 in video_cuts_cmd, so text and code
// must change together. The entries that name "path" as required are the two whose handlers go
// through given_video. Only video_get, which just reads, passes true as the last argument.
commands::CommandList command_list() {
  using commands::call;
  using commands::schema_object;
  return {
      {.spec = schema_object(
           "video_import",
           "Bring in a video to write music to picture (mp4, mov, m4v). It goes in the video lane above the "
           "tracks and plays in the video viewer in sync with the transport. A project has one video; "
           "importing another replaces it (its hits go with the old one). With audio=true (default) the "
           "video's own sound is put on a new audio track lined up with the picture, so dialogue and effects "
           "can be heard and mixed (mute that track to leave it out). One undo step.",
           {{"path", ::commands::schema_prop("string", "Video file")},
            {"start", time_prop("Where the first frame goes on the timeline (default 0)")},
            {"audio", ::commands::schema_prop("boolean",
                                              "Also import the video's sound as an audio track (default "
                                              "true; ignored if the file has no sound)")},
            {"timecode_start",
             ::commands::schema_prop(
                 "string", "Timecode of the first frame, e.g. \"01:00:00:00\" (default 00:00:00:00)")}},
           {"path"}, false),
       .handler = &call<&video_import>},
      {.spec = schema_object(
           "video_offset",
           "Move the video on the timeline (\"start the picture at bar 5\", \"the music should start 2 "
           "seconds before the picture\"). Its hit points move with it, and so does the track made from its "
           "sound (move_audio). `start` puts the first frame at a time; `by` moves it by seconds; `frames` "
           "nudges it by whole frames. Drags pass the same `gesture` id so they are one undo step.",
           {{"start", time_prop("New timeline position of the first frame")},
            {"by", ::commands::schema_prop("number", "Move by this many seconds (+ later)")},
            {"frames", ::commands::schema_prop("integer", "Move by this many frames (+ later)")},
            {"move_audio", ::commands::schema_prop(
                               "boolean", "Move the clip made from the video's sound too (default true)")},
            {"gesture", ::commands::schema_prop(
                            "string", "Drag id: moves with the same id coalesce into one undo step")}},
           {}, false),
       .handler = &call<&video_offset>},
      {.spec = schema_object("video_set",
                             "Timecode settings of the video: the timecode of its first frame and, at "
                             "29.97/59.94 fps, drop-frame counting.",
                             {{"timecode_start", ::commands::schema_prop("string", "e.g. \"01:00:00:00\"")},
                              {"drop_frame", ::commands::schema_prop("boolean", "29.97 / 59.94 only")},
                              {"name", ::commands::schema_prop("string", "Shown in the video lane")}},
                             {}, false),
       .handler = &call<&video_set>},
      {.spec = schema_object(
           "video_remove",
           "Take the video out of the project (the file is not touched). Its hit points go too. audio=true "
           "also deletes the track made from its sound.",
           {{"audio",
             ::commands::schema_prop(
                 "boolean", "Also delete the audio track made from the video's sound (default false)")}},
           {}, false),
       .handler = &call<&video_remove>},
      {.spec = schema_object("video_relink",
                             "Point the project at the video file again after it moved or was renamed. Keeps "
                             "the placement and hits. Errors if the new file is not a video or its length "
                             "differs by more than a second (force=true to accept).",
                             {{"path", ::commands::schema_prop("string", "The video file's new location")},
                              {"force", ::commands::schema_prop("boolean", "")}},
                             {"path"}, false),
       .handler = &call<&video_relink>},
      {.spec =
           schema_object("video_get",
                         "The project's video: file, whether it is found (and where, if it moved), size, "
                         "frame rate, length, where it starts and ends on the timeline (seconds and bars), "
                         "the timecode at the playhead, and the hit points with their timecodes and bars.",
                         Json::object(), {}, true),
       .handler = &call<&video_get>},
      {.spec = schema_object(
           "video_hit_add",
           "Drop a hit point: a moment in the picture the music has to catch (a cut, an impact, a door). "
           "Snapped to the nearest frame. Default: the frame at the playhead. Hits show as lines down the "
           "arrangement and move with the video.",
           {{"time", time_prop("Where (default: the playhead)")},
            {"name", ::commands::schema_prop("string", "Label (default: \"Hit\" + its timecode)")}},
           {}, false),
       .handler = &call<&video_hit_add>},
      {.spec = schema_object("video_hit_remove", "Delete hit points: one by id or name, or all=true.",
                             {{"hit", ::commands::schema_prop("string", "Hit id or name")},
                              {"all", ::commands::schema_prop("boolean", "")}},
                             {}, false),
       .handler = &call<&video_hit_remove>},
      {.spec = schema_object(
           "video_cuts",
           "Find the picture cuts (shot changes) in the video by comparing frames. Returns their times and "
           "timecodes; apply=true drops a hit point on each one that has none within a frame (one undo "
           "step). Decodes the whole video at a small size, so it takes a few seconds per minute of video.",
           {{"apply", ::commands::schema_prop("boolean", "Add the cuts as hit points")},
            {"sensitivity",
             ::commands::schema_prop("number", "0 (only hard cuts) to 1 (softer changes too); default 0.5")}},
           {}, false),
       .handler = &call<&video_cuts_cmd>},
      {.spec = schema_object(
           "video_locate",
           "Move the playhead to a frame of the video: a timecode (\"01:00:12:05\"), a frame number, or a "
           "hit point.",
           {{"timecode", ::commands::schema_prop("string", "HH:MM:SS:FF")},
            {"frame", ::commands::schema_prop("integer", "Frame number from the first frame (0)")},
            {"hit", ::commands::schema_prop("string", "Hit id or name")}},
           {}, false),
       .handler = &call<&video_locate>},
      {.spec = schema_object(
           "video_export",
           "Export with video: bounce the mix over the length of the video (from its first frame to its "
           "last) and write a copy of the video with the mix as its sound, ready to hand in or upload. The "
           "picture is copied as it is, not re-encoded. The video's own sound is only in the copy if its "
           "track is playing in the mix. Sound is AAC; pcm=true keeps it uncompressed (.mov only).",
           {{"path", ::commands::schema_prop("string",
                                             "Output .mp4 or .mov (default: <project> - with video.mp4 in "
                                             "the project's bounces folder)")},
            {"pcm", ::commands::schema_prop("boolean", "Uncompressed sound (.mov only)")}},
           {}, false),
       .handler = &call<&video_export>},
  };
}

}  // namespace commands::video_cmd
