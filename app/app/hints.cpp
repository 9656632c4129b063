#include "app/app/hints.h"

#include "app/app/app.h"

namespace app::app {

HintStrip hint_strip(const App& app) {
  HintStrip h;
  const model::Project& p = *app.project;
  if (app.selection.clip) {
    if (auto found = find_clip(p, *app.selection.clip)) {
      h.title = found->second->name;
      h.hints = {{{"S"}, "Split"},
                 {{"Ctrl", "D"}, "Duplicate"},
                 {{"\u2190", "\u2192"}, "Nudge"},
                 {{"Del"}, "Delete"}};
      return h;
    }
  }
  if (app.selection.track) {
    if (const model::Track* t = find_track(p, *app.selection.track)) {
      h.title = t->name;
      h.hints = {{{"M"}, "Mute"}, {{"S"}, "Solo"}, {{"R"}, "Arm"}, {{"Space"}, "Play"}};
      return h;
    }
  }
  h.hints = {{{"Space"}, "Play"}, {{"Ctrl", "Z"}, "Undo"}, {{"Ctrl", "K"}, "Palette"}, {{"?"}, "Shortcuts"}};
  return h;
}

}  // namespace app::app
