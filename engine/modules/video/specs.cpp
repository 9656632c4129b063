/*
 * Builds the list of video commands with their help texts and argument schemas. Each entry gives a
 * name, a description, the properties, the required keys and a closing flag, which is true for
 * video_get alone. The texts state defaults and limits that the command functions apply
 * themselves, so a change on one side needs the same change on the other.
 */
#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/modules/video/video_cmds.h"

namespace commands::video_cmd {

namespace {

Json prop(std::string_view type, std::string_view description) {
  return commands::schema_prop(type, description);
}

// A time takes a number or a text, so it names no type.
Json time_prop(std::string_view description) {
  // With no "type" key, the schema lets both numbers and strings through to time_arg, which sorts
  // them out. The caller's phrase must not end in a full stop, because one is added here: "Where
  // (default: the playhead)" continues as "Where (default: the playhead). Seconds, ...".
  return Json{
      {"description",
       std::string(description) +
           ". Seconds, text the timeline understands (\"bar 17\", a section name), or a video timecode "
           "HH:MM:SS:FF (\"01:00:12:05\")"}};
}

}  // namespace

// Entries are returned in the order they are pushed. The long texts are adjacent literals joined
// without a separator, so each piece must carry its own trailing space.
std::vector<commands::CmdSpec> specs() {
  using commands::schema_object;
  std::vector<commands::CmdSpec> out;
  // `path` is the one required key. `start` is a place on the timeline, while `timecode_start` is
  // the label of the first frame, so it is a plain string and does not use time_prop.
  out.push_back(schema_object(
      "video_import",
      "Bring in a video to write music to picture (mp4, mov, m4v). It goes in the video lane above the "
      "tracks and "
      "plays in the video viewer in sync with the transport. A project has one video; importing another "
      "replaces "
      "it (its hits go with the old one). With audio=true (default) the video's own sound is put on a new "
      "audio "
      "track lined up with the picture, so dialogue and effects can be heard and mixed (mute that track to "
      "leave "
      "it out). One undo step.",
      {{"path", prop("string", "Video file")},
       {"start", time_prop("Where the first frame goes on the timeline (default 0)")},
       {"audio",
        prop("boolean",
             "Also import the video's sound as an audio track (default true; ignored if the file has no "
             "sound)")},
       {"timecode_start",
        prop("string", "Timecode of the first frame, e.g. \"01:00:00:00\" (default 00:00:00:00)")}},
      {"path"}, false));
  // Nothing is required, and the three ways to move can be combined: offset_video applies `start`,
  // then adds `by` and `frames`. Negative amounts move the video earlier, but never before 0.
  // offset_video does not read `gesture` itself.
  out.push_back(schema_object(
      "video_offset",
      "Move the video on the timeline (\"start the picture at bar 5\", \"the music should start 2 seconds "
      "before "
      "the picture\"). Its hit points move with it, and so does the track made from its sound (move_audio). "
      "`start` puts the first frame at a time; `by` moves it by seconds; `frames` nudges it by whole frames. "
      "Drags "
      "pass the same `gesture` id so they are one undo step.",
      {{"start", time_prop("New timeline position of the first frame")},
       {"by", prop("number", "Move by this many seconds (+ later)")},
       {"frames", prop("integer", "Move by this many frames (+ later)")},
       {"move_audio", prop("boolean", "Move the clip made from the video's sound too (default true)")},
       {"gesture", prop("string", "Drag id: moves with the same id coalesce into one undo step")}},
      {}, false));
  // Handled by set_timecode, which changes just the keys that are given. A call without arguments
  // changes nothing and answers with the current settings.
  out.push_back(
      schema_object("video_set",
                    "Timecode settings of the video: the timecode of its first frame and, at 29.97/59.94 "
                    "fps, drop-frame counting.",
                    {{"timecode_start", prop("string", "e.g. \"01:00:00:00\"")},
                     {"drop_frame", prop("boolean", "29.97 / 59.94 only")},
                     {"name", prop("string", "Shown in the video lane")}},
                    {}, false));
  // With audio=true the track is matched by its stored id and deleted whole, including other clips
  // placed on it.
  out.push_back(schema_object(
      "video_remove",
      "Take the video out of the project (the file is not touched). Its hit points go too. audio=true also "
      "deletes "
      "the track made from its sound.",
      {{"audio", prop("boolean", "Also delete the audio track made from the video's sound (default false)")}},
      {}, false));
  // The one-second limit in this text is the 1.0 compared in relink.
  out.push_back(schema_object(
      "video_relink",
      "Point the project at the video file again after it moved or was renamed. Keeps the placement and "
      "hits. "
      "Errors if the new file is not a video or its length differs by more than a second (force=true to "
      "accept).",
      {{"path", prop("string", "The video file's new location")}, {"force", prop("boolean", "")}}, {"path"},
      false));
  // The command takes no arguments. Json::object() is spelled out because a default-constructed
  // Json is null, not an empty object.
  out.push_back(schema_object("video_get",
                              "The project's video: file, whether it is found (and where, if it moved), "
                              "size, frame rate, length, where it "
                              "starts and ends on the timeline (seconds and bars), the timecode at the "
                              "playhead, and the hit points with "
                              "their timecodes and bars.",
                              Json::object(), {}, true));
  // `time` counts along the timeline, not from the start of the picture: with the video at 10 s,
  // time 12 marks the moment 2 s into it. hit_add refuses a time outside the picture.
  out.push_back(schema_object("video_hit_add",
                              "Drop a hit point: a moment in the picture the music has to catch (a cut, an "
                              "impact, a door). Snapped to the "
                              "nearest frame. Default: the frame at the playhead. Hits show as lines down "
                              "the arrangement and move with "
                              "the video.",
                              {{"time", time_prop("Where (default: the playhead)")},
                               {"name", prop("string", "Label (default: \"Hit\" + its timecode)")}},
                              {}, false));
  // Neither key is marked as required because either one is enough; remove_hit reports an error
  // when both are missing, and all=true wins when both are given. A name shared by several hits
  // removes the first one.
  out.push_back(schema_object("video_hit_remove", "Delete hit points: one by id or name, or all=true.",
                              {{"hit", prop("string", "Hit id or name")}, {"all", prop("boolean", "")}}, {},
                              false));
  // cut_hits does the adding and uses 0.9 of a frame as its distance. Applying the same cuts a
  // second time adds nothing, as each already has a hit.
  out.push_back(schema_object(
      "video_cuts",
      "Find the picture cuts (shot changes) in the video by comparing frames. Returns their times and "
      "timecodes; "
      "apply=true drops a hit point on each one that has none within a frame (one undo step). Decodes the "
      "whole "
      "video at a small size, so it takes a few seconds per minute of video.",
      {{"apply", prop("boolean", "Add the cuts as hit points")},
       {"sensitivity", prop("number", "0 (only hard cuts) to 1 (softer changes too); default 0.5")}},
      {}, false));
  // These are alternative ways to name one moment, so none is required. `frame` starts at 0
  // whatever the first timecode is: at 25 fps with a start of 01:00:00:00, frame 50 and
  // 01:00:02:00 are the same picture.
  out.push_back(schema_object("video_locate",
                              "Move the playhead to a frame of the video: a timecode (\"01:00:12:05\"), a "
                              "frame number, or a hit point.",
                              {{"timecode", prop("string", "HH:MM:SS:FF")},
                               {"frame", prop("integer", "Frame number from the first frame (0)")},
                               {"hit", prop("string", "Hit id or name")}},
                              {}, false));
  // `path` can be left out because video_export then builds the name from the project's; the
  // default quoted here must match the suffix used there.
  out.push_back(schema_object(
      "video_export",
      "Export with video: bounce the mix over the length of the video (from its first frame to its last) and "
      "write "
      "a copy of the video with the mix as its sound, ready to hand in or upload. The picture is copied as "
      "it is, "
      "not re-encoded. The video's own sound is only in the copy if its track is playing in the mix. Sound "
      "is AAC; "
      "pcm=true keeps it uncompressed (.mov only).",
      {{"path",
        prop("string",
             "Output .mp4 or .mov (default: <project> - with video.mp4 in the project's bounces folder)")},
       {"pcm", prop("boolean", "Uncompressed sound (.mov only)")}},
      {}, false));
  return out;
}

}  // namespace commands::video_cmd
