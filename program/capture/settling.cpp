/*
 * Answers, each time it is asked, whether a screenshot run still has to wait, by looking at state
 * that the rest of the application keeps. screenshot_busy joins the separate tests, and one that
 * holds is enough to wait. The export and vocal tests come in two forms: one works on plain
 * values, the other gathers those values from the App and passes them on. The step counter of the
 * insert gestures is kept here as well: handle_raw_input advances it and insert_fixture_settling
 * compares it with its limit.
 */
#include "program/capture/settling.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/export_window.h"
#include "app/app/studio/studio_app.h"
#include "app/app/video/video_viewer.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/editors/vocal_notes.h"
#include "engine/engine/engine.h"
#include "engine/export/job.h"
#include "engine/model/project.h"
#include "program/capture/capture_run.h"
#include "ui/view_calc/tune_payload.h"

namespace app::capture {

namespace {
constexpr double k_progress_settled = 0.12;  // fraction of the export

// A status that is no object, or has no text under "state", gives an empty string. That equals
// none of the state words, so the callers take it as not finished yet.
std::string settling_export_state(const nlohmann::json& status) {
  const auto it = status.is_object() ? status.find("state") : status.end();
  return status.is_object() && it != status.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

bool export_settling(const std::optional<std::string>& run_mode, bool in_flight,
                     const nlohmann::json& status) {
  if (!run_mode) return false;
  const std::string state = settling_export_state(status);
  // This word is tested before in_flight because its picture shows an export under way, so an
  // outstanding reply must not hold it back. The limit itself does not count as past: 0.12 still
  // waits, 0.13 while running does not.
  if (*run_mode == "progress") {
    const auto p = status.is_object() ? status.find("progress") : status.end();
    const bool past =
        status.is_object() && p != status.end() && p->is_number() && p->get<double>() > k_progress_settled;
    return !(state == "running" && past);
  }
  if (in_flight) return true;
  // A cancel run settles on "cancelled" or "failed", the remaining words on "done" or "failed".
  if (*run_mode == "cancel") return state != "cancelled" && state != "failed";
  return state != "done" && state != "failed";
}

bool export_settling(const App& app) {
  if (!app.startup.export_run) return false;
  return export_settling(app.startup.export_run, export_ui::dialog_of(app).waiting,
                         export_::export_status(app.engine->export_state()));
}

// A viewer with a player decides alone, and the filmstrip is looked at only without one. A strip
// with 3 textures for 8 times still waits; one with no times does not.
bool video_settling(App& app) {
  if (!app.project || !app.project->video) return false;
  if (const auto& viewer = app.view_states.find<video_ui::VideoViewer>(); viewer && viewer->player)
    return video_ui::video_pending(*viewer);
  if (const auto* lane = app.view_states.find<video_ui::VideoLaneState>()) {
    const video_ui::Filmstrip& strip = lane->filmstrip;
    if (strip.textures.size() < strip.times.size()) return true;
  }
  return false;
}

bool is_insert_fixture(std::string_view fixture) {
  return fixture == "insert-menu" || fixture == "insert-copy-drag";
}

// The counter is created at zero on the first call and shared by all callers for the life of the
// process.
std::atomic<std::uint32_t>& insert_fixture_steps() {
  static std::atomic<std::uint32_t> steps{0};
  return steps;
}

// The patience limit is exclusive: at 600 frames the run may still wait, at 601 it gives up.
bool insert_fixture_settling(const App& app) {
  const Capture* run = capture_of(app);
  if (run == nullptr || !run->shot || run->shot->shot_requested || !app.startup.select) return false;
  if (!is_insert_fixture(*app.startup.select)) return false;
  // Without both tracks the script never runs; a header that never shows its slots must not
  // hold the run for ever either.
  if (!app.project || run->shot->shot_frames > k_insert_fixture_patience) return false;
  bool lead = false, bv = false;
  for (const model::Track& t : app.project->tracks) {
    lead = lead || t.name == "Lead Vox";
    bv = bv || t.name == "BV 1";
  }
  // The count is one more than the last step appended, so it reaches 20 after step 19. The drag
  // arrives at step 12, which leaves seven further steps held at the target before the picture.
  return lead && bv && insert_fixture_steps().load(std::memory_order_relaxed) < k_insert_fixture_steps;
}

bool vocal_analysis_pending(bool active, const editors::VocalNotesState& st, const model::Clip* clip) {
  // Work on any clip counts here, not just on the selected one, so the active editor also waits
  // for readings begun for other clips.
  bool running = st.in_flight.has_value();
  for (const auto& [id, entry] : st.notes) running = running || entry.fetching.has_value();
  if (active && running) return true;
  if (!active || clip == nullptr || clip->kind == model::ClipKind::midi) return false;
  // A clip of exactly 60 seconds still counts as short.
  const bool short_clip = clip->length <= k_analysed_at_once;
  const auto it = st.notes.find(clip->id);
  // With no entry yet, a short clip is waited for because its notes are read unasked, while a long
  // one would wait for a reading nobody requested.
  if (it == st.notes.end()) return short_clip;
  const editors::NotesEntry& entry = it->second;
  if (entry.fetching) return true;
  // Notes count as read only if they were loaded for the clip's present tune state. After a tune
  // edit the strings differ and the clip is pending again under the rule below.
  if (entry.loaded_json == notes::tune_state_json(*clip)) return false;
  return short_clip || entry.wanted;
}

// A selected id that is no longer in the project leaves clip null, which the value form accepts.
bool vocal_analysis_pending(App& app) {
  const model::Clip* clip = nullptr;
  if (app.project && app.selection.selected_clip)
    if (const auto found = ::app::app::find_clip(*app.project, *app.selection.selected_clip))
      clip = found->second;
  return vocal_analysis_pending(app.selection.vocal_editor_active,
                                views::editor_tab_view(app.view_table).records().vocal_notes, clip);
}

// The vocal notes matter only while the lower panel shows the editor tab; behind another tab they
// cannot change the picture.
bool screenshot_busy(App& app) {
  return !app.shared_views.arrange.peaks.pending.empty() || !app.reply_fns.empty() ||
         insert_fixture_settling(app) ||
         (app.panels.lower_tab == layout::LowerTab::editor && vocal_analysis_pending(app)) ||
         assistant::busy(app) || assistant::request_running(app) || export_settling(app) ||
         video_settling(app) || studio_ui::studio_demo_pending(app);
}

}  // namespace app::capture
