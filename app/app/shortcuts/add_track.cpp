#include "app/app/shortcuts/add_track.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/features/arrange/arrange_state.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/actions.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::shortcuts {
namespace {

using nlohmann::json;

std::string text_or(const json& reply, const char* key, const char* fallback) {
  const auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

std::optional<std::string> text_of(const json& reply, const char* key) {
  const auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The input a new audio track listens to, counted from 1 as the header shows it.
long long first_input(const json& reply) {
  const auto it = reply.find("input");
  if (it == reply.end() || !it->is_array() || it->empty()) return 1;
  const json& first = it->front();
  if (first.is_number_unsigned()) return static_cast<long long>(first.get<std::uint64_t>()) + 1;
  if (first.is_number_integer() && first.get<std::int64_t>() >= 0) return first.get<std::int64_t>() + 1;
  return 1;
}

// A new track's reply: an error goes to the status line (none returned); else the new track
// named by `key` is selected from the snapshot that holds it, and the reply is returned.
std::optional<json> select_new_track(app::App& app, const commands::CmdResult& r, const char* key) {
  if (!r) {
    app.show_status(r.error(), true);
    return std::nullopt;
  }
  json reply = r->is_object() ? *r : json::object();
  // The new track is only in the waiting snapshot: take it before selecting from it.
  if (app.mailbox) app.swap_snapshot();
  app.selection.selected_track = text_of(reply, key);
  return reply;
}

}  // namespace

void add_track(app::App& app, std::string_view kind) {
  double start = 0;
  if (!app.transport.playing)
    start = tempo_ui::bar_span_at(::tempo::map_of(*app.project), app.transport.position + 1e-6).start;
  app::send_command(app, "track_create", {{"type", kind}, {"start", start}, {"arm", kind == "audio"}},
                    on_track_created(std::string(kind)));
}

app::ReplyFn on_track_created(std::string kind) {
  return [kind = std::move(kind)](app::App& app, const commands::CmdResult& r) {
    const std::optional<json> made = select_new_track(app, r, "id");
    if (!made) return;
    const json& reply = *made;
    app.shared_views.arrange.vscroll = std::numeric_limits<float>::max();
    if (kind == "instrument") {
      app.show_status(text_or(reply, "name", "Instrument") +
                          " is ready: double-click its lane for a clip, or record with R.",
                      false);
    } else if (kind == "drums") {
      app.selection.selected_clip = text_of(reply, "clip");
      app.panels.lower_tab = layout::LowerTab::editor;
      app.panels.lower_collapsed = false;
      // The status points at the steps: the drum editor shows its step grid, not the piano roll.
      app.shared_views.editor.drums_in_piano_roll = false;
      app.show_status("Drum track ready: click steps in the grid, Space to hear it.", false);
    } else if (kind == "audio") {
      app.show_status(text_or(reply, "name", "Audio") + " is armed on input " +
                          std::to_string(first_input(reply)) + ". Press R to record.",
                      false);
    }
  };
}

app::ReplyFn on_click_track_added() {
  return [](app::App& app, const commands::CmdResult& r) {
    if (!select_new_track(app, r, "track")) return;
    app.shared_views.arrange.vscroll = std::numeric_limits<float>::max();
    app.show_status("Click track added. It is heard but kept out of the mix; choose its output in its panel.",
                    false);
  };
}

app::ReplyFn on_track_duplicated() {
  return [](app::App& app, const commands::CmdResult& r) {
    const std::optional<json> reply = select_new_track(app, r, "id");
    if (!reply) return;
    app.show_status(text_or(*reply, "name", "Copy") + " made, with all its inserts and settings. " +
                        shortcut_text("undo") + " takes it back.",
                    false);
  };
}

void record_now(app::App& app) {
  if (app.transport.recording || app.transport.count_in) {
    app::send_command(app, "transport_stop", json::object());
    return;
  }
  json args = json::object();
  const model::Project& p = *app.project;
  const bool armed =
      std::any_of(p.tracks.begin(), p.tracks.end(), [](const model::Track& t) { return t.armed; });
  if (!armed && app.selection.selected_track) {
    const model::Track* t = p.track(*app.selection.selected_track);
    if (t != nullptr && t->clips.empty() && t->kind != model::TrackKind::bus) args["track"] = t->id;
  }
  app::send_command_threaded(app, "record_now", std::move(args), on_record_started());
}

app::ReplyFn on_record_started() {
  return [](app::App& app, const commands::CmdResult& r) {
    if (!r) {
      app.show_status(r.error(), true);
      return;
    }
    const json reply = r->is_object() ? *r : json::object();
    // Only a track the command made is selected; else the selection stays as it is.
    if (text_of(reply, "created_track")) {
      select_new_track(app, r, "created_track");
      app.shared_views.arrange.vscroll = std::numeric_limits<float>::max();
    }
    // The engine answers the bars it counts in under "count_in".
    const auto bars = reply.find("count_in");
    const long long n = bars != reply.end() && bars->is_number_integer() ? bars->get<long long>() : 0;
    if (n > 0)
      app.show_status(
          "Counting in " + std::to_string(n) + (n == 1 ? " bar" : " bars") + "\u2026 Space stops.", false);
    else
      app.show_status("Recording. Space stops.", false);
  };
}

}  // namespace app::shortcuts
