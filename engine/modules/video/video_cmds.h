#pragma once
// The commands of the project's one video: video_import, video_offset, video_set, video_remove,
// video_relink, video_get, video_hit_add, video_hit_remove, video_cuts, video_locate and
// video_export. Every change of the video record is one project edit with one undo step.
//
// Any thread but an audio callback; the handlers take the engine lock only for their reads and
// edits, never while probing, decoding, rendering or writing files.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Hit;
struct Project;
struct Video;
}  // namespace model
namespace video {
struct VideoInfo;
}

namespace commands::video_cmd {

using commands::Json;
using model::Hit;

// The catalogue entries, in the order they are served.
commands::CommandList command_list();

// Where the project's video file lies now: the stored path, else its file name in the saved
// project's folder P, P/video, P/Video or the folder holding P. None without a video or file.
std::optional<std::string> resolve(const model::Project& project);

// video_get's description of the video at playhead time `playhead`; {"video": null} without one.
Json video_json(const model::Project& project, double playhead);
Json hit_json(const model::Project& project, const model::Video& video, const Hit& hit);

// The hit with id `key`, else the first named `key` in any letter case.
util::Result<const Hit*> find_hit(const std::vector<Hit>& hits, std::string_view key);

// The project steps of video_relink and of video_cuts with apply: the new file's probe taken
// into the record (refused when its length is off by more than a second without force), and a
// hit on each cut (seconds from the first frame) with none within 0.9 frame; the count added.
commands::CmdResult relink(model::Project& project, const Json& args, const std::string& path,
                           const video::VideoInfo& info);
util::Result<std::size_t> cut_hits(model::Project& project, std::span<const double> cuts);

}  // namespace commands::video_cmd
