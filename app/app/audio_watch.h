#pragma once
// The audio output check of every frame: the output's status from the last device report, the
// background retry of the audio set-up (automatic once per problem, and on request), the
// no-sound banner while there is a problem, the check row of the audio settings window, and a
// window larger than its screen maximised on the third frame. Main thread.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app/commands.h"

namespace app::shell {
struct FrameInfo;
}
namespace app::views {
struct ViewIo;
}

namespace app::app {

struct App;
struct AudioState;

// The output as the last device report tells it, with the sentence a problem shows.
struct AudioOutputStatus {
  enum class State { unknown, playing, problem } state = State::unknown;
  std::string text;               // what went wrong, for a failed output
  std::string output;             // the open output's name, while running
  std::uint32_t sample_rate = 0;  // the session's sample rate, while running (0: not given)
  bool no_device = false;         // no output device exists at all
  bool silent = false;            // running on the null driver (no sound card): nothing is heard
};
// The status for this run: a screenshot's sample problem in place of the machine's state, else
// the report and the last retry's error.
AudioOutputStatus output_status(const AudioState& audio);
AudioOutputStatus output_status(const App& app);

// The banner's detail line: the problem without a trailing parenthesised part (" (…)" at its end).
std::string banner_detail(std::string_view text);

// The identity of the audio state for the usage statistics: the report's current driver,
// sample rate, buffer size and input, and the problem; `props` are the event's values with the
// error kind ("none" when running, "no_device" without any output device).
struct AudioIdentity {
  std::string key;
  std::map<std::string, std::string> props;
};
AudioIdentity audio_identity(const nlohmann::json& report, const AudioOutputStatus& problem);

// Per-run flags of the audio check: the problem seen last (with the outputs listed then), the
// background retry running, the banner hidden until a retry succeeds, the last device poll.
struct AudioWatch {
  std::string problem;
  bool problem_seen = false;
  bool retry_in_flight = false;
  bool banner_dismissed = false;
  bool was_open = false;  // the audio settings window showed last frame
  // A screenshot run shows the device report's problem only when its fixture made the report
  // (its screens show the project, not the machine's audio); a sample problem always shows.
  bool fixture_report = false;
  double polled_at = 0;
  std::uint32_t frames = 0;
};
// A new problem text (the outputs listed are part of it) clears the seen flag.
void set_audio_problem(AudioWatch& watch, const std::string& text);
// Marks a background retry as running; true when one already was (the caller sends none).
bool take_audio_retry_flag(AudioWatch& watch);
// Hides the no-sound banner until a retry succeeds.
void dismiss_no_sound_banner(AudioWatch& watch);

// Whether the projects home leaves room for the no-sound banner: always when the home is not
// shown or its list is not read yet (`listed` none), else only when it lists at least one
// project. An empty home's first-run card speaks for itself.
bool home_allows_banner(bool home_shown, std::optional<std::size_t> listed);

// Draws the banner `width` points wide with its top-left corner at (x, y); the action word of the
// control clicked this frame: "retry", "settings", "system" or "hide".
std::optional<std::string> no_sound_banner(float x, float y, float width, bool no_device,
                                           std::string_view text, bool retrying);

// Opens the desktop's sound settings (their input side for `microphone`); nothing in a
// screenshot run, and a failure to start them is ignored.
void open_system_sound_settings(bool microphone);

// Whether the window is to be maximised on this frame (the third of a normal run) because
// its inner size does not fit the monitor (wider than it plus 1, or taller than it less 40).
bool needs_fit(std::uint32_t frame, bool capture_run, std::optional<float> monitor_w,
               std::optional<float> monitor_h, float inner_w, float inner_h);

// One frame of the check: the first device report, the retry once per problem, the report asked
// for again when the output closed under it and every 3 s while there is a problem, and the
// banner.
void audio_watch_step(App& app, const shell::FrameInfo& frame);

}  // namespace app::app

namespace app::audio_settings {

// `retry_error`: the error of the last background retry, which names the problem better than
// the report's defaults.
app::AudioOutputStatus output_problem_text(const nlohmann::json& report,
                                           const std::optional<std::string>& retry_error = {});

// The background retry: "audio_configure" with no arguments on a one-shot thread, one at a time;
// nothing under a screenshot's sample problem.
void send_audio_configure(app::App& app);
// Its reply: the error is kept as the problem text (a success clears it and shows the banner
// again for a later problem); the waveform cache goes and the device lists are asked for.
void on_retry_reply(app::App& app, const commands::CmdResult& result);

// The check row of the audio settings window: "Play test sound" while the output plays, else
// "Try again" ("Trying…" while the retry runs); then "Sound settings…", and "Microphone
// privacy…" when the input was refused for privacy (`microphone_privacy`).
// "Play test sound" sends its command; "Try again" asks for the background retry.
void audio_test_panel(const views::ViewIo& io, const app::AudioWatch& watch,
                      const app::AudioOutputStatus& status, bool microphone_privacy);

}  // namespace app::audio_settings
