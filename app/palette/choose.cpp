#include "app/palette/choose.h"

#include "app/app/app.h"
#include "app/app/usage.h"
#include "app/shortcuts/actions.h"

namespace app::palette {

std::vector<PaletteEntry> palette_actions(const app::App& app) {
  PaletteInput in;
  in.project = app.project.get();
  in.selection = &app.selection;
  in.menu = &app.menu;
  return palette_entries(in, app.palette.query);
}

void palette_key(app::App& app, PaletteKey key) {
  PaletteState& p = app.palette;
  switch (key) {
    case PaletteKey::up:
      if (p.highlight > 0) --p.highlight;
      p.scroll_request = true;
      break;
    case PaletteKey::down:
      ++p.highlight;
      p.scroll_request = true;
      break;
    case PaletteKey::enter:
      choose_highlighted(app, palette_actions(app));
      break;
    case PaletteKey::close:
      p.open = false;
      break;
  }
}

void choose_highlighted(app::App& app, const std::vector<PaletteEntry>& entries) {
  if (entries.empty()) return;
  const PaletteEntry& e = entries[std::min(app.palette.highlight, entries.size() - 1)];
  if (e.reason) {
    app.palette.open = false;
    app.show_status(e.label + ": " + *e.reason + " first.", false);
    return;
  }
  choose_entry(app, e);
}

void choose_entry(app::App& app, const PaletteEntry& entry) {
  app.palette.open = false;
  const PaletteTarget& t = entry.target;
  switch (t.kind) {
    case PaletteTarget::Kind::action:
      shortcuts::run_action(app, t.id);
      break;
    case PaletteTarget::Kind::menu: {
      // Menu items that are not actions: the ones this build serves, else a plain answer.
      if (t.id == "assistant") {
        app.panels.assistant_open = !app.panels.assistant_open;
      } else {
        app.show_status(entry.label + " is not available in this build yet.", false);
      }
      break;
    }
    case PaletteTarget::Kind::command: {
      app::send_command_threaded(app, t.id, t.args, done_reply(t.done));
      break;
    }
    case PaletteTarget::Kind::track:
      app::select_track(app.selection, t.id);
      break;
    case PaletteTarget::Kind::device:
      app.selection.device = app::DeviceRef{t.id, t.device};
      app.panels.inspector_open = true;
      break;
    case PaletteTarget::Kind::sound:
      app.show_status("That sound is no longer in the library.", true);
      break;
    case PaletteTarget::Kind::recent:
      app.show_status(entry.label + " is not available in this build yet.", false);
      break;
    case PaletteTarget::Kind::ask:
      // The assistant's panel shows; its requests arrive with the assistant itself.
      app.panels.assistant_open = true;
      break;
  }
}

app::ReplyFn done_reply(std::string done) {
  return [done = std::move(done)](app::App& a, const commands::CmdResult& r) {
    if (r) {
      a.show_status(done + ". " + shortcuts::shortcut_text("undo") + " undoes it.", false);
      return;
    }
    (void)app::note_error_shown(r.error(), a.frame_time);
    a.show_status(r.error(), true);
  };
}

}  // namespace app::palette
