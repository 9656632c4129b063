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
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/inspector/panels/tide_kit.h"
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

struct BrowserItem {
  std::string name, category, description, search;  // search: lower-case name, category, tags
  bool user = false;
  std::string tags;  // joined with one space
};

struct TideView {
  std::uint8_t view = k_synth, view_before_browser = k_synth;
  std::optional<std::size_t> picker_osc;
  float picker_scroll = 0;
  std::optional<SourceDrag> source_drag;
  std::optional<std::size_t> fx_drag;  // the rack unit being dragged
  bool fx_drag_from_library = false;   // it is being added: dropped on a card it is switched on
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
  std::size_t mod_source = 5;  // the source card's source (LFO 1)
  bool dest_picker_open = false;
  std::string dest_search;
  bool dest_focus = false;
  // MOD
  std::size_t env_tab = 0, lfo_tab = 0;
  // FX
  std::size_t fx_focus = 0;
  // Browser
  std::vector<BrowserItem> browser_items;
  bool browser_ready = false;
  std::vector<std::size_t> browser_filtered;
  std::string browser_search, browser_filtered_for;
  std::size_t browser_category = 0;  // 0 all, 1 favourites, 2 recent, 3.. categories
  std::optional<std::size_t> browser_selection;
  bool browser_focus_search = true, audition = false, audition_playing = false;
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
// The preset names of the factory list that match every word of `query` (case-insensitive
// over name, category and tags), in list order; an empty query keeps them all.
std::vector<std::size_t> filter_presets(const std::vector<BrowserItem>& items, std::string_view query);
// The factory presets and the user's own Tide presets after them as browser items.
std::vector<BrowserItem> preset_items();
// The tags of the shown items by how many carry them (most first, then by tag), without the
// ones the query already holds as words; at most 14.
std::vector<std::pair<std::string, std::size_t>> tag_counts(const std::vector<BrowserItem>& items,
                                                            const std::vector<std::size_t>& shown,
                                                            std::string_view query);
// The recent list after `name` was loaded: moved to the front, at most 30, "Init" never.
void record_recent(std::vector<std::string>& recent, const std::string& name);
// The preset name of a sound list entry whose "id" is "preset:tide:<name>"; none otherwise.
std::optional<std::string> preset_name_of_id(const nlohmann::json& entry);

// The chain's unit keys after `unit` is moved to where `target` stands; empty when nothing moves.
std::vector<std::string> moved_order(const std::array<std::uint8_t, dsp::tide::kRackUnits>& order,
                                     std::size_t unit, std::size_t target);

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
  void body(Frame& f, Rect body, bool compact);
  void synth_view(Frame& f, Rect r);
  void osc_card(Frame& f, Rect r, std::size_t k, bool narrow);
  void osc_picture(Frame& f, Rect r, std::size_t k, Color accent, bool active);
  void small_section(Frame& f, Rect r, bool noise);
  void filter_card(Frame& f, Rect r, std::size_t n);
  void filter_curve(Frame& f, Rect g, std::size_t n, bool on);
  void amp_card(Frame& f, Rect r);
  void macros_card(Frame& f, Rect r);
  void source_card(Frame& f, Rect r);
  void compact_view(Frame& f, Rect r);
  void wavetable_picker(Frame& f, Rect r);
  void mod_view(Frame& f, Rect r);
  void env_editor(Frame& f, Rect r, std::size_t env);
  void lfo_editor(Frame& f, Rect r, std::size_t lfo);
  void routes_list(Frame& f, Rect r, std::optional<std::size_t> source);
  void dest_picker(Frame& f, Rect r);
  void fx_view(Frame& f, Rect r);
  void output_voice(Frame& f, Rect r);
  void library_column(Frame& f, Rect r, const std::array<std::uint8_t, dsp::tide::kRackUnits>& order);
  void preset_browser(Frame& f, Rect r, bool compact);
  void send_due_audition(Frame& f);
  void save_row(Frame& f, Rect r);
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
