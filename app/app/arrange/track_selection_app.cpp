/*
 * Sends one track_remove for all the given ids, with a reply built from their count, and sends
 * nothing for an empty list.
 */
#include "app/app/arrange/track_selection_app.h"

#include <algorithm>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_replies.h"

namespace app::arrange_edit {

void remove_tracks(app::App& app, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  app::send_command(app, "track_remove", {{"tracks", ids}}, arrange::on_tracks_removed(ids.size()));
}

}  // namespace app::arrange_edit
