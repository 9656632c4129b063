#pragma once
// The Videz synthesizer's panel: a header (mark, title, preset stepping and the preset button,
// category and description, output meter, CPU, voicing and voice lights) over a body laid out
// by the space it has: the preset browser while it is open, the two rows of all eight sections
// when tall, three columns (oscillators, ladder filter, pattern) when short and wide, the filter
// with two summary boxes when short and narrow. One view state for every Videz device; values
// are read with the pending edit first and written as "fx_set". Main thread, inside a frame.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/videz_widgets.h"
#include "app/kit/inspector/drag_value.h"
#include "engine/dsp/videz/seq.h"

namespace dsp::tap {
class FxTap;
}
namespace dsp::videz::synth {
class Videz;
}
namespace model {
struct Plugin;
}
namespace app::inspector {
struct InspectorState;
}
namespace app::inspector::panels {
struct PanelCtx;
struct DevicePanelState;
struct Control;
}  // namespace app::inspector::panels

namespace app::inspector::videz {

enum class PatternTab : std::uint8_t { arp, sequencer };

// A phrase the panel plays on a Videz of its own while the device is not sounding in the
// engine, so that the meter and the pictures move (set by the demo).
struct Preview {
  struct Note {
    double start = 0, length = 0;  // seconds
    int note = 60;
  };
  std::vector<Note> notes;
  std::shared_ptr<dsp::videz::synth::Videz> engine;  // prepared at 48 kHz, blocks of 256
  std::uint64_t position = 0;                        // samples played
  double last_time = 0;                              // application time of the last run; 0 never
};

// The panel's memory, shared by every Videz device, kept for the inspector's life.
struct VidezView {
  bool browser_open = false;
  std::string search, save_name;
  std::optional<std::string> tag_filter;
  std::optional<std::vector<std::string>> favourites;  // none until read from its file
  bool only_favourites = false;
  std::optional<bool> audition;  // taken as on at the first browser frame
  std::size_t category = 0;
  float scroll = 0;
  float filter_level = 0, filter_cutoff = 0;
  struct Curve {
    float cutoff = 0, resonance = 0;
    int slope = 0, width = 0, height = 0;
    bool bass = false;
    std::vector<std::pair<double, double>> points;
  };
  std::optional<Curve> filter_curve;
  int curve_remade = 0;  // how often the filter response was computed
  bool wide_sequencer = false;
  PatternTab tab = PatternTab::arp;
  bool recording = false;
  int next_step = 0;
  float seen_notes = -1;
  // A command that failed: its text, shown beside the control that sent it.
  std::string error_where, error_text;
  double error_time = -1;
  std::optional<Preview> preview;
};

// The live values the engine's meter tap publishes (zeros and "idle" without a tap).
struct Live {
  bool present = false;
  float cpu = 0, amp_env = 0, filter_env = 0, cutoff = 0, step = -1, presses = 0, last_key = 0, held = 0;
  float pitch1 = 0, pitch2 = 0, lfo1 = 0, lfo2 = 0, voices = 0, running = 0, resonance = 0, drive = 0;
  float sounding_note() const noexcept;
};
Live read_live(const dsp::tap::FxTap* tap) noexcept;

// One frame's inputs of the panel's parts.
struct Frame {
  const panels::PanelCtx& ctx;
  VidezView& v;
  ImDrawList* p;
  Live live;
  bool played = false;  // the device has had a key since its engine was made
};

// The view state of the inspector's Videz panel (made on first use).
VidezView& view_state(InspectorState& inspector);
VidezView& view_state(const panels::PanelCtx& ctx);

// The widgets every section uses. A knob's caption keeps within `room` points (0: any width).
void knob(Frame& f, std::string_view name, std::string_view caption, Vec2 centre, float d, float marker,
          bool show_marker, Color accent, float room = 0);
void lamp_toggle(Frame& f, Rect r, std::string_view name, std::string_view caption, Color accent);
void set_number(Frame& f, std::string_view name, double value);
// One area dragging two parameters at once (the filter picture, an envelope's decay handle):
// both values follow the pointer and go out together under the first one's gesture, so the
// drag is one undo step; the learn ring shows while either is learned, and right-click offers
// each one's MIDI-learn entries (learn, cancel, forget) and reset. The values to show.
std::pair<double, double> pair_drag(Frame& f, const panels::Control& area, std::string_view a,
                                    const panels::DragMapping& map_a, std::string_view b,
                                    const panels::DragMapping& map_b);
// The segment row of a choice parameter (salt "rseg").
void param_segments(Frame& f, Rect r, std::string_view name, std::span<const std::string_view> options,
                    Color accent);
// The parameter's value as shown (pending edit, stored value, table default).
double value_of(const Frame& f, std::string_view name);
bool on_of(const Frame& f, std::string_view name);
// A command with the failure shown at `where` (and on the status line).
void send_action(Frame& f, std::string_view where, std::string_view name, nlohmann::json args);
void action_error(Frame& f, std::string_view where, Vec2 at, float width);

// The sequencer steps of indices [first, end) as shown (pending edit first): a flag is set above
// 0.5, the note rounded (halves away from zero) and clamped to -128..127.
std::vector<dsp::videz::seq::Step> read_steps(const InspectorState& state, const model::Plugin& device,
                                              int first, int end);

// Plays the preview up to application time `now` with the device's parameters (at most 0.1 s,
// 960 samples on its first run) and returns its engine's tap; null without an engine.
dsp::tap::FxTap* run_preview(Preview& preview, const model::Plugin& device, double now);

// The preset the device's state names, "Init" without one.
std::string current_preset(const std::optional<std::string>& state);
// The factory preset a step button picks: from `current` (index or none) in a list of `count`.
std::size_t step_index(std::optional<std::size_t> current, std::size_t count, bool next) noexcept;
// The body arrangement for an inner width and content height: 0 the two rows, 1 three columns,
// 2 compact with the filter on top, 3 compact with the filter at the left.
int body_kind(float inner_width, float height) noexcept;
// The meter's fill 0..1 of a level (-48 to 0 dBFS).
float meter_fill(float level) noexcept;

// The sections.
void oscillators(Frame& f, Rect r);
void ladder_filter(Frame& f, Rect r, bool full);
void sections(Frame& f, Rect r);
void envelopes(Frame& f, Rect r);
void modulation(Frame& f, Rect r);
void pattern(Frame& f, Rect r);
void preset_browser(Frame& f, Rect r, const std::string& current);
void osc_summary(Frame& f, Rect r);
void pattern_summary(Frame& f, Rect r, float right);

// The favourites file beside the user preset folders, read once into the view state; written
// after each star toggle (errors ignored).
std::vector<std::string>& load_favourites(VidezView& v);
void save_favourites(const VidezView& v);

// The envelope picture's stage weights and its 59 curve points as (weight along, level).
std::vector<std::pair<float, float>> envelope_points(double attack, double decay, double sustain,
                                                     double release);
// The step recorder's one-frame action: none, or the step index, its note and the new length.
struct StepWrite {
  int step = 0, note = 0, length = 1;
};
std::optional<StepWrite> record_step(VidezView& v, float presses, float last_key, int length, int& reference);

}  // namespace app::inspector::videz

namespace app::inspector::panels {
// The dispatcher's entry.
void videz_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
