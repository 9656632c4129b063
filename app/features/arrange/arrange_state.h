#pragma once
// What the arrangement keeps between frames (main thread only): the clip gesture in progress
// and the one settling after its drop, the rubber band, the target of the last click, the
// header insert drag, the lanes' drags and renames; with the time view, the toast and the
// waveform peaks it shares with other views (`views::ArrangeShared`).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/features/arrange/automation_lanes.h"
#include "app/features/arrange/crossfades.h"
#include "app/features/arrange/live_region.h"
#include "app/features/arrange/loop_range.h"
#include "app/features/arrange/marker_strip.h"
#include "app/features/arrange/peaks_cache.h"
#include "app/features/arrange/video_lane.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/takes/take_comp.h"
#include "app/features/tempo/tempo_lane.h"
#include "app/features/views/shared_views.h"
#include "engine/model/clip.h"
#include "panels/geometry.h"

namespace app::arrange {

// Where a clip was hit.
enum class ClipZone : std::uint8_t { body, left_edge, right_edge, fade_in, fade_out };

struct ClipDrag {
  model::Clip initial;
  model::Clip preview;
  double grab_offset = 0;  // seconds: time under the press minus the clip's start
  std::size_t source_track = 0;
  std::size_t target_track = 0;
  bool new_track = false;  // the pointer is below the last track
  ClipZone zone = ClipZone::body;
};

// A dropped gesture still drawn until the next snapshot (or 0.6 s).
struct SettlingDrag {
  ClipDrag drag;
  std::uint64_t generation = 0;
  double time = 0;
};
inline constexpr double k_settle_seconds = 0.6;

// Files dropped onto the window, with the frame time they arrived, until the lanes take them.
struct DroppedFiles {
  std::vector<std::string> paths;
  double time = 0;
};

struct ArrangeState {
  explicit ArrangeState(views::ArrangeShared& shared)
      : shared(shared), automation(shared.automation_range, shared.automation_point) {}

  // The time view and tools the other views share (the application's record).
  views::ArrangeShared& shared;
  // The screenshot scene "hdr-fx-pop": the badge popup of the track with the most inserts is
  // held open.
  bool chain_popup_scene = false;
  std::optional<DroppedFiles> dropped_files;
  double seek_memory = -1;

  std::optional<ClipDrag> clip_drag;
  std::optional<SettlingDrag> settling;
  bool lanes_dragging = false;  // the "lanes" area is in a drag this press

  // Rubber band: start point and the ids it extends while a band runs; the rectangle to draw.
  panels::Vec2 band_start;
  std::optional<std::vector<std::string>> band_ids;
  std::optional<panels::Rect> band_rect;

  std::optional<LoopDrag> loop_drag;
  std::optional<CrossfadeDrag> crossfade_drag;
  std::optional<MarkerDrag> marker_drag;
  bool pencil = false;  // automation lanes draw with the pointer
  automation_ui::AutomationUiState automation;
  std::optional<tempo_ui::TempoDrag> tempo_drag;
  std::optional<tempo_ui::MeterFlagDrag> meter_flag_drag;
  // What the marker strip's and the tempo lane's right-clicks found, kept while their menus are open.
  menu::MarkerMenuTarget marker_menu;
  menu::TempoMenuTarget tempo_lane_menu;

  // Horizontal scroll bar drag.
  bool hscroll_dragging = false;
  bool ruler_dragging = false;

  // The video lane's record (its own view's); the host sets it before drawing (none: no lane).
  video_ui::VideoLaneState* video = nullptr;

  // Device drag between track headers.
  std::optional<mixer::InsertDrag> header_insert_drag;
  std::vector<mixer::InsertTarget> header_insert_drop_targets;
  std::vector<mixer::StripArea> header_drop_areas;
  // The insert (track id, device id) a click on a header's pill focused: the Delete key removes
  // it. A primary press in the arrangement that did not go down on a header's insert control
  // (`header_control_pressed`, set by the headers of this frame) clears it.
  std::optional<std::pair<std::string, std::string>> focused_insert;
  bool header_control_pressed = false;

  // Take lanes shown, take scores, and the take-lane offsets of this frame.
  takes_ui::TakesState takes;
  std::vector<float> take_offsets;

  // The starter of an empty project: the assistant prompt and the cards' hover animation (0..1).
  std::string starter_prompt;
  // The region being recorded.
  LivePeaks live;

  // The frame time of the last midi_devices request (its reply fills App::midi_inputs).
  double midi_devices_asked_at = 0;
  std::array<float, 5> starter_hover{};
};

}  // namespace app::arrange
