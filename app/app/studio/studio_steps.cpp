// Plugin Studio's side in the application: each frame before the screen draws, the build watch
// that puts each new build on a track, the panel pictures the agent asks for and the scripted
// request of a demo run; then the screen, and what it asked for carried out.

#include <cstdio>
#include <cstdlib>

#include "app/app/app.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/replies.h"
#include "app/app/studio/studio_app.h"
#include "app/app/view_sink.h"
#include "app/features/inspector/community_panel.h"
#include "app/features/inspector/inspector.h"
#include "app/features/inspector/inspector_view.h"
#include "app/features/studio/studio_ui.h"
#include "app/kit/shell/shell.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/util/utf8.h"
#include "studio/pictures.h"
#include "studio/placing.h"
#include "studio/plugin_files.h"
#include "studio/session.h"

namespace app::studio_ui {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = studio::StudioLine::Kind;

namespace {

void refresh_project(app::App& app) {
  app.project = std::make_shared<const model::Project>(app.engine->project());
  ++app.generation;
}

// The inspector reads each plugin panel (panel.json and its pictures) once per device; dropping
// what it read makes it read the folder again.
void clear_panel_cache(app::App& app) {
  if (auto* view = app.view_table.find<inspector::InspectorView>(views::Slot::inspector))
    view->record().community_panels.clear();
}

// A new plugin.wasm: placed on a track or swapped in, and its device selected.
void load_build(app::App& app, StudioState& s) {
  const fs::path folder = studio_folder(s);
  bool instrument = false;
  const json manifest = studio::read_json(folder / "plugin.json");
  if (manifest.is_object()) {
    if (manifest.contains("name") && manifest["name"].is_string() &&
        !manifest["name"].get<std::string>().empty())
      s.name = manifest["name"];
    instrument = manifest.value("kind", json()) == "instrument";
  }
  std::optional<std::string> selected = app.selection.selected_track;
  const studio::Placed placed =
      studio::place_build(*app.engine, folder, s.slug, s.name, instrument, selected);
  if (placed.error) {
    std::lock_guard lock(s.shared->mutex);
    s.shared->lines.push_back({Kind::note, "The new build could not be loaded: " + *placed.error});
  }
  refresh_project(app);
  clear_panel_cache(app);
  if (placed.device) app::select_device(app, placed.device->track, placed.device->device);
}

// A new plugin.wasm is loaded; a changed panel.json or picture without one is read again.
void build_watch(app::App& app, StudioState& s) {
  const fs::path folder = studio_folder(s);
  const studio::FileTime w = studio::file_time(folder / "plugin.wasm");
  const studio::FileTime p = studio::panel_files_time(folder);
  constexpr studio::FileTime none{0, 0};
  if (w != none && s.wasm_time != w)
    load_build(app, s);
  else if ((w == none && !s.wasm_time) || p != s.panel_time)
    clear_panel_cache(app);
  s.wasm_time = w;
  s.panel_time = p;
}

// The screenshot of a panel view: the shown panel cut out, fitted to 1100 pixels, as PNG.
void panel_picture_done(app::App& app, const std::string& type,
                        const std::shared_ptr<studio::StudioShared>& shared, const shell::Image& image) {
  studio::PanelReply answer = std::string("The panel is not on screen.");
  auto* view = app.view_table.find<inspector::InspectorView>(views::Slot::inspector);
  const std::optional<inspector::community::LastPanel> shown =
      view != nullptr ? inspector::community::last_panel(view->record()) : std::nullopt;
  if (shown && shown->type == type && image.width > 0 && image.height > 0 &&
      image.rgba.size() >= std::size_t(image.width) * image.height * 4 && shown->left < shown->right &&
      shown->top < shown->bottom && shown->right <= std::uint32_t(image.width) &&
      shown->bottom <= std::uint32_t(image.height)) {
    studio::Picture crop;
    crop.width = int(shown->right - shown->left);
    crop.height = int(shown->bottom - shown->top);
    crop.rgba.reserve(std::size_t(crop.width) * crop.height * 4);
    for (std::uint32_t y = shown->top; y < shown->bottom; ++y) {
      const auto row = image.rgba.begin() + (std::size_t(y) * image.width + shown->left) * 4;
      crop.rgba.insert(crop.rgba.end(), row, row + std::size_t(crop.width) * 4);
    }
    const auto [w, h] = studio::fit_size(crop.width, crop.height, 1100, true);
    std::vector<std::uint8_t> png =
        studio::encode_png(studio::scale_picture(crop, w, h, studio::Filter::box), 3);
    if (png.empty())
      answer = std::string("The panel picture could not be encoded.");
    else
      answer = std::move(png);
  }
  std::lock_guard lock(shared->mutex);
  shared->panel_view_reply = std::move(answer);
  shared->panel_view.reset();
}

void panel_view_step(app::App& app, StudioState& s) {
  std::optional<json> asked;
  {
    std::lock_guard lock(s.shared->mutex);
    asked = s.shared->panel_view;
  }
  if (!asked) {
    s.panel_view_frames.reset();
    return;
  }
  const std::string type = studio::device_type(s.slug);
  const std::optional<studio::FoundDevice> found = studio::find_studio_device(*app.project, type);
  if (!found) {
    std::lock_guard lock(s.shared->mutex);
    s.shared->panel_view.reset();
    s.shared->panel_view_reply = std::string("The plugin is not loaded yet.");
    return;
  }
  if (!s.panel_view_frames) {
    const json params = studio::normalised_params(*asked, type);
    if (!params.empty()) {
      (void)app.engine->command("fx_set",
                                {{"target", found->track}, {"plugin", found->device}, {"params", params}});
      // The inspector keeps a device's parameter list for a second and its pending knob edits
      // a little longer; either would show the old values in the picture.
      if (auto* view = app.view_table.find<inspector::InspectorView>(views::Slot::inspector)) {
        inspector::InspectorState& shown = view->record();
        shown.ext_params.erase(found->device);
        if (shown.param_edits_device == found->device) shown.param_edits.clear();
      }
      refresh_project(app);
    }
    s.panel_view_frames = 0;
  } else if (*s.panel_view_frames < 20) {
    ++*s.panel_view_frames;
  } else if (*s.panel_view_frames == 20) {
    s.panel_view_frames = 21;
    std::shared_ptr<studio::StudioShared> shared = s.shared;
    app.ui->request_screenshot(
        [&app, type, shared](shell::Image image) { panel_picture_done(app, type, shared, image); });
  }
  app.ui->request_repaint();
}

// The demo's frame counter, a record of its own: a fresh plugin replaces the screen's record.
struct StudioDemo {
  std::uint32_t frame = 0;
};
std::uint32_t& demo_frame(app::App& app) { return app.view_states.of<StudioDemo>().frame; }
constexpr std::uint32_t k_demo_shot_frame = 152;

// The scripted run's picture of the screen: saved as PNG ("wrote <path>" on standard output, or
// the screenshot writer's error lines), and then the run ends (status 1 when nothing was written).
[[noreturn]] void write_test_capture(const fs::path& shot, shell::Image image) {
  int status = 1;
  if (!shell::image_buffer_ok(image)) {
    std::fprintf(stderr, "tembrix: screenshot: bad image buffer\n");
  } else {
    const std::vector<std::uint8_t> png =
        studio::encode_png({image.width, image.height, std::move(image.rgba)});
    const util::Status written =
        studio::write_file(shot, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (png.empty() || !written) {
      std::fprintf(stderr, "tembrix: screenshot: %s\n",
                   png.empty() ? "the picture could not be encoded" : written.error().c_str());
    } else {
      std::printf("wrote %s\n", shot.string().c_str());
      status = 0;
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// $TEMBRIX_STUDIO_ASK: on the 91st frame the request is sent (to the plugin of
// $TEMBRIX_STUDIO_SLUG when set); 60 frames after it has finished the window is saved to
// $TEMBRIX_STUDIO_SHOT (else studio.png).
void demo_step(app::App& app) {
  std::uint32_t& frame = demo_frame(app);
  const std::optional<std::string> ask = util::env_text("TEMBRIX_STUDIO_ASK");
  if (!ask) return;
  app.ui->request_repaint();
  StudioState& s = studio_state(app);
  if (frame < 90) {
    ++frame;
  } else if (frame == 90) {
    if (std::optional<std::string> slug = util::env_text("TEMBRIX_STUDIO_SLUG"))
      load_studio_session(app, *slug);
    else
      studio_state(app).open = true;
    projects_ui::home_state(app).show_home = false;
    studio_state(app).composer = *ask;
    send_studio_request(app);
    frame = 91;
  } else if (frame == 91) {
    std::lock_guard lock(s.shared->mutex);
    if (!s.shared->busy) frame = 92;
  } else if (frame < 151) {
    ++frame;
  } else if (frame == k_demo_shot_frame - 1) {
    frame = k_demo_shot_frame;
    const fs::path shot = util::env_text("TEMBRIX_STUDIO_SHOT").value_or("studio.png");
    app.ui->request_screenshot([shot](shell::Image image) { write_test_capture(shot, std::move(image)); });
  }
}

}  // namespace

bool studio_demo_pending(app::App& app) {
  return util::env_text("TEMBRIX_STUDIO_ASK").has_value() && demo_frame(app) < k_demo_shot_frame;
}

bool studio_screen(app::App& app, panels::Rect area) {
  demo_step(app);
  StudioState& s = studio_state(app);
  // The projects home, asked for while the studio is open, shows in its place; the studio
  // comes back when the home is left.
  if (!s.open || projects_ui::home_state(app).show_home) return false;
  for (const std::string& file : shell::take_dropped_files()) attach_picture(app, file);
  if (!s.slug.empty()) build_watch(app, s);
  panel_view_step(app, s);
  // The view io after the steps: they may have replaced the project the snapshot holds.
  const StudioAsks asks = studio_view(app::AppViewIo(app).io(), s, area);
  if (asks.send) send_studio_request(app);
  if (asks.submit) submit_plugin(app);
  if (asks.fresh) {
    s = StudioState{};
    s.open = true;
  }
  if (asks.open_slug) load_studio_session(app, *asks.open_slug);
  return true;
}

}  // namespace app::studio_ui
