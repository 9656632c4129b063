#pragma once
// Two small pieces of screenshot and self-check runs: the notes-check report (a clip's tune
// state after note edits, after one undo and after a second undo, for a harness to compare),
// and the first-frame decision whether a screenshot shows the no-sound banner with a sample
// device error.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace app::capture {

// The clip's tune state as compact JSON, or "null" when the clip does not exist or has none.
std::string clip_tune_value(engine::Engine& engine, std::string_view clip_id);

// Prints "notes-check after edits: tune = <tune>", undoes, "notes-check after undo:  tune =
// <tune>" (two blanks), undoes again, "notes-check after 2nd undo: tune = <tune>", then
// redoes twice; undo and redo errors are dropped. Main thread, when the last edit's reply
// arrives.
void notes_check(engine::Engine& engine, const std::string& clip_id, std::FILE* out = stdout);

// The device error a no-audio screenshot shows.
extern const char* const k_sample_audio_problem;

// The first frame's run flags, recorded in the usage state under its lock: the run-flags mark,
// the screenshot flag, whether usage events may be queued, and the audio-problem override. The
// override is on only in a screenshot run whose --select text begins with "no-audio" or in
// which $TEMBRIX_SHOT_NO_AUDIO is present (any value, even empty); the usage state's problem
// text then becomes the sample device error. Main thread, once (the caller checks the mark).
void shot_no_audio_fixture(bool screenshot, std::string_view select, bool usage_allowed);

// The zoom a screenshot run asks for in $TEMBRIX_SHOT_ZOOM: the text read whole as a number,
// kept when it lies in 0.5 ... 3.0; anything else asks for none.
std::optional<float> shot_zoom(std::string_view text);

}  // namespace app::capture
