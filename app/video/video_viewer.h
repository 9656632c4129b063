#pragma once
// The video viewer: a floating window over the arrangement that shows the project's video at
// the playhead. One player per video (video/lib/player.h), opened when the project's video
// changes and released when the project has none. Main thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "panels/geometry.h"

namespace model {
struct Project;
}
namespace tembrix_video::player {
class Player;
}

namespace app::app {
struct App;
}

namespace app::video {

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

struct VideoViewer {
  std::string key;
  std::unique_ptr<tembrix_video::player::Player> player;
  unsigned texture = 0;  // the "video-frame" texture, 0 when none
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool pinned = true;  // placed at its corner every frame, else only at first
  ~VideoViewer();
};

// One frame: follows the project's video, asks the player for the picture at the playhead and
// draws the window "video_viewer" (not in a headless run without a renderer).
void video_viewer_step(app::App& app);

}  // namespace app::video
