/*
 * Draws one plugin's preset list on a track and turns clicks into engine commands. presets_panel
 * runs once per drawn frame: it requests the list when the cache calls for it, works from a copy
 * of the cached reply, then paints header, search box, footer and rows in that order. Commands go
 * out through the sink, and their replies come back later as closures holding the plugin's name,
 * so they reach the right cache entry even if another plugin is on show by then. Most of these
 * replies drop the cached list, which makes a later frame read it again. The cache, the search
 * text, the browse notes and the preview mark live outside the panel and last between frames; the
 * panel itself keeps nothing.
 */
#include "app/features/presets/presets_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/kit/app/transport_status.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/match.h"
#include "ui/actions/preset_rules.h"
#include "ui/actions/presets_state.h"

namespace app::presets_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using Json = nlohmann::json;

// Both the clipper's row height and the height each row reserves; the two have to agree or
// scrolling drifts away from the painted rows.
constexpr float k_row = 24;
constexpr theme::Color k_current = theme::rgb(0x33, 0x2c, 0x1f), k_hover = theme::rgb(0x23, 0x26, 0x2a),
                       k_name = theme::rgb(0xcc, 0xd0, 0xd6), k_ok_line = theme::rgb(0x2d, 0x5f, 0x6a),
                       k_line = theme::rgb(0x32, 0x35, 0x3a), k_ok_text = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr int k_icon_play = 0, k_icon_stop = 1;

using ::app::widgets::col;

// A non-object, a missing key and a value of another type all give an empty string, so callers
// test for empty and never meet a JSON type exception: {"name": 5} reads as "".
std::string text(const Json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Fails show as an error status; the plugin's list is dropped either way so it is read again.
commands::CmdResult dropping(views::CommandSink& sink, const std::string& plugin,
                             const commands::CmdResult& r) {
  // Dropped before the result is looked at, so success and failure both lead to a fresh read. The
  // result is passed back so that a caller can test it and then read its value.
  drop_list(plugin);
  if (!r) sink.show_status(r.error(), true);
  return r;
}

// The replies of the panel's commands, each for the plugin it was sent for.
using Reply = views::CommandSink::ReportingReply;

// The result is stored whole, failed or not, under the plugin the request named. The repaint
// brings the new list on screen without waiting for input.
Reply on_preset_list_reply(std::string plugin) {
  return [plugin = std::move(plugin)](views::CommandSink& a, const commands::CmdResult& r) {
    store_list(plugin, r);
    a.request_repaint();
  };
}

Reply on_preset_load_reply(std::string plugin) {
  return [plugin = std::move(plugin)](views::CommandSink& a, const commands::CmdResult& r) {
    // The result is dereferenced only after dropping() has reported success; on failure the error
    // is already the status, replacing the "Loading" text.
    if (dropping(a, plugin, r)) a.show_status(loaded_text(*r), false);
  };
}

Reply on_preset_snapshot_reply(std::string plugin) {
  return [plugin = std::move(plugin)](views::CommandSink& a, const commands::CmdResult& r) {
    // The dropped list is what lets a newly saved preset show up, since the rows come from the
    // cached reply alone.
    if (dropping(a, plugin, r)) a.show_status(saved_text(*r), false);
  };
}

// Success sets no status of its own: the footer shows the check's progress. A failure still shows
// through dropping().
Reply on_index_start_reply(std::string plugin) {
  return [plugin = std::move(plugin)](views::CommandSink& a, const commands::CmdResult& r) {
    (void)dropping(a, plugin, r);
  };
}

// Reading or searching the plugin's own browser; a failure leaves a note under the list.
Reply on_browse_reply(std::string plugin) {
  return [plugin = std::move(plugin)](views::CommandSink& a, const commands::CmdResult& r) {
    drop_list(plugin);
    if (!r) {
      // The note outlasts the status message: browser_offer shows it in place of its usual text
      // until browse_in_plugin removes it at the next attempt.
      set_browse_note(plugin, browse_note_text(r.error()));
      a.show_status(r.error(), true);
      return;
    }
    a.show_status(browse_result_text(*r), false);
  };
}

// audition_preset marks the preset as previewing before the engine has answered, so a failure has
// to take the mark back or the row would keep its button. It needs no plugin name, hence a plain
// function instead of a closure.
void on_preview_reply(views::CommandSink& a, const commands::CmdResult& r) {
  if (!r) {
    clear_previewing();
    return a.show_status(r.error(), true);
  }
  a.show_status(preview_result_text(*r), false);
}

}  // namespace

// Lays the badge out leftwards from `right` and returns its left edge, where the caller goes on
// placing things. A label 30 wide with right = 300 gives a box 40 wide and returns 260.
float paint_preset_badge(ImDrawList* p, const std::string& label, bool verified, float right, float mid) {
  const float w = pw::text_width(label, 8.5f) + 10;
  using widgets::hairline_at;
  p->AddRect(ImVec2(hairline_at(right - w), hairline_at(mid - 7.5f)),
             ImVec2(hairline_at(right), hairline_at(mid + 7.5f)), col(verified ? k_ok_line : k_line), 3, 0,
             1);
  pw::paint_text(p, pw::k_center, label, verified ? k_ok_text : theme::k_text_faint, {right - w / 2, mid},
                 8.5f);
  return right - w;
}

// `id` is a preset's id, or the word "next" or "previous" from the header's arrows. `label` is
// used for the status text alone and never reaches the engine.
void load_preset(views::CommandSink& sink, const std::string& track, const std::string& plugin,
                 const std::string& id, const std::string& label) {
  sink.show_status("Loading " + label + "\u2026", false);
  sink.send_threaded_reporting("preset_load", {{"id", id}, {"track", track}, {"plugin", plugin}},
                               on_preset_load_reply(plugin));
}

void browse_in_plugin(views::CommandSink& sink, const std::string& track, const std::string& plugin,
                      const std::string& query) {
  // The last failure's note goes first, so it does not stand beside the progress of the new
  // attempt.
  remove_browse_note(plugin);
  // The query picks the command: none reads the names, any text searches for it. Both end in the
  // same reply handler, as either can change the plugin's list.
  if (query.empty()) {
    sink.show_status("Reading the plugin's own browser\u2026", false);
    sink.send_threaded_reporting("preset_browse_read", {{"track", track}, {"plugin", plugin}},
                                 on_browse_reply(plugin));
  } else {
    sink.show_status("Looking in the plugin's own browser\u2026", false);
    sink.send_threaded_reporting("preset_find_in_plugin",
                                 {{"track", track}, {"plugin", plugin}, {"query", query}},
                                 on_browse_reply(plugin));
  }
}

namespace {

// The header: the current preset's name and folder, the previous and next arrows and "Save
// sound".
void presets_header(views::CommandSink& sink, const std::string& track, const std::string& plugin, float l,
                    float r, float t, const Json* current, const PresetCounts& counts) {
  // Everything on the right is placed from r, and the text stops at r - 168, left of the arrows.
  // With r = 400 the save button spans 294 to 390, next 264 to 288, previous 238 to 262, and the
  // second text ends at 232.
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response snap =
      widgets::btn("snap", {r - 106, t + 2, r - 10, t + 24}, "Save sound",
                   static_cast<int>(widgets::Icon::Star), widgets::ButtonStyle::ghost);
  widgets::hover_text(snap,
                      "Save this sound\nKeeps the plugin's current settings as one of your presets, for any "
                      "project.");
  if (snap.clicked)
    sink.send_threaded_reporting("preset_snapshot", {{"track", track}, {"plugin", plugin}},
                                 on_preset_snapshot_reply(plugin));
  // Without presets there is nothing to step through, so the arrows are left out; the text keeps
  // the same right limit either way.
  if (counts.total > 0) {
    const widgets::Response next =
        widgets::chip("next", {r - 136, t + 2, r - 112, t + 24}, "\u203a", false, theme::k_accent);
    widgets::hover_text(next, "Next preset");
    const widgets::Response prev =
        widgets::chip("prev", {r - 162, t + 2, r - 138, t + 24}, "\u2039", false, theme::k_accent);
    widgets::hover_text(prev, "Previous preset");
    if (next.clicked) load_preset(sink, track, plugin, "next", "the next preset");
    if (prev.clicked) load_preset(sink, track, plugin, "previous", "the previous preset");
  }
  // `current` is null when the list names no current preset or names one that is not among its
  // entries; the total then takes the folder's place.
  const std::string title = current ? text(*current, "name") : "No preset loaded";
  const std::string second = current ? text(*current, "folder") : std::to_string(counts.total) + " presets";
  const Rect tr = ::panels::widgets::paint_text(
      p, pw::k_left_center, title, current ? theme::k_text : theme::k_text_dim, {l + 10, t + 12}, 12.5f, 600);
  pw::text_clipped(p, {tr.right + 8, t, r - 168, t + 26}, second, theme::k_text_faint, 11);
}

// The footer: what the background work does, or the counts; "Stop" while the check runs,
// "Check" for unchecked presets. Whether a browse of this plugin runs.
bool presets_footer(views::CommandSink& sink, const views::EngineReads& engine, const std::string& plugin,
                    float l, float r, float b, const PresetCounts& counts) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const std::optional<Json> browse = engine.preset_browse_status();
  // A browse of another plugin does not count here, so it neither takes over this footer nor hides
  // this plugin's browse buttons.
  const bool browsing = browse && browse->is_object() && text(*browse, "plugin") == plugin;
  // Passed as a callable, so the engine is asked only if and when the poll calls it, not on each
  // frame by the mere act of passing an argument.
  const std::optional<Json> index = poll_index_status([&engine] { return engine.preset_index_status(); });
  // The object test has to come first: value() throws on JSON that is not an object.
  const bool indexing = index && index->is_object() && index->value("running", false) == true;
  const std::optional<std::string> index_text = index ? index_progress_text(*index) : std::nullopt;
  const float rule = widgets::hairline_at(b - 30);
  p->AddLine(ImVec2(l, rule), ImVec2(r, rule), col(theme::k_line));
  // One line serves three messages, in order of precedence: this plugin's browse, the check's
  // progress, then the counts. It ends at r - 110, clear of the button that starts at r - 106.
  pw::text_clipped(p, {l + 10, b - 30, r - 110, b},
                   browsing     ? browse_progress_text(*browse)
                   : index_text ? *index_text
                                : preset_footer_text(counts),
                   theme::k_text_faint, 11);
  // Progress moves on without any input, so a frame is asked for four times a second while work
  // runs; otherwise the text could stand still until the next mouse move.
  if (browsing || indexing) sink.request_repaint_after(0.25);
  // The plugin being checked is not compared here, so "Stop" also shows for a check started from
  // another plugin's panel. "Stop" and "Check" share one place, and the branches keep them apart.
  if (indexing) {
    const widgets::Response stop = widgets::btn("ix_stop", {r - 106, b - 25, r - 10, b - 5}, "Stop",
                                                widgets::k_no_icon, widgets::ButtonStyle::ghost);
    if (stop.clicked) sink.send("preset_index_stop", Json::object());
  } else if (!browsing && counts.total > 0 && counts.unchecked > 0) {
    const widgets::Response check = widgets::btn("ix_go", {r - 106, b - 25, r - 10, b - 5}, "Check",
                                                 widgets::k_no_icon, widgets::ButtonStyle::ghost);
    widgets::hover_text(
        check,
        "Check these presets\nLoads this plugin on its own in the background and tries a few "
        "presets of each kind, to see which kinds really reach it. Sounds are described only when you search "
        "for them. Pauses while the song plays.");
    if (check.clicked)
      sink.send_threaded_reporting("preset_index_start", {{"plugins", {plugin}}},
                                   on_index_start_reply(plugin));
  }
  // After a check the list is read again, once it is older than the run's end.
  if (!indexing && index && index->is_object() && index->contains("finished") &&
      (*index)["finished"].is_string() && list_age(plugin) > std::chrono::seconds(2))
    drop_list(plugin);

  return browsing;
}

// The rows of the presets shown: a click loads one, its play button auditions it.
struct RowPicks {
  std::optional<std::pair<std::string, std::string>> to_load;  // id, name
  std::optional<std::string> to_audition;
};

// Paints the rows and reports what was clicked instead of acting on it, leaving the commands to
// presets_panel. `shown` holds indices into `presets`, and `current` must point into that same
// array, because rows are matched to it by address.
RowPicks preset_rows(const views::Snapshot& snapshot, const Json& presets,
                     const std::vector<std::size_t>& shown, const Json* current, Rect area) {
  RowPicks picks;
  auto& to_load = picks.to_load;
  auto& to_audition = picks.to_audition;
  ImGui::SetCursorScreenPos(ImVec2(area.left, area.top));
  // With no spacing between items each row advances exactly k_row, as the clipper is told; any gap
  // would add up over a long list.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild("preset_list", ImVec2(area.width(), area.height()), false);
  ImDrawList* lp = ImGui::GetWindowDrawList();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Only the rows in view are laid out and painted; the others keep their room in the scroll.
  ImGuiListClipper clipper;
  // Giving the fixed height lets the clipper work out the visible range by arithmetic: 5000 rows
  // make 120000 points of scroll, while an area 240 high lays out about a dozen.
  clipper.Begin(static_cast<int>(shown.size()), k_row);
  while (clipper.Step())
    for (int at_row = clipper.DisplayStart; at_row < clipper.DisplayEnd; ++at_row) {
      // From a position in the filtered list to one in the full list: with shown = {4, 9}, the
      // second row paints presets[9].
      const std::size_t i = shown[static_cast<std::size_t>(at_row)];
      const Json& x = presets[i];
      // Taken before Dummy, which reserves the row's room and moves the cursor on to the next one.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(area.width(), k_row));
      const Rect rr{at.x, at.y, at.x + area.width(), at.y + k_row};
      const std::string id = text(x, "id"), name = text(x, "name");
      // The id is the index in the full list, not the row's position, so a preset keeps its widget
      // identity while the search narrows, and equal names do not clash.
      ImGui::PushID(static_cast<int>(i));
      const widgets::Response row = widgets::sense("row", rr);
      ImGui::PopID();
      const bool is_current = current == &x;
      const bool auditioned = is_previewing(id);
      const float mid = (rr.top + rr.bottom) / 2;
      // Three states come out of this: true, false, and not checked, which may be a missing key or
      // a JSON null. The hover text tells them apart; the badge marks only true.
      const Json* verified = x.is_object() && x.contains("verified") ? &x["verified"] : nullptr;
      // The highlight first: the badge and the play button lie over it.
      if (is_current || row.hovered)
        lp->AddRectFilled(ImVec2(rr.left + 2, rr.top + 0.5f), ImVec2(rr.right - 2, rr.bottom - 0.5f),
                          col(is_current ? k_current : k_hover), 3);
      const float badge = paint_preset_badge(lp, preset_badge_text(text(x, "source"), text(x, "file_type")),
                                             verified != nullptr && *verified == true, rr.right - 8, mid);
      // `right` is the space still free for text and shrinks as each part takes its share. With
      // the badge's left edge at 260 it starts at 254, the play button takes 234 to 254, and 230
      // remains.
      float right = badge - 6;
      bool on_play = false;
      if (row.hovered || auditioned) {
        const Rect play{badge - 6 - 20, mid - 10, badge - 6, mid + 10};
        on_play = play.contains({mouse.x, mouse.y});
        // The same two conditions decide in audition_preset whether a click stops or starts, so
        // the icon matches the action. While the preview is still rendering, the row keeps showing
        // the play icon.
        const bool playing = auditioned && snapshot.transport.preview_active;
        widgets::paint_icon(lp, playing ? k_icon_stop : k_icon_play,
                            {play.left + 3, play.top + 3, play.right - 3, play.bottom - 3},
                            row.hovered ? theme::k_text : theme::k_text_dim);
        // A click on the button auditions and a click elsewhere in the row loads, further down;
        // on_play splits them, so one click never does both.
        if (row.clicked && on_play) to_audition = id;
        right = play.left - 4;
      }
      if (const std::string sounds = text(x, "sounds"); !sounds.empty()) {
        // Capped at 30% of the row so that a long description leaves room for the name: at most 90
        // in a row 300 wide.
        const float w = std::min(pw::text_width(sounds, 10), 0.3f * rr.width());
        pw::text_clipped(lp, {right - w, rr.top, right, rr.bottom}, sounds, theme::k_text_faint, 10);
        right -= w + 8;
      }
      const float name_left = rr.left + 8;
      pw::text_clipped(lp, {name_left, rr.top, right, rr.bottom}, name,
                       is_current    ? theme::k_accent
                       : row.hovered ? theme::k_text
                                     : k_name,
                       12.5f);
      // The folder after the name, where at least 30 points are left for it.
      if (const std::string folder = text(x, "folder"); !folder.empty()) {
        // A name that fills the row leaves no room for its folder. With name_left = 16 and right =
        // 202, a name 60 wide puts the folder at 86 with 116 to spare; one 300 wide is capped at
        // 178, putting it at 204, past the edge, so it is skipped.
        const float folder_left =
            name_left + std::min(pw::text_width(name, 12.5f), right - name_left - 8) + 10;
        if (right - folder_left >= 30)
          pw::text_clipped(lp, {folder_left, rr.top, right, rr.bottom}, folder, theme::k_text_faint, 10.5f);
      }
      // The order of the tests matters: the pointer is checked for null before it is read, and a
      // JSON null is sorted out before the last branch, which would otherwise call an unchecked
      // preset a failed one.
      widgets::hover_text(
          row, on_play ? "Audition\nPlays this preset on its own, without changing the track."
               : verified == nullptr || verified->is_null()
                   ? "Not checked yet: if nothing changes, the plugin ignores this kind of preset."
               : *verified == true ? "Loads into the plugin (checked)."
                                   : "This kind of preset did not reach the plugin when it was checked.");
      if (row.clicked && !on_play) to_load = {id, name};
    }
  clipper.End();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return picks;
}

// Nothing matches the search: the trimmed words can be looked for in the plugin's own browser.
void no_match(views::CommandSink& sink, const std::string& track, const std::string& plugin, Rect area,
              const std::string& search, bool browsing) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const std::size_t b0 = search.find_first_not_of(" \t"), b1 = search.find_last_not_of(" \t");
  // Inner blanks stay: "  warm pad " has b0 = 2 and b1 = 9 and gives "warm pad". A search of
  // blanks alone finds no first character, gives an empty string, and so gets no button.
  const std::string trimmed = b0 == std::string::npos ? std::string() : search.substr(b0, b1 - b0 + 1);
  const float h =
      pw::paint_wrapped_text(p, "No preset matches \u201c" + search + "\u201d.", theme::k_text_dim,
                             {area.left + 8, area.top + 14}, area.width() - 16, 11);
  // Hidden while a browse of this plugin runs, so a second one cannot be started from here.
  if (!browsing && !trimmed.empty()) {
    const float y = area.top + 14 + h + 12;
    const float w = std::min(pw::text_width(search, 12.5f) + 210, area.width() - 16);
    const widgets::Response find =
        widgets::btn("browse_find", {area.left + 8, y, area.left + 8 + w, y + 26},
                     "Find \u201c" + trimmed + "\u201d in its browser",
                     static_cast<int>(widgets::Icon::Sparkle), widgets::ButtonStyle::secondary);
    widgets::hover_text(
        find,
        "Find in the plugin's own browser\nRanks the names in the plugin's own browser, loads only "
        "the best few by clicking them there, listens to each and leaves the best loaded. Each "
        "one loaded is kept as a preset.");
    if (find.clicked) browse_in_plugin(sink, track, plugin, trimmed);
  }
}

// A plugin without presets keeps its sounds in its own browser: reading it is offered.
void browser_offer(views::CommandSink& sink, const std::string& track, const std::string& plugin, Rect area,
                   bool browsing) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // A note left by a failed browse replaces the explanation, so the reason stands right above the
  // button that tries again.
  const std::optional<std::string> note = browse_note(plugin);
  const float h = pw::paint_wrapped_text(
      p,
      note ? *note
           : "This plugin keeps its sounds in its own browser. Tembrix can read the names there "
             "(nothing is loaded), then load the few you ask for.",
      theme::k_text_dim, {area.left + 8, area.top + 14}, area.width() - 16, 11);
  // The text stays during a browse and only the button goes; the footer shows the progress
  // meanwhile.
  if (!browsing) {
    const float y = area.top + 14 + h + 12;
    const widgets::Response read =
        widgets::btn("browse_read", {area.left + 8, y, area.left + 208, y + 26}, "Read its preset browser",
                     static_cast<int>(widgets::Icon::Sparkle), widgets::ButtonStyle::secondary);
    widgets::hover_text(
        read,
        "Read this plugin's own browser\nOpens the plugin's window out of sight, finds its preset "
        "list and reads every name in it, without loading any. Takes seconds to a minute once; "
        "the names are kept.");
    // The empty query makes browse_in_plugin read the names instead of searching them.
    if (read.clicked) browse_in_plugin(sink, track, plugin, std::string());
  }
}

// A click on the play button: stops the preset's preview when it plays, else renders it.
void audition_preset(views::CommandSink& sink, const views::Snapshot& snapshot,
                     const std::string& to_audition) {
  // Both conditions are needed: a preview may be playing for another preset, and then this click
  // starts a new one instead of stopping that one.
  if (snapshot.transport.preview_active && is_previewing(to_audition)) {
    sink.send("sound_preview_stop", Json::object());
    clear_previewing();
  } else {
    // Marked before sending, so the row shows its button from the next frame on, without the
    // pointer over it; on_preview_reply clears the mark if rendering fails.
    set_previewing(to_audition);
    sink.show_status("Rendering the preview\u2026 (the first one of a plugin takes a moment)", false);
    sink.send_threaded_reporting("preset_preview", {{"id", to_audition}}, &on_preview_reply);
  }
}

}  // namespace

void presets_panel(const views::Snapshot& snapshot, views::CommandSink& sink,
                   const views::EngineReads& engine, Rect rect, const std::string& track,
                   const std::string& plugin, float top) {
  // `top` is where the contents begin and may differ from rect.top; the header and search box hang
  // from it, the footer from rect.bottom.
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float l = rect.left, r = rect.right, b = rect.bottom, t = top;
  if (!should_skip_list_fetch(plugin))
    sink.send_threaded_reporting("preset_list", {{"track", track}, {"plugin", plugin}, {"limit", 5000}},
                                 on_preset_list_reply(plugin));
  // A copy, not a view into the cache: the footer may drop the cached list later in this same
  // frame, and the rows still have their data.
  const std::optional<Json> list = cached_list(plugin);
  if (!list) {
    pw::paint_text(p, pw::k_center, "Looking for presets\u2026", theme::k_text_faint, {(l + r) / 2, t + 60},
                   11);
    return;
  }
  // A list carrying an error shows that text alone, with no search, footer or buttons. Like the
  // return above, this one comes before PushID, so the id stack stays balanced.
  if (const std::string error = text(*list, "error"); !error.empty()) {
    pw::paint_wrapped_text(p, error, theme::k_text_dim, {l + 10, t + 20}, r - l - 20, 11);
    return;
  }
  const Json presets =
      list->contains("presets") && (*list)["presets"].is_array() ? (*list)["presets"] : Json::array();
  // An empty current id matches nothing; without that test, the first entry lacking an id would
  // pass for the current preset. If ids repeat, the first entry wins.
  const std::string current_id = text(*list, "current");
  const Json* current = nullptr;
  for (const Json& x : presets)
    if (!current_id.empty() && text(x, "id") == current_id) {
      current = &x;
      break;
    }
  const PresetCounts counts = preset_counts(*list);

  // The widget ids below are fixed words such as "snap" and "preset_search"; scoping them by
  // plugin keeps two plugins' panels in one window apart.
  ImGui::PushID(plugin.c_str());
  presets_header(sink, track, plugin, l, r, t, current, counts);

  // Search.
  std::string search = query();
  const std::string hint = "Search " + std::to_string(counts.total) + " presets";
  if (widgets::search_box("preset_search", {l + 10, t + 32, r - 10, t + 56}, search, hint).changed)
    set_query(search);
  // Filtered with the text as just edited, so the rows follow a keystroke in the same frame. The
  // indices refer to the list's presets, the array copied above.
  const std::vector<std::size_t> shown = filtered_presets(*list, search);

  // Painted before the list because no_match and browser_offer need to know whether a browse is
  // running.
  const bool browsing = presets_footer(sink, engine, plugin, l, r, b, counts);

  // The list.
  const Rect area{l + 4, t + 62, r - 2, b - 30};
  RowPicks picks;
  // Three cases: rows to show; presets exist but the search hides them all; or the plugin has
  // none, and its own browser is offered.
  if (!shown.empty()) {
    // A list squeezed to nothing shows no rows, and no claim that nothing matches either.
    if (area.height() > 1) picks = preset_rows(snapshot, presets, shown, current, area);
  } else if (counts.total > 0) {
    no_match(sink, track, plugin, area, search, browsing);
  } else {
    browser_offer(sink, track, plugin, area, browsing);
  }
  ImGui::PopID();

  // Carried out after the list is closed and the id popped, so sending a command cannot disturb
  // the loop over the rows. At most one of the two is set by a single click.
  if (picks.to_load) load_preset(sink, track, plugin, picks.to_load->first, picks.to_load->second);
  if (picks.to_audition) audition_preset(sink, snapshot, *picks.to_audition);
}

}  // namespace app::presets_ui
