/*
 * Builds the welcome screen's cards from the state of the audio output and the starter beat.
 * welcome_cards chooses texts and button ids, welcome_button_enabled answers for those same ids,
 * and place_card_buttons fits a card's buttons into its width. The ids tie the first two together,
 * so a renamed id must change in both.
 */
#include "ui/projects_model/welcome_model.h"

#include <fmt/format.h>

#include <algorithm>

namespace app::firstrun {

std::string_view strip_paren_suffix(std::string_view text) {
  if (!text.ends_with(')')) return text;
  // "No device (code 5)" becomes "No device", and "a (b) (c)" loses just its last part. The result
  // is a view into the caller's text and must not outlive it.
  const std::size_t p = text.rfind(" (");
  if (p == std::string_view::npos || p == 0) return text;
  return text.substr(0, p);
}

}  // namespace app::firstrun

namespace app::projects_ui {

std::string beat_label(const BeatState& beat) {
  // Waiting for the kit wins over a running job when both are set.
  if (beat.pending)
    return beat.percent ? fmt::format("Getting the kit\u2026 {}%", *beat.percent) : "Getting the kit\u2026";
  if (beat.job_running) return "Making your beat\u2026";
  return "Make a beat";
}

std::array<WelcomeCard, 3> welcome_cards(const audio_settings::OutputStatus& out, const BeatState& beat) {
  using S = audio_settings::OutputStatus::State;
  WelcomeCard sound{"Check your sound", {}, {}};
  switch (out.state) {
    case S::checking:
      sound.description = "Looking for your audio output\u2026";
      break;
    case S::ok:
      sound.description = fmt::format(
          "Sound goes to {} at {:.1f} kHz. Play the test sound: you should hear three soft notes.",
          out.device, out.sample_rate / 1000.0);
      break;
    case S::problem:
      sound.description = std::string(firstrun::strip_paren_suffix(out.problem));
      break;
  }
  // While the output is still being checked the card already offers the test sound, which
  // welcome_button_enabled holds back until the state is ok.
  if (out.state == S::problem)
    sound.buttons = {{"Try again", "retry", "Try again", 0},
                     {"Audio settings\u2026", "audio", "Audio\u2026", 1}};
  else
    sound.buttons = {{"Play test sound", "tone", "Test sound", 1},
                     {"Audio settings\u2026", "audio", "Audio\u2026", 3}};
  WelcomeCard make{
      "Make a beat",
      beat.pending ? "Getting the drum kit. Your beat opens as soon as it is here."
                   : "A drum kit and a 4-bar pattern, ready to play. Click the grid to change it.",
      {{beat_label(beat), "beat", "Make a beat", 0}, {"Hear a finished song", "sample", "Hear a song", 3}}};
  WelcomeCard own{
      "Start your own",
      "Begin empty or from a template below. Each project is a folder with its audio and backups.",
      {{"New Project", "new", "New", 1}, {"Open Other\u2026", "other", "Open\u2026", 3}}};
  return {std::move(sound), std::move(make), std::move(own)};
}

bool welcome_button_enabled(std::string_view id, const audio_settings::OutputStatus& out, bool retry_running,
                            const BeatState& beat) {
  if (id == "tone") return out.state == audio_settings::OutputStatus::State::ok;
  if (id == "retry") return !retry_running;
  if (id == "beat" || id == "sample") return !beat.busy();
  // An id not named above counts as enabled.
  return true;
}

std::vector<PlacedButton> place_card_buttons(const WelcomeCard& card, float card_left, float card_right,
                                             const std::function<float(std::string_view)>& measure) {
  std::vector<PlacedButton> out;
  float bx = card_left + 16;
  for (std::size_t i = 0; i < card.buttons.size(); ++i) {
    const float room = card_right - 12 - bx;
    const WelcomeButton& b = card.buttons[i];
    // With a card from 0 to 200, a label 100 wide takes 120 at 16. The next starts at 144 with 44
    // left, so a label of 90 gives way to its short one; if that measures 40, its 60 is cut to 44
    // and still kept.
    const bool use_short = measure(b.label) + 20 > room;
    const float width = std::min(measure(use_short ? b.short_label : b.label) + 20, room);
    if (width < 40) break;
    out.push_back({i, bx, width, use_short});
    bx += width + 8;
  }
  return out;
}

}  // namespace app::projects_ui
