#pragma once
// Panels drawn by the dispatcher: the generic panel built from a type's parameter table
// (knobs, choices, switches), the compressor's and the basic synth's. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/space/graph_cache.h"
#include "panels/theme.h"

struct ImDrawList;

namespace dsp {
struct ParamSpec;
}

namespace app::inspector::panels {

// The options of a choice row: its help text after the last ": ", split at ", ".
std::vector<std::string> choice_options(std::string_view help);
// The rows drawn as knobs: unit neither "enum" nor "bool" (compared as whole texts).
std::vector<const dsp::ParamSpec*> knob_rows_filter(std::span<const dsp::ParamSpec> rows);

// The panel of a built-in type without one of its own, built from its parameter table; a type
// without a table draws nothing.
void generic_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
// Where the generic panel puts its knobs: one row while they stand at least their size plus
// 20 points apart, else rows of as many as fit, as many rows as the card holds.
struct GenericKnobLayout {
  float pitch = 0;
  std::size_t per_row = 1;
  std::size_t rows = 1;
  std::size_t drawn = 0;
  float row_height = 76;
};
// Knobs stand at least their size plus 20 points apart, and never closer than their widest
// label plus 8 points, so labels do not run into each other.
GenericKnobLayout generic_knob_layout(Rect inner, float knob_size, std::size_t count, float widest_label = 0);
// Whether the generic panel of a type draws a picture, and the picture in `F`.
bool generic_has_picture(std::string_view type) noexcept;
void generic_picture(const PanelCtx& ctx, Rect F, Color accent);
void compressor_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
// The compressor's ratio handle (at +3 dB in) dragged by `dy_db` dB downward: the ratio that
// makes the curve rise A / ratio over the A = max(3 − threshold, 1) dB span, within 1 … 20.
double ratio_drag(double threshold, double ratio_at_press, double dy_db) noexcept;
// A level handle dragged up and down over a plot of `per_db` points per dB, a quarter as fast
// with Shift (the compressor's threshold on its history; the gate, limiter and multiband
// handles drag the same way).
DragMapping knob_menu_4(float per_db);
void synth_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
void gate_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
// The gate's open/closed light: "OPEN" below 1 dB of gain reduction, lit toward the accent
// while the transport plays (bypassed or not), else "CLOSED" or an unlit "OPEN".
struct GateLight {
  const char* label;
  Color fill, text;
};
GateLight gate_light(float reduction, bool playing, Color accent) noexcept;
void clipper_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
void fet_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
void opto_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
void transient_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
void limiter_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
void drums_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);

// The time and modulation panels' layout: the graph, two knob rows and their knob sizes
// (54 and 34 from 780 points wide, else 34 and 23).
struct TimePanelLayout {
  Rect graph, row1, row2;
  float big = 0, small = 0;
  bool wide = false;
};
TimePanelLayout time_panel_layout(Rect rect);
struct CaptionChip {
  const char* text;
  Color color;
};
// The width of `text` laid out at `size` points in `face`, plus `spacing` for every character
// (a UTF-8 sequence counts once). Captions measure as capitals in the bold face.
float label_width(ImDrawList* painter, std::string_view text, float size, float spacing,
                  ::panels::theme::Face face = ::panels::theme::Face::regular);
// The key of a cached graph picture: its values, rectangle and bypass flag.
using space::graph_key;
// The strip at the top of a graph: caption, the chips that fit, the value text at the right.
void caption_row(Rect r, const char* caption, std::span<const CaptionChip> chips, const std::string& value,
                 Color value_color);
// A title strip without its line: the title, the chips that fit after it, then the readout at
// the right when it fits after the last chip. Gives where text after the chips may start (the
// strip's right edge when a chip did not fit).
float section_title(Rect r, const char* title, std::span<const CaptionChip> chips, const std::string& readout,
                    Color readout_color);
// A tempo-sync choice: beats (0 free) and its label.
struct NoteChoice {
  double beats;
  const char* label;
};
// What a synced value shows: the first choice after the free one and the first feel (Straight,
// Dotted, Triplet) within 0.004 beats of it; the free choice and no feel at 0 or below; neither
// when nothing matches.
struct SyncPick {
  std::optional<std::uint32_t> note, feel;
  bool operator==(const SyncPick&) const = default;
};
SyncPick sync_pick(std::span<const NoteChoice> choices, double value);
// The value a click on choice `note` writes: 0 for the free choice, else its length with the
// feel shown (Straight when none) while that stays within `longest`, else its plain length.
double sync_note_value(std::span<const NoteChoice> choices, const SyncPick& now, std::uint32_t note,
                       double longest);
// The value a click on `feel` writes: the matched choice with that feel; none without a match
// or past `longest`.
std::optional<double> sync_feel_value(std::span<const NoteChoice> choices, const SyncPick& now,
                                      std::uint32_t feel, double longest);
// The tempo-sync block of `name`: a row of the choices over a row of the feels; a pick sends
// the synced length, or 0 with `free_name` at `free_value` for the free choice, without a
// gesture.
void sync_picker(const PanelCtx& ctx, Rect r, Color accent, std::string_view name,
                 std::span<const NoteChoice> choices, double longest, std::string_view free_name,
                 double free_value);
// The big knob of a synced time: the note knob of `sync_name` over the choices' stops up to
// `max_beats` while it is synced, else the logarithmic small knob of `free_name`.
void sync_or_free_knob(const PanelCtx& ctx, std::string_view sync_name, std::string_view free_name,
                       std::string_view label, Color accent, std::span<const NoteChoice> choices,
                       double max_beats, std::string (*free_format)(double), float cx, float cy, float size);
// The stops of a note knob: every choice, dotted and triplet, up to `max_beats`, ascending,
// without near-duplicates.
std::vector<double> note_values(std::span<const NoteChoice> choices, double max_beats);
// "<rate> · <n> notch(es)" of the phaser and the tremolo's mode chip.
std::string phaser_value_text(const std::string& rate, double stages);
const char* tremolo_mode_chip(double phase) noexcept;
void phaser_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
void flanger_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
void tremolo_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
// The drum panel's accent: grey while bypassed, else the track's colour (a bus's mixed toward
// #9aa0a9; amber off the tracks), lightened when darker than a luminance of 0.52.
Color drums_accent(const model::Project& project, std::string_view track, bool bypassed);
// A limiter tile's value ("<v> <unit>" while playing and at least -90, else a dash and the
// unit) and the look-ahead text ("5 ms · <samples> smp").
std::string limiter_tile_text(bool playing, double reading, std::string_view unit);
std::string lookahead_text(double sample_rate);
// The drawn drum hit of the transient panel (300 ms, attack given more room), as it comes in
// or as the shaper leaves it, in `r` (levels up from its bottom).
std::vector<Vec2> transient_hit_points(Rect r, double attack_db, double sustain_db, bool shaped);
// The opto's readout note while it holds (empty otherwise) and its release text.
std::string opto_note(bool live, const dsp::tap::FxTap* tap);
std::string opto_release_text(bool playing, float memory);
// The FET's ratio step shown for a ratio (0..3 for 4, 8, 12, 20 by the nearest ratio; 4 for
// all ratios in), and the word under its colour meter.
std::uint32_t fet_ratio_step(double ratio, bool all) noexcept;
const char* fet_colour_word(bool active, float colour) noexcept;
// The clipper's fixed oversampling latency: "<ms> ms · 48 smp".
std::string oversampling_text(double sample_rate);

// What the delay's picture spans: the repeats until -60 dB (1..48), the bars of four beats
// (1..16) and the window in seconds, from the delay time, feedback, style, feel and beat (s).
struct DelayView {
  int repeats = 1;
  int bars = 1;
  double window = 0;
};
DelayView delay_view(double delay_secs, double feedback, int style, double feel, double beat) noexcept;
// The delay's knob and caption texts: the feedback's "<percent> · <n> rep.", the time chip and
// the status ("ducking -<dB> dB" when `ducking` > 0.2, else "<bpm> BPM · -60 dB after <s> s").
std::string delay_feedback_text(double feedback);
std::string delay_time_text(double sync, double delay_secs, double beat);
std::string delay_status_text(double ducking, double bpm, double delay_secs, double feedback);
// The label of a tick `beat` beats into the picture: "bar <n>" on a bar line, else the beat.
std::string delay_tick_label(int beat);
void delay_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
// The reverb picture's time window: the first of its steps (0.5 … 120 s) that holds the
// pre-delay and 1.15 times the lows' decay; the tick step of a window; the tick labels.
double reverb_window(double predelay, double low_decay) noexcept;
double reverb_tick_step(double window) noexcept;
std::vector<std::string> reverb_tick_labels(double window);
void reverb_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
// Where the multiband picture puts its crossovers (16 Hz … 24 kHz across the graph; the high
// one at least 1.5 times the low) and how many points a dB of the band levels takes.
struct MultibandGeometry {
  float low_x = 0, high_x = 0;
  float per_db = 1;
};
MultibandGeometry multiband_geometry(Rect graph, double low_freq, double high_freq) noexcept;
// The y of a band level: -60 dB 16 points above the bottom, 0 dB 30 below the top (clamped).
float multiband_level_y(Rect graph, double level_db) noexcept;
// The chorus picture's millisecond scale: the grid step and the range it spans, from the
// depth and centre delay (ms).
struct ChorusScale {
  float step = 1, low = 0, high = 1;
};
ChorusScale chorus_scale(float depth, float delay) noexcept;
// "<s> s per cycle   ±<cents> cents", and "   feedback on" above 0.01 of feedback.
std::string chorus_value_text(double rate_hz, double depth_ms, double feedback);
void chorus_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);
// The imager's scope: where a sample pair (L, R) lands around the centre at scale k (mid up,
// side across: left-only up to the left); the held peak after a frame's peak (it jumps up and
// falls by 5 % of the gap a frame); the width text; the share of the bass-mono track that is lit.
Vec2 scope_point(Vec2 centre, float k, float left, float right) noexcept;
float held_peak(float held, float peak) noexcept;
std::string imager_width_text(double side_db, double width);
// The correlation readout: signed with two decimals while the transport plays (0 without a
// tap), a dash while it is stopped.
std::string imager_correlation_text(bool playing, double correlation);
float mono_below_fraction(double mono_below) noexcept;
void imager_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
// The de-esser picture: where its frequency line stands over the 200 Hz … 22 kHz axis of `S`
// (below 1 Hz counts as 1), the label of the watched band and where a band level or the
// threshold sits on its meter (-72 … 0 dB from the bottom).
float deesser_line_x(Rect S, double freq) noexcept;
std::string deesser_label(double freq);
float deesser_meter_y(Rect bar, double level_db) noexcept;
// Where the threshold's value text is centred: 7 points above the threshold line at `yt`, or 7
// below it when its box there (`value`) would meet the band's caption (`label`).
float deesser_threshold_text_y(Rect label, Rect value, float yt) noexcept;
void deesser_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
// The amp's gain stages: their names for a model value (rounded, clamped to 0..2), a stage's
// transfer (V1, V2 biased; CLIP plain; within ±1.1), the part a stage sweeps at a drive level,
// and the drive text "x<factor> into V1".
std::vector<const char*> amp_stages(double model);
float amp_stage_transfer(std::size_t stage, float x) noexcept;
// A stage's curve for x in −range … range (n + 1 points; the panel's whole input range is 3),
// drawn at (cx + x / 3 × hw, cy − transfer × hh).
std::vector<Vec2> amp_curve_points(std::size_t stage, float range, int n, float cx, float cy, float hw,
                                   float hh);
float amp_sweep(std::size_t stage, int model, float held) noexcept;
std::string amp_drive_text(double gain_db);
// The height of a tone response value on the panel's scale: 0 dB at `y0`, 24 dB over `per24`
// points, clamped to -60 … +30 dB.
float amp_response_y(float y0, float per24, double db) noexcept;
void amp_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
void multiband_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state);
// The halftime device's read map: the position in the window (a fraction; below 0 for the
// slice before the window) read at time fraction c for a mode (0 halftime, 1 stutter,
// 2 reverse, 3 tape stop) and slice fraction s; the slice fraction of slice and window lengths
// (0.005 … 1); the map as polyline pieces over `area` (positions from `floor_pos` at its
// bottom to 1 at its top), broken where the read position jumps by more than 0.08; the
// status text under the effect column; the header's notice of a window shortened to `seconds`
// ("WINDOW CAPPED AT 10 S"; a tenth shown only when the length has one).
double halftime_read(int mode, double s, double c) noexcept;
double halftime_slice_fraction(double slice_beats, double length_beats) noexcept;
std::vector<std::vector<Vec2>> halftime_map_pieces(int mode, double s, Rect area, double floor_pos);
std::string halftime_status(bool playing, bool acting);
std::string halftime_capped_text(double seconds);
void halftime_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&);

// The frame of a panel with `rows` knob rows: the graph rectangle, the knob area, the knob size
// and row height; wide from 780 points.
struct PanelLayout {
  Rect graph, knobs;
  float knob_size = 0;
  float row_height = 0;
  bool wide = false;
};
PanelLayout panel_frame(Rect rect, int rows);
// The first knob row of a frame: 8 points below the knob area's top, one row high.
inline Rect first_knob_row(const PanelLayout& f) {
  return {f.knobs.left, f.knobs.top + 8, f.knobs.right, f.knobs.top + 8 + f.row_height};
}
// One knob per (name, label) centred in a row of `box`.
void knob_row(const PanelCtx& ctx, Rect box, std::span<const std::pair<const char*, const char*>> knobs,
              Color accent, float size);

}  // namespace app::inspector::panels
