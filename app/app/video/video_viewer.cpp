/*
 * Brings the project's video to the screen in two passes a frame. Before the layout,
 * video_pictures_step opens a player and a thumbnail loader when the key changes, posts the
 * playhead and copies published pictures into GL textures. After the layout, video_viewer_frame
 * draws the panel from those textures and a snapshot, and its buttons answer with commands or by
 * changing the viewer's settings. Both passes share one VideoViewer; a key left empty by the
 * earlier pass tells the later one that the file was not found. Without a renderer no texture is
 * made and nothing is drawn.
 */
#include "app/app/video/video_viewer.h"

#include <GL/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/video_lane.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/time_language.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "video/lib/player.h"
#include "video/lib/timecode.h"
#include "video/video_cmd/resolve.h"

namespace app::video_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using ::app::widgets::col;
using ::app::widgets::hairline_at;
using ::app::widgets::v2;
using theme::rgb;

constexpr theme::Color k_header_fill = rgb(0x20, 0x23, 0x27), k_caption = rgb(0x6e, 0x75, 0x7f),
                       k_secondary = rgb(0x9a, 0xa0, 0xa9), k_error_red = rgb(0xe0, 0x6a, 0x5e),
                       k_accent = theme::k_accent, k_hit = rgb(0x4f, 0xb3, 0xc8),
                       k_hit_text = rgb(0x17, 0x14, 0x0e), k_rule = rgb(0x0a, 0x0b, 0x0c),
                       k_recording = rgb(0xdc, 0x4a, 0x41), k_idle = rgb(0xd9, 0xdc, 0xe1);
// Slack, in frames, against rounding in fps × seconds: a product of 49.9999999 must count as frame
// 50, not 49.
constexpr double k_eps = 1e-6;

// Textures exist only with the window's renderer; headless frames have none.
bool have_renderer() { return ImGui::GetIO().BackendRendererName != nullptr; }

// The zero check keeps GL out of it when nothing was uploaded, so this can run where no GL context
// exists. Zeroing the name afterwards makes a second call harmless.
void delete_texture(unsigned& texture) {
  if (texture != 0) {
    const GLuint t = texture;
    glDeleteTextures(1, &t);
  }
  texture = 0;
}

// Uploads the picture into `texture` (made when 0); false when the picture holds no pixels.
bool upload(unsigned& texture, const ::video::Frame& f) {
  // Four bytes a pixel: 1280 × 720 needs 3,686,400. The cast makes the product std::size_t before
  // it can overflow 32 bits, and the check keeps glTexImage2D from reading past the end of the
  // pixels.
  if (f.width == 0 || f.height == 0 || f.pixels.size() < static_cast<std::size_t>(f.width) * f.height * 4)
    return false;
  if (texture == 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    texture = t;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL's default minifying filter expects mipmaps, and none are made here; without this line the
  // texture would be incomplete and not show its picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Defines the storage anew on each upload, so one texture name can take pictures of different
  // sizes.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(f.width), static_cast<GLsizei>(f.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
  return true;
}

// Leaves key, docked and size alone; callers set the key themselves. Resetting `uploaded` matters:
// a new player's published count could otherwise equal the old one's, and its picture would be
// skipped.
void release_all(VideoViewer& v) {
  v.player.reset();
  v.thumbs.reset();
  delete_texture(v.texture);
  for (unsigned& t : v.thumb_textures) delete_texture(t);
  v.thumb_textures.clear();
  v.uploaded = 0;
  v.width = v.height = 0;
}

// ImGui's OpenGL backend takes the GL texture name itself as the id; the step through uintptr_t
// widens it to pointer size.
ImTextureID texture_id(unsigned texture) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

// Rounds down for negative values too, so a playhead just before the video's start gives frame −1,
// where a plain cast would give 0.
std::int64_t frame_floor(double x) { return static_cast<std::int64_t>(std::floor(x + k_eps)); }

// Turns newly decoded thumbnails into textures, at most k_thumbs_per_frame, and hands the
// lane its times and textures.
void upload_thumbs(VideoViewer& v, Filmstrip& strip) {
  // The strip is rebuilt from nothing each frame, so the lane can't keep a texture that
  // release_all has deleted once this has run.
  strip.times.clear();
  strip.textures.clear();
  if (!v.thumbs) return;
  strip.times = v.thumbs->times();
  const auto frames = v.thumbs->frames();
  // New slots start at 0, meaning not uploaded; slots already filled keep their textures.
  v.thumb_textures.resize(frames.size(), 0);
  std::size_t uploaded = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Spreads a burst of decoded pictures over several frames: 400 at 24 a frame take 17. An
    // upload that fails leaves its slot at 0 and doesn't use up the allowance.
    if (v.thumb_textures[i] == 0 && frames[i] && uploaded < k_thumbs_per_frame) {
      if (upload(v.thumb_textures[i], *frames[i])) ++uploaded;
    }
    // Only slots that have a texture get an entry; the others are absent from the strip.
    if (v.thumb_textures[i] != 0) strip.textures[i] = texture_id(v.thumb_textures[i]);
  }
}

}  // namespace

// Defined here rather than in the header, where Player and Thumbs are only declared: unique_ptr
// needs the complete types to delete them.
VideoViewer::VideoViewer() = default;

// Reads ImGui's IO and may call GL, so the ImGui context must still exist at this point, and the
// GL context too while a renderer is set. With no renderer the members free the player and loader
// themselves.
VideoViewer::~VideoViewer() {
  if (have_renderer()) release_all(*this);
}

// Six decimals, so moves below a microsecond don't change the key. A start of 12 and a duration of
// 30 give "<path>|12.000000|30.000000".
std::string video_key(const model::Project& p) {
  if (!p.video) return {};
  return fmt::format("{}|{:.6f}|{:.6f}", p.video->path, p.video->start, p.video->duration);
}

std::optional<std::filesystem::path> resolve_video(const model::Project& p) {
  if (!p.video) return std::nullopt;
  if (auto found = ::video::resolve(p.video->path, p.path.value_or(""))) return std::filesystem::path(*found);
  return std::nullopt;
}

double file_time(double playhead, double start, double duration) {
  // The inner max keeps the upper bound from falling below the lower, which std::clamp doesn't
  // allow. With start 10 and duration 30, playhead 12 gives 2, playhead 4 gives 0 and playhead 50
  // gives 30.
  return std::clamp(playhead - start, 0.0, std::max(duration, 0.0));
}

panels::Vec2 viewer_corner(const panels::Rect& area, float width) {
  return {area.right - 12 - width, area.top + 12};
}

float viewer_width(int size) { return size >= 2 ? 640.0f : size == 1 ? 480.0f : 320.0f; }

float picture_height(float width, std::uint32_t video_width, std::uint32_t video_height) {
  // At least 1 for each side avoids a division by zero for a video of unknown size.
  const double aspect =
      std::clamp(static_cast<double>(std::max(video_width, 1u)) / std::max(video_height, 1u), 0.4, 3.0);
  // At width 320, 1920 × 1080 gives 180. An upright 1080 × 1920 would give 569 and is held to 384;
  // viewer_body then fits the picture inside with bars at the sides.
  return static_cast<float>(std::round(std::min(width / aspect, 1.2 * width)));
}

// Up to 200 s the spacing stays at 0.5 s; beyond that it grows to keep about 400 thumbnails, so an
// hour gets one every 9 s.
double filmstrip_spacing(double duration) { return std::max(duration / 400.0, 0.5); }

// The project must have a video; it is dereferenced unchecked. `start` is passed in because the
// caller may show the video somewhere other than its stored start.
ViewerTexts viewer_texts(const model::Project& project, double start, double playhead) {
  ViewerTexts out;
  const model::Video& v = *project.video;
  out.frame = frame_floor(v.fps * (playhead - start));
  // Counts a partial frame at the end as a frame. At 25 fps, 10 s gives 250 frames and last = 249;
  // 10.02 s gives 250.5, rounded up to 251, and last = 250. An empty video gives 0.
  out.last = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(v.fps * v.duration - k_eps)) - 1, 0);
  out.on_picture = out.frame >= 0 && out.frame <= out.last;
  // Worked out off the picture too: before the start, frame is negative and the timecode counts
  // back from the video's own first timecode.
  out.timecode =
      ::video::timecode::frames_to_tc(frame_floor(v.fps * v.tc_start) + out.frame, v.drop_frame, v.fps);
  const automation::BarBeat bb = automation::bar_beat(project, playhead);
  out.bar_line = fmt::format("bar {}.{}", static_cast<long long>(std::floor(bb.bar)),
                             static_cast<long long>(std::floor(bb.beat)));
  if (out.on_picture) {
    out.bar_line += fmt::format("  \u00b7  frame {}", out.frame);
    for (std::size_t i = 0; i < v.hits.size(); ++i) {
      // The quarter frame lets a hit placed slightly early belong to the frame it was meant for:
      // at 25 fps, 1.995 s is 49.875, plus 0.25 is 50.125, so frame 50. When several hits share a
      // frame, the first in the list wins.
      if (frame_floor(v.fps * (v.hits[i].time + 0.25 / v.fps)) == out.frame) {
        out.hit = i;
        break;
      }
    }
  }
  return out;
}

// The order of the tests decides which message wins: a missing file hides all others, and
// "Loading" appears only while the playhead is within the video. An offset of −2.5 gives "Picture
// starts in 2.5 s".
std::string picture_message(double offset, double duration, bool found, bool have_texture) {
  if (!found) return "Video file not found";
  if (offset < -1e-9) return fmt::format("Picture starts in {:.1f} s", -offset);
  if (offset >= duration) return "End of picture";
  if (!have_texture) return "Loading picture\u2026";
  return {};
}

std::optional<double> step_target(const model::Project& project, double playhead, int direction) {
  if (!project.video) return std::nullopt;
  std::optional<double> best;
  // Looks at each hit and keeps the nearest on the wanted side, so the list needn't be sorted.
  for (const auto& h : project.video->hits) {
    const double t = project.video->start + h.time;
    // The millisecond either side excludes the hit the playhead already stands on; without it,
    // repeated steps could stick there.
    if (direction > 0 ? t > playhead + 0.001 && (!best || t < *best)
                      : t < playhead - 0.001 && (!best || t > *best))
      best = t;
  }
  // A video may start before the timeline does: start −2 with a hit at 1 s lies at −1, and the
  // seek goes to 0.
  if (best) best = std::max(*best, 0.0);
  return best;
}

void step_hit(const model::Project& project, double playhead, int direction, views::CommandSink& sink) {
  if (auto t = step_target(project, playhead, direction)) sink.send("transport_seek", {{"time", *t}});
}

// Needs a video in the snapshot. `area` must have the height video_viewer_frame computes, since
// the footer is placed below the picture without a check against area.bottom.
void VideoViewer::viewer_body(const views::Snapshot& snap, views::CommandSink& sink, const panels::Rect& area,
                              double start, bool found, bool& hidden) {
  const model::Video& v = *snap.project.video;
  const float L = area.left, T = area.top, R = area.right;
  ImDrawList* p = ::app::widgets::painter();
  const double playhead = snap.transport.position;
  const ViewerTexts texts = viewer_texts(snap.project, start, playhead);
  ImGui::PushID("video_body");

  // Header: caption, name and rate, then the chips from the right.
  const float hb = T + k_viewer_header;
  p->AddRectFilled(v2(L, T), v2(R, hb), col(k_header_fill), 5, ImDrawFlags_RoundCornersTop);
  const panels::Rect cap = pw::caps(p, pw::k_left_center, "VIDEO", k_caption, {L + 10, (T + hb) / 2});
  // The chips and their gaps take 100 points from the right edge (4 + 18 + 4 + 44 + 4 + 26), so
  // the name stops 20 short of them.
  pw::text_clipped(p, {cap.right + 8, T, R - 120, hb}, v.name + "  \u00b7  " + fps_text(v.fps) + " fps",
                   k_secondary, 11);
  const float cy = (T + hb) / 2;
  const panels::Rect close{R - 4 - 18, cy - 9, R - 4, cy + 9};
  const panels::Rect dock{close.left - 4 - 44, cy - 9, close.left - 4, cy + 9};
  const panels::Rect size_chip{dock.left - 4 - 26, cy - 9, dock.left - 4, cy + 9};
  const auto close_r = ::app::widgets::chip("v_close", close, "\u00d7", false, k_accent);
  ::app::widgets::hover_text(close_r,
                             "Hide the viewer (" + shortcuts::key_hint("video_viewer") + " shows it again)");
  // The rest of the panel is still drawn this frame; video_viewer_frame stops at the flag from the
  // next one on.
  if (close_r.clicked) hidden = true;
  const auto dock_r = ::app::widgets::chip("v_dock", dock, "Dock", docked, k_accent);
  ::app::widgets::hover_text(dock_r, "Pin the viewer to the top right of the arrangement, or let it float");
  if (dock_r.clicked) docked = !docked;
  static const char* const k_size_labels[] = {"S", "M", "L"};
  const auto size_r =
      ::app::widgets::chip("v_size", size_chip, k_size_labels[std::clamp(size, 0, 2)], false, k_accent);
  ::app::widgets::hover_text(size_r, "Viewer size");
  // Cycles S, M, L and back to S. The window was already sized for this frame, so the new width
  // shows in the next.
  if (size_r.clicked) size = (size + 1) % 3;

  // Picture.
  const float ph = picture_height(R - L, v.width, v.height);
  const panels::Rect pic{L, hb, R, hb + ph};
  p->AddRectFilled(v2(pic.left, pic.top), v2(pic.right, pic.bottom), IM_COL32(0, 0, 0, 255));
  const double offset = playhead - start;
  // Requiring a texture and a width here is what makes the divisions by width and height further
  // down valid: an empty message means that upload() has accepted a picture, and it refuses a zero
  // side.
  const std::string message = picture_message(offset, v.duration, found, texture != 0 && width > 0);
  const panels::Vec2 mid = pic.center();
  if (!found) {
    pw::paint_text(p, pw::k_center, message, k_error_red, {mid.x, mid.y - 9}, 13);
    pw::paint_text(p, pw::k_center, "Click the video lane to find it", k_secondary, {mid.x, mid.y + 10}, 11);
  } else if (!message.empty()) {
    pw::paint_text(p, pw::k_center, message, k_caption, mid, 12);
  } else {
    // The smaller ratio fits the whole picture in. A 720 × 1280 frame in a 320 × 384 area scales
    // by 0.3 to 216 × 384, leaving 52 points of black on each side.
    const float scale =
        std::min(pic.width() / static_cast<float>(width), pic.height() / static_cast<float>(height));
    const float w = static_cast<float>(width) * scale, h = static_cast<float>(height) * scale;
    p->AddImage(texture_id(texture), v2(mid.x - w / 2, mid.y - h / 2), v2(mid.x + w / 2, mid.y + h / 2));
  }

  // The hit on this frame.
  if (texts.hit) {
    // Two whole pixel rows and columns, one pixel in from the picture's edges.
    const float l = hairline_at(pic.left) + 1, t = hairline_at(pic.top) + 1;
    const float r = hairline_at(pic.right) - 1, b = hairline_at(pic.bottom) - 1;
    p->AddRectFilled(v2(l, t), v2(r, t + 2), col(k_hit));
    p->AddRectFilled(v2(l, b - 2), v2(r, b), col(k_hit));
    // The side bars start and end 2 pixels in, where the top and bottom bars already cover the
    // corners.
    p->AddRectFilled(v2(l, t + 2), v2(l + 2, b - 2), col(k_hit));
    p->AddRectFilled(v2(r - 2, t + 2), v2(r, b - 2), col(k_hit));
    const std::string& name = v.hits[*texts.hit].name;
    const float tw = pw::text_width(name, 11);
    const float tx = pic.left + 10, tb = pic.bottom - 10, th = 11;
    p->AddRectFilled(v2(tx - 5, tb - th - 2), v2(tx + tw + 5, tb + 2), col(k_hit), 2);
    pw::paint_text(p, pw::k_left_center, name, k_hit_text, {tx, tb - th / 2}, 11);
  }
  const float rule_y = hairline_at(pic.bottom - 1);
  p->AddLine(v2(pic.left, rule_y), v2(pic.right, rule_y), col(k_rule), 1);

  // Footer: timecode, bar and frame, the hit buttons.
  const float fy = pic.bottom + k_viewer_footer / 2;
  // Recording is tested first, so its colour wins when the transport is also playing.
  const theme::Color tc_colour = snap.transport.recording ? k_recording
                                 : snap.transport.playing ? k_accent
                                                          : k_idle;
  const panels::Rect tc =
      pw::paint_text(p, pw::k_left_center, texts.timecode, tc_colour, {L + 10, fy}, 17, theme::Face::mono);
  // The left edge of `prev`, worked out ahead of the three button rectangles; a change to their
  // widths or gaps must be made here as well.
  const float buttons_left = R - 8 - 22 - 4 - 36 - 4 - 22;
  pw::text_clipped(p, {tc.right + 10, fy - 10, buttons_left - 6, fy + 10}, texts.bar_line, k_secondary,
                   10.5f);
  const panels::Rect next{R - 8 - 22, fy - 11, R - 8, fy + 11};
  const panels::Rect hit{next.left - 4 - 36, fy - 11, next.left - 4, fy + 11};
  const panels::Rect prev{hit.left - 4 - 22, fy - 11, hit.left - 4, fy + 11};
  if (footer_button("v_next", next, "\u203a", "Next hit point")) step_hit(snap.project, playhead, +1, sink);
  if (footer_button("v_hit", hit, "Hit", "Drop a hit point on this frame (H)")) {
    // JSON has no NaN or infinity, so a playhead that isn't finite is sent as null.
    sink.send("video_hit_add",
              {{"time", std::isfinite(playhead) ? nlohmann::json(playhead) : nlohmann::json()}});
  }
  if (footer_button("v_prev", prev, "\u2039", "Previous hit point"))
    step_hit(snap.project, playhead, -1, sink);
  ImGui::PopID();
}

bool footer_button(std::string_view id, const panels::Rect& rect, std::string_view label,
                   std::string_view hover) {
  const auto r = ::app::widgets::chip(id, rect, label, false, k_accent);
  ::app::widgets::hover_text(r, hover);
  return r.clicked;
}

bool video_pending(const VideoViewer& v) {
  if (v.player && !v.player->has_frame() && !v.player->error()) return true;
  if (!v.thumbs) return false;
  // Compares decoded slots with planned ones; the loop after it catches pictures that are decoded
  // but still wait for their turn in upload_thumbs.
  if (v.thumbs->done() < v.thumbs->times().size()) return true;
  // A slot that failed to decode stays empty and holds nothing up.
  const auto frames = v.thumbs->frames();
  // The texture list is sized only by upload_thumbs, so it may still be shorter than the frames; a
  // slot past its end counts as not uploaded.
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i] && (i >= v.thumb_textures.size() || v.thumb_textures[i] == 0)) return true;
  return false;
}

void video_pictures_step(app::App& app) {
  const model::Project& p = *app.project;
  if (!p.video) {
    // The player, filmstrip and textures go; hidden, docked and size stay for the next video.
    if (VideoViewer* v = app.view_states.find<VideoViewer>()) {
      release_all(*v);
      v->key.clear();
    }
    return;
  }
  if (!have_renderer()) return;
  VideoViewer& v = app.view_states.of<VideoViewer>();
  VideoLaneState& lane = state(app);
  // Unlike the one-argument video_key above, this overload's result is used as the path to open;
  // it is empty when there is no file to show.
  const std::optional<std::string> found = video_key(app, p);
  // The duration joins the key because it sets the thumbnail spacing: a changed length needs a new
  // filmstrip even for the same file.
  const std::string key = found ? *found + fmt::format("|{:.6f}", p.video->duration) : std::string();
  // The second test tries again when the key is unchanged but there is no player. A file that
  // disappears changes the key to empty, so the old player and textures go.
  if (v.key != key || (found && !v.player)) {
    // A new location keeps the viewer's hidden, docked and size settings.
    v.key = key;
    release_all(v);
    if (found) {
      // Captures its own copy of app.ui and no reference to app or to this function's locals.
      auto repaint = [ui = app.ui] { ui->request_repaint(); };
      v.player = ::video::player::Player::open(*found, k_player_side, repaint);
      v.thumbs = ::video::player::Thumbs::load(*found, k_thumb_side, repaint, p.video->duration,
                                               filmstrip_spacing(p.video->duration));
    }
  }
  const double start = shown_start(lane, *p.video, app.frame_time);
  if (v.player) {
    // Posted even while the viewer is hidden, so showing it again finds a current picture. Outside
    // the video the time is held to the first or last moment.
    v.player->request(file_time(app.transport.position, start, p.video->duration), app.transport.playing);
    // Only a new published count costs an upload; the frame lock is held just for the copy.
    const std::uint64_t published = v.player->published();
    // The count is read before the picture is fetched. If a newer one is published in between, it
    // is shown now and the count differs again next frame, so no picture is missed.
    if (published != v.uploaded) {
      if (auto frame = v.player->newest(); frame && upload(v.texture, *frame)) {
        v.width = frame->width;
        v.height = frame->height;
      }
      // Set even when the upload failed, so a bad picture isn't tried again each frame; the
      // previous texture stays up until a newer count arrives.
      v.uploaded = published;
    }
  }
  upload_thumbs(v, lane.filmstrip);
  if (v.thumbs && v.thumbs->done() < v.thumbs->times().size()) app.ui->request_repaint_after(1.0 / 30);
  if (app.transport.playing) app.ui->request_repaint_after(1.0 / 60);
}

void video_viewer_frame(const views::ViewIo& io, VideoViewer& v, VideoLaneState& lane) {
  const model::Project& p = io.snap.project;
  if (!p.video || !have_renderer()) return;
  if (lane.viewer_hidden) return;
  const double start = shown_start(lane, *p.video, io.snap.frame_time);
  // Relies on video_pictures_step having run earlier in the frame: it leaves the key empty exactly
  // when the file wasn't found.
  const bool found = !v.key.empty();

  const float width = viewer_width(v.size);
  // Uses the same picture_height as viewer_body, so the footer ends at the window's bottom edge:
  // 26 + 180 + 40 = 246 for a 16:9 video at width 320.
  const float height =
      k_viewer_header + picture_height(width, p.video->width, p.video->height) + k_viewer_footer;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const panels::Rect content{vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x,
                             vp->WorkPos.y + vp->WorkSize.y};
  // Until the lane has recorded where the lanes are, the main window's work area stands in for
  // them.
  const panels::Vec2 at = viewer_corner(lane.lanes_rect.value_or(content), width);
  // Pinned it follows the lanes' corner; floating, the corner is only where it first opens, so
  // hiding and showing it again leaves it where it was dragged.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), v.docked ? ImGuiCond_Always : ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (ImGui::Begin("video_viewer", nullptr, v.docked ? flags | ImGuiWindowFlags_NoMove : flags)) {
    // Read back from ImGui because a floating window may have been dragged away from `at`.
    const ImVec2 pos = ImGui::GetWindowPos();
    v.viewer_body(io.snap, io.sink, {pos.x, pos.y, pos.x + width, pos.y + height}, start, found,
                  lane.viewer_hidden);
  }
  // ImGui requires End whatever Begin returned, so it stays outside the if; the pop takes off the
  // two style values pushed above.
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void video_viewer_step(app::App& app) {
  if (!app.project->video || !have_renderer()) return;
  // The temporary AppViewIo lives until the whole call has finished, so the io it provides can be
  // used throughout the drawing.
  video_viewer_frame(app::AppViewIo(app).io(), app.view_states.of<VideoViewer>(), state(app));
}

}  // namespace app::video_ui
