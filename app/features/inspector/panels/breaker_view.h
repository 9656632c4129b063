#pragma once
// The Breaker drum sampler's panel: its memory (one record for every Breaker the inspector
// shows), the pieces the frame lays out (header, pads bank, pad detail with its sections,
// missing-kit card) and the pure rules they share (pad value texts, knob positions, the hit
// envelope). Every change is a command; the memory is read and written on the main thread,
// replies write into it through a weak pointer. Main thread, inside a frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/state.h"
#include "engine/util/result.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace dsp::breaker::kit {
struct Kit;
}

namespace model {
struct Project;
}

namespace app::inspector::panels {
struct PanelCtx;
struct DevicePanelState;
}  // namespace app::inspector::panels

namespace app::inspector::breaker {

using ::panels::Rect;
using ::panels::Vec2;
using Color = ::panels::theme::Color;

inline constexpr Color k_amber = ::panels::theme::rgb(0xf2, 0xb5, 0x44);
inline constexpr Color k_grey = ::panels::theme::rgb(0x6e, 0x75, 0x7f);
inline constexpr Color k_text = ::panels::theme::rgb(0xd9, 0xdc, 0xe1);
inline constexpr Color k_dim = ::panels::theme::rgb(0x9a, 0xa0, 0xa9);
inline constexpr Color k_card = ::panels::theme::rgb(0x10, 0x12, 0x15);
inline constexpr Color k_dark = ::panels::theme::rgb(0x17, 0x14, 0x0e);

// `v` with `decimals` decimals.
std::string fixed_text(double v, int decimals);
// Widget ids: the salt and a pad's note, then an index, or a layer and a hit ("bk_cell60_0_2").
std::string id_of_name_value(std::string_view salt, std::uint8_t note);
std::string id_of_name_value_index(std::string_view salt, std::uint8_t note, std::size_t index);
std::string id_of_name_value_pair(std::string_view salt, std::uint8_t note, std::size_t layer,
                                  std::size_t hit);

// The selected pad as offered to the sound browser while the panel keeps drawing it.
struct PublishedPad {
  std::string track;
  std::string name;
  std::uint8_t note = 0;
  double drawn_at = 0;
};

struct BreakerView {
  std::vector<float> pad_glow, pad_gain_reduction;
  std::vector<double> last_hit;
  dsp::breaker::state::State breaker_state;
  std::optional<std::string> cached_state_text;
  bool cache_built = false;
  std::optional<dsp::breaker::kit::Manifest> effective_kit;
  std::optional<dsp::breaker::Base> kit_base;
  double cached_sample_rate = 0;
  std::uint64_t kit_load_key = 0;
  double cached_at = 0;
  std::uint64_t library_generation = 0;
  bool any_solo = false;
  std::optional<PublishedPad> published_pad;
  std::optional<std::uint8_t> selected_pad;
  std::optional<nlohmann::json> kits_reply;
  bool kits_in_flight = false;
  double kits_asked_at = 0;
  bool browser_open = false;
  // The kit browser: the tab (false "Installed", true "Download"), the category row, the search
  // text, the clicked row, the list's scroll, the one online ask, the name under "SAVE AS A KIT".
  bool browser_tab = false;
  std::size_t kit_category = 0;
  std::string kit_search;
  std::optional<std::string> selected_kit;
  float kit_scroll = 0;
  bool online_asked = false;
  std::string new_kit_name;
  std::optional<std::pair<std::size_t, std::size_t>> selected_hit;  // (layer, hit)
  std::optional<std::pair<Rect, double>> pads_rect;
  std::size_t pad_bank = 0;
  double now = 0;
  // Kit making: the latest job status (or the placeholder of a start), the poll, the Hits choice.
  std::optional<nlohmann::json> extract_status;
  double status_polled_at = 0;
  bool status_in_flight = false;
  std::size_t extract_hits = 0;
  // The last failed command's text and the part of the panel that sent it ("pads", "detail",
  // "kit"), shown there until the next command from that part.
  struct ActionError {
    std::string where, text;
  };
  std::optional<ActionError> action_error;
};

// What one frame of the panel works with.
struct Frame {
  const panels::PanelCtx& ctx;
  BreakerView& v;
  ImDrawList* p;
  std::string track;
  double now;
  std::weak_ptr<BreakerView> weak;
  std::shared_ptr<const dsp::breaker::kit::Kit> loaded;  // when the kit is ready
};

// The panel object the inspector keeps (one for every Breaker).
class BreakerPanel {
 public:
  BreakerPanel();
  void draw(const panels::PanelCtx& ctx, Rect rect, panels::DevicePanelState& state);
  BreakerView& view() noexcept { return *v_; }

 private:
  std::shared_ptr<BreakerView> v_;
};

// Sends `breaker_kits` unless one is in flight; the reply becomes `kits_reply`.
void request_kits(Frame& f, bool online);

// Drawing helpers.
Rect section_card(ImDrawList* p, Rect r, std::string_view title);
Rect spaced_caption(ImDrawList* p, std::uint16_t align, Vec2 at, std::string_view text, Color c);
void level_meter(ImDrawList* p, Rect r, Color c, float value, float maximum);
// The panel's own drawn mark (a ringed bolt with sparks) in `r`, in `c`.
void paint_mark(ImDrawList* p, Rect r, Color c);
// The mark as its picture where it is drawn amber (#f2b544) at least 48 points wide, else drawn.
bool breaker_mark_picture(Color c, Rect r) noexcept;
void breaker_mark_texture(ImDrawList* p, Rect r, Color c);
// `amp(t)` scales the column at fraction t of the width.
void pad_waveform(ImDrawList* p, Rect r, std::span<const std::pair<float, float>> peaks, bool reverse,
                  const std::function<double(double)>& amp, Color c, float gain);
// A colour from `a` toward `b` by t, rounded half away from zero.
Color mix_to(Color a, Color b, double t) noexcept;

// "C2" for note 36.
std::string note_name(int note);
// The display text of a value of pad parameter `index`, and a text typed for it read back in
// the same scale ("L30", "-6 dB", "1.2 kHz", "37 %", "off", "kit"): the stored value, clamped
// to the row's range; none for a text that is no value.
std::string pad_value_text(std::size_t index, double value);
std::optional<double> read_pad_value(std::size_t index, std::string_view text);
// The same pair for the kit-level row `name` (humanize_vel's 1 shown as "±24").
std::string kit_value_text(std::string_view name, double value);
std::optional<double> read_kit_value(std::string_view name, std::string_view text);
// Where a kit knob's drag of `travel` points (downward positive) from the stored value `start`
// of kit-level row `index` lands, as the value to store: the value the knob shows over `base`
// moves by travel / 190 of its linear scale against the pointer (travel / 1000 with Shift). No
// travel keeps `start`.
double kit_drag_stored(const std::optional<dsp::breaker::Base>& base, dsp::ParamMap params, std::size_t index,
                       double start, double travel, bool shift);
// Knob position 0..1 of a value of `row`, and its inverse.
double pad_param_norm(const dsp::ParamSpec& row, double value) noexcept;
double pad_param_denorm(const dsp::ParamSpec& row, double position) noexcept;
// The kit's values of a pad (the table's defaults without a row) and with the user's overrides.
dsp::breaker::PadValues kit_values(const BreakerView& v, std::uint8_t note);
dsp::breaker::PadValues pad_values(const BreakerView& v, std::uint8_t note);
// The velocity of a click at `y` on a cell from `top` to `bottom` (none: no pointer known).
int click_velocity(std::optional<float> y, float top, float bottom) noexcept;
// The file an audio item dragged over the pads names: "asset:<id>" the path of that asset of
// `project` (empty when it has none), "file:<path>" the path, any other id itself.
std::string dragged_audio_path(const model::Project& project, std::string_view id);

struct Envelope {
  double start = 0;  // fraction of the shown part
  double seconds = 0;
  double ratio = 1;
  double attack = 0, hold = 0, decay = 0;  // seconds; decay infinite when off
};
double envelope_gain(const Envelope& e, double x) noexcept;
inline double unit_gain(double) noexcept { return 1.0; }
// The hit waveform's time ruler over `shown` seconds: its step (the first of 10 ms … 2 s that
// gives at most 9 ticks, else 5 s) and the tick times step, 2 × step, … below `shown`.
struct Ruler {
  double step = 5;
  std::vector<double> ticks;
};
Ruler hit_ruler(double shown);

// Sends a command of the part `where`; a failure shows in the status line and in that part.
void act(Frame& f, std::string_view where, std::string_view name, nlohmann::json args);
// The failed command's text of `where`, clipped to `r`, when there is one.
void action_error_line(Frame& f, std::string_view where, Rect r);

// The (note, name) pads of a Breaker state's kit for views that show one lane per pad, worked
// out again when the state text changes or the list is 2 s old (one list per thread); past
// `limit` pads, those of `keep` first and then the others in kit order up to `limit`, sorted by
// note.
std::vector<std::pair<std::uint8_t, std::string>> cached_pads(const std::optional<std::string>& state,
                                                              std::span<const std::uint8_t> keep,
                                                              std::size_t limit);
// The trimming of `cached_pads` on a whole list.
std::vector<std::pair<std::uint8_t, std::string>> trim_pads(
    const std::vector<std::pair<std::uint8_t, std::string>>& all, std::span<const std::uint8_t> keep,
    std::size_t limit);

// Where the kit browser puts its parts in `r`: below 560 points wide it is one column (the
// categories a drop-down, the list across the width), as the docked panel shows it.
inline constexpr float k_browser_narrow = 560;
struct BrowserLayout {
  bool narrow = false;
  Rect tabs, search, categories, list;
  std::optional<Rect> save;  // the narrow form's "SAVE AS A KIT" row
};
// The browser's pieces in `r`; `save_row` when the narrow form has a kit to save.
BrowserLayout browser_layout(Rect r, bool save_row = false) noexcept;

// Kit making: whether a job runs (its status says "finished": false), the start (file picker,
// placeholder status, "breaker_extract"), the poll (every 0.35 s while a job runs), the header
// controls (the job card and "Stop", or the Hits choice and "Break a song…"; the new cursor),
// the notice of a made kit and a picked file's name without its extension.
bool job_running(const BreakerView& v);
void start_kit_making(Frame& f);
void poll_kit_making(Frame& f);
float kit_making_controls(Frame& f, float top, float cursor, bool wide);
// The left edge of those controls when they end at `cursor`.
float kit_making_left(const BreakerView& v, float cursor, bool wide);
// The right edge of the header's kit name box in the panel's inner rectangle: its own width,
// cut to end 10 points before the kit-making controls.
float kit_name_right(const BreakerView& v, Rect inner, bool wide);
std::string made_notice(const nlohmann::json& kit);
std::string file_stem(const std::string& path);

// Pieces of the panel.
void send_pad(Frame& f, std::uint8_t note, nlohmann::json set, std::optional<std::uint64_t> gesture = {},
              bool reset = false);
void audition(Frame& f, std::uint8_t note, double velocity, std::optional<int> hit = {},
              std::string_view where = "pads");
void pads_bank(Frame& f, Rect r, const std::vector<dsp::breaker::kit::PadDef>& pads, std::uint8_t selected);
void pad_knob_row(Frame& f, Rect r, std::uint8_t note,
                  const std::vector<std::pair<std::size_t, const char*>>& knobs, float size, Color accent);
void pad_toggle(Frame& f, Rect r, std::uint8_t note, std::size_t index, std::string_view label, Color c);
void pad_detail(Frame& f, Rect r, const std::vector<dsp::breaker::kit::PadDef>& pads, std::uint8_t note);
// The pad detail's header row: buttons are laid out from `cursor` (the row's right edge at
// first) leftwards, 6 points apart.
struct HeaderState {
  ImDrawList* p;
  float cursor;
  float top;
};
// One header chip button with `label`, its id made of "bk_btn" and `id`; true when clicked.
bool header_button(HeaderState& h, const char* label, const char* id);
void pad_eq_plot(Frame& f, Rect r, std::uint8_t note, const dsp::breaker::PadValues& values);
void missing_kit_card(Frame& f, Rect body, float inner_width, const dsp::breaker::MissingKit& missing);
void kit_bus_card(Frame& f, Rect r);
void mic_mixer_card(Frame& f, Rect r);
// One knob of a mic: its level (index 0) or pan (1).
void mic_knob(Frame& f, const std::string& mic, std::size_t index, float cx, float cy, float size,
              std::string_view label);
void kit_knob_row(Frame& f, Rect r, const std::vector<std::pair<const char*, const char*>>& knobs,
                  float size);
// The kit browser (empty loaded id: no kit loaded, so it cannot be closed).
void kit_browser(Frame& f, Rect r, std::string_view loaded_id);
// The browser's rules: the lower-cased words of a search text; the entries of a kit list that
// pass category row `category` (0 "All kits" .. 6 "Yours") and contain every word in their
// name, category, tags or description, in order; a row's size text ("<n> pads  ·  <mb> MB");
// the card's credit line.
std::vector<std::string> search_words(std::string_view text);
std::vector<nlohmann::json> filter_kits(const std::vector<nlohmann::json>& entries, std::size_t category,
                                        const std::vector<std::string>& words);
std::string kit_size_text(const nlohmann::json& entry, bool download);
std::string kit_credit_line(const nlohmann::json& entry);

// One knob of the panel: a vertical drag over the row's knob position (190 points for the
// range, 1000 with Shift), a double-click for `reset`, the label and value text under it.
// Ctrl+click opens a field with `text` of the value; Return sends what `read` makes of the
// typed text (snapped as a fine drag, clamped to the row) with a gesture of its own.
// `send` gets each value the drag reports with the drag's gesture.
struct KnobLook {
  std::string_view id;
  float cx = 0, cy = 0, size = 30;
  std::string_view label;
  Color accent = k_amber;
  double origin = 0;  // the arc's start position
  std::string_view hover;
  float room = 0;           // the width its caption may take; 0: any
  bool lit_caption = true;  // the caption brightens while the knob is active
};
using ValueRead = std::function<std::optional<double>(std::string_view)>;
void panel_knob(Frame& f, const KnobLook& look, const dsp::ParamSpec& row, double value,
                const std::function<std::string(double)>& text, const ValueRead& read,
                const std::function<double(double, bool)>& snap,
                const std::function<void(double, std::uint64_t)>& send, const std::function<void()>& reset);

// The file chooser of the pad detail's "Replace sample…" and "Add round robin…": the desktop's,
// or a test's stand-in (the chosen path; none when cancelled; a failure when no chooser could
// be shown).
using FileChooser = util::Result<std::optional<std::string>> (*)(const std::string& title);
void set_file_chooser(FileChooser chooser);
// The chosen file; none when cancelled, or when the chooser failed (its text then goes to the
// status line as an error).
std::optional<std::string> choose_audio_file(Frame& f, const std::string& title);

}  // namespace app::inspector::breaker

namespace app::inspector::panels {
// The dispatcher's entry.
void breaker_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
