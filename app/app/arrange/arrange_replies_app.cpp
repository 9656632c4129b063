/*
 * Turns the results of track and clip commands into selection changes and notices; a failure only
 * sets the status line. App::update drains replies before it swaps the snapshot, so an id in a
 * reply may not be in app.project yet.
 */
#include "app/app/arrange/arrange_replies_app.h"

#include <string>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/views/app_requests.h"
#include "ui/actions/actions.h"

namespace app::arrange {
namespace {

// On true the error is already shown, and the caller must return before reading *r, which then
// holds no value.
bool failed(app::App& app, const commands::CmdResult& r) {
  if (r) return false;
  app.show_status(r.error(), true);
  return true;
}

}  // namespace

void select_new_clip(app::App& app, std::string_view id) {
  // The frame drains replies before it takes the newest snapshot, so the new clip is only in
  // the waiting one: take it first.
  if (!app::find_clip(*app.project, id) && app.mailbox) app.swap_snapshot();
  app::select_clip(app.selection, *app.project, id);
}

void show_toast(app::App& app, std::string text) {
  app.shared_views.arrange.toast.emplace(std::move(text), app.frame_time);
}

void on_clip_imported(app::App& app, const commands::CmdResult& r) {
  if (failed(app, r)) return;
  if (const std::string* id = text_member(*r, "id")) select_new_clip(app, *id);
}

void add_track(app::App& app, const char* kind) {
  app::send_command(app, "track_add", {{"kind", kind}}, &on_track_added);
}

void on_track_added(app::App& app, const commands::CmdResult& r) {
  if (failed(app, r)) return;
  const std::string* id = text_member(*r, "id");
  // The id is set without a lookup, since the track may still be in the waiting snapshot. A reply
  // without an id clears the selected track.
  app.selection.selected_track = id ? std::optional<std::string>(*id) : std::nullopt;
}

app::ReplyFn on_tracks_removed(std::size_t count) {
  // count is captured by value because the reply runs after on_tracks_removed has returned.
  return [count](app::App& app, const commands::CmdResult& r) {
    if (failed(app, r)) return;
    app.selection.selected_tracks.clear();
    const std::string text = deleted_tracks_text(count);
    app.show_status(text, false);
    show_toast(app, text);
  };
}

}  // namespace app::arrange
