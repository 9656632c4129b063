#pragma once
// The audio output check of every frame: a failed output is retried once per problem, then
// the no-sound banner says so until the user hides it or the problem changes; and a window
// larger than its screen is maximised on the third frame. Main thread.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace app::shell {
struct FrameInfo;
}

namespace app::app {

struct App;

// The output as the last device report tells it.
struct OutputProblem {
  enum class State { unknown, running, failed } state = State::unknown;
  std::string text;  // what went wrong, for a failed output
};
OutputProblem output_problem(const nlohmann::json& report);

// The identity of the audio state for the usage statistics: the report's current driver,
// sample rate, buffer size and input, and the problem; `props` are the event's values with the
// error kind ("none" when running, "no_device" without any output device).
struct AudioIdentity {
  std::string key;
  std::map<std::string, std::string> props;
};
AudioIdentity audio_identity(const nlohmann::json& report, const OutputProblem& problem);

// Per-run flags of the audio check; the retry and banner flags belong to one problem text.
struct AudioWatch {
  std::string problem;
  bool problem_seen = false;
  bool retry_in_flight = false;
  bool banner_dismissed = false;
  std::uint32_t frames = 0;
};
// A new problem text clears the seen, retry and dismissed flags.
void set_audio_problem(AudioWatch& watch, const std::string& text);

// Whether the window is to be maximised on this frame (the third of a normal run) because
// its inner size does not fit the monitor (wider than it plus 1, or taller than it less 40).
bool needs_fit(std::uint32_t frame, bool capture_run, std::optional<float> monitor_w,
               std::optional<float> monitor_h, float inner_w, float inner_h);

// One frame of the check (capture runs skip it: their screens show the project, not the
// machine's audio). Sends at most one "audio_configure" retry per problem and draws the banner.
void audio_watch_step(App& app, const shell::FrameInfo& frame);

}  // namespace app::app
