#pragma once
// The equaliser's panel as a view object: the header row (graph range, analyser switches,
// automatic gain, scale, output), the response graph with a handle per band, the band menu
// and the band strip. It draws from the snapshot's device record, the pending edits and the
// device's tap, and changes the device only by commands through the sink. One panel serves
// every equaliser (the inspector shows one at a time). Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/features/inspector/panels/eq_bands.h"
#include "app/features/inspector/panels/fx_frame.h"
#include "app/kit/views/view_context.h"
#include "engine/model/param_map.h"

namespace model {
struct Plugin;
}

namespace app::inspector::eq {

// A handle drag: the values are worked out from the press each frame, so rounding never adds
// up; `edits` holds what is not sent yet.
struct EqDrag {
  int band = 0;
  std::uint64_t gesture = 0;
  double last_send = 0;
  Vec2 press, handle;
  dsp::ParamMap edits;
  dsp::eq::BandCfg start;
  bool range = false;   // the dynamic range handle, else the main handle
  bool listen = false;  // Alt switched listening on during this drag
};

// Whether the band strip, `width` points wide, holds a selected band's controls in one row:
// type, frequency, note, gain, Q, placement, the dynamic band's threshold and range, and the
// bypass, listen and delete buttons (1,010 points); else they take two rows.
bool one_row_strip(float width) noexcept;

struct EqUiState {
  std::string device_id;
  std::optional<int> selected;
  std::optional<int> menu_band;
  std::optional<EqDrag> drag;
  double menu_freq = 1000, menu_gain = 0;
  double hover_time = -1;
  std::uint64_t scroll_gesture = 0;
  double scroll_time = -1;
  float range_db = 12;
  bool show_pre = true, show_post = true;
};

using EqFrame = panels::FxFrame;

class EqPanel {
 public:
  void draw(const EqFrame& f);
  // The Delete key while the pointer was over the graph within 0.25 s and a band is selected:
  // the band is reset on the device last drawn. True when the key was taken.
  bool delete_key(const views::Snapshot& snapshot, views::CommandSink& sink, InspectorState& inspector);
  // The reply of "eq_band_add": the new band is selected; a refusal goes to the status line.
  void on_band_added(const commands::CmdResult& result, views::CommandSink& sink);

  EqUiState ui;

  // The rows of the band menu as drawn in the last frame it was open (scripted runs and tests
  // click them by their text).
  struct MenuRow {
    std::string text;
    Rect rect;
  };
  const std::vector<MenuRow>& menu_rows() const noexcept { return menu_rows_; }

 private:
  struct Ctx;
  void graph(Ctx& c);
  void graph_pictures(Ctx& c);
  void graph_input(Ctx& c);
  void graph_hover(Ctx& c, bool hovered, Vec2 at);
  void graph_press(Ctx& c);
  void graph_drag(Ctx& c, Vec2 at, double now);
  void graph_clicks(Ctx& c, bool hovered, bool double_click, Vec2 at);
  void graph_wheel(Ctx& c, float wheel, double now);
  void graph_handles(Ctx& c);
  void band_menu(Ctx& c);
  // The band menu's submenus: the band's type, its slope (cut types) and its placement.
  void type_menu(Ctx& c, const dsp::eq::BandCfg& b, int band);
  void slope_menu(Ctx& c, const dsp::eq::BandCfg& b, int band);
  void placement_menu(Ctx& c, const dsp::eq::BandCfg& b, int band);
  // A row of the band menu noted in `menu_rows_` (its text and rectangle); `clicked` passed on.
  bool menu_row(const char* text, bool clicked);
  bool menu_item(const char* text, bool selected = false);
  void header(Ctx& c);
  void strip(Ctx& c);
  struct StripRow;
  void strip_hint(Ctx& c);
  bool strip_first_row(Ctx& c, StripRow& row);
  void strip_second_row(Ctx& c, const StripRow& row);
  void send(Ctx& c, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture);
  void set_band_fields(Ctx& c, int band, std::span<const std::pair<int, double>> fields,
                       std::optional<std::uint64_t> gesture = std::nullopt);
  // A new type for `band` (its settings `current`): the fields of the change, nothing when
  // the type is the same.
  void set_band_type(Ctx& c, int band, const dsp::eq::BandCfg& current, int type);
  void reset_band(Ctx& c, int band);
  void send_band_add(Ctx& c, int type, double hz, double gain);

  // The band curves and totals in points, worked out again only when a band, the scale, a live
  // gain, the rate or the graph's place changes.
  struct BandPoints {
    int band = 0;
    std::vector<Vec2> shown, range, live;  // the band's curve, its dynamic range, its live curve
  };
  struct CurvePoints {
    std::uint64_t key = 0;
    bool made = false, split = false;
    std::vector<Vec2> zero, total, right;
    std::vector<BandPoints> bands;
  };
  const CurvePoints& curve_points_of(Ctx& c);
  CurvePoints curves_;

  // The device last drawn, for the Delete key.
  std::string track_, device_;
  std::optional<int> hovered_;
  std::vector<MenuRow> menu_rows_;
  bool hot_cursor_range_ = false;
};

}  // namespace app::inspector::eq
