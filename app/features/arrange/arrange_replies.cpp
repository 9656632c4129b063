/*
 * Turns command replies into a selection, a status text or both. Every handler passes its reply
 * through failed first, and reads the result only when that returns false. Members are looked up
 * with text_member, so a missing or mistyped one skips its selection instead of throwing.
 */
#include "app/features/arrange/arrange_replies.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/views/app_requests.h"
#include "app/kit/layout/layout_rules.h"
#include "ui/actions/actions.h"

namespace app::arrange {

const std::string* text_member(const nlohmann::json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  // Points into v without copying, so the result is valid only while v lives and is not changed.
  return it != v.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string deleted_tracks_text(std::size_t count) {
  // Only 1 takes the singular: "Deleted 1 track", but "Deleted 0 tracks" and "Deleted 3 tracks".
  return "Deleted " + std::to_string(count) + " track" + (count == 1 ? "" : "s") + "  \u00b7  Undo (" +
         shortcuts::shortcut_text("undo") + ")";
}

namespace {

bool failed(views::CommandSink& sink, const commands::CmdResult& r) {
  if (r) return false;
  sink.show_status(r.error(), true);
  return true;
}

}  // namespace

void on_clip_to_new_track(views::CommandSink& sink, views::AppRequests& requests,
                          const commands::CmdResult& r) {
  if (failed(sink, r)) return;
  if (const std::string* clip = text_member(*r, "clip")) requests.select_new_clip(*clip);
  const std::string* name = text_member(*r, "name");
  sink.show_status("New track " + (name ? *name : std::string()) + " with the same effects and sends", false);
}

void on_clip_split(views::CommandSink& sink, views::AppRequests& requests, const commands::CmdResult& r) {
  if (failed(sink, r)) return;
  // The second element is read below, and indexing a const array past its end is undefined, so
  // shorter replies stop here.
  if (!r->is_array() || r->size() < 2) return;
  if (const std::string* id = text_member((*r)[1], "id")) requests.select_new_clip(*id);
}

void on_midi_clip_created(views::CommandSink& sink, views::AppRequests& requests,
                          const commands::CmdResult& r) {
  if (failed(sink, r)) return;
  if (const std::string* id = text_member(*r, "id")) {
    requests.select_new_clip(*id);
    // The editor tab comes forward only when the reply named a clip to show in it.
    requests.panel_layout().lower_tab = layout::LowerTab::editor;
  }
}

}  // namespace app::arrange
