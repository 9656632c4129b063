#pragma once
// The arrangement's replies over the application object.

#include "app/app/commands.h"
#include "app/features/arrange/arrange_replies.h"

namespace app::app {
struct App;
}

namespace app::arrange {

app::ReplyFn on_tracks_removed(std::size_t count);

void on_clip_imported(app::App& app, const commands::CmdResult& result);

void on_track_added(app::App& app, const commands::CmdResult& result);

// Selects a clip a command just made (its reply runs before the frame takes the snapshot that
// holds it).
void select_new_clip(app::App& app, std::string_view id);

// Sets the arrangement's toast (shown 4 s at the bottom of the lanes).
void show_toast(app::App& app, std::string text);

// Sends `track_add` with the kind ("audio", "instrument" or "bus"); the reply selects it.
void add_track(app::App& app, const char* kind);

}  // namespace app::arrange
