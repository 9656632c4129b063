#pragma once
// The step grid: one MIDI clip as a drum-machine pattern in the lower panel, a row per drum
// sound (drum tracks) or per pitch (other tracks) and a column per step, each cell off or on
// with a velocity; a header with the resolution, the pattern length, the swing, the drum
// machine's kit, the built-in beats and Clear. Every edit rewrites the clip with pattern_set
// (the kit is fx_set); the clip is read back into a pattern every frame. Main thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"
#include "app/features/editors/kit_field.h"
#include "engine/sounds/pattern.h"

namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model
namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views

namespace app::editors {

struct GridStep {
  const char* label;
  double beats;
};
// A scale's intervals above the key by the project's scale name; any other name is major.
struct ScaleSteps {
  const char* name;
  std::vector<int> steps;
};
struct StepGridState;

}  // namespace app::editors

namespace app::pattern_ui {

inline constexpr editors::GridStep GRID_STEPS[] = {
    {"1/8", 0.5}, {"1/16", 0.25}, {"1/32", 0.125}, {"1/8T", 1.0 / 3}, {"1/16T", 1.0 / 6}};

struct StepRow {
  std::uint8_t note = 36;
  std::string label;
  int group = 0;
};

struct PendingPattern {
  std::string clip;
  ::sounds::pattern::Pattern pattern;
  double sent_at = 0;
};
struct CellDrag {
  std::string clip;
  std::size_t row = 0, step = 0;
  std::uint64_t gesture = 0;
  bool decided = false, velocity_mode = false;
  std::uint8_t start_velocity = 0, paint_velocity = 0;
};

void step_grid(const views::ViewIo& io, editors::StepGridState& state, const views::Area& area,
               const model::Track& track, const model::Clip& clip);

// The built-in drum machine's rows, top to bottom.
extern const std::vector<StepRow> DRUM_ROWS;
extern const std::vector<editors::ScaleSteps> SCALE_STEPS;
// The label of each note's row: its name and octave ("C4" for 60).
std::vector<std::string> note_row_names(const std::vector<int>& notes);
bool in_project_scale(const model::Project& project, int note);

// Sets step `step` of the lane of `note` to `velocity`, adding the lane (gate 1) or repeating a
// shorter lane's steps to the pattern's length first.
void set_cell(::sounds::pattern::Pattern& pattern, std::uint8_t note, std::size_t step,
              std::uint8_t velocity);
// One lane as pattern_set takes it: "pitch", "steps" (one velocity a step) and "gate" (null when
// not finite).
nlohmann::json lane_json(const ::sounds::pattern::Lane& lane);

}  // namespace app::pattern_ui

namespace app::editors {

struct StepGridState {
  std::size_t grid = 1;  // index into GRID_STEPS
  std::optional<pattern_ui::PendingPattern> pending;
  std::optional<pattern_ui::CellDrag> drag;
  bool cells_dragging = false;
  std::optional<KitFieldRecord> swing_field;
};

// The rows of a Breaker track, its kit's pads (at most 20, the pads its lanes play first; the
// built-in drum machine's while the kit names none); and the pitch rows of a melodic track
// around its lanes' notes in the project's key and scale (at most 16, high to low).
std::vector<pattern_ui::StepRow> breaker_rows(const model::Track& track,
                                              const std::vector<::sounds::pattern::Lane>& lanes);
std::vector<pattern_ui::StepRow> pitch_rows(const model::Project& project,
                                            const std::vector<::sounds::pattern::Lane>& lanes);
// The pattern_set arguments: lanes with a hit only; "bars" and "gesture" when given.
nlohmann::json pattern_args(const std::string& clip, const ::sounds::pattern::Pattern& pattern,
                            const std::string& grid, std::optional<std::int64_t> bars,
                            std::optional<std::string> gesture);

}  // namespace app::editors
