#include "program/capture/export_fixture.h"

#include "app/app/app.h"
#include "engine/engine/engine.h"
#include "engine/export/job.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/platform/private_file.h"

namespace app::capture {

std::filesystem::path export_fixture_dir(const std::filesystem::path& temp, std::string_view project_name) {
  return temp / "tembrix-export-demo" / export_::sanitize(project_name) / "Exports";
}

export_ui::Tab export_fixture_tab(std::string_view kind) {
  if (kind == "stems") return export_ui::Tab::stems;
  if (kind == "targets" || kind == "delivery") return export_ui::Tab::delivery;
  return export_ui::Tab::mix;
}

void prepare_export_fixture(export_ui::ExportDialog& dialog, std::string_view run_mode,
                            const std::filesystem::path& dir, std::string_view project_name) {
  dialog.dir = dir.string();
  dialog.title = std::string(project_name);
  dialog.run_mode = std::string(run_mode);
  dialog.realtime = run_mode == "progress";
}

namespace {
// The range of the screenshot of an export in progress: long enough that the progress is seen
// before it ends, far shorter than the song. Stems play one after another, so the picture of
// the demo's 13 comes after an eighth of 13 times the range.
constexpr double k_progress_shot_seconds = 2.0;
// The range of the screenshot of a finished mix export: the loud part of the demo song (8 to
// 20 s). The report reads the same as for the whole song, for a quarter of the rendering. The
// delivery masters keep the song: their loudness targets are met over the whole of it.
constexpr double k_done_shot_start = 8.0, k_done_shot_end = 20.0;
}  // namespace

void start_export_fixture(App& app) {
  if (!app.startup.export_) return;
  export_ui::open_export_dialog(app, export_fixture_tab(*app.startup.export_));
  if (!app.startup.export_run) return;
  // In this user's own temporary folder: another user can neither see the files nor swap them.
  const util::Result<std::filesystem::path> own = platform::private_temp_dir();
  if (!own) return app.show_status("The export fixture has no folder: " + own.error(), true);
  const std::filesystem::path dir = export_fixture_dir(*own, app.project->name);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  export_ui::ExportDialog& dialog = export_ui::dialog_of(app);
  prepare_export_fixture(dialog, *app.startup.export_run, dir, app.project->name);
  // A real-time export plays its whole range before the program may end: the screenshot of one
  // in progress needs only its first seconds. (A benchmark run keeps the song for its frames.)
  if (app.startup.screenshot && dialog.realtime) {
    dialog.range = export_ui::Range::custom;
    dialog.start = 0.0;
    dialog.end = k_progress_shot_seconds;
  } else if (app.startup.screenshot && export_fixture_tab(*app.startup.export_) == export_ui::Tab::mix &&
             (*app.startup.export_run == "done" || *app.startup.export_run == "click") &&
             export_ui::song_end(*app.project) >= k_done_shot_end) {
    dialog.range = export_ui::Range::custom;
    dialog.start = k_done_shot_start;
    dialog.end = k_done_shot_end;
  }
  // The click runs start through the dialog's own button instead.
  if (*app.startup.export_run == "click" || *app.startup.export_run == "cancel") return;
  export_ui::start_export(app);
}

namespace {
// Frames the dialog is drawn before the first scripted click, and the least progress of the
// export before Cancel is pressed.
constexpr std::uint32_t k_click_after = 20;
constexpr double k_cancel_after = 0.02;

struct ClickScript {
  std::uint32_t frames = 0;
  std::optional<std::uint32_t> cancel_from;
};
ClickScript& click_script() {
  static ClickScript script;  // main thread only: one scripted run per process
  return script;
}
}  // namespace

std::optional<shell::RawEvent> export_click_step(std::uint32_t frame, std::uint32_t first,
                                                 panels::Rect button) {
  if (frame < first || frame > first + 2) return std::nullopt;
  shell::RawEvent e;
  e.kind = frame == first       ? shell::RawEvent::Kind::pointer_move
           : frame == first + 1 ? shell::RawEvent::Kind::button_down
                                : shell::RawEvent::Kind::button_up;
  e.x = (button.left + button.right) * 0.5f;
  e.y = (button.top + button.bottom) * 0.5f;
  return e;
}

void export_fixture_input(App& app, shell::RawInput& input) {
  const auto& mode = app.startup.export_run;
  if (!mode || (*mode != "click" && *mode != "cancel")) return;
  const export_ui::ExportDialog& d = export_ui::dialog_of(app);
  if (!d.open || d.action_rect.width() <= 0) return;
  ClickScript& s = click_script();
  const std::uint32_t frame = s.frames++;
  if (auto e = export_click_step(frame, k_click_after, d.action_rect)) input.events.push_back(*e);
  if (*mode != "cancel") return;
  if (!s.cancel_from) {
    const nlohmann::json st = export_::export_status(app.engine->export_state());
    if (st.value("state", std::string()) == "running" && st.value("progress", 0.0) > k_cancel_after)
      s.cancel_from = frame + 1;
    return;
  }
  if (auto e = export_click_step(frame, *s.cancel_from, d.action_rect)) input.events.push_back(*e);
}

}  // namespace app::capture
