#pragma once
// The sounds browser: the left side panel in which the user finds a sound of the library,
// auditions it, stars it and puts it into the project with one click, a double-click or
// Return. Its data and commands are app/features/sounds/sound_library.h. Main thread.

#include <optional>
#include <string>

#include "app/kit/views/view.h"

namespace app::views {
struct ViewIo;
}

namespace app::sounds_ui {

// The web address of the online sound library, as its texts name it.
inline constexpr const char* k_library_address = "sounds.tembrix.app";

// The browser's own record: the chosen sound, the search text and the filter chip (the Breaker
// panel's pad aim and the scripted runs set them too, through the view), and the search field's
// focus asked for and the selection moved by key this frame (scroll to it).
struct SoundsBrowserState {
  std::optional<std::string> selected;
  std::string search;
  int filter = 0;
  bool focus_search = false;
  bool keyboard_moved = false;
};

// Every frame while the panel is open, in `area`: drawn from the snapshot, the shared sound list
// (`io.shared.sounds`, which the sound library's replies fill) and the browser's own record
// `state`; sounds are put to use, auditioned and starred through the sound library's requests.
void sounds_panel(const views::ViewIo& io, SoundsBrowserState& state, const views::Area& area);

// The panel's keys: Up and Down move the selection, Return uses the selected sound, Right
// auditions it. `search_focused`: the search field has the keyboard focus.
enum class SoundsKey { up, down, enter, right };
void sounds_key(const views::ViewIo& io, SoundsBrowserState& state, SoundsKey key, bool search_focused);

// The sounds slot's view object: it owns the browser's record.
class SoundsView final : public views::View {
 public:
  void draw(const views::ViewIo& io, const views::Area& area) override { sounds_panel(io, record_, area); }

  // The record the browser keeps between frames (the pad aim, the panel's toggle, the folder
  // reply, the screenshot scenes and tests reach it).
  SoundsBrowserState& record() { return record_; }

 private:
  SoundsBrowserState record_;
};

// The sounds browser's view of the application's table (made there when it has none).
SoundsView& sounds_view(views::ViewTable& table);

}  // namespace app::sounds_ui
