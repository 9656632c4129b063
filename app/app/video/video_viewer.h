#pragma once
// The video viewer: a panel over the arrangement that shows the project's video at the
// playhead with its timecode, bar, frame number and hit points, and the video lane's filmstrip
// textures. One player and one filmstrip loader per found video file (video/lib/player.h),
// rebuilt when the file's location changes and released when the project has none. The frame
// loop never waits for decoding: it posts the playhead and uploads what was published. Main
// thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/views/view_io.h"
#include "app/kit/views/view_context.h"
#include "panels/geometry.h"

namespace model {
struct Project;
}
namespace video::player {
class Player;
class Thumbs;
}  // namespace video::player

namespace app::app {
struct App;
}

namespace app::video_ui {

struct VideoLaneState;

// The identity of the project's video: its file and where it sits; empty without a video.
std::string video_key(const model::Project& project);
// Where the project's video file is now: its stored path when that exists, else the same
// path or file name inside the project folder; none when it cannot be found.
std::optional<std::filesystem::path> resolve_video(const model::Project& project);
// The time in the file shown at `playhead`: clamp(playhead − start, 0, duration).
double file_time(double playhead, double start, double duration);
// The viewer's top-left corner for a window `width` wide whose top-right corner sits 12 points
// left of and 12 below the top-right corner of `area`.
panels::Vec2 viewer_corner(const panels::Rect& area, float width);

inline constexpr float k_viewer_header = 26, k_viewer_footer = 40;
inline constexpr std::uint32_t k_player_side = 1280, k_thumb_side = 192;
// At most this many filmstrip thumbnails become textures per frame.
inline constexpr std::size_t k_thumbs_per_frame = 24;

// 320, 480 or 640 for sizes 0, 1, 2 ("S", "M", "L").
float viewer_width(int size);
// The picture's height at `width` for a video of that size: its aspect (each side at least 1,
// clamped to 0.4 … 3) and never more than 1.2 × width.
float picture_height(float width, std::uint32_t video_width, std::uint32_t video_height);
// The filmstrip's spacing for a video of `duration` s: max(duration / 400, 0.5).
double filmstrip_spacing(double duration);

// What the viewer writes for a playhead: the frame number under it, the last frame, the
// timecode, the footer's bar text and the index of the hit on that frame.
struct ViewerTexts {
  std::int64_t frame = 0;
  std::int64_t last = 0;
  bool on_picture = false;  // 0 ≤ frame ≤ last
  std::string timecode;
  std::string bar_line;
  std::optional<std::size_t> hit;
};
ViewerTexts viewer_texts(const model::Project& project, double start, double playhead);
// The picture area's message, empty when the picture itself is shown.
std::string picture_message(double offset, double duration, bool found, bool have_texture);
// The hit to step to from `playhead` on the timeline (direction −1 or +1), none when none.
std::optional<double> step_target(const model::Project& project, double playhead, int direction);
// Moves the playhead to that hit ("transport_seek"); nothing when there is none.
void step_hit(const model::Project& project, double playhead, int direction, views::CommandSink& sink);

// One footer chip with its hover text; true when clicked (also by keyboard activation).
bool footer_button(std::string_view id, const panels::Rect& rect, std::string_view label,
                   std::string_view hover);

// The viewer as a view object: its player, filmstrip, textures and settings.
struct VideoViewer {
  std::string key;  // the found file of the video being shown
  std::unique_ptr<::video::player::Player> player;
  std::uint64_t uploaded = 0;  // the published count the texture shows
  unsigned texture = 0;        // the "video-frame" texture, 0 when none
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::unique_ptr<::video::player::Thumbs> thumbs;
  std::vector<unsigned> thumb_textures;  // "video-thumb-<slot>", 0 while not uploaded

  bool docked = true;
  int size = 0;  // 0, 1, 2

  // Draws the contents of the viewer area `area` (header, picture, hit, footer) from the
  // snapshot; its buttons send through `sink`. `hidden` is set by the close chip.
  void viewer_body(const views::Snapshot& snapshot, views::CommandSink& sink, const panels::Rect& area,
                   double start, bool found, bool& hidden);
  VideoViewer();
  ~VideoViewer();
  VideoViewer(const VideoViewer&) = delete;
  VideoViewer& operator=(const VideoViewer&) = delete;
};

// Before the layout of each frame, so that the lane and the viewer draw this frame's pictures:
// follows the project's video and where its file is, asks the player for the picture at the
// playhead and uploads a newly published picture and new thumbnails (not in a headless run
// without a renderer).
void video_pictures_step(app::App& app);
// After the layout: draws the area "video_viewer" while the project has a video and the viewer
// is not hidden, docked at the arrangement's top right or floating where it was dragged. The
// viewer's hidden flag, the lanes' rectangle and the shown start are the video lane's, which
// shares them with the viewer.
void video_viewer_frame(const views::ViewIo& io, VideoViewer& viewer, VideoLaneState& lane);
// The same over the application's view io and records, for the frame loop.
void video_viewer_step(app::App& app);
// Whether the player has neither picture nor error yet, or thumbnails are still to be decoded
// or uploaded.
bool video_pending(const VideoViewer& viewer);

}  // namespace app::video_ui
