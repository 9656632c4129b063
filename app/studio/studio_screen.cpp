// The Plugin Studio screen: top bar, conversation and composer on the left, the plugin's
// device on its track (or a placeholder with the plugins made before) on the right; the
// build watch that puts each new build on a track, and the panel pictures the agent asks for.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/cloud/dialog_widgets.h"
#include "app/inspector/community_panel.h"
#include "app/inspector/inspector.h"
#include "app/inspector/param_model.h"
#include "app/projects/projects_home.h"
#include "app/shell/shell.h"
#include "app/studio/studio_ui.h"
#include "app/views/dark_field.h"
#include "app/views/view.h"
#include "app/widgets/buttons.h"
#include "app/widgets/widgets.h"
#include "community/host.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "studio/cloud_host.h"
#include "studio/pictures.h"
#include "studio/placing.h"
#include "studio/plugin_files.h"
#include "studio/session.h"
#include "studio/workers.h"

namespace app::studio_ui {

namespace fs = std::filesystem;
namespace theme = panels::theme;
namespace pw = panels::widgets;
using nlohmann::json;
using panels::Rect;
using Kind = tembrix_studio::StudioLine::Kind;

namespace {

constexpr theme::Color k_user_fill = theme::k_chip;  // #2a2e33

// Without a slug this is the plugins folder itself, so callers test the slug before they rely on
// the result.
fs::path folder_of(const StudioState& s) { return community::plugins_dir() / s.slug; }

// The project is an immutable snapshot. Code still holding the old pointer keeps the old state,
// and the raised generation marks that a new one is in place.
void refresh_project(app::App& app) {
  app.project = std::make_shared<const model::Project>(app.engine->project());
  ++app.generation;
}

// A new plugin.wasm: placed on a track or swapped in, and its device selected.
void load_build(app::App& app, StudioState& s) {
  const fs::path folder = folder_of(s);
  bool instrument = false;
  const json manifest = tembrix_studio::read_json(folder / "plugin.json");
  // A manifest that is not a JSON object leaves the previous name in place and the plugin counted
  // as an effect. An empty name is ignored as well.
  if (manifest.is_object()) {
    if (manifest.contains("name") && manifest["name"].is_string() &&
        !manifest["name"].get<std::string>().empty())
      s.name = manifest["name"];
    // The default is a null JSON value rather than a string, so a missing kind or one of another
    // type simply compares unequal instead of raising a type error.
    instrument = manifest.value("kind", json()) == "instrument";
  }
  std::optional<std::string> selected = app.selection.track;
  const tembrix_studio::Placed placed =
      tembrix_studio::place_build(*app.engine, folder, s.slug, s.name, instrument, selected);
  if (placed.error) {
    // The conversation lines are shared with the worker, hence the lock. It is released at the end
    // of this block, before the project is refreshed.
    std::lock_guard lock(s.shared->mutex);
    s.shared->lines.push_back({Kind::note, "The new build could not be loaded: " + *placed.error});
  }
  // This has to come before the selection below, since a device just placed is not in the old
  // snapshot.
  refresh_project(app);
  if (placed.device) app::select_device(app, placed.device->track, placed.device->device);
}

// Polls the file times once per frame. A time of {0, 0} is treated as no build, and any other time
// that differs from the remembered one triggers a load.
void build_watch(app::App& app, StudioState& s) {
  const fs::path folder = folder_of(s);
  const tembrix_studio::FileTime w = tembrix_studio::file_time(folder / "plugin.wasm");
  const tembrix_studio::FileTime p = tembrix_studio::panel_files_time(folder);
  if (w != tembrix_studio::FileTime{0, 0} && s.wasm_time != w) load_build(app, s);
  // Stored whether or not the load worked, so a broken build adds one error line and not one per
  // frame. The next write changes the time and is tried again.
  s.wasm_time = w;
  s.panel_time = p;
}

// The screenshot of a panel view: the shown panel cut out, fitted to 1100 pixels, as PNG.
void panel_picture_done(const std::string& type, const std::shared_ptr<tembrix_studio::StudioShared>& shared,
                        const shell::Image& image) {
  // Starts as the failure text and is replaced only once a picture of the right panel has been cut
  // out, so the agent gets an answer on every path.
  tembrix_studio::PanelReply answer = std::string("The panel is not on screen.");
  const std::optional<inspector::community::LastPanel> shown = inspector::community::last_panel();
  // The panel is looked up when the screenshot arrives, and by then another device may be showing,
  // so the type is compared again. The remaining tests keep the cut inside the image. Width and
  // height must be positive before they are cast to unsigned types, and left < right and top <
  // bottom stop the subtractions below from wrapping.
  if (shown && shown->type == type && image.width > 0 && image.height > 0 &&
      image.rgba.size() >= std::size_t(image.width) * image.height * 4 && shown->left < shown->right &&
      shown->top < shown->bottom && shown->right <= std::uint32_t(image.width) &&
      shown->bottom <= std::uint32_t(image.height)) {
    tembrix_studio::Picture crop;
    crop.width = int(shown->right - shown->left);
    crop.height = int(shown->bottom - shown->top);
    crop.rgba.reserve(std::size_t(crop.width) * crop.height * 4);
    for (std::uint32_t y = shown->top; y < shown->bottom; ++y) {
      // Four bytes per pixel, rows from top to bottom: with an image 800 wide and left at 100, row
      // 2 starts at byte (2 * 800 + 100) * 4 = 6800.
      const auto row = image.rgba.begin() + (std::size_t(y) * image.width + shown->left) * 4;
      crop.rgba.insert(crop.rgba.end(), row, row + std::size_t(crop.width) * 4);
    }
    const auto [w, h] = tembrix_studio::fit_size(crop.width, crop.height, 1100, true);
    std::vector<std::uint8_t> png =
        tembrix_studio::encode_png(tembrix_studio::scale_picture(crop, w, h, tembrix_studio::Filter::box), 3);
    if (png.empty())
      answer = std::string("The panel picture could not be encoded.");
    else
      answer = std::move(png);
  }
  // The reply is stored and the request cleared under one lock, so a reader that takes the lock
  // never sees one without the other.
  std::lock_guard lock(shared->mutex);
  shared->panel_view_reply = std::move(answer);
  shared->panel_view.reset();
}

// Answers a request for a panel picture over several frames. The counter is empty when idle, 0 on
// the frame that sets the parameters, then rises to 20, and becomes 21 once the screenshot has
// been asked for. The callback clears the request, and the next call then empties the counter.
void panel_view_step(app::App& app, StudioState& s) {
  std::optional<json> asked;
  {
    std::lock_guard lock(s.shared->mutex);
    // Only the copy is made under the lock, so the worker is not held up by the engine command and
    // the project refresh below.
    asked = s.shared->panel_view;
  }
  if (!asked) {
    s.panel_view_frames.reset();
    return;
  }
  const std::string type = tembrix_studio::device_type(s.slug);
  const std::optional<tembrix_studio::FoundDevice> found = tembrix_studio::find_device(*app.project, type);
  if (!found) {
    std::lock_guard lock(s.shared->mutex);
    s.shared->panel_view.reset();
    s.shared->panel_view_reply = std::string("The plugin is not loaded yet.");
    return;
  }
  if (!s.panel_view_frames) {
    // The requested values are applied once, on the first frame of the request. With no parameters
    // the panel is pictured as it stands.
    const json params = tembrix_studio::normalised_params(*asked, type);
    if (!params.empty()) {
      (void)app.engine->command("fx_set",
                                {{"target", found->track}, {"plugin", found->device}, {"params", params}});
      // The inspector keeps a device's parameter list for a second and its pending knob edits
      // a little longer; either would show the old values in the picture.
      inspector::InspectorState& shown = inspector::state(app);
      shown.ext_params.erase(found->device);
      if (shown.param_edits_device == found->device) shown.param_edits.clear();
      refresh_project(app);
    }
    s.panel_view_frames = 0;
  } else if (*s.panel_view_frames < 20) {
    // These frames give the panel time to be drawn with the new values before the picture is
    // taken.
    ++*s.panel_view_frames;
  } else if (*s.panel_view_frames == 20) {
    // Moving past 20 makes this a single request; the frames that follow match no branch while the
    // picture is on its way.
    s.panel_view_frames = 21;
    // The callback holds the shared record itself rather than the StudioState, which may be reset
    // by "New plugin" before the picture arrives.
    std::shared_ptr<tembrix_studio::StudioShared> shared = s.shared;
    app.ui->request_screenshot(
        [type, shared](shell::Image image) { panel_picture_done(type, shared, image); });
  }
  // The counter advances only when a frame is drawn, so frames are kept coming for as long as the
  // request is open.
  app.ui->request_repaint();
}

// Draws the user's text on a filled box. The box height is known only after the text has wrapped,
// so the text goes to the upper channel first and the box is then drawn in the lower one.
void user_line(const tembrix_studio::StudioLine& line, float width) {
  ImGui::Dummy(ImVec2(0, 10));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->ChannelsSplit(2);
  p->ChannelsSetCurrent(1);
  views::TextSizeScope size(12.5f);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y + 7));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 20);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text));
  ImGui::TextUnformatted(line.text.c_str());
  if (line.pictures > 0) {
    // Each new item starts at the window's left edge again, so the indent of 10 has to be
    // repeated.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 10, ImGui::GetCursorScreenPos().y));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text_dim));
    ImGui::TextUnformatted(
        fmt::format("{} {} attached", line.pictures, line.pictures == 1 ? "picture" : "pictures").c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  // The cursor already stands one item spacing below the last text. Taking that off leaves a
  // margin of 7, the same as at the top.
  const float bottom = ImGui::GetCursorScreenPos().y + 7 - ImGui::GetStyle().ItemSpacing.y;
  p->ChannelsSetCurrent(0);
  p->AddRectFilled(at, ImVec2(at.x + width, bottom), theme::packed(k_user_fill), 6);
  p->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
  // An item has to follow the moved cursor for the window to count the box in its content height,
  // which the scrolling depends on.
  ImGui::Dummy(ImVec2(width, 0));
}

void text_line(float space, const std::string& text, theme::Color colour, float size, float width) {
  ImGui::Dummy(ImVec2(0, space));
  views::TextSizeScope scope(size);
  // The wrap position is measured in window coordinates, so the width is added to GetCursorPosX()
  // and not to the screen position.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(colour));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is not valid UTF-8 is treated as unset. The value is returned as a copy, since
  // the environment's own buffer can change.
  if (value == nullptr || !tembrix_studio::is_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The demo's frame counter, one for the whole process.
std::uint32_t& demo_frame() {
  static std::uint32_t frame = 0;
  return frame;
}
constexpr std::uint32_t k_demo_shot_frame = 152;

// $TEMBRIX_STUDIO_ASK: on the 91st frame the request is sent (to the plugin of
// $TEMBRIX_STUDIO_SLUG when set); 60 frames after it has finished the window is saved to
// $TEMBRIX_STUDIO_SHOT (else studio.png).
void demo_step(app::App& app) {
  // The counter is also the demo's state: below 90 it lets the window settle, at 90 it sends, and
  // at 91 it waits for the worker. From 92 it counts up to 151, where the picture is requested,
  // and 152 means done.
  std::uint32_t& frame = demo_frame();
  const std::optional<std::string> ask = utf8_env("TEMBRIX_STUDIO_ASK");
  if (!ask) return;
  app.ui->request_repaint();
  StudioState& s = studio_state(app);
  if (frame < 90) {
    ++frame;
  } else if (frame == 90) {
    if (std::optional<std::string> slug = utf8_env("TEMBRIX_STUDIO_SLUG"))
      load_studio_session(app, *slug);
    else
      studio_state(app).open = true;
    // The home screen is hidden so that the studio is what the picture shows.
    projects::home_state(app).show_home = false;
    // send_studio_request receives only the application, so the text has to be in the composer
    // before the call.
    studio_state(app).composer = *ask;
    send_studio_request(app);
    frame = 91;
  } else if (frame == 91) {
    // Reads the flag under the lock because the worker's side changes it. The wait depends on busy
    // already being set when the first of these frames runs.
    std::lock_guard lock(s.shared->mutex);
    if (!s.shared->busy) frame = 92;
  } else if (frame < 151) {
    ++frame;
  } else if (frame == k_demo_shot_frame - 1) {
    frame = k_demo_shot_frame;
    // The path is settled now and captured by value, since the callback may run after this
    // function has returned.
    const fs::path shot = utf8_env("TEMBRIX_STUDIO_SHOT").value_or("studio.png");
    app.ui->request_screenshot([shot](shell::Image image) {
      const std::vector<std::uint8_t> png =
          tembrix_studio::encode_png({image.width, image.height, std::move(image.rgba)});
      const util::Status written = tembrix_studio::write_file(
          shot, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
      // The empty test comes first here and in the message below, so error() is read only when the
      // picture was encoded and the write itself failed.
      if (png.empty() || !written)
        std::fprintf(stderr, "tembrix: screenshot: %s\n",
                     png.empty() ? "the picture could not be encoded" : written.error().c_str());
    });
  }
}

}  // namespace

// Turns false as soon as the screenshot has been requested, which is before its callback has
// necessarily written the file.
bool studio_demo_pending() {
  return utf8_env("TEMBRIX_STUDIO_ASK").has_value() && demo_frame() < k_demo_shot_frame;
}

StudioLayout studio_layout(Rect area, bool attachments) {
  StudioLayout l;
  // The pane takes 45% of the width up to 420: an area 800 wide gives 360, and one 1200 wide would
  // give 540 and is held at 420.
  l.left_pane_right = area.left + std::min(0.45f * area.width(), 420.0f);
  // The attachment row adds 26 to the space below the separator, and the composer starts 26 lower,
  // so its own height is the same either way: 122 - 26 = 96.
  l.separator = area.bottom - (attachments ? 122.0f : 96.0f);
  l.composer_top = l.separator + (attachments ? 26.0f : 0.0f);
  return l;
}

// Places at most 16 buttons, four to a row, each 168 wide with gaps of 8 and each row centred on
// cx. With five, the first row starts at cx - 348 and the lone button of the second at cx - 84, 36
// lower. The result can be shorter than count.
std::vector<Rect> plugin_buttons(float cx, float cm, std::size_t count) {
  std::vector<Rect> out;
  count = std::min<std::size_t>(count, 16);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = i / 4;
    const std::size_t in_row = std::min<std::size_t>(4, count - row * 4);
    const float start = cx - (176.0f * float(in_row) - 8) / 2;
    const float x = start + 176.0f * float(i % 4);
    const float y = cm + 76 + 36.0f * float(row);
    out.push_back({x, y, x + 168, y + 28});
  }
  return out;
}

std::vector<tembrix_studio::PluginEntry> own_plugins(const fs::path& plugins) {
  std::vector<tembrix_studio::PluginEntry> out;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing. The list is then
  // empty, or holds what was found before the error.
  for (fs::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec))
    if (auto entry = tembrix_studio::studio_plugin_entry(it->path())) out.push_back(std::move(*entry));
  const auto lower = [](std::string t) {
    // Only A to Z are folded, so the bytes of other UTF-8 characters pass through unchanged and
    // the order does not depend on the locale.
    for (char& c : t) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
  };
  // Names that differ only in case compare equal, and the stable sort leaves them in the order in
  // which the folder listed them.
  std::stable_sort(out.begin(), out.end(),
                   [&](const auto& a, const auto& b) { return lower(a.name) < lower(b.name); });
  return out;
}

std::string cost_text(double usd, std::uint32_t builds, std::uint32_t images) {
  return fmt::format("About ${:.2f} of credits  \u00b7  {} builds  \u00b7  {} images", usd, builds, images);
}

// Draws one frame of the studio and returns false, with nothing drawn, when it is closed. Files
// and requests are handled first, then the shared state is copied and the panes are drawn. Actions
// that replace or send the session wait until the window has ended.
bool studio_screen(app::App& app, Rect area) {
  // Runs before the open test because the demo is what opens the studio in its own runs.
  demo_step(app);
  StudioState& s = studio_state(app);
  if (!s.open) return false;
  for (const std::string& file : shell::take_dropped_files()) attach_picture(app, file);
  // Comes before the panel request, so a build loaded in this frame can be found by it, and before
  // the lines are copied, so a load error shows at once.
  if (!s.slug.empty()) build_watch(app, s);
  panel_view_step(app, s);

  bool busy = false;
  std::vector<tembrix_studio::StudioLine> lines;
  {
    std::lock_guard lock(s.shared->mutex);
    busy = s.shared->busy;
    // Drawing works on a copy, so the worker can add lines without waiting for the whole frame.
    lines = s.shared->lines;
  }
  const StudioLayout l = studio_layout(area, !s.attachments.empty());
  const float x0 = area.left, y0 = area.top, x1 = area.right, y1 = area.bottom, cy = y0 + 22;
  // Clicks are only noted while drawing. Loading another session at once could change the name,
  // slug and attachments that the rest of the frame still reads.
  std::optional<std::string> open_slug;
  bool send = false;

  ImGui::SetNextWindowPos(ImVec2(x0, y0));
  ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("studio_root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  // Popped straight after Begin, which has already used it, so the child windows keep their normal
  // padding.
  ImGui::PopStyleVar();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme::packed(theme::k_window));
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 44), theme::packed(theme::k_bar));
  p->AddRectFilled(ImVec2(x0, y0 + 44), ImVec2(x1, y0 + 45), theme::packed(theme::k_line));
  p->AddRectFilled(ImVec2(x0, y0 + 45), ImVec2(l.left_pane_right, y1), theme::packed(theme::k_panel));
  p->AddRectFilled(ImVec2(l.left_pane_right, y0 + 45), ImVec2(l.left_pane_right + 1, y1),
                   theme::packed(theme::k_line));

  // Top bar.
  if (widgets::btn("studio_back", {x0 + 10, cy - 13, x0 + 128, cy + 13}, "Back to project",
                   widgets::k_no_icon, widgets::ButtonStyle::ghost)
          .clicked)
    s.open = false;
  pw::caps(p, pw::k_left_center, "PLUGIN STUDIO", theme::k_accent, {x0 + 144, cy});
  if (!s.slug.empty())
    pw::paint_text(p, pw::k_left_center, s.name, theme::k_text, {x0 + 264, cy}, 13, theme::Face::bold);
  const fs::path folder = folder_of(s);
  // The slug is tested before the files, because without one the folder is not a plugin's. Both
  // the compiled plugin and its panel must exist, and no request may be running.
  const bool can_submit = !busy && !s.submitted && !s.slug.empty() &&
                          tembrix_studio::file_exists(folder / "plugin.wasm") &&
                          tembrix_studio::file_exists(folder / "panel.json");
  const widgets::Response submit =
      widgets::btn("studio_submit", {x1 - 280, cy - 13, x1 - 128, cy + 13},
                   s.submitted ? "Submitted" : "Submit to the gallery", widgets::k_no_icon,
                   widgets::ButtonStyle::primary, can_submit);
  widgets::hover_text(
      submit, "Share it as a free download for Tembrix and other DAWs. We review every plugin first.");
  const bool submit_now = submit.clicked && can_submit;
  // Disabled while a request runs, and also without a slug, when the session has no plugin to
  // leave.
  const bool fresh =
      widgets::btn("studio_new", {x1 - 118, cy - 13, x1 - 10, cy + 13}, "New plugin", widgets::k_no_icon,
                   widgets::ButtonStyle::secondary, !busy && !s.slug.empty())
          .clicked;

  // Conversation.
  const Rect chat{x0 + 14, y0 + 55, l.left_pane_right - 14, l.separator - 10};
  ImGui::SetCursorScreenPos(ImVec2(chat.left, chat.top));
  ImGui::BeginChild("studio_chat", ImVec2(chat.width(), chat.height()), false);
  {
    const float width = chat.width() - 12;
    if (lines.empty()) {
      text_line(18, "Describe the plugin you want.", theme::k_text, 15, width);
      text_line(
          6,
          "What it should do to the sound, and what it should look like. Drop in a sketch, a photo or a "
          "screenshot to work from. You get real DSP, your own panel and artwork, and it plays on your "
          "track while it is being made.",
          theme::k_text_dim, 12, width);
      ImGui::Dummy(ImVec2(0, 14));
      static const char* const k_examples[] = {
          "A dusty cassette chorus with a wobble knob and a little tape deck on the front",
          "A bass fuzz with a clean sub underneath and a creature whose eyes glow with the drive",
          "A toy piano instrument that goes out of tune when you turn up \u201cAge\u201d"};
      for (int i = 0; i < 3; ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // With no draw list the call only measures. The height is needed first because the box is
        // painted before its text; the extra 12 is the 6 above and the 6 below.
        const float h =
            pw::paint_wrapped_text(nullptr, k_examples[i], theme::k_text_dim, {0, 0}, width - 20, 11.5f) + 12;
        const widgets::Response r =
            widgets::sense(fmt::format("studio_example{}", i), {at.x, at.y, at.x + width, at.y + h});
        ImDrawList* cp = ImGui::GetWindowDrawList();
        cp->AddRectFilled(at, ImVec2(at.x + width, at.y + h),
                          theme::packed(r.hovered ? theme::k_chip_hover : theme::k_bar), 4);
        pw::paint_wrapped_text(cp, k_examples[i], theme::k_text_dim, {at.x + 10, at.y + 6}, width - 20,
                               11.5f);
        // Fills the composer, replacing what was typed, but does not send, so the text can still
        // be edited.
        if (r.clicked) s.composer = k_examples[i];
        // Painting straight to the draw list takes up no layout space, so this reserves the height
        // for the next example.
        ImGui::Dummy(ImVec2(width, h));
        ImGui::Dummy(ImVec2(0, 4));
      }
    } else {
      for (const tembrix_studio::StudioLine& line : lines) switch (line.kind) {
          case Kind::user:
            user_line(line, width);
            break;
          case Kind::assistant: {
            std::string text = line.text;
            // Removes the bold marks, so "a **warm** tone" is shown as "a warm tone". The search
            // resumes where the marks were cut, which also catches a pair that closes up at that
            // spot.
            for (std::size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at))
              text.erase(at, 2);
            text_line(8, text, theme::k_text, 12.5f, width);
            break;
          }
          case Kind::progress:
            text_line(3, "\u00b7  " + line.text, theme::k_text_faint, 11, width);
            break;
          case Kind::note:
            text_line(8, line.text, theme::k_error, 12, width);
            break;
          case Kind::cost:
            text_line(6, cost_text(line.usd, line.builds, line.images), theme::k_text_faint, 10.5f, width);
            break;
        }
    }
    if (busy) {
      ImGui::Dummy(ImVec2(0, 8));
      cloud::loading_row("Working\u2026");
    }
    ImGui::Dummy(ImVec2(0, 8));
    // Follows new lines only when the view is already at the bottom, within a pixel. A user who
    // has scrolled up to read is left where they are.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
  }
  // EndChild has to be called whatever BeginChild returned.
  ImGui::EndChild();

  // Separator, attachments, composer.
  p->AddRectFilled(ImVec2(x0, l.separator), ImVec2(l.left_pane_right, l.separator + 1),
                   theme::packed(theme::k_line));
  if (!s.attachments.empty()) {
    std::string names;
    for (const Attachment& a : s.attachments) names += (names.empty() ? "" : ", ") + a.name;
    pw::paint_text(p, pw::k_left_center, "Attached: " + names, theme::k_text_dim, {x0 + 14, l.separator + 8},
                   10.5f);
    if (widgets::btn("studio_clear",
                     {l.left_pane_right - 74, l.separator - 1, l.left_pane_right - 14, l.separator + 19},
                     "Remove", widgets::k_no_icon, widgets::ButtonStyle::ghost)
            .clicked)
      s.attachments.clear();
  }
  const Rect box{x0 + 12, l.composer_top, l.left_pane_right - 12, y1 - 12};
  p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), theme::packed(theme::k_window),
                   5);
  p->AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), theme::packed(theme::k_divider), 5);
  ImGui::SetCursorScreenPos(ImVec2(box.left + 8, box.top + 6));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(theme::k_window));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  {
    views::TextSizeScope size(12.5f);
    // With these flags Enter reports a submit instead of adding a line, and Ctrl+Enter inserts the
    // line break.
    const bool enter = ImGui::InputTextMultiline(
        "##studio_input", &s.composer, ImVec2(box.width() - 16, box.height() - 12),
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine);
    // The hint is painted over the field, not put into it, so it never becomes part of the
    // request.
    if (s.composer.empty())
      pw::paint_text(p, pw::k_left_top,
                     s.slug.empty() ? "Describe a plugin. Drop images here to work from."
                                    : "Say what to change: sound, knobs, looks",
                     theme::k_text_faint, {box.left + 12, box.top + 9}, 12);
    // While a request runs, Enter sends nothing and the text stays in the composer.
    send = enter && !busy && !ImGui::GetIO().KeyShift;
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  // Right pane: the plugin on its track, or the placeholder.
  const Rect stage{l.left_pane_right + 1, y0 + 45, x1, y1};
  // Searched for again in each frame, because the device can appear with a build or be removed
  // from the project at any time.
  const std::optional<tembrix_studio::FoundDevice> found =
      s.slug.empty() ? std::nullopt
                     : tembrix_studio::find_device(*app.project, tembrix_studio::device_type(s.slug));
  if (found) {
    // Keeps the selection on the studio's plugin while it is shown; the comparison avoids
    // selecting it again on every frame.
    if (!app.selection.device || app.selection.device->device != found->device)
      app::select_device(app, found->track, found->device);
    views::child_area("studio_stage", {stage.left + 10, y0 + 55, x1 - 10, y1 - 10},
                      [&](const views::Area& a) {
                        inspector::inspector_panel(app::AppViewIo(app).io(), inspector::state(app), a);
                      });
  } else {
    const float cx = (stage.left + stage.right) / 2, cm = (stage.top + stage.bottom) / 2;
    pw::paint_text(p, pw::k_center, busy ? "Writing your plugin\u2026" : "Your plugin appears here",
                   theme::k_text_dim, {cx, cm - 10}, 15, theme::Face::bold);
    pw::paint_text(p, pw::k_center,
                   busy ? "It appears here, on a track, as soon as the first build is done."
                        : "Live on a track of this project, so you hear it on your own music.",
                   theme::k_text_faint, {cx, cm + 12}, 11.5f);
    if (!busy) {
      // The folder is read again on each idle frame without a loaded device, so a plugin added
      // meanwhile appears in the list.
      const std::vector<tembrix_studio::PluginEntry> mine = own_plugins(community::plugins_dir());
      if (!mine.empty()) {
        pw::paint_text(p, pw::k_center, "OR OPEN ONE YOU MADE", theme::k_text_faint, {cx, cm + 58}, 10);
        const std::vector<Rect> rects = plugin_buttons(cx, cm, mine.size());
        // The loop runs over the rectangles and not the plugins: with 20 plugins there are 16
        // buttons, and the last four are not offered.
        for (std::size_t i = 0; i < rects.size(); ++i)
          if (widgets::btn(fmt::format("studio_mine{}", i), rects[i], mine[i].name, widgets::k_no_icon,
                           widgets::ButtonStyle::secondary)
                  .clicked)
            open_slug = mine[i].slug;
      }
    }
  }
  ImGui::End();

  if (send) send_studio_request(app);
  if (submit_now) submit_plugin(app);
  if (fresh) {
    // Replaces the whole record, so the slug, name, attachments and frame counter of the old
    // session go together. The studio is then marked open again to stay on screen.
    s = StudioState{};
    s.open = true;
  }
  if (open_slug) load_studio_session(app, *open_slug);
  // The worker's progress comes without any user input, so a frame is requested every tenth of a
  // second to show it.
  if (busy) app.ui->request_repaint_after(0.1);
  return true;
}

}  // namespace app::studio_ui
