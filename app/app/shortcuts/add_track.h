#pragma once
// New tracks from the keys, the menus and the add-track row: one "track_create" each, whose
// reply selects the track and says what to do next.

#include <string>
#include <string_view>

#include "app/app/commands.h"

namespace app::app {
struct App;
}

namespace app::shortcuts {

// kind: "audio" | "instrument" | "drums" | "bus". The track starts at the playhead's bar when
// stopped (a drum track's starter beat goes there), at 0 while playing; an audio track is
// armed.
void add_track(app::App& app, std::string_view kind);

// The reply of "track_create" for a track of `kind`: selects it and scrolls the tracks to
// their end, then per kind the drum clip and editor, or the status that says what is next.
app::ReplyFn on_track_created(std::string kind);

// The reply of "click_track_add": selects the click track, scrolls the tracks to their end and
// says that it is heard but kept out of the mix.
app::ReplyFn on_click_track_added();

// The reply of "track_duplicate": selects the copy and names it in the status.
app::ReplyFn on_track_duplicated();

// Record at once: stops a take or a count-in that runs; else "record_now" on a thread of its
// own, naming the selected track when nothing is armed and it is an empty audio or instrument
// track (otherwise the engine picks or makes the take track).
void record_now(app::App& app);

// The reply of "record_now": selects a track it made, scrolls the tracks to their end and says
// whether it counts in or records.
app::ReplyFn on_record_started();

}  // namespace app::shortcuts
