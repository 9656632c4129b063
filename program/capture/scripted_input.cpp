/*
 * Plays two pointer gestures into the raw input, one step per call, so that a screenshot can show
 * a copy drag or an open slot menu. prepare_insert_fixture scrolls the arrangement into place,
 * then handle_raw_input finds the slot rectangles, asks insert_script_step for the events of the
 * current step and appends them. The step number lives in the shared counter
 * insert_fixture_steps(), which insert_fixture_settling also reads to hold the picture back until
 * the script has run. The counter moves only when a step was really appended, so the script starts
 * at step 0 however late the slots appear.
 */
#include "program/capture/scripted_input.h"

#include <algorithm>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/arrange/timeline.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "engine/model/project.h"
#include "program/capture/capture_run.h"
#include "program/capture/settling.h"

namespace app::capture {

namespace {

using Event = shell::RawEvent;

constexpr std::uint32_t k_drag_arrives = 12;  // the copy drag reaches its target at this step
constexpr panels::Vec2 k_drop_nudge{6, 2};    // off the target's centre, as a hand would land
constexpr float k_menu_hover = 60;            // points right of the slot, over its menu

panels::Vec2 script_center(const panels::Rect& r) {
  return {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};
}

Event script_event(Event::Kind kind, panels::Vec2 at, int button = 0) {
  Event e;
  e.kind = kind;
  e.x = at.x;
  e.y = at.y;
  e.button = button;
  return e;
}

// The result points into project.tracks and holds only while that vector stays unchanged. When two
// tracks share the name, the first one wins.
const model::Track* script_track(const model::Project& project, std::string_view name) {
  for (const model::Track& t : project.tracks)
    if (t.name == name) return &t;
  return nullptr;
}

// Strips are matched by track id, not by the name that script_track looks up. An empty result
// means that no such slot is registered at the moment, and the caller tries again on its next
// call.
std::optional<panels::Rect> script_slot(const std::vector<mixer::InsertTarget>& slots,
                                        const std::string& track, std::size_t index) {
  for (const mixer::InsertTarget& s : slots)
    if (s.strip == track && s.index == index) return s.rect;
  return std::nullopt;
}

}  // namespace

shell::RawInput insert_script_step(std::string_view fixture, std::uint32_t step, panels::Rect source,
                                   panels::Rect target) {
  // The window's platform layer reports the real pointer and buttons again every frame, so each
  // step states the whole scripted pointer: where it is and, for the drag, that it is held.
  shell::RawInput in;
  if (fixture == "insert-copy-drag") {
    const panels::Vec2 q = script_center(source);
    const panels::Vec2 t{script_center(target).x + k_drop_nudge.x, script_center(target).y + k_drop_nudge.y};
    // The modifier goes into the list ahead of the pointer event in each step, step 0 included, so
    // Alt is already stated when the press arrives.
    Event held;
    held.kind = Event::Kind::modifiers;
    held.mods = shell::k_mod_alt;  // the copy modifier of insert drags
    in.events.push_back(held);
    if (step == 0) {
      in.events.push_back(script_event(Event::Kind::pointer_move, q));
    } else {
      // Step 1 gives 0/11, the source; step 7 gives 6/11, a little past half way; step 12 and
      // later give 11/11, the target. Step 0 must stay in the branch above, because the unsigned
      // subtraction would wrap round there and throw the pointer far away.
      const float f =
          static_cast<float>(std::min(step, k_drag_arrives) - 1) / static_cast<float>(k_drag_arrives - 1);
      // A button_down is repeated at each point and no button_up ever follows, so the insert is
      // still being dragged when the picture is taken.
      in.events.push_back(
          script_event(Event::Kind::button_down, {q.x + (t.x - q.x) * f, q.y + (t.y - q.y) * f}));
    }
  } else if (fixture == "insert-menu") {
    // Unlike the drag, the press is stated in one step and released in the next. The pointer then
    // rests on the slot for three steps before it moves aside.
    const panels::Vec2 p = script_center(target);
    if (step == 1)
      in.events.push_back(script_event(Event::Kind::button_down, p, 1));
    else if (step == 2)
      in.events.push_back(script_event(Event::Kind::button_up, p, 1));
    else
      in.events.push_back(
          script_event(Event::Kind::pointer_move, step >= 6 ? panels::Vec2{p.x + k_menu_hover, p.y} : p));
  }
  return in;
}

void prepare_insert_fixture(App& app) {
  const Capture* run = capture_of(app);
  if (run == nullptr || !run->shot || !app.startup.select || !is_insert_fixture(*app.startup.select) ||
      !app.project)
    return;
  const auto& tracks = app.project->tracks;
  const auto lead =
      std::find_if(tracks.begin(), tracks.end(), [](const model::Track& t) { return t.name == "Lead Vox"; });
  if (lead == tracks.end()) return;
  const arrange::RowLayout rows =
      arrange::row_layout(*app.project, app.shared_views.arrange.track_height, 0, 0);
  // The distance from begin() is the track's index, which also picks its entry in rows.top. Taking
  // that row's top as the scroll offset brings the row to the upper edge.
  app.shared_views.arrange.vscroll = rows.top[static_cast<std::size_t>(lead - tracks.begin())];
}

void handle_raw_input(App& app, shell::RawInput& input) {
  const Capture* run = capture_of(app);
  // The script stops as soon as the shot has been requested, and the step count then stays where
  // it is.
  if (run == nullptr || !run->shot || run->shot->shot_requested || !app.startup.select ||
      !is_insert_fixture(*app.startup.select))
    return;
  auto* arrangement = app.view_table.find<arrange::ArrangementView>(views::Slot::arrangement);
  if (!app.project || arrangement == nullptr) return;
  const model::Track* lead = script_track(*app.project, "Lead Vox");
  const model::Track* bv = script_track(*app.project, "BV 1");
  if (lead == nullptr || bv == nullptr) return;
  // The rectangles the headers registered in the previous frame.
  const auto& slots = arrangement->record().header_insert_drop_targets;
  // The index one past the last device names the empty slot: a chain of three fills 0 to 2, so the
  // target is 3.
  const std::optional<panels::Rect> target = script_slot(slots, bv->id, bv->chain.size());
  const bool dragging = *app.startup.select == "insert-copy-drag";
  // Only the drag needs a source. The menu script goes ahead without one, and the target then
  // stands in for it in the call below.
  const std::optional<panels::Rect> source = script_slot(slots, lead->id, 1);
  if (!target || (dragging && !source)) return;
  std::atomic<std::uint32_t>& steps = insert_fixture_steps();
  const std::uint32_t step = steps.load(std::memory_order_relaxed);
  // An insert is copied before the first menu step, so the mixer state already holds one when the
  // menu opens. Testing for step 0 makes this happen once. Clearing app.status afterwards keeps
  // whatever message is there out of the picture.
  if (step == 0 && *app.startup.select == "insert-menu" && lead->chain.size() >= 2) {
    app::AppSink sink(app);
    mixer::copy_insert(app.shared_views.mixer, sink, *app.project, lead->id, lead->chain.front());
    app.status.reset();
  }
  shell::RawInput scripted = insert_script_step(*app.startup.select, step, source.value_or(*target), *target);
  // Scripted events go behind the real ones, so the last pointer position in the list is the
  // scripted one.
  input.events.insert(input.events.end(), scripted.events.begin(), scripted.events.end());
  // A plain load and store is enough because one thread does the counting. The early returns above
  // leave the count alone, so no step is lost while the slots are missing.
  steps.store(step + 1, std::memory_order_relaxed);
}

}  // namespace app::capture
