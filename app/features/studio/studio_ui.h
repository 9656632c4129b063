#pragma once
// Plugin Studio in the window: the studio's state, opening a plugin and sending a request,
// pictures dropped on the window, the screen that replaces the main layout while it is open,
// the new builds placed on a track, the panel pictures the agent asks for, and the answers to
// outside agents' studio requests. Main thread only, unless said otherwise.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.h"
#include "studio/plugin_files.h"
#include "studio/shared.h"

namespace app::views {
struct ViewIo;
}

namespace app::studio_ui {

struct Attachment {
  std::vector<std::uint8_t> png;
  std::string name;
};

struct StudioState {
  std::string slug;
  std::string name;
  std::string composer;
  std::vector<Attachment> attachments;
  std::optional<std::uint32_t> panel_view_frames;
  std::optional<studio::FileTime> wasm_time;
  studio::FileTime panel_time{0, 0};
  std::shared_ptr<studio::StudioShared> shared = std::make_shared<studio::StudioShared>();
  bool open = false;
  bool submitted = false;
};

// The plugin's folder in the plugins folder.
std::filesystem::path studio_folder(const StudioState& s);

// What the screen asked for in a frame, which the application carries out: the composer's
// request sent, the plugin submitted, a new plugin begun, a plugin made before opened.
struct StudioAsks {
  bool send = false;
  bool submit = false;
  bool fresh = false;
  std::optional<std::string> open_slug;
};
// Draws the open screen in `area` from the snapshot; the plugin's device is shown by the
// inspector's view.
StudioAsks studio_view(const views::ViewIo& io, StudioState& s, panels::Rect area);
// The window is going: outside requests are answered at once that nobody will carry out.
void window_closed();

// The screen's regions for an area (pure, for tests).
struct StudioLayout {
  float left_pane_right = 0;  // xs
  float separator = 0;        // h
  float composer_top = 0;     // c
};
StudioLayout studio_layout(panels::Rect area, bool attachments);
// The own-plugin buttons' rectangles, for `count` plugins (the first 16) centred on cx.
std::vector<panels::Rect> plugin_buttons(float cx, float cm, std::size_t count);
// The plugins of the folder made in Plugin Studio, by display name.
std::vector<studio::PluginEntry> own_plugins(const std::filesystem::path& plugins);
// "About $0.49 of credits  ·  2 builds  ·  1 images"
std::string cost_text(double usd, std::uint32_t builds, std::uint32_t images);

}  // namespace app::studio_ui
