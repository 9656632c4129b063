#pragma once
// The piano roll: the notes of one MIDI clip in the lower panel. A header with the grid and the
// quantize and transpose actions, the keys (which audition notes), the note grid where notes
// are drawn, selected, moved, resized and deleted, and below it one lane for velocities or a
// MIDI controller with the clip's chord names. It draws from the newest snapshot and changes
// the clip only by commands; until the snapshot shows an edit it draws what it sent. Main
// thread, once per frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"
#include "engine/model/note.h"

namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model
namespace tempo {
class TempoMap;
}
namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views

namespace app::editors {

enum class GestureMode : std::uint8_t { Move = 0, Resize = 1, Draw = 2, Velocity = 3 };

struct NoteGesture {
  std::vector<model::Note> initial;
  std::vector<model::Note> working;
  double origin_beat = 0;
  std::size_t note_index = 0;
  int origin_pitch = 0;
  GestureMode mode = GestureMode::Move;
};
struct RubberBand {
  Vec2 press;
  std::vector<std::size_t> base;
};
struct PendingNotes {
  std::vector<model::Note> notes;
  std::uint64_t generation = 0;
  double sent_at = 0;
};
struct KeyPreview {
  std::string track;
  int pitch = 0;
  bool operator==(const KeyPreview&) const = default;
};
struct CtlStroke {
  std::vector<CtlPoint> points;
  double last_beat = 0;
};
struct PendingCtl {
  std::vector<CtlPoint> points;
  std::uint8_t controller = 0;
  std::uint64_t generation = 0;
  double sent_at = 0;
};

// The bottom lane's height and the rules between the roll's parts.
inline constexpr float k_roll_lane_h = 56;
inline constexpr Color k_roll_rule = panels::theme::k_line;

// The velocity lane's number in `lane`.
inline constexpr std::uint8_t k_velocity_lane = 255;

struct PianoRollView {
  std::optional<std::string> clip_id;
  double fitted_beats = 0;  // the clip length (beats) the zoom was last fitted to
  double px_per_beat = 60;
  double scroll_beats = 0;
  float top_pitch = 84;
  std::string grid = "1/16";
  std::uint8_t lane = k_velocity_lane;
  std::optional<NoteGesture> gesture;
  std::optional<RubberBand> band;
  std::optional<PendingNotes> pending;
  std::optional<KeyPreview> preview;
  std::optional<CtlStroke> ctl_stroke;
  std::optional<PendingCtl> pending_ctl;
  // The toolkit's drag records of the grid, keys, velocity and controller areas.
  bool grid_drag = false, keys_drag = false, vel_drag = false, ctl_drag = false;
  bool skip_click = false;  // the release after a double-click is no click
};

// The selection the roll shares with the select-all and Delete actions: indices into the
// clip's notes, ascending, and the note-editor focus flag.
struct NoteSelection {
  std::vector<std::size_t>& notes;
  bool& focus;
};

// Draws the roll for `clip` of `track` into `area`.
void piano_roll(const views::ViewIo& io, PianoRollView& view, NoteSelection selection,
                const views::Area& area, const model::Track& track, const model::Clip& clip);

// Sends `notes` as the clip's new notes, made from the clip's notes `from`, and shows them
// until the snapshot has them (or 0.6 s have passed).
void send_notes(const views::ViewIo& io, PianoRollView& view, const model::Clip& clip,
                std::vector<model::Note> notes, const std::vector<model::Note>& from);

// Snapping on absolute beats within the bar the beat lies in (grid `g` beats; g <= 0 snaps
// nothing): down to the grid line at or before, or to the nearest line (the next bar line when
// nearer).
double snap_down(const ::tempo::TempoMap& map, double beat, double g);
double snap_nearest(const ::tempo::TempoMap& map, double beat, double g);

// The grid text in beats (0.25 when it does not read).
double grid_of(const std::string& grid);

// The velocity and controller lane under the grid (piano_lanes.cpp); `shown` is the note list
// drawn this frame, `clip_start_beat` S.
struct RollGeometry {
  Rect r;          // the editor rectangle
  float gl = 0;    // the grid's left edge
  float gt = 0;    // its top
  float gb = 0;    // its bottom
  double s = 0;    // the clip's start beat
  double len = 0;  // its length in beats
  Color colour;    // the clip colour
  float x_of(double beat) const;
  double beat_at(float x) const;
  double px_per_beat = 60, scroll = 0;
};
void roll_lane(const views::ViewIo& io, PianoRollView& view, const std::vector<std::size_t>& selection,
               const RollGeometry& g, const model::Clip& clip, const std::vector<model::Note>& shown);

// The lane labels and controller arguments.
std::string lane_label(std::uint8_t controller);
std::string controller_arg(std::uint8_t controller);

// One frame of a controller stroke at beat `b` (Option: erase only).
void stroke_step(CtlStroke& stroke, double b, double fraction, std::uint8_t controller, bool erase_only);

}  // namespace app::editors
