#pragma once
// Replies of the arrangement's track and clip commands (main thread, in the frame that drains
// them): what they select and which notices they show. Every error becomes the status line.

#include <cstddef>
#include <string_view>

#include "app/app/commands.h"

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
void on_clip_imported(app::App& app, const commands::CmdResult& result);
void on_track_added(app::App& app, const commands::CmdResult& result);
// The reply of removing `count` tracks.
app::ReplyFn on_tracks_removed(std::size_t count);

// "Deleted <n> track(s)  ·  Undo (Ctrl+Z)".
std::string deleted_tracks_text(std::size_t count);

// Selects a clip a command just made (its reply runs before the frame takes the snapshot that
// holds it).
void select_new_clip(app::App& app, std::string_view id);

// Sets the arrangement's toast (shown 4 s at the bottom of the lanes).
void show_toast(app::App& app, std::string text);

}  // namespace app::arrange
