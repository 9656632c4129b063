/*
 * Keeps one video player and one GL texture in step with the project's video and shows the picture
 * in a small ImGui window. Each step compares video_key with the stored key, reopens the player on
 * a change, asks it for the picture at file_time and uploads what comes back. VideoViewer, held in
 * app.view_states, carries player, texture and flags from frame to frame. Texture calls need the
 * window's GL context, so they run only where have_renderer is true.
 */
#include "app/video/video_viewer.h"

#include <GL/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/arrange/video_lane.h"
#include "engine/model/project.h"
#include "video/lib/player.h"
#include "video/video_cmd/resolve.h"

namespace app::video {
namespace {

constexpr std::uint32_t k_max_width = 1280;
constexpr float k_viewer_width = 320;

// Textures exist only with the window's renderer; headless frames have none.
bool have_renderer() { return ImGui::GetIO().BackendRendererName != nullptr; }

void release_texture(VideoViewer& v) {
  if (v.texture != 0) {
    const GLuint t = v.texture;
    glDeleteTextures(1, &t);
  }
  v.texture = 0;
  v.width = v.height = 0;
}

void upload(VideoViewer& v, const tembrix_video::Frame& f) {
  // glTexImage2D would read past a buffer that is too short: 1280 by 720 needs 3,686,400 bytes.
  // The cast does the product in size_t rather than a narrower type. A skipped frame leaves the
  // previous picture in place.
  if (f.width == 0 || f.height == 0 || f.pixels.size() < static_cast<std::size_t>(f.width) * f.height * 4)
    return;
  if (v.texture == 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    v.texture = t;
  }
  glBindTexture(GL_TEXTURE_2D, v.texture);
  // No mipmaps are uploaded, and the default minifying filter would leave the texture incomplete
  // without them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(f.width), static_cast<GLsizei>(f.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
  v.width = f.width;
  v.height = f.height;
}

}  // namespace

VideoViewer::~VideoViewer() {
  player.reset();
  if (texture != 0 && have_renderer()) release_texture(*this);
}

std::string video_key(const model::Project& p) {
  if (!p.video) return {};
  // Start and duration are in the key, so moving or trimming the video reopens the player too.
  return fmt::format("{}|{:.6f}|{:.6f}", p.video->path, p.video->start, p.video->duration);
}

std::optional<std::filesystem::path> resolve_video(const model::Project& p) {
  if (!p.video) return std::nullopt;
  if (auto found = video_cmd::resolve(p.video->path, p.path.value_or("")))
    return std::filesystem::path(*found);
  return std::nullopt;
}

double file_time(double playhead, double start, double duration) {
  // With start 2 and duration 10, playhead 5 gives 3, 1 gives 0 and 20 gives 10. The inner max
  // keeps clamp's bounds in order for a negative duration.
  return std::clamp(playhead - start, 0.0, std::max(duration, 0.0));
}

panels::Vec2 viewer_corner(const panels::Rect& area, float width) {
  return {area.right - 12 - width, area.top + 12};
}

void video_viewer_step(app::App& app) {
  const model::Project& p = *app.project;
  const std::string key = video_key(p);
  if (key.empty()) {
    app.view_states.drop<VideoViewer>();  // releases player and texture
    return;
  }
  if (!have_renderer()) return;
  VideoViewer& v = app.view_states.of<VideoViewer>();
  if (v.key != key) {
    // A new video keeps the viewer's hidden and pinned flags.
    v.key = key;
    v.player.reset();
    release_texture(v);
    if (auto file = resolve_video(p))
      v.player = tembrix_video::player::Player::open(file->string(), k_max_width);
  }
  if (v.player) {
    const double t = file_time(app.transport.position, p.video->start, p.video->duration);
    if (auto frame = v.player->request(app.transport.playing, t)) upload(v, *frame);
    // A request can come back empty, so until the first picture is there another frame is asked
    // for even when the transport is stopped.
    if (app.transport.playing || !v.player->has_frame()) app.ui->request_repaint_after(1.0 / 60);
  }
  // Hiding is checked after the request and upload, so the texture keeps following the playhead
  // while the window is hidden.
  if (state(app).viewer_hidden) return;  // the video lane's toggle

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const panels::Rect content{vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x,
                             vp->WorkPos.y + vp->WorkSize.y};
  const panels::Vec2 at = viewer_corner(content, k_viewer_width);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), v.pinned ? ImGuiCond_Always : ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(k_viewer_width, 0), ImGuiCond_Always);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin("video_viewer", nullptr, flags)) {
    const float w = ImGui::GetContentRegionAvail().x;
    if (v.texture != 0 && v.width > 0) {
      // At 304 points wide, a 1280 by 720 picture is drawn 171 high.
      const float h = w * static_cast<float>(v.height) / static_cast<float>(v.width);
      ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(v.texture)), ImVec2(w, h));
    } else {
      const std::optional<std::string> error =
          v.player ? v.player->error() : std::optional<std::string>("the video file was not found");
      ImGui::PushTextWrapPos(0);
      if (error)
        ImGui::TextColored(ImVec4(0.88f, 0.42f, 0.37f, 1), "The video can't be shown: %s", error->c_str());
      else
        ImGui::TextDisabled("Loading the video\u2026");
      ImGui::PopTextWrapPos();
    }
    if (ImGui::SmallButton(v.pinned ? "Pinned" : "Floating")) v.pinned = !v.pinned;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Pin the viewer to the top right of the arrangement, or let it float");
  }
  // ImGui requires End even when Begin returned false.
  ImGui::End();
}

}  // namespace app::video
