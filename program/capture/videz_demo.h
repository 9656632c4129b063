#pragma once
// The Videz synthesizer's demo: a new "Videz" instrument track with a factory preset and a
// 128-beat clip that suits it (a legato solo phrase, or a slow line of held notes for presets
// that drive the step sequencer), the device then selected. Main thread, start-up.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "app/features/inspector/panels/videz_panel.h"

namespace app::app {
struct App;
}
namespace model {
struct Note;
}

namespace app::capture {

// The preset the words name: the first word that is not empty, "seq" or "browser"; else
// "Berlin Night Train" with "seq", "Long Solo" without.
std::string videz_demo_preset(const std::vector<std::string>& words);

// The clip's notes: 32 held notes of the sequencer line, or the solo phrase 8 times over.
nlohmann::json videz_demo_notes(bool sequencer);

// The panel's preview of a clip's notes: start and length halved (beats read as seconds at
// 120 bpm), only the notes that start within the first 16 s, in clip order.
std::vector<inspector::videz::Preview::Note> videz_preview_notes(const std::vector<model::Note>& notes);

// The clip's length in seconds: 128 beats at the tempo, tempos below 30 bpm taken as 30.
double videz_demo_clip_seconds(double bpm);

// Words: a preset name, "seq" (a sequencer line, the pattern section on its sequencer tab over
// the whole lower row) and "browser" (the panel's preset browser open). Failed commands are
// printed and the next step runs.
void videz_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
