/*
 * Sends the sound library's commands and folds their answers back into the app's selection, panels
 * and shared sounds state. Adds pass from use_sound, which may settle on a drum pad, to add_sound,
 * and the answer then selects what was made. The list is fetched by request_sound_list and stored
 * by sound_list_reply, with a flag between them that holds back a second request. Previews,
 * favourites and folders follow the same pattern of a command and a small reply function.
 */
#include "app/app/sounds/sound_library_app.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/sounds/sounds_panel.h"
#include "app/features/ux/ux_state.h"
#include "app/features/views/shared_views.h"
#include "app/kit/app/usage.h"
#include "engine/engine/engine.h"

namespace app::sounds_ui {
namespace {

constexpr int k_list_limit = 5000;

// Shows a failed command's error text as an error status; true when it failed.
bool failed(app::App& app, const commands::CmdResult& result) {
  if (result) return false;
  app.show_status(result.error(), true);
  return true;
}

// A failed preview stops showing as playing.
void preview_reply(app::App& app, const commands::CmdResult& result) {
  if (result) return;
  app.shared_views.sounds.previewing.reset();
  app.show_status(result.error(), true);
}

// New folders: the list is fetched again, under the filter that shows audio files.
void sound_folders_reply(app::App& app, const commands::CmdResult& result) {
  if (!result) return app.show_status(result.error(), true);
  // Back to none, which unlike an empty list stands for "not fetched".
  app.shared_views.sounds.entries.reset();
  sounds_view(app.view_table).record().filter = k_filter_audio;
}

// For commands whose answer changes nothing shown (the favourite flag is set before sending).
void ignore_reply(app::App&, const commands::CmdResult&) {}

// Reads each field of the answer as optional and checks its type, so an add that made no clip or
// plugin skips that step. The selection narrows from track to clip to device, and the status line
// comes last.
void sound_add_reply(app::App& app, const commands::CmdResult& result, const std::string& kind,
                     const std::string& name) {
  if (failed(app, result)) return;
  const nlohmann::json& r = *result;
  std::optional<std::string> track;
  if (const auto it = r.find("track"); it != r.end() && it->is_string()) track = it->get<std::string>();
  const auto created_it = r.find("created_track");
  // Comparing the JSON value with true also turns a field of another type into false, without
  // throwing.
  const bool created = created_it != r.end() && *created_it == true;
  if (track && *track != "master") {
    app.selection.selected_track = *track;
    // The arrangement clamps this to the end of its track list.
    if (created) app.shared_views.arrange.vscroll = std::numeric_limits<float>::max();
  }
  if (const auto it = r.find("clip"); it != r.end() && it->is_string()) {
    // The project held here may still predate the add, so the newer snapshot is swapped in before
    // the clip is looked for in it.
    if (app.mailbox) app.swap_snapshot();
    app::select_clip(app.selection, *app.project, it->get<std::string>());
    if (kind == "midi" || kind == "pattern") {
      app.panels.lower_tab = layout::LowerTab::editor;
      app.panels.lower_collapsed = false;
    }
  }
  if (const auto it = r.find("plugin"); it != r.end() && it->is_string() && track)
    app::select_device(app, *track, it->get<std::string>());
  std::string where;
  if (track && *track == "master") {
    where = "the master";
  } else if (track) {
    // The name comes from the engine's current project, which already has a track created by this
    // add. The local must stay alive while t points into it; if the track is not found, the place
    // is left blank.
    const model::Project now = app.engine->project();
    if (const model::Track* t = app::find_track(now, *track)) where = t->name;
  }
  app.show_status(added_text(kind, name, r, where), false);
}

}  // namespace

void request_sound_list(app::App& app) {
  views::SoundsShared& s = app.shared_views.sounds;
  if (s.list_requested) return;
  s.list_requested = true;
  // The asset count belongs to the moment of asking, not of the answer; it is 0 without a project.
  s.list_stamp = app.project ? app.project->assets.size() : 0;
  app::send_command_threaded(app, "sound_list", {{"limit", k_list_limit}}, &sound_list_reply);
}

void sound_list_reply(app::App& app, const commands::CmdResult& result) {
  views::SoundsShared& s = app.shared_views.sounds;
  // Cleared before the result is checked, so a failure does not block later requests.
  s.list_requested = false;
  if (!result) {
    s.entries.emplace();  // empty, not none: the browser does not ask again at once
    app.show_status(result.error(), true);
    return;
  }
  s.entries = sound_entries_from_reply(*result);
  if (app.capture) app.capture->sound_list(app, *s.entries);
  ListFacts f = list_facts(*result);
  s.folders = std::move(f.folders);
  s.library_loading = f.library_loading;
  s.library_count = f.library_count;
  s.list_time = app.frame_time;
}

std::optional<PadAim> aimed_pad(app::App& app) {
  if (!app.project) return std::nullopt;
  return aimed_pad(*app.project, app.selection.selected_track, app.shared_views.sounds, app.frame_time);
}

// Needs a loaded project: unlike aimed_pad, it dereferences the pointer unchecked.
UseTarget use_target(app::App& app, const SoundEntry& entry) {
  return sounds_ui::use_target(*app.project, app.selection.selected_track, app.transport.position,
                               aimed_pad(app), entry);
}

// A pad is filled only when a sample goes to the very track whose pad is aimed at. A sample
// dropped on track A while the aimed pad is on track B lands on A with no pad.
void use_sound(app::App& app, const SoundEntry& entry, const std::optional<std::string>& target,
               double start) {
  if (entry.kind == "sample" && target) {
    if (const std::optional<PadAim> aim = aimed_pad(app); aim && aim->track == *target)
      return add_sound(app, entry, target, aim->pad, std::nullopt, start);
  }
  add_sound(app, entry, target, std::nullopt, std::nullopt, start);
}

void add_sound(app::App& app, const SoundEntry& entry, const std::optional<std::string>& track,
               std::optional<int> pad, const std::optional<std::string>& part, double start) {
  nlohmann::json args = sound_add_args(entry, track, pad, part, start);
  app::track_sound_use(app.shared_views.first_run, entry.kind);
  // The preview is stopped first so that it does not play on over the added sound.
  app::send_command(app, "sound_preview_stop", nlohmann::json::object());
  if (may_download(entry.kind)) app.show_status("Getting " + entry.name + "\u2026", false);
  app::send_command_threaded(
      app, "sound_add", std::move(args),
      [kind = entry.kind, name = entry.name](app::App& a, const commands::CmdResult& r) {
        sound_add_reply(a, r, kind, name);
      });
}

void preview_sound(app::App& app, const SoundEntry& entry) {
  if (!entry.previewable) return;
  // Shown as playing before the answer arrives; preview_reply takes it back on failure.
  app.shared_views.sounds.previewing = entry.id;
  app::send_command_threaded(app, "sound_preview", {{"id", entry.id}}, &preview_reply);
}

void stop_preview(app::App& app) {
  app::send_command(app, "sound_preview_stop", nlohmann::json::object());
  app.shared_views.sounds.previewing.reset();
}

void set_sound_favorite(app::App& app, const std::string& id, bool on) {
  views::SoundsShared& s = app.shared_views.sounds;
  if (s.entries)
    for (SoundEntry& e : *s.entries)
      if (e.id == id) {
        // Changed in the loaded list at once, so the browser need not fetch it again. The command
        // is sent even when no list is loaded or the id is not in it.
        e.favorite = on;
        break;
      }
  app::send_command_threaded(app, "sound_favorite", {{"id", id}, {"on", on}}, &ignore_reply);
}

void toggle_sounds_panel(app::App& app) {
  const bool was_open = app.panels.sounds_open;
  app.panels.sounds_open = !was_open;
  // Opening asks for focus in the search field, and closing withdraws a request not yet served.
  sounds_view(app.view_table).record().focus_search = app.panels.sounds_open;
  if (was_open) app::send_command(app, "sound_preview_stop", nlohmann::json::object());
  // The saved state mirrors the panel flag, so it has to be updated before the save below.
  ux::state(app).sounds_open = app.panels.sounds_open;
  ux::save_ux_state(ux::state(app));
}

// The command takes the whole folder list, not just the addition: with A and B known, adding C
// sends A, B, C. The shared list is left as it is until a later sound_list answer replaces it.
void add_sound_folder(app::App& app, const std::string& path) {
  nlohmann::json folders = nlohmann::json::array();
  for (const std::string& f : app.shared_views.sounds.folders) folders.push_back(f);
  folders.push_back(path);
  app::send_command_threaded(app, "sound_folders", {{"folders", std::move(folders)}}, &sound_folders_reply);
}

}  // namespace app::sounds_ui
