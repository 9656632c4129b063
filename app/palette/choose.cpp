/*
 * Gathers what the palette can offer, moves its highlight and carries out the chosen row. Return
 * rebuilds the entries for the current query, picks the highlighted one and passes it on by the
 * kind of its target. Highlight, query and open flag live in the shared PaletteState. Most targets
 * act at once, but a command runs threaded and reports later through the function that done_reply
 * makes.
 */
#include "app/palette/choose.h"

#include <algorithm>

#include "app/actions/actions.h"
#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/assistant/assistant_view.h"
#include "app/menu/menu_bar.h"
#include "app/palette/palette_state.h"
#include "app/projects/project_actions.h"
#include "app/projects/projects_home.h"
#include "app/projects_model/project_dialog.h"
#include "app/sounds/sound_library.h"

namespace app::palette {

std::vector<PaletteEntry> palette_actions(const app::App& app) {
  // Holds pointers into the app's own data, so it is used within this call and not kept.
  PaletteInput in;
  in.project = app.project.get();
  in.selection = &app.selection;
  in.menu = &menu::menu_bar(app);
  // Sounds stay unset until the browser's state exists and its list has loaded. The checks use
  // `find` because the app is const here.
  if (app.view_states.find<sounds::SoundsBrowserState>() &&
      app.view_states.find<sounds::SoundsBrowserState>()->entries)
    in.sounds = &*app.view_states.find<sounds::SoundsBrowserState>()->entries;
  if (app.view_states.find<projects::HomeState>())
    for (const projects::ProjectRef& r :
         projects::read_recent(app.view_states.find<projects::HomeState>()->library_reply))
      in.recent.push_back(r.name);
  return palette_entries(in, palette::state(app).query);
}

void palette_key(app::App& app, PaletteKey key) {
  PaletteState& p = palette::state(app);
  switch (key) {
    case PaletteKey::up:
      // The highlight is unsigned, so the test keeps it from wrapping round at the first row.
      if (p.highlight > 0) --p.highlight;
      p.scroll_request = true;
      break;
    case PaletteKey::down:
      ++p.highlight;
      p.scroll_request = true;
      break;
    case PaletteKey::enter:
      // The temporary list lives until the call returns, which the entry reference passed on from
      // it relies on.
      choose_highlighted(app, palette_actions(app));
      break;
    case PaletteKey::close:
      p.open = false;
      break;
  }
}

void choose_highlighted(app::App& app, const std::vector<PaletteEntry>& entries) {
  if (entries.empty()) return;
  // A query that shrinks the list can leave the highlight beyond its end: 7 with three rows picks
  // index 2. The empty check has to come first, since size() - 1 would wrap at zero.
  const PaletteEntry& e = entries[std::min(palette::state(app).highlight, entries.size() - 1)];
  if (e.reason) {
    palette::state(app).open = false;
    app.show_status(e.label + ": " + *e.reason + " first.", false);
    return;
  }
  choose_entry(app, e);
}

void choose_entry(app::App& app, const PaletteEntry& entry) {
  // Closed before the target runs, so anything the target does to the palette afterwards stands.
  palette::state(app).open = false;
  // The meaning of `id` depends on the kind: an action, a command name, a track, a sound, or what
  // is handed to the assistant. Recent projects go by `index` instead.
  const PaletteTarget& t = entry.target;
  switch (t.kind) {
    case PaletteTarget::Kind::action:
      shortcuts::run_action(app, t.id);
      break;
    case PaletteTarget::Kind::menu: {
      // Menu items that are not actions: the ones this build serves, else a plain answer.
      if (t.id == "assistant") {
        app.panels.assistant_open = !app.panels.assistant_open;
      } else if (const auto command = projects::app_command_for(t.id)) {
        projects::handle_app_command(app, *command);
      }
      break;
    }
    case PaletteTarget::Kind::command: {
      // The reply gets its own copy of the done text and so does not depend on the entry, which
      // may be gone when the result arrives.
      app::send_command_threaded(app, t.id, t.args, done_reply(t.done));
      break;
    }
    case PaletteTarget::Kind::track:
      app::select_track(app.selection, t.id);
      break;
    case PaletteTarget::Kind::device:
      app::select_device(app, t.id, t.device);
      break;
    case PaletteTarget::Kind::sound: {
      // Looks the sound up again by id, because the library may have changed since the row was
      // built. Without a list, `found` is an empty iterator, and the `!list` test stops before
      // comparing it.
      const auto& list = sounds::sounds(app).entries;
      const auto found = list ? std::find_if(list->begin(), list->end(),
                                             [&](const sounds::SoundEntry& e) { return e.id == t.id; })
                              : std::vector<sounds::SoundEntry>::const_iterator{};
      if (!list || found == list->end()) {
        app.show_status("That sound is no longer in the library.", true);
        break;
      }
      const sounds::SoundEntry sound = *found;  // the list may be replaced while it is added
      const sounds::UseTarget where = sounds::use_target(app, sound);
      sounds::use_sound(app, sound, where.track, where.start);
      break;
    }
    case PaletteTarget::Kind::recent:
      projects::handle_app_command(app, {projects::AppCommand::Kind::open_recent, t.index});
      break;
    case PaletteTarget::Kind::ask:
      assistant_ui::ask_assistant(app, t.id);
      break;
  }
}

app::ReplyFn done_reply(std::string done) {
  // The app comes in as an argument instead of being captured, and the undo shortcut is looked up
  // when the reply runs. The error text is read only on failure.
  return [done = std::move(done)](app::App& a, const commands::CmdResult& r) {
    if (r) {
      a.show_status(done + ". " + shortcuts::shortcut_text("undo") + " undoes it.", false);
      return;
    }
    a.show_status(r.error(), true);
  };
}

}  // namespace app::palette
