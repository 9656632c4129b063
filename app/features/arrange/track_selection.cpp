/*
 * Turns a click on a track into a new selection and answers which tracks are selected. Reading
 * goes through current(), which counts the stored list as empty unless the anchor, selected_track,
 * is set and in that list. It also restores project order and drops ids the project no longer has,
 * so the stored list may be unordered or stale.
 */
#include "app/features/arrange/track_selection.h"

#include <algorithm>

#include "app/features/arrange/arrange_replies.h"
#include "engine/model/project.h"
#include "ui/actions/selection.h"

namespace app::arrange_edit {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The valid selection in project order (empty when not valid).
std::vector<std::string> current(const model::Project& project, const app::Selection& s) {
  std::vector<std::string> out;
  if (!s.selected_track || !contains(s.selected_tracks, *s.selected_track)) return out;
  for (const model::Track& t : project.tracks)
    if (contains(s.selected_tracks, t.id)) out.push_back(t.id);
  return out;
}

}  // namespace

void select_track_click(app::Selection& s, const model::Project& project, bool shift, bool command,
                        std::string_view c) {
  std::vector<std::string> all;
  for (const model::Track& t : project.tracks) all.push_back(t.id);
  const auto pos = [&all](std::string_view id) { return std::find(all.begin(), all.end(), id); };
  const bool anchor_ok = s.selected_track && pos(*s.selected_track) != all.end();
  if (shift && anchor_ok && pos(c) != all.end()) {
    // With Command the range is added to the old selection, with Shift alone it replaces it. The
    // anchor stays put: with tracks A B C D and anchor B, Shift on D gives B C D, and Shift on A
    // next gives A B.
    std::vector<std::string> list = command ? current(project, s) : std::vector<std::string>{};
    auto a = pos(*s.selected_track), b = pos(c);
    if (b < a) std::swap(a, b);
    for (auto it = a; it <= b; ++it)
      if (!contains(list, *it)) list.push_back(*it);
    s.selected_tracks = std::move(list);
  } else if (command) {
    std::vector<std::string> list = current(project, s);
    if (contains(list, c)) {
      list.erase(std::find(list.begin(), list.end(), c));
      // The anchor passes to the last track left in project order. When none is left it is the
      // clicked track, which is not in the list, so the selection reads as empty.
      s.selected_track = list.empty() ? std::string(c) : list.back();
    } else {
      list.emplace_back(c);
      s.selected_track = std::string(c);
    }
    s.selected_tracks = std::move(list);
  } else {
    s.selected_track = std::string(c);
    s.selected_tracks = {std::string(c)};
  }
  s.selected_clip.reset();
  s.selected_clips.clear();
  // The inspector follows the header clicked: a selected master device lets go of it.
  if (s.selected_device && s.selected_device->track == app::k_master) s.selected_device.reset();
  app::keep_device_with_track(s);
}

bool is_track_selected(const model::Project& project, const app::Selection& selection,
                       std::string_view track) {
  return contains(current(project, selection), track);
}

std::vector<std::string> tracks_to_act_on(const model::Project& project, const app::Selection& selection,
                                          std::string_view track) {
  std::vector<std::string> sel = current(project, selection);
  if (sel.size() >= 2 && contains(sel, track)) return sel;
  return {std::string(track)};
}

}  // namespace app::arrange_edit
