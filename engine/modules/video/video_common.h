#pragma once
// What the video commands share: their answer numbers, labels and the texts several of them
// give.

#include <optional>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"
#include "video/lib/timecode.h"

namespace model {
struct Project;
struct Video;
}  // namespace model

namespace commands::video_cmd {

using commands::Json;

inline constexpr double k_frame_slack = 0.000001;
inline constexpr std::string_view k_no_video_import =
    "the project has no video — import one with video_import";
inline constexpr std::string_view k_no_video = "the project has no video";

// Rounded to the millisecond; null when not finite.
Json ms(double seconds);
// A rate rounded to the millisecond without trailing zeros: "25", "29.97".
using video::timecode::fps_text;
// "bar 5" on the beat, else "bar 5 beat 2.50".
std::string bar_label(const model::Project& project, double seconds);
video::timecode::Placement placement_of(const model::Video& video);
// "the video file is missing (<stored path>) — relink it with video_relink".
std::string missing_text(const model::Video& video);

// A time argument: none when absent or null; seconds as a number; a text in the time language
// (which reads video timecodes too); any other value is refused.
util::Result<std::optional<double>> time_arg(const model::Project& project, const Json& args,
                                             std::string_view key);

// The project steps of the editing commands, run inside the project edit wrapper.
commands::CmdResult set_timecode(model::Project& project, const Json& args);
commands::CmdResult offset_video(model::Project& project, const Json& args);
commands::CmdResult remove_video(model::Project& project, const Json& args);
commands::CmdResult hit_add(model::Project& project, const Json& args, double playhead);
commands::CmdResult remove_hit(model::Project& project, const Json& args);

}  // namespace commands::video_cmd
