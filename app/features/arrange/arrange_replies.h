#pragma once
// Replies of the arrangement's track and clip commands (main thread, in the frame that drains
// them): what they select and which notices they show. Every error becomes the status line.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace app::views {
class AppRequests;
class CommandSink;
}  // namespace app::views

namespace app::arrange {

// The clip lanes' replies select what the command made (the lanes send them through
// `AppRequests::send_requesting`).
void on_clip_to_new_track(views::CommandSink& sink, views::AppRequests& requests,
                          const commands::CmdResult& result);
void on_clip_split(views::CommandSink& sink, views::AppRequests& requests, const commands::CmdResult& result);
void on_midi_clip_created(views::CommandSink& sink, views::AppRequests& requests,
                          const commands::CmdResult& result);
// The reply of removing `count` tracks.

// "Deleted <n> track(s)  ·  Undo (Ctrl+Z)".
std::string deleted_tracks_text(std::size_t count);

// A text member of an object result, or none.
const std::string* text_member(const nlohmann::json& v, const char* key);

}  // namespace app::arrange
