#pragma once
// The starter of an empty project, drawn over the clip lanes while the project has no tracks:
// a title, five cards that start the song one way each, a field that hands a description to
// the assistant and a hint. Also the result of the starter beat builder. Main thread.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.h"

struct ImDrawList;

namespace app::app {
struct App;
}
namespace app::views {
class AppRequests;
struct ViewIo;
}  // namespace app::views

namespace app::arrange {

// Where the starter's parts go in the lanes rectangle.
struct StarterLayout {
  bool compact = false;  // the lanes are under 330 pt tall
  float cx = 0;
  float title_y = 0;
  float card_width = 0;
  float row_left = 0;
  float card_top = 0;
  float card_height = 0;
  panels::Rect backdrop;
  panels::Rect ask_box;  // the assistant field
};
StarterLayout starter_layout(panels::Rect lanes);

struct StarterCard {
  const char* id;  // the action the card runs
  const char* title;
  int icon;
  const char* description;
};
extern const std::array<StarterCard, 5> k_starter_cards;

struct ArrangeState;

// The "drop" card's file choice: the chosen paths, none when cancelled.
using StarterPickFiles = std::function<std::vector<std::string>()>;

// Draws the starter over `lanes` and handles its clicks. The "drop" card picks files with
// `pick` when given, else through the requests' file chooser (AppRequests::choose_audio_files).
void starter(const views::ViewIo& io, ArrangeState& state, ImDrawList* painter, panels::Rect lanes,
             const StarterPickFiles& pick = {});

// Hands a trimmed-nonempty prompt to the requests' assistant (opening its panel); true when it
// was taken. Without an assistant the prompt stays in its field.
bool starter_ask(views::AppRequests& requests, ArrangeState& state);

// The starter beat builder's result: the new track, its name, the clip to select and the kit
// it plays (its id, "user" or "synth") or waits for (the id of a kit still downloading), or an
// error text. The first made beat records the first-run step "beat_started" with that kit.
struct BeatMade {
  std::string track;
  std::string name;
  std::optional<std::string> clip;
  std::optional<std::string> kit;
  std::optional<std::string> error;
};

}  // namespace app::arrange
