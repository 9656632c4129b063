#pragma once
// Replies of the arrangement's track and clip commands (main thread, in the frame that drains
// them): what they select and which notices they show. Every error becomes the status line.

#include <cstddef>

#include "app/app/commands.h"

namespace app::arrange {

void on_clip_to_new_track(app::App& app, const commands::CmdResult& result);
void on_clip_split(app::App& app, const commands::CmdResult& result);
void on_midi_clip_created(app::App& app, const commands::CmdResult& result);
void on_clip_imported(app::App& app, const commands::CmdResult& result);
void on_track_added(app::App& app, const commands::CmdResult& result);
// The reply of removing `count` tracks.
app::ReplyFn on_tracks_removed(std::size_t count);

// "Deleted <n> track(s)  ·  Undo (Ctrl+Z)".
std::string deleted_tracks_text(std::size_t count);

// Sets the arrangement's toast (shown 4 s at the bottom of the lanes).
void show_toast(app::App& app, std::string text);

}  // namespace app::arrange
