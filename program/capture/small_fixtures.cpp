/*
 * Gathers independent helpers for screenshot and self-check runs. notes_check prints a clip's tune
 * before and after undo steps, reading it through clip_tune_value each time. shot_no_audio_fixture
 * records the run's flags in the shared usage state, and shot_zoom turns text into a zoom factor
 * or nothing.
 */
#include "program/capture/small_fixtures.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/kit/app/usage_state.h"
#include "engine/engine/engine.h"
#include "engine/model/records_codec.h"

namespace app::capture {

// Worded as this desktop's own device errors read: a sample naming another system's sound
// settings and exclusive-mode switch would send the reader to settings this system lacks.
const char* const k_sample_audio_problem =
    "Built-in Audio Analog Stereo is in use by another program. Close that program, or choose another output "
    "in the Audio settings.";

std::string clip_tune_value(engine::Engine& engine, std::string_view clip_id) {
  // The project is held in a local variable because the clip reference below points into it. The
  // pair in `where` is the track index, then the clip index in that track.
  const model::Project p = engine.project();
  const auto where = p.find_clip(clip_id);
  if (!where) return "null";
  const model::Clip& clip = p.tracks[where->first].clips[where->second];
  if (!clip.tune) return "null";
  // As a JSON value: its members in byte order of their keys.
  return model::codec::to_value(*clip.tune).dump();
}

// The project must hold at least two undo steps for the three lines to mean anything. The two
// redos at the end bring back what the undos took away.
void notes_check(engine::Engine& engine, const std::string& clip_id, std::FILE* out) {
  std::fprintf(out, "notes-check after edits: tune = %s\n", clip_tune_value(engine, clip_id).c_str());
  (void)engine.command("undo", nlohmann::json::object());
  std::fprintf(out, "notes-check after undo:  tune = %s\n", clip_tune_value(engine, clip_id).c_str());
  (void)engine.command("undo", nlohmann::json::object());
  std::fprintf(out, "notes-check after 2nd undo: tune = %s\n", clip_tune_value(engine, clip_id).c_str());
  // The report is pushed out before the redos, so a reader at the other end of a pipe need not
  // wait for them.
  std::fflush(out);
  (void)engine.command("redo", nlohmann::json::object());
  (void)engine.command("redo", nlohmann::json::object());
}

void shot_no_audio_fixture(bool screenshot, std::string_view select, bool usage_allowed) {
  const bool override =
      screenshot && (select.starts_with("no-audio") || std::getenv("TEMBRIX_SHOT_NO_AUDIO") != nullptr);
  // `held` must live to the end of the function, since the state is written under that lock.
  const auto held = app::lock_usage_state();
  app::UsageRunState& state = app::usage_state(held);
  state.run_flags_set = true;
  state.screenshot_run = screenshot;
  state.audio_override = override;
  state.events_allowed = usage_allowed;
  // Without the override the problem text keeps its earlier value.
  if (override) state.audio_problem = k_sample_audio_problem;
}

std::optional<float> shot_zoom(std::string_view text) {
  float zoom = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), zoom);
  // The whole text must be used up: "1.5" passes, "1.5x" and " 1.5" do not.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range so that NaN, which from_chars accepts, is turned away too.
  if (!(zoom >= 0.5f && zoom <= 3.0f)) return std::nullopt;
  return zoom;
}

}  // namespace app::capture
