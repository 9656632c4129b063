/*
 * Draws a clip as an editable grid of steps and turns edits into "pattern_set" commands. Each
 * frame, step_grid reads the clip's notes back as a pattern, draws the header, completes the
 * geometry, handles the pointer and only then paints the cells, because gestures and painting both
 * need the finished geometry. An edit changes a copy of the shown pattern and sends it whole.
 * StepGridState carries the chosen grid, the running drag and the last sent pattern from frame to
 * frame, so an edit stays visible until the snapshot catches up.
 */
#include "app/features/editors/step_grid.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/theory/key_name.h"
#include "panels/widgets.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
namespace pat = ::sounds::pattern;
using widgets::col;
using widgets::v2;

// Offers the scale notes in a window of 22 semitones around the average lane pitch, plus each
// pitch a lane already uses. An average of 60 gives the window 50 to 71, which is also the window
// of an empty pattern.
std::vector<pattern_ui::StepRow> pitch_rows(const model::Project& project,
                                            const std::vector<pat::Lane>& lanes) {
  int lo = 50;
  if (!lanes.empty()) {
    int sum = 0;
    for (const pat::Lane& l : lanes) sum += l.pitch;
    lo = std::max(sum / static_cast<int>(lanes.size()) - 10, 0);
  }
  std::vector<int> notes;
  for (int n = lo; n <= std::min(lo + 21, 127); ++n)
    if (pattern_ui::in_project_scale(project, n)) notes.push_back(n);
  for (const pat::Lane& l : lanes)
    if (std::find(notes.begin(), notes.end(), l.pitch) == notes.end()) notes.push_back(l.pitch);
  // Highest pitch first, as the top row of the grid; the cut to 16 rows therefore keeps the
  // highest notes.
  std::sort(notes.begin(), notes.end(), std::greater<>());
  if (notes.size() > 16) notes.resize(16);
  const std::vector<std::string> names = pattern_ui::note_row_names(notes);
  std::vector<pattern_ui::StepRow> rows;
  for (std::size_t i = 0; i < notes.size(); ++i)
    rows.push_back({static_cast<std::uint8_t>(notes[i]), names[i], 0});
  return rows;
}

// Asks for the pad names of the pitches in use and turns them into rows. All rows get group 0, as
// the dividers between groups are drawn for the drum machine only.
std::vector<pattern_ui::StepRow> breaker_rows(const model::Track& track,
                                              const std::vector<pat::Lane>& lanes) {
  std::vector<std::uint8_t> notes;
  for (const pat::Lane& l : lanes) notes.push_back(l.pitch);
  const std::optional<std::string> state = track.instrument ? track.instrument->state : std::nullopt;
  std::vector<pattern_ui::StepRow> rows;
  for (auto& [note, name] : inspector::breaker::cached_pads(state, notes, 20))
    rows.push_back({note, std::move(name), 0});
  // A kit that is not on this computer yet (still installing, or missing) names no pads: its
  // notes follow the drum machine's layout, so the grid stays usable until the kit arrives.
  if (rows.empty()) return pattern_ui::DRUM_ROWS;
  return rows;
}

// Builds the arguments of "pattern_set". Lanes without a hit are left out, so a cleared pattern
// sends an empty list, and a lane whose last hit was erased disappears from the command. A swing
// that is not finite is sent as null, and "bars" and "gesture" are present only when the caller
// gives them.
nlohmann::json pattern_args(const std::string& clip, const pat::Pattern& p, const std::string& grid,
                            std::optional<std::int64_t> bars, std::optional<std::string> gesture) {
  nlohmann::json lanes = nlohmann::json::array();
  for (const pat::Lane& l : p.lanes)
    if (std::any_of(l.steps.begin(), l.steps.end(), [](std::uint8_t v) { return v > 0; }))
      lanes.push_back(pattern_ui::lane_json(l));
  nlohmann::json a{{"clip", clip},
                   {"grid", grid},
                   {"length", p.steps},
                   {"swing", std::isfinite(p.swing) ? nlohmann::json(p.swing) : nlohmann::json()},
                   {"lanes", std::move(lanes)}};
  if (bars) a["bars"] = *bars;
  if (gesture) a["gesture"] = *gesture;
  return a;
}

}  // namespace app::editors

namespace app::pattern_ui {

using namespace ::app::editors;

namespace {

constexpr Color k_sg_empty = theme::rgb(0x20, 0x23, 0x27);
constexpr Color k_sg_beat = theme::rgb(0x2a, 0x2e, 0x33);
constexpr Color k_sg_hover = theme::rgb(0x36, 0x3b, 0x42);
constexpr Color k_sg_warn = theme::rgb(0xd9, 0xb8, 0x3c);
constexpr Color k_sg_hit_label = theme::rgb(0xc6, 0xca, 0xd0);

// Reads one cell, with 0 for no hit. A lane shorter than the pattern repeats: with 4 stored steps,
// step 5 reads index 1. The first lane of a pitch decides, as in set_cell, and a missing or empty
// lane reads as 0.
std::uint8_t velocity_at(const pat::Pattern& p, std::uint8_t note, std::size_t step) {
  for (const pat::Lane& l : p.lanes)
    if (l.pitch == note) return l.steps.empty() ? 0 : l.steps[step % l.steps.size()];
  return 0;
}
bool lane_has_hit(const pat::Pattern& p, std::uint8_t note) {
  for (const pat::Lane& l : p.lanes)
    if (l.pitch == note)
      return std::any_of(l.steps.begin(), l.steps.end(), [](std::uint8_t v) { return v > 0; });
  return false;
}

// The accent of hits: the track colour lifted until it reads on the dark cells.
Color hit_accent(const model::Track& track) {
  Color c = clip_colour(track);
  // Brightness from 0 to 1, with green weighing most and blue least.
  const double lum = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
  if (lum < 0.52) {
    // The share of the way to white at which the brightness would reach 0.52: from 0.2 it is 0.32
    // / 0.8 = 0.4, as 0.2 + 0.4 * 0.8 = 0.52. The lower bound of 0.01 keeps the divisor away from
    // 0.
    const double t = std::clamp((0.52 - lum) / std::max(1 - lum, 0.01), 0.0, 0.7);
    c = toward_white(c, static_cast<float>(t));
  }
  return c;
}

// The grid's geometry of one frame.
struct Geometry {
  // The counts start at 1 and must stay at least 1: step_x divides by per_beat and per_bar, and
  // right and cell_at subtract 1 from len and rows, which are unsigned.
  float x0 = 0, top = 0, h = 13, w = 5;
  std::size_t per_beat = 1, per_bar = 1, len = 1, rows = 1;
  // Left edge of a step, with 4 extra pixels after each beat and 4 more after each bar. With x0
  // 100, w 20, 4 steps per beat and 16 per bar, step 5 starts at 100 + 100 + 4 = 204 and step 16
  // at 100 + 320 + 16 + 4 = 440.
  float step_x(std::size_t i) const {
    return x0 + w * static_cast<float>(i) + 4.0f * static_cast<float>(i / per_beat) +
           4.0f * static_cast<float>(i / per_bar);
  }
  float right() const { return step_x(len - 1) + w; }
  float bottom() const { return top + h * static_cast<float>(rows); }
  // Finds the row and step under a point, with 2 pixels of tolerance around the grid; farther out
  // there is no cell. Rows are clamped, so a point in the upper margin still hits row 0.
  std::optional<std::pair<std::size_t, std::size_t>> cell_at(Vec2 q) const {
    if (q.y < top - 2 || q.y > bottom() + 2 || q.x < x0 - 2 || q.x > right() + 2) return std::nullopt;
    const auto row =
        static_cast<std::size_t>(std::clamp(std::floor((q.y - top) / h), 0.0f, static_cast<float>(rows - 1)));
    // The gaps make the steps unevenly spaced, so the step is searched for rather than divided
    // out. In a 4 pixel beat gap the first 2 pixels belong to the step on the left, the rest to
    // the one on the right.
    for (std::size_t i = 0; i < len; ++i)
      if (q.x < step_x(i) + w + 2) return std::pair{row, i};
    return std::pair{row, len - 1};
  }
};

void send_pattern(const views::ViewIo& io, StepGridState& st, const std::string& clip, const pat::Pattern& p,
                  std::optional<std::int64_t> bars, std::optional<std::uint64_t> gesture,
                  const char* grid_label = nullptr) {
  // Without a label of its own the command names the grid now chosen. Commands of one drag carry
  // the same "ui-" gesture text, which ties them together.
  io.sink.send(
      "pattern_set",
      pattern_args(clip, p, grid_label ? grid_label : GRID_STEPS[st.grid].label, bars,
                   gesture ? std::optional<std::string>("ui-" + std::to_string(*gesture)) : std::nullopt));
  // Remembered with its time so that pattern_shown can display the edit before the snapshot
  // contains it. During a drag this is also what the next frame's edit builds on.
  st.pending = PendingPattern{clip, p, io.snap.frame_time};
}

// The built-in beats in menu order, with their lines.
struct BeatRow {
  const char* name;
  const char* about;
};
// Each name must equal the name of a preset in pat::PRESETS, because beat_menu finds the pattern
// by it.
constexpr BeatRow k_beats[] = {
    {"Backbeat", "Kick on 1 and 3, snare on 2 and 4, eighth-note hats"},
    {"Four on the Floor", "Kick on every beat, clap on 2 and 4, off-beat open hats"},
    {"Boom Bap", "Swung sixteenths, lazy kick, hard snare"},
    {"Half-Time", "Snare on 3, room for everything else"},
    {"Trap Hats", "Two bars: sparse kick, clap on 3, rolling hats"},
    {"Shuffle", "Triplet-feel hats over a straight backbeat"},
    {"Breakbeat", "Syncopated kick and ghosted snare"},
    {"Ballad", "Rim on 2 and 4 with a ride"}};

std::string swing_text(double swing) { return fmt::format("{}", swing); }

}  // namespace

// Note, label and group of the drum machine's rows from top to bottom. A divider is drawn wherever
// the group differs from the row before, so rows of one group must stay next to each other.
const std::vector<StepRow> DRUM_ROWS{{36, "Kick", 0},    {38, "Snare", 1},      {39, "Clap", 1},
                                     {37, "Rim", 1},     {42, "Closed Hat", 2}, {46, "Open Hat", 2},
                                     {41, "Low Tom", 3}, {45, "Mid Tom", 3},    {48, "High Tom", 3},
                                     {49, "Crash", 4},   {51, "Ride", 4},       {56, "Perc", 5}};

// Semitones above the root. Major is not listed, because in_project_scale falls back to it for any
// name it does not find here.
const std::vector<ScaleSteps> SCALE_STEPS{
    {"minor", {0, 2, 3, 5, 7, 8, 10}},      {"dorian", {0, 2, 3, 5, 7, 9, 10}},
    {"phrygian", {0, 1, 3, 5, 7, 8, 10}},   {"lydian", {0, 2, 4, 6, 7, 9, 11}},
    {"mixolydian", {0, 2, 4, 5, 7, 9, 10}}, {"chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"major pentatonic", {0, 2, 4, 7, 9}},  {"minor pentatonic", {0, 3, 5, 7, 10}}};

std::vector<std::string> note_row_names(const std::vector<int>& notes) {
  std::vector<std::string> names;
  for (int n : notes) names.push_back(note_name(n));
  return names;
}

// Tells whether a note belongs to the project's key and scale, in any octave.
bool in_project_scale(const model::Project& project, int note) {
  int root = 0;
  for (int i = 0; i < 12; ++i)
    if (project.key == theory::k_sharp_names[static_cast<std::size_t>(i)]) root = i;
  static const std::vector<int> k_major{0, 2, 4, 5, 7, 9, 11};
  const std::vector<int>* steps_of = &k_major;
  for (const ScaleSteps& row : SCALE_STEPS)
    if (project.scale == row.name) steps_of = &row.steps;
  const std::vector<int>& steps = *steps_of;
  // The second modulo keeps notes below the root in 0 to 11: note 2 with root 9 gives -7, then 5.
  // Note 60 with root 9 gives 3, which is in minor, while note 61 gives 4, which is not.
  const int rel = ((note - root) % 12 + 12) % 12;
  return std::find(steps.begin(), steps.end(), rel) != steps.end();
}

// Writes one velocity into a pattern, 0 erasing the hit, and creates the pitch's lane when there
// is none. It changes only the pattern passed in; sending it is the caller's part.
void set_cell(pat::Pattern& pattern, std::uint8_t note, std::size_t step, std::uint8_t velocity) {
  const std::size_t len = std::max<std::size_t>(pattern.steps, 1);
  auto it = std::find_if(pattern.lanes.begin(), pattern.lanes.end(),
                         [&](const pat::Lane& l) { return l.pitch == note; });
  if (it == pattern.lanes.end()) {
    pattern.lanes.push_back({note, std::vector<std::uint8_t>(len, 0), 1.0});
    // push_back may move the lanes in memory, so the iterator is taken anew.
    it = pattern.lanes.end() - 1;
  }
  // A short lane is written out to the full length before the edit, otherwise one change would
  // show up in every repeat. A lane {100, 0, 0, 0} in 16 steps becomes hits at 0, 4, 8 and 12, and
  // erasing step 4 then leaves the other three.
  if (it->steps.size() < len) {
    std::vector<std::uint8_t> grown(len, 0);
    if (!it->steps.empty())
      for (std::size_t j = 0; j < len; ++j) grown[j] = it->steps[j % it->steps.size()];
    it->steps = std::move(grown);
  }
  // A step beyond the lane is ignored.
  if (step < it->steps.size()) it->steps[step] = velocity;
}

// One lane as JSON, with a gate that is not finite written as null.
nlohmann::json lane_json(const pat::Lane& l) {
  return {{"pitch", static_cast<int>(l.pitch)},
          {"steps", std::vector<int>(l.steps.begin(), l.steps.end())},
          {"gate", std::isfinite(l.gate) ? nlohmann::json(l.gate) : nlohmann::json()}};
}

namespace {

// What every part of one frame of the grid reads: the clip as a pattern, the rows and colours.
struct StepFrame {
  // The references are borrowed for a single call of step_grid, so a StepFrame must not be kept
  // beyond it.
  const views::ViewIo& io;
  StepGridState& st;
  const views::Area& area;
  const model::Track& track;
  const model::Clip& clip;
  ImDrawList* p;
  float left, top, right, bottom;
  const model::Project& project;
  bool drum_machine, drum_track;
  std::int64_t clip_bars;
  double step;
  pat::Read read;
  // The pattern as it stood at the start of the frame. Edits copy it and leave it unchanged.
  pat::Pattern shown;
  // The step counts are set before the header is drawn; the positions and cell sizes follow in
  // geometry_ruler_playhead.
  Geometry g;
  std::vector<StepRow> rows;
  Color accent, hit_bg, loud;
  // The velocity a drag is setting, drawn over the cells once they are painted.
  std::optional<std::uint8_t> velocity_readout = std::nullopt;
};

// What the header's controls ask to send once the frame is drawn.
struct StepSend {
  // Empty when no control asked for a pattern, in which case the other two fields are not used
  // either.
  std::optional<pat::Pattern> pattern;
  std::optional<std::int64_t> bars;
  const char* grid = nullptr;
};

// The clip read back as a pattern (or the pattern last sent, until the snapshot shows it).
pat::Pattern pattern_shown(const views::ViewIo& io, StepGridState& st, const model::Clip& clip,
                           const pat::Read& read, double step) {
  pat::Pattern shown = read.pattern;
  if (st.pending) {
    // The sent pattern is shown only for its own clip, while a drag runs or for 0.35 of frame time
    // after sending, and only on the grid it was made for. A different step width would put its
    // hits in the wrong columns.
    const bool show = st.pending->clip == clip.id &&
                      (st.drag || io.snap.frame_time - st.pending->sent_at < 0.35) &&
                      std::abs(st.pending->pattern.step - step) < 1e-9;
    if (show)
      shown = st.pending->pattern;
    else if (!st.drag)
      st.pending.reset();
  }
  return shown;
}

// The length's segments (1, 2 or 4 bars): a new length repeats what the lanes hold to fill it.
void length_segments(const StepFrame& f, float x, float ctop, StepSend& send) {
  const Geometry& g = f.g;
  static const std::array<std::string, 3> k_lengths{"1 bar", "2", "4"};
  // Rounded to whole bars, so 16 steps at 16 per bar are 1 bar. A length such as 3 bars has no
  // segment and yields 3, one past the last index.
  const std::int64_t bars = std::max<std::int64_t>(std::llround(static_cast<double>(g.len) / g.per_bar), 1);
  const std::uint32_t lit = bars == 1 ? 0 : bars == 2 ? 1 : bars == 4 ? 2 : 3;
  const auto chosen = inspector::panels::segmented("steps_len", {x, ctop, x + 96, ctop + 20}, k_lengths, lit,
                                                   theme::k_accent);
  if (!chosen) return;
  const std::int64_t b = *chosen == 0 ? 1 : *chosen == 1 ? 2 : 4;
  pat::Pattern next = f.shown;
  const std::size_t n = static_cast<std::size_t>(b) * g.per_bar;
  for (pat::Lane& l : next.lanes) {
    // Steps stored beyond the shown length are not carried over. Going from 16 to 32 steps, step
    // 20 copies step 4; going from 32 to 16, the first 16 remain.
    const std::size_t keep = std::min(l.steps.size(), g.len);
    std::vector<std::uint8_t> grown(n, 0);
    if (keep > 0)
      for (std::size_t j = 0; j < n; ++j) grown[j] = l.steps[j % keep];
    l.steps = std::move(grown);
  }
  next.steps = static_cast<std::uint32_t>(n);
  send.pattern = std::move(next);
  // The clip is never asked to shrink: 1 bar chosen in a 4 bar clip sends 4, and the pattern
  // repeats, while 4 bars chosen in a 2 bar clip sends 4 and lengthens it.
  send.bars = std::max(b, f.clip_bars);
}

// The swing field: a drag is one undo step, sent as it moves. Returns the x after it.
float swing_field(const StepFrame& f, float x, float ctop, float cmid) {
  const views::ViewIo& io = f.io;
  StepGridState& st = f.st;
  const Rect cap = pw::caps(f.p, pw::k_left_center, "SWING", theme::k_text_faint, {x, cmid});
  const Rect field{cap.right + 6, ctop, cap.right + 60, ctop + 20};
  if (const auto report = kit_field(st.swing_field, "steps_swing", field, inspector::units::k_plain, false,
                                    f.shown.swing, 50, 75, io.snap.frame_time)) {
    pat::Pattern next = f.shown;
    // Whole percents only, so 61.6 is sent as 62.
    next.swing = std::clamp(std::round(report->first), 50.0, 75.0);
    // The field's gesture keeps the whole drag one undo step.
    io.sink.send("pattern_set",
                 pattern_args(f.clip.id, next, GRID_STEPS[st.grid].label, std::nullopt, report->second));
    // This path does not go through send_pattern, so it has to record the pending pattern itself;
    // without it the field would jump back to the snapshot's swing.
    st.pending = PendingPattern{f.clip.id, next, io.snap.frame_time};
  }
  const widgets::Response tip = widgets::sense("swing_tip", field);
  hover_tooltip(tip.hovered, "Swing", "50 is straight, 66 is a triplet feel. It delays every second step.");
  return field.left + 66;
}

// The drum machine's kit.
void kit_dropdown(const StepFrame& f, float x, float ctop) {
  // The instrument is used without a check, so this may be called only for a track that has one.
  // The header ensures it by asking for the drum machine first.
  const model::Track& track = f.track;
  static const std::array<std::string, 4> k_kits{"Studio", "Deep", "Electro", "Dusty"};
  const auto kit_param = track.instrument->params.find("kit");
  // A missing parameter means the first kit. A stored value is rounded and held within the list,
  // so 2.6 selects index 3 and 7 does too.
  const std::size_t kit =
      kit_param == track.instrument->params.end()
          ? 0
          : static_cast<std::size_t>(std::clamp(std::llround(kit_param->second), 0ll, 3ll));
  if (const auto picked = inspector::panels::kit::dropdown("steps_kit", {x, ctop, x + 78, ctop + 20}, k_kits,
                                                           kit, theme::k_accent))
    f.io.sink.send("fx_set",
                   {{"target", track.id}, {"plugin", track.instrument->id}, {"params", {{"kit", *picked}}}});
}

// The rows of the built-in beats menu: a chosen beat goes into `send` (sent without "bars"),
// and the grid becomes "1/16".
void beat_menu(StepSend& send, std::size_t& grid) {
  const auto presets = pat::PRESETS;
  for (const BeatRow& beat : k_beats)
    if (widgets::menu_item(beat.name, 21, beat.name, beat.about, {})) {
      for (const pat::Preset& preset : presets)
        if (preset.name == beat.name) send.pattern = pat::Pattern::from_preset(preset);
      // Index 1 is "1/16" in the header's list. The grid has to change together with the pattern,
      // because pattern_shown drops a pending pattern whose step differs from the grid's.
      grid = 1;
      send.grid = "1/16";
    }
}

// A drum track's built-in beats menu and the button that empties every lane.
void beats_and_clear(const StepFrame& f, float x, float ctop, StepSend& send) {
  const widgets::Response beats = widgets::sense("steps_beats", {x, ctop, x + 74, ctop + 20});
  widgets::paint_chip(beats, "Beats", false, theme::k_accent);
  if (beats.clicked) ImGui::OpenPopup("steps_beat_menu");
  ImGui::SetNextWindowPos(v2(x, ctop + 22));
  ImGui::SetNextWindowSizeConstraints(ImVec2(250, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (::app::widgets::begin_popup("steps_beat_menu")) {
    beat_menu(send, f.st.grid);
    ImGui::EndPopup();
  }
  const widgets::Response clear = widgets::sense("steps_clear", {x + 80, ctop, x + 128, ctop + 20});
  widgets::paint_chip(clear, "Clear", false, theme::k_accent);
  widgets::hover_text(clear, "Empty every lane (one undo step)");
  if (clear.clicked) {
    // Starting from the shown pattern keeps its length and swing; only the lanes go.
    pat::Pattern next = f.shown;
    next.lanes.clear();
    send.pattern = std::move(next);
  }
}

// The header: the title, then the grid, the length, the swing, the kit and the beats, each
// while it fits.
StepSend header(StepFrame& f) {
  ImDrawList* p = f.p;
  const float left = f.left, top = f.top, right = f.right, bottom = f.bottom;
  p->AddRectFilled(v2(left, top), v2(right, bottom), col(theme::k_window));
  p->AddRectFilled(v2(left, top), v2(right, top + 58), col(theme::k_panel));
  // The header's rule on the band's own last pixel row.
  const float rule = widgets::hairline_at(top + 57);
  p->AddLine(v2(left, rule), v2(right, rule), col(theme::k_line));
  pw::text_clipped(p, {left + 10, top, right - 190, top + 29}, f.track.name + " \u00b7 " + f.clip.name,
                   theme::k_text, 12.5f);
  // The controls fill this in, and step_grid sends it after painting.
  StepSend send;
  float x = left + 10;
  const float R = right - 8, ctop = top + 32, cmid = top + 42;
  // Each control is drawn only if its width fits before R. One that does not fit leaves x in
  // place, so a narrower one may still take the spot: the kit needs 82 pixels where the swing
  // needs 110.
  if (x + 100 < R) {
    const Rect cap = pw::caps(p, pw::k_left_center, "GRID", theme::k_text_faint, {x, cmid});
    // The index chosen here also selects the entry of GRID_STEPS, so both lists must keep the same
    // order.
    static const std::array<std::string, 5> k_labels{"1/8", "1/16", "1/32", "1/8T", "1/16T"};
    const float dl = cap.right + 6;
    if (const auto picked = inspector::panels::kit::dropdown("steps_grid", {dl, ctop, dl + 58, ctop + 20},
                                                             k_labels, f.st.grid, theme::k_accent)) {
      f.st.grid = *picked;
      // A pattern sent for the old grid has another step width. The new grid reaches the cells on
      // the next frame, as this frame's step was read before the header.
      f.st.pending.reset();
    }
    x = dl + 70;
  }
  float swing_x = x;
  if (x + 100 < R) {
    length_segments(f, x, ctop, send);
    swing_x = x + 108;
  }
  x = swing_x;
  if (x + 110 < R) x = swing_field(f, x, ctop, cmid);
  if (f.drum_machine && x + 82 < R) {
    kit_dropdown(f, x, ctop);
    x += 90;
  }
  if (f.drum_track && x + 126 < R) beats_and_clear(f, x, ctop, send);
  return send;
}

// The grid's geometry, ruler and playhead. Returns the step playing, while the clip plays.
std::optional<std::size_t> geometry_ruler_playhead(StepFrame& f) {
  ImDrawList* p = f.p;
  Geometry& g = f.g;
  const views::ViewIo& io = f.io;
  const model::Clip& clip = f.clip;
  const float left = f.left, top = f.top, right = f.right, bottom = f.bottom;
  const float W = f.drum_track ? 104 : 58;
  g.rows = std::max<std::size_t>(f.rows.size(), 1);
  // The rows share the height left under the header, less 48 pixels for the ruler and the info
  // line. A height of 400 with 12 rows gives 293 / 12, about 24.4 pixels.
  g.h = std::clamp((bottom - (top + 59) - 48) / static_cast<float>(g.rows), 13.0f, 30.0f);
  // The gaps that step_x adds are taken off before dividing. A width of 600 with W 104 and 16
  // steps in 4 beats and 1 bar leaves 456 pixels, 28.5 per step. At the lower limit of 5 a long
  // pattern can run past the right edge.
  g.w = std::clamp((right - left - W - 20 - 4.0f * static_cast<float>(g.len / g.per_beat) -
                    4.0f * static_cast<float>(g.len / g.per_bar)) /
                       static_cast<float>(g.len),
                   5.0f, 46.0f);
  g.x0 = left + W + 8;
  g.top = top + 83;
  for (std::size_t i = 0; i < g.len; i += g.per_beat) {
    // A single bar numbers its beats alone. Longer patterns show bar and beat: step 24 at 16 per
    // bar and 4 per beat is "2.3".
    const std::string label = g.per_bar >= g.len ? std::to_string(i / g.per_beat + 1)
                                                 : std::to_string(i / g.per_bar + 1) + "." +
                                                       std::to_string((i % g.per_bar) / g.per_beat + 1);
    pw::paint_text(p, pw::k_left_center, label, i % g.per_bar == 0 ? theme::k_text_dim : theme::k_text_faint,
                   {g.step_x(i) + 1, top + 71}, 9.5f);
  }
  std::optional<std::size_t> playing;
  const double into = io.snap.transport.position - clip.start;
  if ((io.snap.transport.playing || io.snap.transport.recording) && into >= 0 && into < clip.length) {
    // Steps are measured in beats, so the position goes through the tempo map; elapsed time alone
    // would drift from the grid when the tempo changes inside the clip.
    const ::tempo::TempoMap map = ::tempo::map_of(f.project);
    const double beats = map.sec_to_beat(io.snap.transport.position) - map.sec_to_beat(clip.start);
    // The remainder follows the repeats of a pattern shorter than its clip: 5.25 beats at a step
    // of 0.25 is step 21, shown as step 5 of 16.
    playing = static_cast<std::size_t>(std::floor(beats / f.step)) % g.len;
    p->AddRectFilled(v2(g.step_x(*playing), g.top - 4), v2(g.step_x(*playing) + g.w - 1, g.top - 2),
                     col(theme::k_accent));
    // Keeps frames coming so the playhead moves without any input.
    io.sink.request_repaint();
  }
  return playing;
}

// A held drag on a cell: up and down sets the hit's velocity (shown above it), sideways paints
// (or erases) the cells it crosses in its row.
void drag_cells(StepFrame& f, CellDrag& d, const PointerGesture& ge) {
  const Geometry& g = f.g;
  const std::uint8_t note = f.rows[d.row].note;
  // The shown pattern already holds the drag's earlier edits through st.pending, so cells painted
  // before stay painted when the pointer turns back.
  pat::Pattern next = f.shown;
  const float dx = ge.pointer.x - ge.press.x, dy = ge.pointer.y - ge.press.y;
  // Velocity mode needs a drag that began on a hit and moved more than 4 pixels, mainly up or
  // down. Once entered it holds until release, and a drag that has begun painting cannot enter it.
  if (d.velocity_mode ||
      (!d.decided && d.start_velocity != 0 && std::abs(dy) > std::abs(dx) && std::abs(dy) > 4)) {
    // Each pixel is worth 0.9: from 100, 20 pixels up give 118 and 50 down give 55. The lower
    // limit is 1, so lowering a hit cannot erase it.
    const auto v =
        static_cast<std::uint8_t>(std::clamp<long>(std::lround(d.start_velocity - 0.9 * dy), 1, 127));
    // Sends only when the value changes, not on every frame the button is held.
    if (velocity_at(next, note, d.step) != v) {
      set_cell(next, note, d.step, v);
      send_pattern(f.io, f.st, f.clip.id, next, std::nullopt, d.gesture);
    }
    f.velocity_readout = v;
    d.decided = d.velocity_mode = true;
  } else {
    // The height is fixed to the middle of the starting row, so drifting up or down does not
    // change rows. Beyond the left or right edge the starting step is used.
    const auto at = g.cell_at({ge.pointer.x, g.top + (static_cast<float>(d.row) + 0.5f) * g.h});
    const std::size_t s = at ? at->second : d.step;
    if (s != d.step || d.decided || std::abs(dx) > 3) {
      bool changed = false;
      // Covers the whole span from the starting step to the pointer, so a fast movement skips no
      // cell. Painting fills only empty cells, which preserves the velocities of hits already
      // there.
      for (std::size_t i = std::min(s, d.step); i <= std::max(s, d.step); ++i) {
        const std::uint8_t v = velocity_at(next, note, i);
        if (d.paint_velocity > 0 && v == 0) {
          set_cell(next, note, i, d.paint_velocity);
          changed = true;
        } else if (d.paint_velocity == 0 && v > 0) {
          set_cell(next, note, i, 0);
          changed = true;
        }
      }
      if (changed) send_pattern(f.io, f.st, f.clip.id, next, std::nullopt, d.gesture);
      // From here on the release no longer toggles the starting cell.
      d.decided = true;
    }
  }
  f.io.sink.request_repaint();
}

// Cell gestures: a press starts a drag, a release that never moved toggles the cell (Shift
// accents, Alt softens), a secondary click clears a hit. Returns the cell under the pointer.
std::optional<std::pair<std::size_t, std::size_t>> cell_gestures(StepFrame& f) {
  StepGridState& st = f.st;
  const Geometry& g = f.g;
  const model::Clip& clip = f.clip;
  const std::vector<StepRow>& rows = f.rows;
  const Rect cells{g.x0 - 2, g.top - 2, g.right() + 2, g.bottom() + 2};
  const PointerGesture ge = sense_gesture("steps_cells" + clip.id, cells, st.cells_dragging);
  // Velocity of a new hit; Shift wins when both keys are held.
  const std::uint8_t m = ge.shift ? 122 : ge.alt ? 58 : 100;
  const std::optional<std::pair<std::size_t, std::size_t>> hovered =
      ge.hovered ? g.cell_at(ge.pointer) : std::nullopt;
  // The stored row is an index into this frame's rows, so a drag ends without an edit when its
  // clip is no longer the one shown or its row is gone.
  if (st.drag && (st.drag->clip != clip.id || st.drag->row >= rows.size())) st.drag.reset();
  if (ge.pressed && !st.drag)
    if (const auto at = g.cell_at(ge.press); at && at->first < rows.size()) {
      // The first cell decides for the whole drag: an empty one makes it paint with m, a hit makes
      // it erase.
      const std::uint8_t v = velocity_at(f.shown, rows[at->first].note, at->second);
      st.drag = CellDrag{clip.id, at->first, at->second, pw::next_gesture(),
                         false,   false,     v,          static_cast<std::uint8_t>(v == 0 ? m : 0)};
    }
  if (st.drag) {
    CellDrag& d = *st.drag;
    if (ge.held) {
      drag_cells(f, d, ge);
    } else {
      if (!d.decided) {
        pat::Pattern next = f.shown;
        const std::uint8_t note = rows[d.row].note;
        const std::uint8_t v = velocity_at(next, note, d.step);
        const bool modifier = ge.shift || ge.alt;
        // A plain click on a hit removes it. With Shift, a hit of 100 becomes 122, and a second
        // Shift click removes it because it already has that velocity. An empty cell gets m.
        set_cell(next, note, d.step, v > 0 && (!modifier || v == m) ? 0 : m);
        send_pattern(f.io, st, clip.id, next, std::nullopt, d.gesture);
      }
      st.drag.reset();
    }
  }
  if (ge.secondary)
    if (const auto at = g.cell_at(ge.pointer); at && at->first < rows.size()) {
      const std::uint8_t note = rows[at->first].note;
      // An empty cell sends nothing, which avoids a command without effect.
      if (velocity_at(f.shown, note, at->second) > 0) {
        pat::Pattern next = f.shown;
        set_cell(next, note, at->second, 0);
        send_pattern(f.io, st, clip.id, next, std::nullopt, std::nullopt);
      }
    }
  return hovered;
}

// Rows and cells: each row's label, then its cells (a hit's bar as tall as its velocity).
void rows_and_cells(const StepFrame& f, const pat::Pattern& drawn,
                    const std::optional<std::pair<std::size_t, std::size_t>>& hovered,
                    std::optional<std::size_t> playing) {
  ImDrawList* p = f.p;
  const Geometry& g = f.g;
  const std::vector<StepRow>& rows = f.rows;
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    const StepRow& row = rows[ri];
    const float rt = g.top + g.h * static_cast<float>(ri);
    if (f.drum_machine && ri > 0 && row.group != rows[ri - 1].group)
      p->AddLine(v2(f.left + 8, widgets::hairline_at(rt - 1)), v2(g.right(), widgets::hairline_at(rt - 1)),
                 col(theme::k_divider));
    const Color lc = hovered && hovered->first == ri ? theme::k_text
                     : lane_has_hit(drawn, row.note) ? k_sg_hit_label
                                                     : theme::k_text_faint;
    pw::text_clipped(p, {f.left + 12, rt, g.x0 - 8, rt + g.h}, row.label, lc, g.h < 16 ? 10.0f : 11.5f);
    for (std::size_t i = 0; i < g.len; ++i) {
      const float cx = g.step_x(i);
      const Rect cell{cx, rt + 1, cx + g.w - 1, rt + g.h - 1};
      // Cells right of or below the visible area are not painted.
      if (cell.left > f.area.clip.right || cell.top > f.area.clip.bottom) continue;
      const std::uint8_t v = velocity_at(drawn, row.note, i);
      const bool hot = hovered && hovered->first == ri && hovered->second == i;
      if (v == 0) {
        p->AddRectFilled(v2(cell.left, cell.top), v2(cell.right, cell.bottom),
                         col(hot                   ? k_sg_hover
                             : i % g.per_beat == 0 ? k_sg_beat
                                                   : k_sg_empty),
                         2);
      } else {
        p->AddRectFilled(v2(cell.left, cell.top), v2(cell.right, cell.bottom), col(f.hit_bg), 2);
        // The bar has a minimum of 12 percent so that soft hits stay visible: velocity 100 fills
        // about 79 percent of the cell, velocity 5 is raised from 4 to 12.
        const float fr = std::min(std::max(v / 127.0f, 0.12f), 1.0f);
        // The louder colour starts at 112, so a Shift click's 122 gets it and a plain 100 does
        // not.
        Color bar = v >= 112 ? f.loud : f.accent;
        if (hot) bar = toward_white(bar, 0.15f);
        p->AddRectFilled(v2(cell.left, cell.bottom - fr * cell.height()), v2(cell.right, cell.bottom),
                         col(bar), 2);
      }
      if (playing && *playing == i)
        widgets::hairline_outline(p, cell, col(theme::k_accent, v > 0 ? 242 : 102), 2);
    }
  }
}

// The info line and the hovered hit's velocity.
void info_line(const StepFrame& f, const pat::Pattern& drawn,
               const std::optional<std::pair<std::size_t, std::size_t>>& hovered) {
  const Geometry& g = f.g;
  const model::Clip& clip = f.clip;
  const Vec2 info{g.x0, g.bottom() + 14};
  // The count is that of the notes in the snapshot's clip, while the swing comes from the drawn
  // pattern, so the two can differ briefly after an edit.
  if (f.read.exact || clip.notes.empty()) {
    std::string prefix;
    // Compared as fractions, so a pattern of one and a half bars in a 2 bar clip also counts as
    // repeating.
    if (static_cast<double>(f.clip_bars) > static_cast<double>(g.len) / static_cast<double>(g.per_bar))
      prefix = "Repeats to fill " + std::to_string(f.clip_bars) + " bars  \u00b7  ";
    pw::paint_text(
        f.p, pw::k_left_center,
        prefix + std::to_string(clip.notes.size()) + " notes  \u00b7  swing " + swing_text(drawn.swing) + "%",
        theme::k_text_faint, info, 11.0f);
  } else {
    pw::paint_text(
        f.p, pw::k_left_center,
        "Some notes in this clip sit off this grid or do not repeat; editing here puts them on it.",
        k_sg_warn, info, 11.0f);
  }
  // Not during a drag, which shows its own velocity above the cell.
  if (!f.st.drag && hovered && hovered->first < f.rows.size()) {
    const std::uint8_t v = velocity_at(drawn, f.rows[hovered->first].note, hovered->second);
    if (v > 0)
      widgets::hover_text(hovered_only(true),
                          f.rows[hovered->first].label + "  \u00b7  velocity " + std::to_string(v));
  }
}

}  // namespace

void step_grid(const views::ViewIo& io, StepGridState& st, const views::Area& area, const model::Track& track,
               const model::Clip& clip) {
  const model::Project& project = io.snap.project;
  // A track without an instrument gets an empty type and so the pitch rows.
  const std::string type = track.instrument ? track.instrument->type : "";
  const bool drum_machine = type == "drums";
  const bool drum_track = dsp::builtin_has(type, dsp::k_drum_kit);
  const pat::Frame frame = pat::clip_frame(project, clip.start, clip.length);
  // The clip's length in whole bars, at least 1; the small lower bound prevents a division by
  // zero.
  const std::int64_t clip_bars =
      std::max<std::int64_t>(std::llround(frame.beats / std::max(frame.bar_beats, 1e-9)), 1);
  const double step = GRID_STEPS[st.grid].beats;
  pat::Read read = pat::read(clip.notes, std::nullopt, frame.beats, step, frame.bar_beats);
  pat::Pattern shown = pattern_shown(io, st, clip, read, step);
  Geometry g;
  // A step of 0.25 beats gives 4 steps per beat, and with 3 beats to the bar 12 per bar. The
  // minimum of 1 protects the divisions in Geometry.
  g.per_beat = std::max<std::size_t>(static_cast<std::size_t>(std::llround(1 / step)), 1);
  g.per_bar = std::max<std::size_t>(static_cast<std::size_t>(std::llround(frame.bar_beats / step)), 1);
  g.len = std::max<std::size_t>(shown.steps, 1);
  // Keeps the pattern's length and the grid's equal, also for a pattern that came back with 0
  // steps.
  shown.steps = static_cast<std::uint32_t>(g.len);
  std::vector<StepRow> rows = drum_machine ? DRUM_ROWS
                              : drum_track ? breaker_rows(track, shown.lanes)
                                           : pitch_rows(project, shown.lanes);
  const Color accent = hit_accent(track);
  const Rect r = area.rect;
  // The values follow the order of StepFrame's members. read, shown and rows are moved in and g is
  // copied, so from here on only the versions inside f are valid.
  StepFrame f{io,
              st,
              area,
              track,
              clip,
              ImGui::GetWindowDrawList(),
              r.left,
              r.top,
              r.right,
              r.bottom,
              project,
              drum_machine,
              drum_track,
              clip_bars,
              step,
              std::move(read),
              std::move(shown),
              g,
              std::move(rows),
              accent,
              theme::mix(theme::k_window, accent, 0.3f),
              toward_white(accent, 0.28f)};

  const StepSend send = header(f);
  const std::optional<std::size_t> playing = geometry_ruler_playhead(f);
  const auto hovered = cell_gestures(f);
  // Looked up again after the gestures, so an edit made in this frame is painted in this frame,
  // not one later.
  const pat::Pattern& drawn = st.pending && st.pending->clip == clip.id ? st.pending->pattern : f.shown;
  rows_and_cells(f, drawn, hovered, playing);
  // Above the dragged cell, over the row above it, so it is painted after every row.
  if (f.velocity_readout && st.drag)
    pw::paint_text(
        f.p, pw::k_center, std::to_string(*f.velocity_readout), theme::k_text,
        {f.g.step_x(st.drag->step) + f.g.w / 2, f.g.top + f.g.h * static_cast<float>(st.drag->row) - 7},
        10.0f);
  info_line(f, drawn, hovered);
  // Sent last because it replaces st.pending, which drawn may refer to while the cells and the
  // info line are painted.
  if (send.pattern) send_pattern(io, st, clip.id, *send.pattern, send.bars, std::nullopt, send.grid);
}

}  // namespace app::pattern_ui
