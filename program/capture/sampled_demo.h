#pragma once
// The sampled-instrument demo: the synthesised "fixture-bass" written with cover art into an
// instruments folder of its own, loaded on its own track with a 32-beat bass clip, the device
// then selected. Main thread, start-up.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

// Where the demo keeps its instruments when TEMBRIX_INSTRUMENTS_DIR is not set: a folder of
// this user's only, "tembrix-demo-instruments" in $XDG_RUNTIME_DIR, else a fresh private folder
// (mode 0700) in the temporary folder. Empty when none can be made.
std::filesystem::path demo_instruments_dir();

// The program's start, before any thread runs: a sampled demo word ("fx-sampled…",
// "fxwin-sampled…") with TEMBRIX_INSTRUMENTS_DIR unset or empty names the demo's own folder
// there, so the engine and the demo find the instruments in the same place and the environment
// never changes under running threads.
void prepare_sampled_demo(const std::optional<std::string>& select);

// The bass clip's 96 notes: every half beat a walking note, on the even steps a longer one under it.
nlohmann::json sampled_demo_notes();

// Two pictures (a wide hero and a square thumbnail) in the folder's "art" folder and the
// manifest's art record pointing at them; art whose hero picture exists is kept. Failures are
// silent.
void attach_instrument_art(const std::filesystem::path& folder);

// Words: "inst=<name>" loads another instrument, "art=<articulation>" switches articulation,
// "pick" opens the panel's instrument picker, "clip=<seconds>" moves the bass clip.
void sampled_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
