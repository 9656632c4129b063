/*
 * Runs one frame of an editor for a clip's notes: lays out the grid, takes pointer and wheel
 * input, sends edits as commands and paints the result. piano_roll fills the Layout and a RollCtx,
 * then calls the steps in an order that matters, since zoom, scroll and rows must be settled
 * before hit tests and painting use them. A drag edits a copy in view.gesture; on release
 * send_notes sends that list and keeps it in view.pending, which is drawn in place of the clip's
 * notes for a while. Notes count beats from the clip's start, while snapping and the tempo map use
 * absolute beats.
 */
#include "app/features/editors/piano_roll.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/space/note_menus.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/catalog/grid.h"
#include "engine/commands/drums.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::v2;

namespace {

// The painters and hit_note also hold literals that suit an 11 px row (notes 10 px high, text
// centred at 5.5, hits from 0.5 to 10.5), so a new height must be carried through to them.
constexpr float k_row_h = 11;
constexpr float k_keys_w = 54;
constexpr float k_header_h = 28;
// This is 0.62 of k_keys_w (54 * 0.62 = 33.48); change the two together to keep the proportion.
constexpr float k_black_key_w = 33.48f;
constexpr Color k_header = theme::k_panel;
constexpr Color k_grid_fill = theme::rgb(0x1a, 0x1c, 0x1f);
constexpr Color k_keys_fill = theme::rgb(0xc9, 0xcc, 0xd1);
constexpr Color k_black_row = theme::rgb(0x15, 0x16, 0x19);
constexpr Color k_black_key = theme::rgb(0x1c, 0x1d, 0x20);

// The grid picker's choices: the clip editors' note values.
const std::vector<std::string> k_grids(inspector::space::note_values().begin(),
                                       inspector::space::note_values().end());

// Needs p >= 0, since a negative remainder would match nothing. 61 % 12 = 1 is a black key, 60 %
// 12 = 0 is not.
bool black_key(int p) {
  const int s = p % 12;
  return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// The frame's layout of the roll and its mappings.
struct Layout {
  RollGeometry g;
  // The pitch scale's value at the grid's top edge, so the first full row is the pitch below it:
  // with 84, row_top(83) is 84 - 1 - 83 = 0 rows below g.gt.
  float top_pitch = 84;
  float row_top(int pitch) const { return g.gt + k_row_h * (top_pitch - 1 - static_cast<float>(pitch)); }
  // Inverse of row_top: with top_pitch 84, a point 27 px below g.gt gives floor(84 - 2.45) = 81.
  // The clamp keeps a pointer dragged out of the grid on a valid MIDI pitch.
  int pitch_at(float y) const {
    return std::clamp(static_cast<int>(std::floor(top_pitch - (y - g.gt) / k_row_h)), 0, 127);
  }
};

struct NoteBox {
  float xs, xe, top;
};
// Boxes are at least 3 px wide, so a very short note can still be seen and hit: 0.125 beats at 12
// px per beat would be 1.5 px. hit_note and paint_roll_notes share this, which keeps the clickable
// area on the drawn one.
NoteBox box_of(const Layout& l, const model::Note& n) {
  const float xs = l.g.x_of(n.start);
  const float xe = std::max(l.g.x_of(n.start + n.length), xs + 3);
  return {xs, xe, l.row_top(n.pitch)};
}

// The note under a point, tried from the last (drawn on top) to the first, and whether the
// point is on its right edge.
std::optional<std::pair<std::size_t, bool>> hit_note(const Layout& l, const std::vector<model::Note>& notes,
                                                     Vec2 at) {
  // The test comes before the decrement, so the unsigned index reaches 0 and stops without
  // wrapping, and an empty list is skipped.
  for (std::size_t k = notes.size(); k-- > 0;) {
    const NoteBox b = box_of(l, notes[k]);
    // The right edge is the last 5 px, and only on notes wider than 9 px, so that a narrow note
    // can still be grabbed to move it.
    if (at.x >= b.xs - 1 && at.x <= b.xe + 1 && at.y >= b.top + 0.5f && at.y <= b.top + 10.5f)
      return std::pair{k, b.xe - b.xs > 9 && at.x > b.xe - 5};
  }
  return std::nullopt;
}

// A binary search, so sel must be ascending; set_selection keeps it that way.
bool selected(const std::vector<std::size_t>& sel, std::size_t i) {
  return std::binary_search(sel.begin(), sel.end(), i);
}
// Callers may pass indices in any order and with repeats: {4, 1, 4} is stored as {1, 4}.
void set_selection(std::vector<std::size_t>& sel, std::vector<std::size_t> to) {
  std::sort(to.begin(), to.end());
  to.erase(std::unique(to.begin(), to.end()), to.end());
  sel = std::move(to);
}

// The zoom that shows the whole clip (a clip under a beat as one beat).
void fit_zoom(PianoRollView& view, const Layout& l) {
  // Remembers the fitted length, so piano_roll refits when the clip's length changes and otherwise
  // leaves the user's zoom alone.
  view.fitted_beats = l.g.len;
  // Leaves 30 px free at the right: a 990 px grid and 16 beats give 960 / 16 = 60 px per beat.
  // Counting at least one beat also avoids a division by zero.
  view.px_per_beat = std::clamp((l.g.r.right - l.g.gl - 30) / std::max(l.g.len, 1.0), 12.0, 240.0);
}

// Starts the view afresh for another clip. The selection, gesture, band and pending notes hold
// indices into or copies of the previous clip's notes and would act on the wrong ones if kept. The
// edges and length in l.g must be filled in first.
void reset_view(PianoRollView& view, std::vector<std::size_t>& sel, const model::Clip& clip,
                const Layout& l) {
  view.clip_id = clip.id;
  sel.clear();
  view.gesture.reset();
  view.band.reset();
  view.pending.reset();
  fit_zoom(view, l);
  view.scroll_beats = 0;
  double mean = 60;
  if (!clip.notes.empty()) {
    double sum = 0;
    for (const model::Note& n : clip.notes) sum += n.pitch;
    mean = sum / static_cast<double>(clip.notes.size());
  }
  // Puts the mean pitch at mid-height: 20 visible rows and a mean of 64 give 10 + 64 = 74, which
  // shows pitches 54 to 73. piano_roll clamps the value later in the frame.
  view.top_pitch = static_cast<float>((l.g.gb - l.g.gt) / k_row_h * 0.5 + mean);
}

// Lays the header out from left to right with x as the running position, then turns a pressed
// button into one command. `shown` is the length of the list on screen, which can differ from
// clip.notes during an edit.
void paint_header(const views::ViewIo& io, PianoRollView& view, const std::vector<std::size_t>& sel,
                  const Layout& l, const model::Track& track, const model::Clip& clip, std::size_t shown) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect& r = l.g.r;
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.top + k_header_h), col(k_header));
  // The header's last pixel row: the grid and the keys fill from y0 + 28 down.
  const float rule = widgets::hairline_at(r.top + k_header_h - 1);
  p->AddLine(v2(r.left, rule), v2(r.right, rule), col(k_roll_rule));
  const float top = r.top + 3, mid = r.top + 14;
  float x = r.left + 8;
  const std::string title = track.name + "  \u00b7  " + clip.name;
  // The title gets its natural width up to what 520 px for the controls leave over, with 70 px as
  // the least limit: an 800 px header allows 280.
  const float tw = std::min(pw::text_width(title, 11.5f), std::max(r.width() - 520, 70.0f));
  pw::text_clipped(p, {x, mid - 9, x + tw, mid + 9}, title, theme::k_text, 11.5f);
  x += tw + 8;
  if (r.width() > 760) {
    const std::string count = std::to_string(shown) + " notes";
    pw::paint_text(p, pw::k_left_center, count, theme::k_text_dim, {x, mid}, 11.0f);
    x += pw::text_width(count, 11.0f) + 8;
  }
  x += 6;
  pw::paint_text(p, pw::k_left_center, "Grid", theme::k_text_faint, {x, mid}, 10.5f);
  x += pw::text_width("Grid", 10.5f) + 6;
  // One past the last index stands for no match, when view.grid is not among the choices.
  std::size_t current = k_grids.size();
  for (std::size_t i = 0; i < k_grids.size(); ++i)
    if (k_grids[i] == view.grid) current = i;
  if (const auto picked = inspector::panels::kit::dropdown("pr_grid", {x, top, x + 58, top + 22}, k_grids,
                                                           current, theme::k_accent))
    view.grid = k_grids[*picked];
  x += 58 + 8;
  // The order is part of the logic below: indices 0 and 1 quantize, and 2 to 5 pick from k_steps.
  static const std::array<ToolbarItem, 6> k_items{{
      {"Quantize", "Quantize", "Snap note starts to the grid"},
      {"Quantize 50%", "Quantize 50%", "Move note starts halfway to the grid"},
      {"\u221212", "Transpose down an octave", "Transpose down an octave"},
      {"\u22121", "Transpose down a semitone", "Transpose down a semitone"},
      {"+1", "Transpose up a semitone", "Transpose up a semitone"},
      {"+12", "Transpose up an octave", "Transpose up an octave"},
  }};
  const auto chosen = overflow_buttons("clip", k_items, x, top, r.right - 186);
  if (!chosen) return;
  nlohmann::json args{{"clip", clip.id}};
  if (*chosen <= 1) {
    args["grid"] = view.grid;
    if (*chosen == 1) args["strength"] = 0.5;
    io.sink.send("midi_quantize", with_selected_notes(std::move(args), sel));
  } else {
    // Lines up with buttons 2 to 5: "+1" is index 4, and 4 - 2 = 2 picks 1.
    static constexpr int k_steps[] = {-12, -1, 1, 12};
    args["semitones"] = k_steps[*chosen - 2];
    if (!sel.empty()) {
      // Notes picked by hand are moved even on a drum part, as the arrow keys move them.
      args["force"] = true;
    } else if (const auto reasons = commands::drum_reasons(track, clip)) {
      // On drums each pitch is another drum: the whole clip is not moved on one click.
      io.sink.show_status("This clip looks like drums (" + *reasons +
                              "): each pitch is a different drum, so it was not transposed. Select the "
                              "notes to move, then transpose them.",
                          true);
      return;
    }
    io.sink.send("midi_transpose", with_selected_notes(std::move(args), sel));
  }
}

// The rows of the grid and the keys, with the key being auditioned lit.
void paint_rows(const PianoRollView& view, const Layout& l) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const RollGeometry& g = l.g;
  const float x0 = g.r.left, x1 = g.r.right;
  p->AddRectFilled(v2(g.gl, g.gt), v2(x1, g.gb), col(k_grid_fill));
  p->AddRectFilled(v2(x0, g.gt), v2(g.gl, g.gb), col(k_keys_fill));
  // The loop takes in partly visible rows at both ends: top_pitch 84 with 20 rows gives lo = 63
  // and hi = 84, and the clip rectangle cuts off what sticks out.
  const float rows = (g.gb - g.gt) / k_row_h;
  const int lo = std::max(static_cast<int>(std::floor(l.top_pitch - rows - 1)), 0);
  const int hi = std::min(static_cast<int>(std::ceil(l.top_pitch)), 127);
  p->PushClipRect(v2(x0, g.gt), v2(x1, g.gb), true);
  for (int pitch = lo; pitch <= hi; ++pitch) {
    const float y = l.row_top(pitch);
    const int s = pitch % 12;
    if (black_key(pitch)) {
      p->AddRectFilled(v2(g.gl, y), v2(x1, y + k_row_h), col(k_black_row));
      p->AddRectFilled(v2(x0, y), v2(x0 + k_black_key_w, y + k_row_h), col(k_black_key));
    }
    // Painted after the key's own fill and partly transparent, so it tints the key.
    if (view.preview && view.preview->pitch == pitch)
      p->AddRectFilled(v2(x0, y), v2(x0 + (black_key(pitch) ? k_black_key_w : k_keys_w), y + k_row_h),
                       col(g.colour, 191));
    const float rule = widgets::hairline_at(y + k_row_h);  // the row's bottom, on one pixel row
    // C and F are the white keys with another white key directly below them, where no black key
    // marks the border.
    if (s == 0 || s == 5) p->AddLine(v2(x0, rule), v2(g.gl, rule), col(theme::rgb(0x8a, 0x8e, 0x95)));
    if (s == 0) {
      p->AddLine(v2(g.gl, rule), v2(x1, rule), col(theme::rgb(0x2a, 0x2d, 0x32)));
      pw::paint_text(p, pw::k_right_center, note_name(pitch), theme::rgb(0x30, 0x32, 0x36),
                     {g.gl - 4, y + 5.5f}, 8.5f);
    }
  }
  p->PopClipRect();
}

}  // namespace

// scroll is the beat at the grid's left edge: with scroll 2 and 60 px per beat, beat 3 lies at gl
// + 60.
float RollGeometry::x_of(double beat) const { return gl + static_cast<float>((beat - scroll) * px_per_beat); }
// Inverse of x_of, not clamped: a point left of the grid at scroll 0 gives a negative beat, so
// callers that store a start raise it to 0.
double RollGeometry::beat_at(float x) const { return scroll + (x - gl) / px_per_beat; }

void send_notes(const views::ViewIo& io, PianoRollView& view, const model::Clip& clip,
                std::vector<model::Note> notes, const std::vector<model::Note>& from) {
  // The arguments must be built before `notes` is moved into view.pending, or they would be read
  // from an emptied list.
  io.sink.send("midi_notes_set", note_edit_args(clip.id, notes, from));
  // piano_roll compares this generation and time with later snapshots to decide when to drop the
  // list. A further edit replaces it.
  view.pending = PendingNotes{std::move(notes), io.snap.generation, io.snap.frame_time};
}

double grid_of(const std::string& grid) {
  const auto g = commands::grid_beats(grid);
  return g ? *g : 0.25;
}

double snap_down(const ::tempo::TempoMap& map, double beat, double g) {
  // Written as a negation so that a NaN grid also returns the beat unsnapped.
  if (!(g > 0)) return beat;
  const double x = std::max(beat, 0.0);
  // The 1e-9 puts a beat that rounding left a hair under a bar line into the bar starting there;
  // the same margin before floor does this for grid lines.
  const ::tempo::BarPos bar = map.bar_pos(x + 1e-9);
  // Steps count from the bar line, so the grid restarts there: in a bar starting at 4 with g =
  // 0.25, beat 5.3 is 5.2 steps in, which floors to 5 and gives 5.25.
  return bar.start + g * std::floor((x - bar.start) / g + 1e-9);
}

double snap_nearest(const ::tempo::TempoMap& map, double beat, double g) {
  if (!(g > 0)) return beat;
  return map.snap_beat(std::max(beat, 0.0), g);
}

// The grid lines and bar numbers between the grid's left and right edges.
void paint_note_grid_lines(const ::tempo::TempoMap& map, const RollGeometry& g, double grid) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The fallback matters because doubling a step of 0 would never end. Crowded lines are thinned
  // to at least 7 px apart: 0.25 beats at 12 px per beat is 3 px, then 6, then 12, so lines fall
  // one beat apart.
  double step = grid > 0 ? grid : 0.25;
  while (step * g.px_per_beat < 7) step *= 2;
  // Absolute beats, as the map's bars are; g.s is taken off again where x_of needs a beat from the
  // clip's start.
  const double left = g.s + g.beat_at(g.gl), right = g.s + g.beat_at(g.r.right);
  std::int64_t bar = map.bar_pos(std::max(left, 0.0)).bar;
  p->PushClipRect(v2(g.gl, g.gt), v2(g.r.right, g.gb), true);
  for (int guard = 0; guard < 20000; ++guard, ++bar) {
    const double b0 = map.bar_to_beat(bar);
    if (b0 > right) break;
    const ::tempo::Sig sig = map.sig_at_beat(b0 + 1e-9);
    // The bar's length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, with a beat_len of 0.5. The max
    // avoids dividing by a zero denominator.
    const double bl = sig.first * 4.0 / std::max<std::uint32_t>(sig.second, 1);
    const double beat_len = 4.0 / std::max<std::uint32_t>(sig.second, 1);
    // The margin stops short of the next bar's first line, which that bar draws itself. A step as
    // long as the bar or longer leaves just the bar line.
    for (int k = 0; k * step < bl - 1e-7; ++k) {
      const double at = b0 + k * step;
      if (at < left - step || at > right) continue;
      const float x = widgets::hairline_at(g.x_of(at - g.s));
      const double off = k * step;
      const double beats = off / beat_len;
      // Bar lines, whole beats of the signature and the rest get different greys. In 6/8 an offset
      // of 1.5 is 1.5 / 0.5 = 3 beats, a whole beat; 0.25 is half a beat and gets the last grey.
      const Color c = off < 1e-7                                   ? theme::rgb(0x3a, 0x3e, 0x44)
                      : std::abs(beats - std::round(beats)) < 1e-6 ? theme::rgb(0x2a, 0x2d, 0x32)
                                                                   : theme::rgb(0x20, 0x22, 0x26);
      p->AddLine(v2(x, g.gt), v2(x, g.gb), col(c));
      if (k == 0) {
        std::string label = std::to_string(bar + 1);
        if (bar > 0) {
          // The signature is added where it differs from the previous bar's, so the project's
          // first bar shows none.
          const ::tempo::Sig before = map.sig_at_beat(map.bar_to_beat(bar - 1) + 1e-9);
          if (before.first != sig.first || before.second != sig.second)
            label += "  " + std::to_string(sig.first) + "/" + std::to_string(sig.second);
        }
        pw::paint_text(p, pw::k_left_center, label, theme::k_text_faint, {x + 3, g.gt + 7}, 8.5f);
      }
    }
  }
  p->PopClipRect();
}

namespace {

// What every step of one frame of the roll reads: the view, the selection, the layout and the
// clip, its tempo map and the grid step.
struct RollCtx {
  const views::ViewIo& io;
  PianoRollView& view;
  // Holds references, so the steps can change the shared selection and focus flag through a const
  // RollCtx.
  NoteSelection sel;
  const Layout& l;
  const model::Track& track;
  const model::Clip& clip;
  const ::tempo::TempoMap& map;
  double grid;
  const RollGeometry& g() const { return l.g; }
};

// Zoom and scroll over the area below the header.
void roll_zoom_scroll(PianoRollView& view, const RollGeometry& g) {
  const ImGuiIO& in = ImGui::GetIO();
  const Rect below{g.r.left, g.gt, g.r.right, g.r.bottom};
  if (!below.contains({in.MousePos.x, in.MousePos.y}) || !ImGui::IsWindowHovered()) return;
  if (in.KeyCtrl && in.MouseWheel != 0) {
    const double z = std::pow(1.1, static_cast<double>(in.MouseWheel));
    const double old = view.px_per_beat, now = std::clamp(old * z, 6.0, 800.0);
    const float ax = in.MousePos.x;
    view.px_per_beat = now;
    // Keeps the beat under the pointer in place: 120 px into the grid, going from 60 to 66 px per
    // beat adds 2 - 1.82 = 0.18 beats of scroll. The limit at 0 takes precedence, so near the
    // clip's start the beat can shift.
    view.scroll_beats = std::max(view.scroll_beats + (ax - g.gl) / old - (ax - g.gl) / now, 0.0);
  } else {
    const float dx = in.MouseWheelH * 30 + (in.KeyShift ? in.MouseWheel * 30 : 0);
    // Shift turns vertical wheel travel into time scrolling. Without it one wheel unit is 30 px,
    // or 30 / 11 = 2.7 rows; piano_roll clamps top_pitch afterwards.
    const float dy = in.KeyShift ? 0 : in.MouseWheel * 30;
    view.scroll_beats = std::max(view.scroll_beats - dx / view.px_per_beat, 0.0);
    view.top_pitch += dy / k_row_h;
  }
}

// Audition from the keys: at most one note sounds.
void audition_keys(const views::ViewIo& io, PianoRollView& view, const Layout& l, const model::Track& track) {
  const RollGeometry& g = l.g;
  const PointerGesture keys =
      sense_gesture("pr_keys" + track.id, {g.r.left, g.gt, g.gl, g.gb}, view.keys_drag);
  if (keys.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  std::optional<KeyPreview> target;
  // Only y is tested, so a held press can slide sideways off the keys and keep its note, while
  // leaving at the top or bottom ends it.
  if (keys.held && keys.pointer.y >= g.gt && keys.pointer.y <= g.gb)
    target = KeyPreview{track.id, l.pitch_at(keys.pointer.y)};
  if (target == view.preview) return;
  // The old note goes off before the new one goes on, and on the track stored with it, which may
  // not be the current one.
  if (view.preview)
    io.sink.send("note_preview",
                 {{"track", view.preview->track}, {"pitch", view.preview->pitch}, {"on", false}});
  if (target)
    io.sink.send("note_preview",
                 {{"track", target->track}, {"pitch", target->pitch}, {"on", true}, {"velocity", 100}});
  view.preview = target;
}

// A beat (from the clip's start) snapped to the grid, down or to the nearest line, unless
// `snap` is off.
double snapped_rel(const RollCtx& c, double rel, bool down, bool snap) {
  if (!snap) return rel;
  // Grid lines lie on absolute beats, so the clip's start is added for snapping and taken off
  // again. For a clip at beat 0.5 with grid 1, rel 0.7 becomes 1.2, snaps to 1 and returns 0.5.
  const double s = c.g().s;
  return (down ? snap_down(c.map, rel + s, c.grid) : snap_nearest(c.map, rel + s, c.grid)) - s;
}

// A press that starts dragging: on a note it moves or (at its end) resizes the selection, with
// the command key it draws a new note, elsewhere a rubber band.
void roll_drag_start(const RollCtx& c, const PointerGesture& ge) {
  PianoRollView& view = c.view;
  const std::vector<model::Note>& notes = c.clip.notes;
  const RollGeometry& g = c.g();
  const double pb = g.beat_at(ge.press.x);
  if (const auto hit = hit_note(c.l, notes, ge.press)) {
    // Grabbing a note that is already selected keeps the whole selection, so the group moves
    // together; an unselected note replaces it.
    if (!selected(c.sel.notes, hit->first)) set_selection(c.sel.notes, {hit->first});
    view.gesture = NoteGesture{notes,
                               notes,
                               pb,
                               hit->first,
                               c.l.pitch_at(ge.press.y),
                               hit->second ? GestureMode::Resize : GestureMode::Move};
  } else if (ge.cmd) {
    model::Note n;
    // Snapping down can land before a clip that starts off the grid: with g.s = 0.5, grid 1 and a
    // press at 0.2, beat 0.7 snaps to 0, which is -0.5 from the clip's start and is raised to 0.
    n.start = std::max(snap_down(c.map, pb + g.s, c.grid) - g.s, 0.0);
    n.length = c.grid;
    n.pitch = static_cast<std::uint8_t>(c.l.pitch_at(ge.press.y));
    n.velocity = 100;
    // The new note goes at the end of `working` only, so its index is the old size. origin_beat
    // holds its start here, not the press position as when moving or resizing.
    NoteGesture gs{notes, notes, n.start, notes.size(), n.pitch, GestureMode::Draw};
    gs.working.push_back(n);
    set_selection(c.sel.notes, {notes.size()});
    view.gesture = std::move(gs);
  } else {
    view.band = RubberBand{ge.press, ge.shift ? c.sel.notes : std::vector<std::size_t>{}};
  }
}

// The drag in progress: the selected notes moved in time and pitch, resized, or the drawn
// note stretched to the pointer.
void roll_drag_move(const RollCtx& c, const PointerGesture& ge, bool snap) {
  // Positions are worked out from `initial`, not from the last frame's result, so changes do not
  // pile up and a clamped note regains its place when the pointer comes back.
  NoteGesture& gs = *c.view.gesture;
  const double b = c.g().beat_at(ge.pointer.x);
  if (gs.mode == GestureMode::Move && gs.note_index < gs.initial.size()) {
    const model::Note& grabbed = gs.initial[gs.note_index];
    // Only the grabbed note is snapped; the others move by the same d and keep their distance.
    // With the clip at beat 0 and a 0.25 grid, a note at 1.1 pulled by 0.3 reaches 1.4 and snaps
    // to 1.5, so d = 0.4 and a note at 2.3 goes to 2.7.
    const double d = snapped_rel(c, grabbed.start + (b - gs.origin_beat), false, snap) - grabbed.start;
    const int dp = c.l.pitch_at(ge.pointer.y) - gs.origin_pitch;
    for (std::size_t j : c.sel.notes) {
      if (j >= gs.initial.size()) continue;
      gs.working[j].start = std::max(gs.initial[j].start + d, 0.0);
      // Clamped as int before the narrowing cast: pitch 125 with dp = 5 stops at 127.
      gs.working[j].pitch = static_cast<std::uint8_t>(std::clamp(gs.initial[j].pitch + dp, 0, 127));
    }
  } else if (gs.mode == GestureMode::Resize && gs.note_index < gs.initial.size()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const model::Note& grabbed = gs.initial[gs.note_index];
    const double end = grabbed.start + grabbed.length;
    // Here the grabbed note's end is what snaps, and the other selected notes change length by the
    // same amount.
    const double d = snapped_rel(c, end + (b - gs.origin_beat), false, snap) - end;
    for (std::size_t j : c.sel.notes) {
      if (j >= gs.initial.size()) continue;
      // A shrinking note stops at the grid step or 0.125 beats, whichever is smaller.
      gs.working[j].length = std::max(gs.initial[j].length + d, std::min(c.grid, 0.125));
    }
  } else if (gs.mode == GestureMode::Draw && !gs.working.empty()) {
    const double e = snapped_rel(c, b, false, snap);
    // With a start of 1, grid 0.25 and the pointer at 1.6, the end snaps to 1.5 and the length is
    // 0.5. A pointer left of the start still gives one grid step.
    gs.working.back().length = std::max(e, gs.origin_beat + c.grid) - gs.origin_beat;
  }
}

// The rubber band selects the notes it touches, beside those kept with Shift; drawn over the grid.
void roll_band(const RollCtx& c, const PointerGesture& ge, ImDrawList* p, Rect grid_rect) {
  const RollGeometry& g = c.g();
  const Vec2 a = c.view.band->press, q = ge.pointer;
  const Rect box{std::min(a.x, q.x), std::min(a.y, q.y), std::max(a.x, q.x), std::max(a.y, q.y)};
  // Begins again from the base on every call, so a note drops out once the band no longer touches
  // it.
  std::vector<std::size_t> next = c.view.band->base;
  for (std::size_t k = 0; k < c.clip.notes.size(); ++k) {
    const model::Note& n = c.clip.notes[k];
    const float xs = g.x_of(n.start), xe2 = g.x_of(n.start + n.length), top = c.l.row_top(n.pitch);
    if (xs <= box.right && xe2 >= box.left && top <= box.bottom && top + k_row_h >= box.top)
      next.push_back(k);
  }
  set_selection(c.sel.notes, std::move(next));
  p->PushClipRect(v2(grid_rect.left, grid_rect.top), v2(grid_rect.right, grid_rect.bottom), true);
  p->AddRectFilled(v2(box.left, box.top), v2(box.right, box.bottom), col(theme::k_accent, 25), 2);
  widgets::hairline_outline(p, box, col(theme::k_accent, 178), 2);
  p->PopClipRect();
}

// Clicks: a double click removes the note under it or adds one on the grid, a click selects
// (Shift adds or removes), a secondary click removes the note under it.
void roll_clicks(const RollCtx& c, const PointerGesture& ge) {
  const views::ViewIo& io = c.io;
  PianoRollView& view = c.view;
  const model::Clip& clip = c.clip;
  std::vector<std::size_t>& sel = c.sel.notes;
  if (ge.double_clicked && !view.gesture) {
    std::vector<model::Note> next = clip.notes;
    if (const auto hit = hit_note(c.l, clip.notes, ge.pointer)) {
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(hit->first));
      // Removing a note shifts the later indices down by one, so a kept selection would point at
      // other notes.
      sel.clear();
    } else {
      model::Note n;
      n.start = std::max(c.grid * std::floor(c.g().beat_at(ge.pointer.x) / c.grid), 0.0);
      n.length = c.grid;
      n.pitch = static_cast<std::uint8_t>(c.l.pitch_at(ge.pointer.y));
      n.velocity = 100;
      next.push_back(n);
      set_selection(sel, {next.size() - 1});
    }
    send_notes(io, view, clip, std::move(next), clip.notes);
    view.skip_click = true;
  } else if (ge.clicked) {
    // Swallows the click that ends a double click, which would otherwise change the selection on
    // top of the edit just made.
    if (view.skip_click) {
      view.skip_click = false;
    } else if (const auto hit = hit_note(c.l, clip.notes, ge.pointer)) {
      if (ge.shift) {
        std::vector<std::size_t> next = sel;
        if (selected(next, hit->first))
          next.erase(std::find(next.begin(), next.end(), hit->first));
        else
          next.push_back(hit->first);
        set_selection(sel, std::move(next));
      } else {
        set_selection(sel, {hit->first});
      }
    } else {
      sel.clear();
    }
  }
  if (ge.secondary) {
    if (const auto hit = hit_note(c.l, clip.notes, ge.pointer)) {
      std::vector<model::Note> next = clip.notes;
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(hit->first));
      sel.clear();
      send_notes(io, view, clip, std::move(next), clip.notes);
    }
  }
}

// The note grid's gestures.
// `shown`: the notes shown when the frame began.
void roll_gestures(const RollCtx& c, ImDrawList* p, Rect grid_rect, const std::vector<model::Note>* shown) {
  PianoRollView& view = c.view;
  const PointerGesture ge = sense_gesture("pr_grid_area", grid_rect, view.grid_drag);
  if (ge.pressed || ge.held) c.sel.focus = true;
  const bool snap = !ge.alt;
  if (ge.drag_start && !view.gesture) roll_drag_start(c, ge);
  // A velocity drag uses the same view.gesture but is not a grid drag, so this step and the
  // release below leave it alone.
  if (view.grid_drag && view.gesture && view.gesture->mode != GestureMode::Velocity)
    roll_drag_move(c, ge, snap);
  if (view.grid_drag && view.band) roll_band(c, ge, p, grid_rect);
  if (ge.drag_stop) {
    view.band.reset();
    if (view.gesture && view.gesture->mode != GestureMode::Velocity) {
      // Taken out and reset before sending, so the rest of the frame sees no gesture and draws the
      // pending list.
      NoteGesture gs = std::move(*view.gesture);
      view.gesture.reset();
      // A drag that ends where it began sends no command.
      if (gs.working != gs.initial) send_notes(c.io, view, c.clip, std::move(gs.working), gs.initial);
      // The gesture's list is gone: the notes shown are the edit just sent, else the clip's.
      shown = view.pending ? &view.pending->notes : &c.clip.notes;
    }
  }
  roll_clicks(c, ge);
  if (!view.gesture && ge.hovered) {
    const auto hover = hit_note(c.l, *shown, ge.pointer);
    if (hover && hover->second) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  }
}

// The notes: filled by velocity, the selected lighter, named when wide, with their pitch bend
// (or a dot for other expression).
void paint_roll_notes(const RollCtx& c, ImDrawList* p, Rect grid_rect,
                      const std::vector<model::Note>& drawn) {
  const RollGeometry& g = c.g();
  const Color dim = theme::mix(theme::k_window, g.colour, 0.55f);
  const Color bright = toward_white(g.colour, 0.25f);
  const Color outline = theme::mix(g.colour, theme::k_line, 0.6f);
  p->PushClipRect(v2(grid_rect.left, grid_rect.top), v2(grid_rect.right, grid_rect.bottom), true);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const model::Note& n = drawn[k];
    const NoteBox b = box_of(c.l, n);
    if (b.xs > g.r.right || b.xe < g.gl || b.top > g.gb || b.top + k_row_h < g.gt) continue;
    // Selection is matched by position, so the drawn list must keep the clip's order; drags change
    // notes in place and add a new one at the end.
    const bool on = selected(c.sel.notes, k);
    Color fill = theme::mix(dim, bright, static_cast<float>(n.velocity) / 127.0f);
    if (on) fill = toward_white(fill, 0.45f);
    p->AddRectFilled(v2(b.xs, b.top), v2(b.xe, b.top + 10), col(fill), 1);
    // Note edges fall between pixels with the zoom and scroll; the outline keeps to whole ones.
    widgets::hairline_outline(p, {b.xs, b.top, b.xe, b.top + 10},
                              col(on ? theme::rgb(0xf2, 0xf3, 0xf5) : outline), 1);
    if (c.view.px_per_beat > 40 && b.xe - b.xs > 26)
      pw::paint_text(p, pw::k_left_center, note_name(n.pitch), theme::rgb(0, 0, 0, 190),
                     {b.xs + 3, b.top + 5.5f}, 8.0f);
    if (!n.expr) continue;
    const auto& bend = n.expr->bend;
    // A line needs two points, and the length is a divisor below; a note with expression that
    // fails either test gets the dot.
    if (bend.size() >= 2 && n.length > 0) {
      // Starting at 1 keeps bends within 1 at a fixed scale and shrinks larger ones to fit: peaks
      // of 1 and 2 both reach 4.5 px from the middle, a peak of 0.5 reaches 2.25.
      double m = 1;
      for (const auto& [t, v] : bend) m = std::max(m, std::abs(v));
      std::vector<ImVec2> pts;
      for (const auto& [t, v] : bend)
        pts.push_back(v2(b.xs + static_cast<float>(std::clamp(t / n.length, 0.0, 1.0)) * (b.xe - b.xs),
                         b.top + 5.5f - static_cast<float>(10 * 0.45 * v / m)));
      p->AddPolyline(pts.data(), static_cast<int>(pts.size()), IM_COL32_WHITE, 0, 1.5f);
    } else {
      p->AddCircleFilled(v2(b.xe - 4, b.top + 5.5f), 2, IM_COL32_WHITE);
    }
  }
  p->PopClipRect();
}

}  // namespace

void piano_roll(const views::ViewIo& io, PianoRollView& view, NoteSelection sel, const views::Area& area,
                const model::Track& track, const model::Clip& clip) {
  const model::Project& project = io.snap.project;
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  Layout l;
  RollGeometry& g = l.g;
  g.r = area.rect;
  g.gl = g.r.left + k_keys_w;
  g.gt = g.r.top + k_header_h;
  g.gb = g.r.bottom - k_roll_lane_h;
  g.s = map.sec_to_beat(clip.start);
  // Clip times are in seconds. Both ends are converted and subtracted because the tempo may change
  // inside the clip; at a steady 120 bpm, start 2 s and length 4 s give 12 - 4 = 8 beats.
  g.len = map.sec_to_beat(clip.start + clip.length) - g.s;
  g.colour = clip_colour(track);
  // Must run before the zoom and scroll are copied into g. A refit waits for a gesture to end, as
  // a new zoom would shift the beats under the pointer.
  if (view.clip_id != clip.id)
    reset_view(view, sel.notes, clip, l);
  else if (std::abs(g.len - view.fitted_beats) > 1e-6 && !view.gesture)
    fit_zoom(view, l);  // the clip was made longer or shorter: it is shown whole again

  // Which notes are shown: what was sent until the snapshot shows it, else the clip's.
  if (view.pending &&
      (view.pending->generation != io.snap.generation || io.snap.frame_time - view.pending->sent_at > 0.6))
    view.pending.reset();
  const std::vector<model::Note>& shown = view.gesture   ? view.gesture->working
                                          : view.pending ? view.pending->notes
                                                         : clip.notes;

  paint_header(io, view, sel.notes, l, track, clip, shown.size());
  // Read after the header, so a grid picked in this frame already applies.
  const double grid = grid_of(view.grid);
  roll_zoom_scroll(view, g);
  const float rows = (g.gb - g.gt) / k_row_h;
  // At 128, pitch 127 is the top row; at `rows`, pitch 0 is the bottom one. The inner min keeps
  // the lower bound from passing the upper in a pane taller than 128 rows, as std::clamp requires.
  view.top_pitch = std::clamp(view.top_pitch, std::min(rows, 128.0f), 128.0f);
  g.px_per_beat = view.px_per_beat;
  g.scroll = view.scroll_beats;
  // The frame's rows start on whole points (the view keeps its exact place), so rows, notes and
  // their 1-point outlines land on pixel rows; the hit tests use the same rows.
  l.top_pitch = std::round(view.top_pitch * k_row_h) / k_row_h;
  audition_keys(io, view, l, track);
  paint_rows(view, l);
  paint_note_grid_lines(map, g, grid);

  ImDrawList* p = ImGui::GetWindowDrawList();
  const float xe = g.x_of(g.len);
  if (xe < g.r.right) {
    // Shades the time past the clip's end, starting at the grid's edge if the end is scrolled off
    // to the left. Painted before the notes, so it does not darken them.
    p->AddRectFilled(v2(std::max(xe, g.gl), g.gt), v2(g.r.right, g.gb), IM_COL32(0, 0, 0, 110));
    const float end_x = widgets::hairline_at(xe);
    if (xe >= g.gl) p->AddLine(v2(end_x, g.gt), v2(end_x, g.gb), col(theme::k_text_faint));
  }
  const RollCtx c{io, view, sel, l, track, clip, map, grid};
  const Rect grid_rect{g.gl, g.gt, g.r.right, g.gb};
  roll_gestures(c, p, grid_rect, &shown);

  // The notes.
  const std::vector<model::Note>& drawn = view.gesture   ? view.gesture->working
                                          : view.pending ? view.pending->notes
                                                         : clip.notes;
  paint_roll_notes(c, p, grid_rect, drawn);
  roll_lane(io, view, sel.notes, g, clip, drawn);

  // The playhead.
  const double pb = map.sec_to_beat(io.snap.transport.position) - g.s;
  // Painted after the notes and the lane so that it lies over both; a position before the clip
  // draws nothing.
  if (pb >= 0) {
    const float x = widgets::hairline_at(g.x_of(pb));
    p->PushClipRect(v2(g.gl, g.gt), v2(g.r.right, g.r.bottom), true);
    p->AddLine(v2(x, g.gt), v2(x, g.r.bottom), col(theme::k_accent));
    p->PopClipRect();
  }
  // Keeps frames coming while something temporary is shown; pending notes, for one, expire by a
  // time that is checked only when a frame runs.
  if (view.gesture || view.band || view.pending || view.ctl_stroke || view.pending_ctl)
    io.sink.request_repaint();
}

}  // namespace app::editors
