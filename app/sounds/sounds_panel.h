#pragma once
// The sounds browser: the left side panel in which the user finds a sound of the library,
// auditions it, stars it and puts it into the project with one click, a double-click or
// Return. Its data and commands are app/sounds/sound_library.h. Main thread.

#include "app/views/view.h"

namespace app::views {
struct ViewIo;
}

namespace app::sounds {

// The web address of the online sound library, as its texts name it.
inline constexpr const char* k_library_address = "sounds.tembrix.app";

struct SoundsBrowserState;

// Every frame while the panel is open, in `area`: drawn from the snapshot and the browser's own
// record `state` (which the sound library's replies fill); sounds are put to use, auditioned and
// starred through the sound library's requests.
void sounds_panel(const views::ViewIo& io, SoundsBrowserState& state, const views::Area& area);

// The panel's keys: Up and Down move the selection, Return uses the selected sound, Right
// auditions it. `search_focused`: the search field has the keyboard focus.
enum class SoundsKey { up, down, enter, right };
void sounds_key(const views::ViewIo& io, SoundsBrowserState& state, SoundsKey key, bool search_focused);

}  // namespace app::sounds
