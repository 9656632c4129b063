#pragma once
// The project's video as a 46-point lane under the marker strip: a header naming the file with
// its picture size, rate, start timecode and hit count, and a block on the time axis with its
// filmstrip and hit points. The block is dragged to move the video (`video_offset`), a click
// seeks, a double-click drops a hit point, a click on a missing file asks where it is. Main
// thread, per frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "panels/geometry.h"

namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views
namespace model {
struct Project;
struct Video;
}  // namespace model

namespace app::arrange {
struct TimeView;
}  // namespace app::arrange

namespace app::video_ui {

inline constexpr float k_video_lane_height = 46;

// The thumbnails of the current video: their times (s from the video's start) and the
// textures loaded so far, by frame index. Filled by the video player's filmstrip thread once
// it exists; until then the lane draws placeholder tiles.
struct Filmstrip {
  std::vector<double> times;
  std::unordered_map<std::size_t, void*> textures;  // the toolkit's texture ids
};

struct VideoDrag {
  double grab = 0;   // pointer time − video start at the press (s)
  double start = 0;  // the start shown while dragging (s)
};

// What the lane keeps between frames.
struct VideoLaneState {
  std::optional<VideoDrag> drag;
  std::optional<std::pair<double, double>> pending_start;  // (start sent, frame time sent)
  struct PathMemory {
    std::string key;
    std::optional<std::string> found;
    double time = 0;
  };
  std::optional<PathMemory> path_memory;
  bool viewer_hidden = false;
  std::string hit_menu;                    // the hit point whose menu is open
  std::optional<panels::Rect> lanes_rect;  // where the floating viewer is placed from
  Filmstrip filmstrip;
};

// Where the project's video file lies now, looked up at most every 2 s (of `frame_time`) per
// video and project folder; none without a video or when it cannot be found.
std::optional<std::string> video_key(VideoLaneState& st, const model::Project& project, double frame_time);

// "25", "29.97": whole rates without decimals.
std::string fps_text(double fps);
// The header's info line.
std::string info_line(const model::Video& video, bool found);
// Filmstrip tile width: the picture's aspect (0.4 to 3) times the 38-point band, at least 8.
float tile_width(std::uint32_t width, std::uint32_t height);
// The start drawn: the drag's, else a pending start until the snapshot agrees or 1 s passed.
double shown_start(VideoLaneState& st, const model::Video& video, double frame_time);

// Where the lane lies: from `top` over [left, right], the header up to `lanes_left`.
struct VideoLaneBand {
  float top = 0;
  float left = 0;
  float lanes_left = 0;
  float right = 0;
};

// Draws the lane of the snapshot's video; a dragged block snaps as the arrangement does (Alt
// held: free).
void video_lane(const views::ViewIo& io, VideoLaneState& st, const views::Area& area,
                const VideoLaneBand& band, const arrange::TimeView& view);

}  // namespace app::video_ui
