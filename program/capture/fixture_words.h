#pragma once
// The fixture words of --select that prepare the demo song by commands and panel states before
// the first frame: a meter and click change, a loop, a multi-selection of tracks, the cut tool
// and crossfade close-ups, an outside plugin on the vocal, the shortcuts overlay, the what's-new
// card, the command palette and the sounds panel. Main thread, from the application's start-up.

#include <string_view>

namespace app::app {
struct App;
struct DemoSong;
}  // namespace app::app

namespace app::capture {

using ::app::app::App;
using ::app::app::DemoSong;

// Prepares the word given with --select (words are compared exactly); a failed command is
// reported as "tembrix: demo <command>: <error>" on standard error and the next step runs.
// Unknown words prepare nothing.
void apply_fixture_word(App& app, std::string_view word, const DemoSong& demo);

// The words that need no demo song, for a run without one: the sounds browser, the device
// picker, the shortcut overlay, the what's-new card, the command palette and the new drum
// pattern. Other words prepare nothing.
void apply_any_run_word(App& app, std::string_view word);

}  // namespace app::capture
