#pragma once
// The Tide synthesizer's panel as a view object: the header (mark, preset stepping, the preset
// button, favourite star, "Init", the preset's caption, the view switch, voice mode, voices,
// load and the output meter) over one of its views: SYNTH (oscillators with their wavetables
// in perspective, sub and noise, the two filters with their curves, amp, effects summary,
// macros and a modulation source with its destinations), MOD (the sources rail, the envelope
// and LFO editors and the connections), FX (the seventeen rack units as cards that reorder by
// drag, with the focused unit's controls), the preset browser, the wavetable picker and the
// compact layout of a small panel. One view state serves every Tide device; it refreshes what
// belongs to a device when another is shown. Main thread, inside a frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/features/inspector/panels/tide_kit.h"
#include "engine/dsp/tide/user_tables.h"

namespace dsp::tide::tables {
struct Display;
}
namespace app::inspector::panels {
struct PanelCtx;
struct DevicePanelState;
}  // namespace app::inspector::panels

namespace app::inspector::tide {

enum View : std::uint8_t { k_synth = 0, k_mod = 1, k_fx = 2, k_browser = 3 };

struct FrameTiming {
  std::vector<float> samples;
  std::int8_t enabled = -1;  // -1 not checked yet
};

// A failed command's text, shown beside the control that sent it.
struct ActionNotice {
  std::string where, text;
  double at = -1;
};

struct PresetItem {
  std::string name, category, description, search;  // search: lower-case name, category, tags
  bool user = false;
  std::string tags;         // joined with one space
  std::uint64_t table = 0;  // the preset's first oscillator's wavetable
};

struct TideView {
  std::uint8_t view = k_synth, view_before_browser = k_synth;
  std::optional<std::size_t> picker_osc;
  float picker_scroll = 0;
  std::optional<SourceDrag> source_drag;
  std::optional<std::size_t> fx_drag;  // the rack unit being dragged (a chain card or a library row)
  std::uint64_t compact_filter = 0;
  std::size_t compact_osc = 0;
  std::string device_id;
  std::uint64_t snapshot_generation = 0;
  bool refreshed = false;
  std::string preset_name = "Init";
  std::array<std::optional<dsp::tide::recipes::UserTable>, 3> user_tables;
  // The displays of user tables by name, frame count and data length (at most 13 kept).
  std::unordered_map<std::string, std::shared_ptr<const dsp::tide::tables::Display>> user_table_displays;
  std::vector<std::string> favourites;
  bool favourites_requested = false;
  std::vector<std::string> recent;
  bool recent_loaded = false;
  std::optional<std::string> last_recorded;
  StackPictureCache picture_cache;
  FrameTiming timing;
  // SYNTH
  std::size_t filter_tab = 0;
  // The modulation source the source card and the MOD view show (none: each picks its default).
  std::optional<std::size_t> mod_source;
  bool dest_picker_open = false;
  std::string dest_search;
  // The picker's search field has had the keys since it opened; how far its list is scrolled up.
  bool dest_picker_focused = false;
  float dest_scroll = 0;
  // MOD: the envelope and LFO tabs, how far the rail, the connections column and the
  // destinations list are scrolled up (points).
  std::size_t env_tab = 0, lfo_tab = 0;
  float rail_scroll = 0, matrix_scroll = 0, routes_scroll = 0;
  // FX: the unit open in the editor (or the output panel), the units the user bypassed that
  // stay in the chain until removed, and for which device that list holds.
  std::optional<std::uint64_t> fx_focus;
  std::vector<std::uint8_t> fx_kept;
  std::string fx_kept_device;
  // Where each chain card is gliding: from, to, and when the move began.
  std::array<std::array<double, 3>, dsp::tide::kRackUnits> fx_card_x{};
  std::array<bool, dsp::tide::kRackUnits> fx_card_seen{};
  // Browser. The filter: 0 all, 1 favourites, 2 recent, 3 the user's own, 4 + i category i.
  std::vector<PresetItem> browser_items;
  bool browser_ready = false;
  std::vector<std::size_t> browser_filtered;
  std::string browser_search, browser_cache;
  std::size_t browser_filter = 0;
  std::optional<std::size_t> browser_selection;
  float browser_scroll = 0;
  bool browser_focus_search = false, audition_off = false, audition_playing = false;
  bool browser_double = false;     // a double-click loaded a row; its release selects nothing
  bool save_field_active = false;  // the save name is being typed
  std::string save_name;
  // The tag chips under the search: tags of the listed presets by how many carry them.
  std::vector<std::pair<std::string, std::size_t>> browser_tags;
  // An audition waits a moment after a selection, so running through the list plays only
  // where the user stops; one preview is asked for at a time.
  std::optional<std::pair<std::string, double>> audition_pending;
  bool audition_in_flight = false;
  ActionNotice notice;
};

TideView new_view_state();

// Whether a panel of this size takes the compact layout.
bool compact_panel(Rect r) noexcept;
// What the destination picker offers for `search` (matched case-insensitively against each
// row's display name): the modulatable rows of the sections and of the effects switched on (an
// effect is off while `unit_on_value`, the value of its on switch, is below 0.5), grouped by
// section label in list order.
std::vector<std::pair<std::string, std::vector<std::uint16_t>>> destination_groups(
    const std::function<double(std::size_t)>& unit_on_value, std::string_view search);
// The preset names of the factory list that match every word of `query` (case-insensitive
// over name, category and tags), in list order; an empty query keeps them all.
std::vector<std::size_t> filter_presets(const std::vector<PresetItem>& items, std::string_view query);
// The factory presets and the user's own Tide presets after them as browser items.
std::vector<PresetItem> preset_items();
// The browser's categories in their fixed order; a filter of 4 + i lists category i.
std::span<const std::string_view> browser_categories() noexcept;
// The positions of the items the filter keeps (see TideView::browser_filter) among those that
// match every word of `query`: list order, or for the recent filter the order of `recent`.
std::vector<std::size_t> filtered_items(const std::vector<PresetItem>& items, std::string_view query,
                                        std::size_t filter, const std::vector<std::string>& favourites,
                                        const std::vector<std::string>& recent);
// The number the library sidebar shows beside a filter.
std::size_t filter_count(const std::vector<PresetItem>& items, std::size_t filter,
                         const std::vector<std::string>& favourites, const std::vector<std::string>& recent);
// The selection after a move of `by` rows in a list of `rows`: the first row when nothing was
// selected, else clamped to the list; none in an empty list.
std::optional<std::size_t> moved_selection(std::optional<std::size_t> selection, long by, std::size_t rows);
// The scroll offset that shows row `p` of height `h` in a list `height` tall.
float scroll_to_row(float scroll, std::size_t p, float h, float height);
// The visible rows [first, last) of `rows` rows of height `h` at `scroll` in a list `height` tall.
std::pair<std::size_t, std::size_t> visible_rows(float scroll, float h, float height, std::size_t rows);
// The scroll bar's thumb (top offset, height) in a list `height` tall, or none without overflow.
std::optional<std::pair<float, float>> scroll_thumb(float scroll, float h, float height, std::size_t rows);
// The tags of the shown items by how many carry them (most first, then by tag), without the
// ones the query already holds as words; at most 14.
std::vector<std::pair<std::string, std::size_t>> tag_counts(const std::vector<PresetItem>& items,
                                                            const std::vector<std::size_t>& shown,
                                                            std::string_view query);
// The recent list after `name` was loaded: moved to the front, at most 30, "Init" never.
void record_recent(std::vector<std::string>& recent, const std::string& name);
// The recent list a recent-presets file holds: a JSON array of strings, its first 30; none for any
// other text.
std::optional<std::vector<std::string>> recent_from_text(std::string_view text);
// The preset name of a sound list entry whose "id" is "preset:tide:<name>"; none otherwise.
std::optional<std::string> preset_name_of_id(const nlohmann::json& entry);

// The shape of an envelope segment with curve value c (-1..1) at t (0..1): t when |c| < 0.001,
// else (1 - e^(-6ct)) / (1 - e^(-6c)); positive values rise fast and ease.
float env_curve(float c, float t) noexcept;
// The corner x positions of an envelope drawn from x0 across a plot pw wide, given its eight
// values and their knob positions (attack, hold, decay, sustain, release, three curves): each
// time takes a quarter of the width at the end of its knob's travel (at least 0.02 of it), the
// hold 0.6 of that and none at 0 ms, the sustain plateau 14 % of the width.
struct EnvShape {
  float q = 0;  // a quarter of the plot's width
  float xa = 0, xh = 0, xd = 0, xs = 0, xr = 0;
};
EnvShape env_shape(const std::array<float, 8>& values, std::array<float, 8> positions, float x0,
                   float pw) noexcept;
// The LFO picture's value at phase `phase` (0..1) of one cycle: eight fixed random levels a
// cycle for sample and hold (5), the same levels joined smoothly for smooth random (6), else
// the engine's own shape function for the shape, step count, smooth amount and step values.
float lfo_picture_value(std::size_t shape, std::size_t steps, float smooth, std::span<const float> points,
                        float phase) noexcept;
// The k-th fixed random level of the pictures, -1..1: ((k x 2654435761) mod 1000) / 500 - 1.
float lfo_random_level(std::uint64_t k) noexcept;
// What a playing source (velocity, key, the wheels, random, chaos, follower, MPE) does, for
// the sources without an editor of their own; empty for the others.
std::string_view source_description(std::size_t source) noexcept;
// A live source value as the detail areas show it: "NOW  +0.42".
std::string now_text(float value);
// The top-right summary of an envelope's or LFO's detail, in capitals: "SHAPES EVERY NOTE'S
// LEVEL" for the amp envelope, else "→ " and the names of what source `s` drives, or "NOT
// ROUTED YET".
std::string route_summary_text(std::span<const dsp::tide::ActiveMod> mods, std::size_t s);
// The source the synth view's source card shows: the chosen one, except none or the amp
// envelope, which become the first of Env 2 .. LFO 4 that drives a connection (LFO 1 when
// none does).
std::size_t card_source(std::optional<std::size_t> chosen, std::span<const dsp::tide::ActiveMod> mods);
// The source the MOD view shows: the chosen one, else the first in rail order that drives a
// connection (the amp envelope when none does).
std::size_t view_source(std::optional<std::size_t> chosen, std::span<const dsp::tide::ActiveMod> mods);

// The effect chain. Every rack unit always exists; the chain the user sees is the units that are
// on or that the user bypassed (the kept list), in rack order.
using RackOrder = std::array<std::uint8_t, dsp::tide::kRackUnits>;
using UnitsOn = std::array<bool, dsp::tide::kRackUnits>;
inline constexpr std::uint64_t FX_OUTPUT_FOCUS = ~std::uint64_t{0};
bool in_chain(const UnitsOn& on, const std::vector<std::uint8_t>& kept, std::size_t unit);
std::vector<std::uint8_t> collect_slots_where(const RackOrder& order, const UnitsOn& on,
                                              const std::vector<std::uint8_t>& kept);
// Drops from the kept list the units that are on again (they stand in the chain by themselves).
void prune_closed_slots(std::vector<std::uint8_t>& kept, const UnitsOn& on);
// The whole `fx_order` list: the front units' keys in their order, then the other units in rack order.
std::vector<std::string> order_names(const std::vector<std::uint8_t>& front, const RackOrder& order);
// Where the strip's cards and ADD EFFECT button go for `items` shown (cards and placeholder) in
// a strip whose inner rectangle runs from `left` to `right`.
struct ChainRow {
  float first = 0, last = 0;  // where the card area starts and ends
  float width = 0, gap = 0;   // card width (0 without cards) and the gap between items
  float add_left = 0, add_width = 0, node = 0;
  float left_of(std::size_t i) const noexcept { return first + static_cast<float>(i) * (width + gap); }
};
ChainRow chain_row(float left, float right, std::size_t items, bool compact) noexcept;
// The place a dragged card lands: how many shown cards have their centre left of `x`.
std::size_t drop_place(const std::vector<float>& centres, float x) noexcept;

class TidePanel {
 public:
  TidePanel();
  void draw(const panels::PanelCtx& ctx, Rect rect, panels::DevicePanelState& memory);
  TideView& view() noexcept { return *view_; }

 private:
  struct Frame;
  void refresh(Frame& f);
  TideLive live_values(Frame& f);
  void header(Frame& f, Rect r, bool compact, float pad, float H);
  // The header's parts, left to right: the preset, the star and Init, the switches at the right.
  struct HeaderRow;
  Rect header_preset(Frame& f, const HeaderRow& k, float x, std::optional<std::size_t> found);
  Rect header_star_init(Frame& f, const HeaderRow& k, const Rect& pb);
  float header_switches(Frame& f, const HeaderRow& k, const Rect& ib);
  void body(Frame& f, Rect body, bool compact);
  void synth_view(Frame& f, Rect r);
  void osc_card(Frame& f, Rect r, std::size_t k, bool narrow);
  void osc_table_picture(Frame& f, Rect r, std::size_t k, Color accent, bool active);
  void small_section(Frame& f, Rect r, bool noise);
  void filter_card(Frame& f, Rect r, std::size_t n);
  // The response picture of the filters into `g`, filter `n` selected; `salt` keeps the cached
  // pictures of two layouts apart (the synth view passes 0).
  void filter_curve(Frame& f, Rect g, std::size_t n, std::uint64_t salt);
  void amp_card(Frame& f, Rect r);
  void effects_card(Frame& f, Rect r);
  void macros_card(Frame& f, Rect r);
  // The four macro knobs side by side from `x0` to `x1`, tops at `top`.
  void macro_row(Frame& f, float x0, float x1, float top, float size);
  void source_card(Frame& f, Rect r, float Mb);
  void source_editor(Frame& f, Rect inner, float ya, std::size_t s);
  void compact_synth(Frame& f, Rect r);
  void wavetable_picker(Frame& f, Rect r);
  void mod_view(Frame& f, Rect r);
  void sources_rail(Frame& f, Rect r, bool narrow);
  void env_detail(Frame& f, Rect box);
  void lfo_detail(Frame& f, Rect box);
  void macro_detail(Frame& f, Rect box, std::size_t s);
  void playing_detail(Frame& f, Rect box, std::size_t s);
  void connections_matrix(Frame& f, Rect r);
  // Envelope `env` (0 the amp envelope) as a picture with its corner handles; the full form
  // adds the hold handle.
  void env_editor(Frame& f, Rect r, std::size_t env, bool full);
  void lfo_editor(Frame& f, Rect r, std::size_t lfo);
  // Where `source` goes: a row per connection it drives, "+  Add" and the drop target.
  void routes_list(Frame& f, Rect r, std::size_t source);
  void destination_picker(Frame& f, Rect r);
  void fx_view(Frame& f, Rect r);
  void chain_strip(Frame& f, Rect r, const RackOrder& order, const std::vector<std::uint8_t>& chain,
                   const UnitsOn& on, std::optional<std::uint64_t> focus, bool compact, bool side);
  // The chain strip's parts, in the order they draw: the cards, ADD EFFECT with its menu, a
  // dragged card's ghost and its drop.
  struct ChainLayout;
  void chain_cards(Frame& f, const ChainLayout& k, const std::vector<std::uint8_t>& chain, const UnitsOn& on,
                   std::optional<std::uint64_t> focus);
  void chain_add(Frame& f, const ChainLayout& k, const RackOrder& order,
                 const std::vector<std::uint8_t>& chain);
  void chain_drag(Frame& f, const ChainLayout& k, Rect r, const RackOrder& order,
                  const std::vector<std::uint8_t>& chain, const UnitsOn& on);
  void close_rack_slot(Frame& f, std::size_t unit, bool on);
  void unit_editor(Frame& f, Rect box, std::size_t unit, const std::vector<std::uint8_t>& chain,
                   bool compact);
  void output_voice(Frame& f, Rect r);
  void library_column(Frame& f, Rect r, const RackOrder& order, const std::vector<std::uint8_t>& chain,
                      const UnitsOn& on);
  void preset_browser(Frame& f, Rect r, bool compact);
  void browser_sidebar(Frame& f, Rect r);
  void browser_list(Frame& f, Rect r, bool compact);
  // The browser list's parts: the search, the compact category drop-down, the tag chips, the rows.
  void browser_search(Frame& f, const Rect& sf);
  void browser_category(Frame& f, const Rect& sf);
  void browser_tag_chips(Frame& f, const Rect& sf, float T, float R);
  void browser_rows(Frame& f, const Rect& in, const Rect& list, float row_h, bool compact);
  void browser_detail(Frame& f, Rect r);
  void browser_keys(Frame& f, float row_h, float list_h);
  void close_browser(Frame& f);
  void request_favourites(Frame& f);
  void set_favourite(Frame& f, const std::string& name, bool on, std::string where);
  void send_due_audition(Frame& f);
  void save_section(Frame& f, Rect r);
  // A command whose failure shows beside the control that sent it (`where`) and on the status line.
  void send_action(Frame& f, std::string where, std::string_view name, nlohmann::json args);
  void notice_line(Frame& f, std::string_view where, Vec2 at);
  void load_preset(Frame& f, const std::string& name, std::string where);

  std::shared_ptr<TideView> view_;
};

}  // namespace app::inspector::tide

namespace app::inspector::panels {
// The dispatcher's entry.
void tide_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
