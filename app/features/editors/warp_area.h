#pragma once
// The warp area over the audio clip editor's waveform and ruler: the clip's transients as faint
// ticks, its warp markers as pins, each segment's stretch as a tint; markers are added (on a
// transient or anywhere), selected, dragged with grid snapping, rubber-band selected, nudged
// with the arrow keys, removed, and reached through a context menu. Every change is a warp
// command sent as a background job; until the engine's new audio is there the area shows the
// expected result (the pending warp). Main thread, once per frame.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"
#include "engine/model/stretch.h"
#include "engine/util/cmd_result.h"
#include "ui/view_calc/ruler_grid.h"

struct ImDrawList;

namespace model {
struct Clip;
struct Project;
}  // namespace model
namespace app::arrange {
struct Peaks;
}
namespace app::views {
struct ViewIo;
}

namespace app::editors {

struct StretchJobs;

// What the area needs beside its io: the arrangement's snap switch and grid, the clip editor's
// keyboard-focus flag, and whether the peaks of an asset are cached.
struct WarpHooks {
  bool snap = true;
  tempo_ui::Grid grid;
  bool focus = false;
  std::function<bool(const std::string& asset)> peaks_ready;
};

// The transients of a clip_warp_transients reply (an empty list for anything malformed).
std::vector<double> transients_of(const commands::CmdResult& result);

}  // namespace app::editors

namespace app::warp_ui {

// A clip's effective stretch state and the source times at its left and right edges.
struct WarpView {
  stretch::StretchState state;
  double src_left = 0, src_right = 0;
};
std::optional<WarpView> warp_view(const model::Clip& clip, const model::Project& project);
// A copy of `s` whose marker at source time `src` sits at timeline time `t` (`a`: src_left).
stretch::StretchState with_marker_moved(const model::Clip& clip, const stretch::StretchState& s, double a,
                                        double src, double t);

struct WarpDrag {
  stretch::StretchState state;
  double src = 0, t0 = 0, t = 0, lo = 0, hi = 0;
  float grab_dx = 0;
  bool is_new = false, on_grid = false;
};
struct PendingWarp {
  std::string clip;
  std::optional<std::string> asset;
  stretch::StretchState before, after;
};
struct WarpState {
  std::optional<std::string> clip;
  std::vector<double> selection;  // source times of the selected markers
  std::optional<WarpDrag> drag;
  panels::Vec2 rubber_origin;
  std::optional<std::vector<double>> rubber_base;
  std::optional<std::pair<std::optional<double>, double>> menu_target;
  std::map<std::string, std::optional<std::vector<double>>> transients;
  std::optional<PendingWarp> pending;
  std::uint64_t pending_job = 0;
  bool pending_done = false;
  std::uint64_t job_counter = 0;
  bool dragging = false;  // the toolkit's drag record of the area
};

void warp_area(const views::ViewIo& io, WarpState& st, editors::StretchJobs& jobs,
               const editors::WarpHooks& hooks, panels::Rect ruler, panels::Rect wave,
               const model::Clip& clip, double pxps);

// A warp command on its own thread with the busy label; `pending` replaces the pending warp.
void start_warp_job(const views::ViewIo& io, WarpState& st, editors::StretchJobs& jobs, std::string_view name,
                    nlohmann::json args, std::string_view label, std::optional<PendingWarp> pending);
// Moves the selected markers of `s` by `ms` milliseconds (one, or several by index).
void nudge_markers(const views::ViewIo& io, WarpState& st, editors::StretchJobs& jobs,
                   const std::string& clip, const stretch::StretchState& s, double ms);
// The indexes of the selected markers in `clip`'s effective marker list, in selection order.
std::vector<std::size_t> selected_marker_indices(const WarpState& st, const model::Clip& clip,
                                                 const model::Project& project);

// Draws a waveform as a mesh whose columns follow `source_of_x` (screen x to source seconds).
void draw_waveform_mesh(ImDrawList* painter, panels::Rect rect, panels::Rect clip_rect,
                        const arrange::Peaks& peaks, panels::theme::Color colour,
                        const std::function<double(float)>& source_of_x, double duration, double gain);

}  // namespace app::warp_ui
