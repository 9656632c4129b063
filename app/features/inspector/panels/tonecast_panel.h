#pragma once
// The Tonecast amp rig's panel as a view object: a "Rig" tab (the device's knobs) and a
// "Capture from a song" tab with the rig header and its A/B switch, the source clip and its
// waveform with the section picker and the song scan's stretches, the response picture, the
// result column, the capture column with its progress, the rig and candidate lists and the
// tone knobs. It polls the engine's capture and scan status, keeps the replies in its state
// and sends every change as a command; scans and captures run in the engine's jobs.
// Main thread, inside a frame.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/features/inspector/panels/fx_frame.h"
#include "app/features/inspector/panels/tonecast_picture.h"
#include "app/features/inspector/panels/tonecast_state.h"
#include "engine/util/result.h"

namespace dsp {
struct ParamSpec;
}

namespace app::inspector::tonecast {

// The file chooser of "Load .nam…": the desktop's, or the answer a test put in its place (the
// chosen path; none when cancelled).
using NamChooser = std::function<util::Result<std::optional<std::string>>()>;
void set_nam_chooser(NamChooser chooser);

// Where the panel lays out the capture tab: compact below 800 × 460 points.
bool compact_layout(Rect below_tabs) noexcept;
// The source dropdown's and knob row's choices in the compact form: nine knobs above 520 points.
std::size_t compact_knob_count(float inner_width) noexcept;
// The section a drag from `anchor` to `t` makes (at most 20 s, inside the clip); none for 0.05 s
// or less.
std::optional<std::pair<double, double>> drag_section(double anchor, double t) noexcept;
// The ruler step of a waveform `width` points wide over `len` seconds.
double ruler_step(double len, float width) noexcept;
// The quality of a section length and its colour.
std::pair<const char*, Color> section_quality(double length) noexcept;

class TonecastPanel {
 public:
  TonecastPanel();
  void draw(const panels::FxFrame& f);
  PanelState& state() noexcept { return *st_; }
  const ResponsePicture& picture() const noexcept { return picture_; }

 private:
  struct Frame;
  void poll(Frame& fr);
  void capture_tab(Frame& fr, Rect r);
  void compact_tab(Frame& fr, Rect r, Rect bar, float t, float b);
  void rig_header(Frame& fr, Rect bar, bool compact);
  void source_row(Frame& fr, float L, float lr, float t);
  void waveform(Frame& fr, float L, float lr, float t, float tb1);
  // The waveform's parts, in the order they draw.
  struct WaveLayout;
  void wave_ruler(Frame& fr, const WaveLayout& k);
  void wave_peaks(Frame& fr, const WaveLayout& k);
  void section_picker(Frame& fr, const WaveLayout& k);
  void wave_info(Frame& fr, const WaveLayout& k);
  void tone_block(Frame& fr, float L, float lr, float tb2);
  void capture_column(Frame& fr, float cl, float cr, float t, float b);
  void result_column(Frame& fr, Rect R);
  // The result column's three forms, in the column `cx` … `x1` from `y` down to `yb`, `w` wide.
  void match_report(Frame& fr, float cx, float y, float w, float x1, float yb);
  void nam_result(Frame& fr, float cx, float y, float w);
  void start_here(Frame& fr, float cx, float y, float w, float x1, float yb);
  void rig_lists(Frame& fr, Rect R);
  // The lists' parts, from the line under the tabs (`y`) down.
  void rig_save_row(Frame& fr, Rect R, float y);
  void rig_list(Frame& fr, Rect R, float y);
  void candidate_list(Frame& fr, Rect R, float y);
  // The Rig tab (tonecast_rig.cpp): the strip of cards, the selected part's controls and the
  // knob of a rig value sent through tonecast_rig.
  void rig_tab(Frame& fr, Rect r);
  void rig_strip(Frame& fr, Rect strip, bool compact);
  void rig_add_list(Frame& fr, bool rack, Rect anchor, bool open);
  void detail_title(Frame& fr, Rect d, std::string_view caption, std::string_view name,
                    std::string_view about, float right);
  void amp_detail(Frame& fr, Rect d, bool compact);
  void cabinet_detail(Frame& fr, Rect d, bool compact);
  void slot_detail(Frame& fr, Rect d, bool compact);
  void rig_knob(Frame& fr, std::string_view salt, const dsp::ParamSpec& row, double stored,
                std::string_view label, Vec2 at, float size,
                const std::function<nlohmann::json(double)>& args);
  void load_nam_file(Frame& fr, std::string_view where);
  void start_capture(Frame& fr, std::string_view name, nlohmann::json args);
  // A command whose failure shows beside the control that sent it (`where`) and on the
  // status line.
  void send_action(Frame& fr, std::string_view where, std::string_view name, nlohmann::json args);
  void action_error_line(std::string_view where, Vec2 at, float width);

  std::shared_ptr<PanelState> st_;
  ResponsePicture picture_, compact_picture_;
};

}  // namespace app::inspector::tonecast

namespace app::inspector::panels {
// The dispatcher's entry (one panel object for the inspector).
void tonecast_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
