#pragma once
// The panel of Chop, the vocal-chop sampler, and of Salvage (Chop holding a crate record), as
// one view object: the compact panel (title row with the source or record picking, the
// waveform with its cuts, the pads, the playing controls, ten knobs and on wide panels the
// filter row), or, for a Salvage at least 900 × 560, the full-size crate panel. Its memory
// follows the shown device (glows, the source's overview) and keeps the crate choices across
// devices. The overview is made on a thread of its own. Main thread, inside a frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/action_error.h"
#include "app/features/inspector/panels/chop_kit.h"
#include "app/features/inspector/panels/fx_frame.h"
#include "app/features/inspector/panels/sampled_art.h"
#include "engine/model/chop_state.h"

namespace app::inspector::panels {
struct PanelCtx;
}

namespace app::inspector::chop {

enum class Mode { chop, salvage };

struct Overview {
  std::string path;
  std::vector<std::pair<float, float>> pairs;  // (minimum, maximum), full scale ±1
  double seconds = 0;
};

// The overview being made for a path on its thread.
struct OverviewJob {
  std::mutex lock;
  std::string path;
  std::optional<Overview> result;
  bool done = false;
  double finished_at = 0;
};

struct ChopMemory {
  sampled_art::ArtCache chop_art;
  std::string chop_device;
  std::vector<float> chop_glow;
  std::optional<Overview> chop_overview;
  std::size_t salvage_style_index = 0;
  std::uint64_t salvage_dig_count = 0;
  float salvage_disc_angle = 0;
  float salvage_strip_scroll = 0;
  std::shared_ptr<OverviewJob> job;
  panels::ActionSlot error = std::make_shared<std::optional<panels::ActionError>>();
};

// What one frame of the panel read of the device, shared with the Salvage panel.
struct ChopFrame {
  const panels::PanelCtx& ctx;
  const Palette& pal;
  Mode mode;
  ChopMemory& mem;
  dsp::chop::State state;
  int keymap_raw = 0;  // the parameter rounded, before the limit
  int keymap = 0;      // 0 Split, 1 Pads, 2 Keys
  std::size_t selected = 0;
  double play = -1;  // seconds in the source, negative while nothing sounds
  float dt = 0;
  Color accent;  // the working accent: the caption colour while bypassed
};

// The keymap mode of a parameter value: rounded, at least 0, at most 2.
int keymap_mode(double value) noexcept;
// The pads grid of n cuts in the compact panel: (columns, rows).
std::pair<std::size_t, std::size_t> pad_grid(std::size_t n) noexcept;
// The subtitle of the compact Chop panel.
std::string chop_subtitle(const dsp::chop::State& state, int keymap, std::size_t selected, int split);
// "Cut 2 · 250 ms · sung A4 · reversed · +2 st · click to hear".
std::string cut_hover(const dsp::chop::Slice& cut, std::size_t index);

// Hears a cut the way the keymap plays it: Split and Keys select it first; Keys plays the
// cut's sung note (else the root note).
void audition_cut(const ChopFrame& fr, std::size_t index, std::string where);

// The bottom row of both panels: the filter segments, the wobble rate and ten parameter
// fields, from `L` to `R` ending at `B`; the Chop panel's spacing is 10 points wider (`gap`).
void filter_row(const ChopFrame& fr, float L, float R, float B, float gap, std::string_view wobble_id);

class ChopPanel {
 public:
  ChopPanel();
  void draw(const panels::FxFrame& f, Mode mode);
  ChopMemory& memory() noexcept { return *mem_; }

 private:
  void upkeep(ChopFrame& fr);
  std::shared_ptr<ChopMemory> mem_;
};

}  // namespace app::inspector::chop

namespace app::inspector::panels {
// The dispatcher's entries: "chop" and "salvage" (one panel object for both).
void chop_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void salvage_device_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
