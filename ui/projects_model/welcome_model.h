#pragma once
// The welcome screen's pure side: what its three cards say and offer for the state of the
// audio output and of the starter beat, and how a card's buttons fit its width. The screen
// (app/app/projects/welcome.h) draws these. No toolkit; main thread in practice.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::audio_settings {

// The audio output as the last device report tells it.
struct OutputStatus {
  enum class State { checking, ok, problem };
  State state = State::checking;
  std::string device;      // ok: the output device's name
  double sample_rate = 0;  // ok: Hz
  std::string problem;     // problem: what went wrong
};

}  // namespace app::audio_settings

namespace app::firstrun {

// The text without a trailing " (...)": when it ends with ")" and its last " (" stands after
// the first character, the part before it; otherwise the whole text.
std::string_view strip_paren_suffix(std::string_view text);

}  // namespace app::firstrun

namespace app::projects_ui {

// One button of a card. `style` numbers the project buttons: 0 Primary, 1 Secondary, 3 Ghost.
struct WelcomeButton {
  std::string label;
  std::string id;  // "retry", "audio", "tone", "beat", "sample", "new", "other"
  std::string short_label;
  int style = 1;
};
struct WelcomeCard {
  std::string title;
  std::string description;
  std::vector<WelcomeButton> buttons;
};

// The starter beat as the screen sees it: waiting for its kit (with the download percentage
// when known), and whether a project job runs.
struct BeatState {
  bool pending = false;
  std::optional<unsigned> percent;
  bool job_running = false;
  bool busy() const { return pending || job_running; }
};

// "Make a beat"; "Making your beat…" while a job runs; "Getting the kit… 42%" while waiting.
std::string beat_label(const BeatState& beat);
// The three cards in order: "Check your sound", "Make a beat", "Start your own".
std::array<WelcomeCard, 3> welcome_cards(const audio_settings::OutputStatus& output, const BeatState& beat);
// Whether a button can be pressed: "tone" only with a working output, "retry" while no retry
// runs, "beat" and "sample" while not busy, the others always.
bool welcome_button_enabled(std::string_view id, const audio_settings::OutputStatus& output,
                            bool retry_running, const BeatState& beat);

// Where a card's buttons go: from its left edge + 16, each the label's width + 20 (the short
// label when the long one does not fit the room to 12 before the right edge), 8 apart; a button
// narrower than 40 is left out with those after it. `measure` gives a label's width.
struct PlacedButton {
  std::size_t index = 0;
  float left = 0;
  float width = 0;
  bool short_label = false;
};
std::vector<PlacedButton> place_card_buttons(const WelcomeCard& card, float card_left, float card_right,
                                             const std::function<float(std::string_view)>& measure);

}  // namespace app::projects_ui
