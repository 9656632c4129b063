/*
 * Draws the sounds browser anew each frame and turns its clicks, keys and drags into requests. The
 * shared list is refreshed first; then the header, search field, filter chips, rows and footer
 * follow from top to bottom, the list taking the height the others leave. Rows and footer work on
 * a copy of the entries, so the shared list can change while they act. Filter, search text and
 * selection live in the browser's own state, while the list, pad aim, running audition and dragged
 * sound live in the shared record. Keys are read after the rows and build the same filtered rows
 * again.
 */
#include "app/features/sounds/sounds_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"
#include "app/features/presets/presets_panel.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "engine/util/unicode.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/match.h"
#include "ui/actions/preset_rules.h"
#include "ui/actions/presets_state.h"
#include "ui/actions/selection.h"

namespace app::sounds_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;

constexpr float k_row = 27;
constexpr theme::Color k_hover = theme::rgb(0x23, 0x26, 0x2a), k_selected = theme::rgb(0x33, 0x2c, 0x1f),
                       k_name = theme::rgb(0xc9, 0xcd, 0xd3), k_footer = theme::rgb(0x20, 0x23, 0x27);
constexpr int k_icon_play = 0, k_icon_stop = 1, k_icon_star_outline = 29, k_icon_star = 30, k_icon_close = 32,
              k_icon_speaker = 35;
// The words of a preset's tags that say it is described by its sound.
constexpr const char* k_described_words[] = {"dark", "bright", "wide", "mono"};

using ::app::widgets::col;

int icon_for(const SoundEntry& e) { return static_cast<int>(widgets::icon_for_item(e.kind, e.id)); }

// Returns a pointer into `entries`, good only as long as that vector stays unchanged. Null means
// either that nothing is selected or that the selected id is no longer in the list, so callers
// treat both alike.
const SoundEntry* find_entry(const std::vector<SoundEntry>& entries, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const SoundEntry& e : entries)
    if (e.id == *id) return &e;
  return nullptr;
}

// Takes both signs: the shared record names the sound that was asked for, and the transport tells
// whether an audition is running. Either one alone would mark a row whose sound has not begun or
// has already ended.
bool preview_playing(const views::Snapshot& snap, const views::SoundsShared& shared, const std::string& id) {
  return shared.previewing && *shared.previewing == id && snap.transport.preview_active;
}

// How much of the audition has played, 0 to 1.
float preview_done(const ::app::app::TransportStatus& t) {
  // The floor of 0.01 avoids a division by zero when no length is known. An elapsed 0.5 of a
  // length of 2 gives 0.25; an elapsed 3 of 2 is held at 1.
  return static_cast<float>(std::clamp(t.preview_elapsed / std::max(t.preview_length, 0.01), 0.0, 1.0));
}

// The default target of `e` for the selection, the playhead and the aimed pad.
UseTarget default_target(const views::Snapshot& snap, const views::SoundsShared& shared,
                         const SoundEntry& e) {
  return use_target(snap.project, snap.selection.selected_track, snap.transport.position,
                    aimed_pad(snap.project, snap.selection.selected_track, shared, snap.frame_time), e);
}

// The way taken by a double click and by Return. The footer's button gets its target from
// default_target too, so its label tells where these two would put the sound.
void use(const views::ViewIo& io, const SoundEntry& e) {
  const UseTarget target = default_target(io.snap, io.shared.sounds, e);
  io.requests.use_sound(e, target.track, target.start);
}

// Keeps the list fresh: asks for it when missing, when the project's assets changed, and
// while the online library is still loading; forgets a stale aim and a finished preview.
void keep_fresh(const views::ViewIo& io) {
  const views::Snapshot& snap = io.snap;
  views::SoundsShared& s = io.shared.sounds;
  const std::size_t assets = snap.project.assets.size();
  // Three reasons to ask: there is no list; the asset count differs from the list's stamp and no
  // request is out; or the library is loading and the list is over 1.5 s old. With a stamp of 3, a
  // fourth asset sets off the second.
  if (!s.entries || (s.list_stamp != assets && !s.list_requested) ||
      (s.library_loading && snap.frame_time - s.list_time > 1.5))
    io.requests.request_sound_list();
  // The age of the list is only tested when a frame is drawn, so frames have to keep coming while
  // the library loads, even without input.
  if (s.library_loading) io.sink.request_repaint_after(0.5);
  if (s.pad_aim && (!snap.selection.selected_track || *snap.selection.selected_track != s.pad_aim->track))
    s.pad_aim.reset();
  // A pad the drum sampler's panel offers aims for half a second. The panel renews it on every
  // frame it draws; a record already seen here was not renewed, so draw again when it ends
  // (asking on every frame would keep redrawing the panel that renews it).
  if (s.touched_pad && snap.frame_time - s.touched_pad->time < 0.5) {
    // A record 0.2 s old asks for a frame 0.3 s from now, which is when aimed_pad stops accepting
    // it.
    if (s.touched_pad->seen) io.sink.request_repaint_after(0.5 - (snap.frame_time - s.touched_pad->time));
    s.touched_pad->seen = true;
  }
  // While replies are pending, the audition may have been asked for but not begun. Clearing the
  // name then would leave a sound that starts a moment later without its playing mark.
  if (s.previewing && !snap.transport.preview_active && !io.requests.replies_pending()) s.previewing.reset();
}

// Has two forms. Without a selection it offers to add a sound folder and counts the listed sounds;
// with one it describes the sound and offers the ways to use it. `entries` must be the list the
// rows were drawn from, so that the count and the selection agree with them.
void draw_footer(const views::ViewIo& io, const SoundsBrowserState& s, const std::vector<SoundEntry>& entries,
                 std::size_t listed, const Rect& a, float footer) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float ft = a.bottom - footer, cl = a.left + 12, cr = a.right - 12, w = cr - cl;
  p->AddRectFilled(ImVec2(a.left, ft), ImVec2(a.right, a.bottom), col(k_footer));
  p->AddLine(ImVec2(a.left, ft), ImVec2(a.right, ft), col(theme::k_line));
  const SoundEntry* sel = find_entry(entries, s.selected);
  if (sel == nullptr) {
    const float fm = ft + footer / 2;
    const widgets::Response add =
        widgets::btn("add_folder", {cl - 4, fm - 13, cl + 124, fm + 13}, "Add a folder\u2026",
                     static_cast<int>(widgets::Icon::Folder), widgets::ButtonStyle::ghost);
    widgets::hover_text(add,
                        "Add a sound folder\nLoops and samples in it show up under Audio, in every project.");
    if (add.clicked && !io.requests.demo_run()) {
      // The chooser is modal: it blocks this thread until the user picks or cancels.
      const auto chosen = platform::choose_folder("Add a folder of loops or samples");
      // Three outcomes: a failure is shown as an error, a cancelled chooser gives a result without
      // a folder and does nothing, and a chosen folder is added. Hence the double dereference.
      if (!chosen)
        io.sink.show_status(chosen.error(), true);
      else if (*chosen)
        io.requests.add_sound_folder(**chosen);
    }
    const std::string count = std::to_string(listed) + " of " + std::to_string(entries.size());
    pw::paint_text(p, pw::k_right_center, count, theme::k_text_faint, {cr, ft + footer / 2}, 11);
    return;
  }
  const SoundEntry e = *sel;  // the list may change while buttons act
  widgets::paint_icon(p, icon_for(e), {cl, ft + 11, cl + 18, ft + 29}, theme::k_accent);
  pw::text_clipped(p, {cl + 26, ft + 10, cr, ft + 30}, e.name, theme::k_text, 14);
  // Wrapped, and kept above the buttons: a long description shows the lines that fit there.
  p->PushClipRect(ImVec2(cl, ft + 36), ImVec2(cr, a.bottom - 41), true);
  pw::paint_wrapped_text(p, detail_text(e, k_library_address), theme::k_text_dim, {cl, ft + 36}, w, 11);
  p->PopClipRect();
  const UseTarget target = default_target(io.snap, io.shared.sounds, e);
  float x = cl;
  const float top = a.bottom - 38, bottom = top + 26;
  // Grows with its label but leaves 120 for the buttons to its right, and the minimum of 90 wins
  // over both. With `w` at 276, a label 200 wide asks for 220 and gets 156.
  const float use_w = std::max(std::min(pw::text_width(target.label, 11.5f) + 20, w - 120), 90.0f);
  const widgets::Response u = widgets::btn("use", {x, top, x + use_w, bottom}, target.label,
                                           widgets::k_no_icon, widgets::ButtonStyle::primary);
  const std::string return_key[] = {"Return"};
  editors::hover_tooltip(u.hovered, target.label,
                         "Double-click the row or press Return does the same. Drag the row to choose the "
                         "place yourself.",
                         return_key);
  if (u.clicked) io.requests.use_sound(e, target.track, target.start);
  x += use_w + 6;
  // Kinds that shape a track's sound instead of making one; a plugin preset belongs here unless it
  // is an instrument's. They get no button for a new track.
  const bool effect_like = e.kind == "chain" || e.kind == "effect" || e.kind == "effect_preset" ||
                           (e.kind == "plugin_preset" && !is_instrument_preset(e));
  // A target without a track already means a new one, so a second button for that would only
  // repeat the first. The master is left out as well.
  if (target.track && *target.track != "master" && !effect_like) {
    if (widgets::btn("use_new", {x, top, x + 82, bottom}, "New track", widgets::k_no_icon,
                     widgets::ButtonStyle::secondary)
            .clicked)
      io.requests.use_sound(e, std::nullopt, target.start);
    x += 88;
  }
  // The phrase in the about text is the only sign looked for here. Rewording it where that text is
  // written would make this button disappear.
  if (e.kind == "midi" && e.about.find("bass line included") != std::string::npos) {
    const widgets::Response b = widgets::btn("use_bass", {x, top, x + 78, bottom}, "+ Bass",
                                             widgets::k_no_icon, widgets::ButtonStyle::secondary);
    widgets::hover_text(b, "Its bass line\nThe bass part of this progression on its own bass track.");
    if (b.clicked) io.requests.add_sound_part(e, "bass", target.start);
    x += 84;
  }
  if (e.previewable) {
    const bool playing = preview_playing(io.snap, io.shared.sounds, e.id);
    // The use button's width follows its label, so the frame may start between pixels.
    widgets::hairline_outline(p, {x, top, x + 30, bottom}, col(theme::k_line), 3);
    const widgets::Response pl = widgets::icon("foot_play", {x + 3, top + 1, x + 27, bottom - 1},
                                               playing ? k_icon_stop : k_icon_play, playing);
    const std::string right_key[] = {"\u2192"};
    editors::hover_tooltip(pl.hovered, playing ? "Stop" : "Audition",
                           "Plays through the preview bus in the song's key and tempo.", right_key);
    if (pl.clicked) playing ? io.requests.stop_preview() : io.requests.preview_sound(e);
  }
}

}  // namespace

// Applies one key to the browser. It filters the shared list with the same filter and search text
// as the panel and drops the headers, so up and down walk the sounds in the order they are shown.
// Before a first list has arrived, keys do nothing.
void sounds_key(const views::ViewIo& io, SoundsBrowserState& s, SoundsKey key, bool search_focused) {
  const std::optional<std::vector<SoundEntry>>& list = io.shared.sounds.entries;
  if (!list) return;
  const std::vector<SoundEntry>& entries = *list;
  const std::vector<SoundRow> rows = sound_rows(entries, s.filter, s.search);
  std::vector<std::size_t> listed;
  for (const SoundRow& r : rows)
    if (!r.header) listed.push_back(r.entry);
  const SoundEntry* sel = find_entry(entries, s.selected);
  if (key == SoundsKey::up || key == SoundsKey::down) {
    if (listed.empty()) return;
    std::size_t at = 0;
    bool found = false;
    for (std::size_t i = 0; i < listed.size(); ++i)
      if (sel != nullptr && entries[listed[i]].id == sel->id) {
        at = i;
        found = true;
        break;
      }
    // If the selected sound is not among the listed ones, `at` stays 0 and either key picks the
    // first row. Otherwise the move stops at the ends without wrapping: with five rows, down from
    // 4 stays at 4 and up from 0 stays at 0.
    if (found) at = key == SoundsKey::up ? (at == 0 ? 0 : at - 1) : std::min(at + 1, listed.size() - 1);
    // A copy, because `entries` refers straight into the shared list and the request below may
    // change that list.
    const SoundEntry e = entries[listed[at]];
    s.selected = e.id;
    // Tells the row to scroll itself into view when the list is next drawn.
    s.keyboard_moved = true;
    if (io.requests.audition_on_click()) io.requests.preview_sound(e);
  } else if (key == SoundsKey::enter) {
    // Return acts only from the search field. A selected sound is used first, even if the search
    // no longer lists it; without a selection the first listed sound is taken, so typing a name
    // and pressing Return is enough.
    if (!search_focused) return;
    if (sel != nullptr) {
      const SoundEntry e = *sel;
      use(io, e);
    } else if (!listed.empty()) {
      const SoundEntry e = entries[listed.front()];
      use(io, e);
    }
  } else if (key == SoundsKey::right) {
    // In the search field the right arrow belongs to the text cursor, so it auditions only when
    // the focus is elsewhere.
    if (search_focused || sel == nullptr) return;
    const SoundEntry e = *sel;
    io.requests.preview_sound(e);
  }
}

namespace {

// The title, the close button and the audition switch. Returns whether the panel was closed.
bool sounds_header(const views::ViewIo& io, const Rect& a, ImDrawList* p, float cl) {
  p->AddRectFilled(ImVec2(a.left, a.top), ImVec2(a.right, a.bottom), col(theme::k_panel));
  p->AddLine(ImVec2(a.right - 1, a.top), ImVec2(a.right - 1, a.bottom), col(theme::k_line));
  ::panels::widgets::paint_text(p, pw::k_left_center, "Sounds", theme::k_text, {cl, a.top + 20}, 14, 600);
  const widgets::Response close =
      widgets::icon("close", {a.right - 34, a.top + 8, a.right - 10, a.top + 32}, k_icon_close, false);
  editors::hover_tooltip(close.hovered, "Close", "", shortcuts::shortcut_keys("sounds"));
  if (close.clicked) {
    io.requests.run_action("sounds");
    return true;
  }
  const bool audition = io.requests.audition_on_click();
  const widgets::Response aud = widgets::icon("audition", {a.right - 62, a.top + 8, a.right - 38, a.top + 32},
                                              k_icon_speaker, audition);
  widgets::hover_text(
      aud,
      "Audition on click\nPlay a sound when you click it, in the song's key and tempo. Nothing "
      "is added to the project.");
  if (aud.clicked) {
    io.requests.set_audition_on_click(!audition);
    // `audition` still holds the value from before the click, so this is the case of switching
    // off: a sound that is playing stops along with it.
    if (audition) io.requests.stop_preview();
  }
  return false;
}

// Filter chips, wrapped to the panel's width, then the pad one-shots go on when one is aimed
// at. Returns the top of the list.
// Under "In my plugins": how many plugin presets there are and how many are described by their
// sound, or the preset check's progress, with "Check" to start the check and "Stop" while it runs.
// When a check ends the list is read again for the new descriptions.
void plugin_preset_strip(const views::ViewIo& io, ImDrawList* p, float cl, float cr, float y) {
  std::size_t total = 0, described = 0;
  if (io.shared.sounds.entries)
    for (const SoundEntry& e : *io.shared.sounds.entries) {
      if (e.kind != "plugin_preset") continue;
      ++total;
      // One word is enough, and a preset counts once however many it has: the tags "dark wide" add
      // one to `described`.
      if (std::any_of(std::begin(k_described_words), std::end(k_described_words),
                      [&e](const char* w) { return e.tags.find(w) != std::string::npos; }))
        ++described;
    }
  const std::optional<nlohmann::json> status =
      presets_ui::poll_index_status([&io] { return io.reads.preset_index_status(); });
  // The object test comes first because value() throws on any other kind of JSON. No status, or
  // one without the "running" field, counts as not running.
  const bool running = status && status->is_object() && status->value("running", false) == true;
  std::optional<std::string> text = status ? presets_ui::index_progress_text(*status) : std::nullopt;
  // The counts stand in whenever the check has no progress text to show.
  if (!text)
    text = total > 0 ? std::to_string(total) + " presets \u00b7 " + std::to_string(described) +
                           " described by sound"
                     : std::string("No presets found yet");
  pw::text_clipped(p, {cl, y - 2, cr - 100, y + 24}, *text, theme::k_text_dim, 11);
  const Rect button{cr - 92, y + 1, cr, y + 21};
  if (running) {
    // Progress moves on without any input, so a running check has to ask for its own frames.
    io.sink.request_repaint_after(0.25);
    if (widgets::btn("ix_stop_all", button, "Stop", widgets::k_no_icon, widgets::ButtonStyle::ghost).clicked)
      io.sink.send("preset_index_stop", nlohmann::json::object());
  } else if (total > 0) {
    const widgets::Response check = widgets::btn(
        "ix_all", button, "Check", static_cast<int>(widgets::Icon::Sparkle), widgets::ButtonStyle::ghost);
    widgets::hover_text(
        check,
        "Check which presets work\nLoads your plugins one at a time in the background and tries a "
        "few presets of each kind, to see which really reach each plugin. Sounds are described only "
        "when you search for them (dark, wide, punchy...). Plugins that crash or ask for a licence "
        "are skipped. Pauses while the song plays.");
    if (check.clicked) io.sink.send_threaded("preset_index_start", nlohmann::json::object());
  }
  // Dropping the list makes keep_fresh ask for it on the next frame, since a missing list is the
  // first of its reasons. It is done last, after the loop over those entries has finished.
  // sounds_panel takes its copy after this, so no rows show until the new list arrives.
  if (presets_ui::index_run_ended(running)) io.shared.sounds.entries.reset();
}

// Each strip that shows under the chips pushes `y` down by 28. The returned value is where the
// list begins, so anything added here must move `y` by its own height or the rows will cover it.
float filter_chips(const views::ViewIo& io, SoundsBrowserState& s, const Rect& a, ImDrawList* p, float cl,
                   float cr) {
  float x = cl, y = a.top + 76;
  for (std::size_t i = 0; i < sound_filters().size(); ++i) {
    const std::string_view label = sound_filters()[i].label;
    const float w = pw::text_width(label, 11) + 18;
    // With `cl` at 12 and `cr` at 288, a chip 60 wide at 240 would reach 300 and so wraps. The
    // second test keeps a chip wider than the whole panel from leaving an empty line above it.
    if (x + w > cr && x > cl) {
      x = cl;
      y += 24;
    }
    // The chips share one id, so the index pushed here is what tells them apart.
    ImGui::PushID(static_cast<int>(i));
    if (widgets::chip("flt", {x, y, x + w, y + 20}, label, s.filter == static_cast<int>(i)).clicked)
      s.filter = static_cast<int>(i);
    ImGui::PopID();
    x += w + 5;
  }
  y += 28;
  if (s.filter == 0 || s.filter == 3)
    if (const std::optional<PadAim> aim = aimed_pad(io.snap.project, io.snap.selection.selected_track,
                                                    io.shared.sounds, io.snap.frame_time)) {
      p->AddRectFilled(ImVec2(cl, y - 2), ImVec2(cr, y + 22), col(theme::k_accent, 25), 3);
      const model::Track* t = app::find_track(io.snap.project, aim->track);
      pw::text_clipped(p, {cl + 8, y - 2, cr - 28, y + 22},
                       "One-shots go on the " + aim->label + " of " + (t ? t->name : std::string()),
                       theme::k_text, 11);
      // Only an explicit aim gets a clear button. An aim from a touched pad lapses by itself
      // within half a second.
      if (io.shared.sounds.pad_aim) {
        const widgets::Response c =
            widgets::icon("pad_clear", {cr - 22, y + 1, cr - 4, y + 19}, k_icon_close, false);
        widgets::hover_text(c, "Stop aiming at this pad");
        if (c.clicked) io.shared.sounds.pad_aim.reset();
      }
      y += 28;
    }
  if (s.filter == k_filter_plugins) {
    plugin_preset_strip(io, p, cl, cr, y);
    y += 28;
  }
  p->AddLine(ImVec2(a.left, y), ImVec2(a.right, y), col(theme::k_line));
  return y;
}

// A plugin preset's source badge ending at `right`: the first word of its tags names the
// source; it reads as verified unless the about text says it is not checked. Returns the
// badge's left edge.
float preset_row_badge(ImDrawList* p, const SoundEntry& e, float right, float mid) {
  // For the tags " factory dark", `b` is 1 and the next blank is at 8, which gives "factory". With
  // a single word there is no next blank, and the huge length that results makes substr take the
  // rest. Blank tags give an empty source.
  const std::size_t b = e.tags.find_first_not_of(" \t\n\r\f\v");
  const std::string source =
      b == std::string::npos ? std::string() : e.tags.substr(b, e.tags.find_first_of(" \t\n\r\f\v", b) - b);
  return presets_ui::paint_preset_badge(p, presets_ui::preset_badge_text(source, "file"),
                                        e.about.find("not checked") == std::string::npos, right, mid);
}

// One sound's row: its icon, name and category, the favourite star and the play button on
// hover; a click selects (and auditions), a double click asks to use it, a drag carries it.
void sound_entry_row(const views::ViewIo& io, SoundsBrowserState& s, ImDrawList* lp, const SoundEntry& e,
                     Rect rr, bool searched, std::optional<SoundEntry>& double_clicked) {
  // Every row is sensed under the name "row", so the entry's id has to set them apart. It also
  // keeps a row's identity when filtering moves it to another place.
  ImGui::PushID(e.id.c_str());
  const widgets::Response r = widgets::sense("row", rr);
  ImGui::PopID();
  const bool selected = s.selected && *s.selected == e.id;
  // Must come before the visibility test below: the row the arrow keys moved to may be the one
  // that is out of sight.
  if (selected && s.keyboard_moved) ImGui::SetScrollHereY();
  // Rows scrolled out of view are not painted, which keeps a long list cheap; a click that still
  // reached one is handled all the same.
  if (!ImGui::IsRectVisible(ImVec2(rr.left, rr.top), ImVec2(rr.right, rr.bottom)) && !r.clicked) return;
  const float mid = (rr.top + rr.bottom) / 2;
  if (selected || r.hovered)
    lp->AddRectFilled(ImVec2(rr.left + 5, rr.top + 0.5f), ImVec2(rr.right - 5, rr.bottom - 0.5f),
                      col(selected ? k_selected : k_hover), 3);
  const bool playing = preview_playing(io.snap, io.shared.sounds, e.id);
  if (playing) {
    const float done = preview_done(io.snap.transport);
    const float left = rr.left + 5, width = rr.right - 5 - left;
    lp->AddRectFilled(ImVec2(left, rr.bottom - 2.5f), ImVec2(left + width * done, rr.bottom - 0.5f),
                      col(theme::k_accent), 1);
    // The progress bar moves without input, so each frame that draws it asks for the next.
    io.sink.request_repaint();
  }
  widgets::paint_icon(lp, icon_for(e), {rr.left + 12, mid - 8, rr.left + 28, mid + 8},
                      selected ? theme::k_accent : theme::k_text_dim);
  // The right edge of the space still free. Whatever is drawn from here on takes its width off it,
  // and the name gets the rest: star and play button, 20 wide with a gap of 2 each, move it 44 to
  // the left.
  float cursor = rr.right - 8;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The star and the play button are areas inside the row, not widgets of their own: the row gets
  // the click and the pointer's position tells which was meant. This flag then keeps such a click
  // from also selecting, auditioning or using the sound.
  bool on_button = false;
  if (e.favorite || r.hovered || selected) {
    const Rect star{cursor - 20, mid - 10, cursor, mid + 10};
    const bool over = star.contains({mouse.x, mouse.y});
    on_button = on_button || over;
    widgets::paint_icon(lp, e.favorite ? k_icon_star : k_icon_star_outline,
                        {star.left + 2, star.top + 2, star.right - 2, star.bottom - 2},
                        e.favorite ? theme::k_accent
                        : over     ? theme::k_text
                                   : theme::k_text_faint);
    if (r.clicked && over) io.requests.set_sound_favorite(e.id, !e.favorite);
    cursor -= 22;
  }
  if ((r.hovered || selected) && e.previewable) {
    const Rect play{cursor - 20, mid - 10, cursor, mid + 10};
    const bool over = play.contains({mouse.x, mouse.y});
    on_button = on_button || over;
    widgets::paint_icon(lp, playing ? k_icon_stop : k_icon_play,
                        {play.left + 3, play.top + 3, play.right - 3, play.bottom - 3},
                        over ? theme::k_text : theme::k_text_dim);
    if (r.clicked && over) playing ? io.requests.stop_preview() : io.requests.preview_sound(e);
    cursor -= 22;
  }
  if (e.kind == "plugin_preset") cursor = preset_row_badge(lp, e, cursor, mid) - 6;
  if (searched || (e.kind == "plugin_preset" && s.filter != k_filter_plugins)) {
    // Held to 110 so that a long category, which is clipped, leaves room for the name.
    const float cw = std::min(pw::text_width(e.category, 10.5f), 110.0f);
    pw::text_clipped(lp, {cursor - cw, rr.top, cursor, rr.bottom}, e.category, theme::k_text_faint, 10.5f);
    cursor -= cw + 8;
  }
  pw::text_clipped(lp, {rr.left + 36, rr.top, cursor - 4, rr.bottom}, e.name,
                   selected ? theme::k_text : k_name, 12.5f);
  if (r.clicked && !on_button) {
    s.selected = e.id;
    if (io.requests.audition_on_click()) io.requests.preview_sound(e);
  }
  // Only noted here; sounds_panel uses the sound once the whole list is drawn.
  if (r.double_clicked && !on_button) double_clicked = e;
  // A button held without movement is not yet a drag, and a sound already being carried is not
  // replaced by another row.
  if (r.dragging && !io.shared.sounds.dragged && (r.drag_delta.x != 0 || r.drag_delta.y != 0)) {
    io.shared.sounds.dragged = e;
    s.selected = e.id;
  }
}

// The list: its category headers and rows in a scrolling child. Returns how many sounds it
// lists; `double_clicked` gets the one double-clicked.
std::size_t sound_list_rows(const views::ViewIo& io, SoundsBrowserState& s,
                            const std::vector<SoundEntry>& entries, const std::vector<SoundRow>& rows,
                            bool searched, Rect list, std::optional<SoundEntry>& double_clicked) {
  std::size_t listed = 0;
  ImGui::SetCursorScreenPos(ImVec2(list.left, list.top));
  // Without spacing the rows lie flush, so no gap between two of them misses hover or clicks, and
  // each advances the list by exactly `k_row`.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild("sounds_list", ImVec2(list.width(), list.height()), false);
  ImDrawList* lp = ImGui::GetWindowDrawList();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);  // inside the scroll bar
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SoundRow& row = rows[i];
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Space is reserved for every row, seen or not, so the scroll range covers the whole list.
    ImGui::Dummy(ImVec2(w, k_row));
    const Rect rr{at.x, at.y, at.x + w, at.y + k_row};
    if (row.header) {
      pw::caps(lp, pw::k_left_center, util::unicode_upper(row.category), theme::k_text_faint,
               {rr.left + 12, rr.bottom - 9});
      pw::paint_text(lp, pw::k_right_center, std::to_string(row.count), theme::k_text_faint,
                     {rr.right - 12, rr.bottom - 9}, 9.5f);
      continue;
    }
    ++listed;
    sound_entry_row(io, s, lp, entries[row.entry], rr, searched, double_clicked);
  }
  // EndChild has to be called whatever BeginChild returned, and it comes before the pop because
  // the style was pushed outside the child.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return listed;
}

// Keys: while the search field has the focus or the pointer is over the panel.
void sounds_keys(const views::ViewIo& io, SoundsBrowserState& s, const views::Area& area,
                 bool search_focused) {
  const Rect a = area.rect;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The part of the panel that is really showing. A pointer over a portion cut off by the clip
  // must not send keys here.
  const Rect seen{std::max(a.left, area.clip.left), std::max(a.top, area.clip.top),
                  std::min(a.right, area.clip.right), std::min(a.bottom, area.clip.bottom)};
  if (!search_focused && !seen.contains({mouse.x, mouse.y})) return;
  constexpr int k_right = 262, k_down = 264, k_up = 265, k_enter = 257;
  // The two arrows repeat while held, to run through the list. Return and right do not, so holding
  // Return cannot use a sound several times over.
  if (ImGui::IsKeyPressed(k_up, true)) sounds_key(io, s, SoundsKey::up, search_focused);
  if (ImGui::IsKeyPressed(k_down, true)) sounds_key(io, s, SoundsKey::down, search_focused);
  if (ImGui::IsKeyPressed(k_enter, false)) sounds_key(io, s, SoundsKey::enter, search_focused);
  if (ImGui::IsKeyPressed(k_right, false)) sounds_key(io, s, SoundsKey::right, search_focused);
}

}  // namespace

void sounds_panel(const views::ViewIo& io, SoundsBrowserState& s, const views::Area& area) {
  // Comes first so that an aim at a track no longer selected is gone before the chips or the
  // footer can act on it.
  keep_fresh(io);
  const Rect a = area.rect;
  ImDrawList* p = area.painter;
  const float cl = a.left + 12, cr = a.right - 12;
  if (sounds_header(io, a, p, cl)) return;

  // Search field.
  const bool search_focused = widgets::search_box("sounds_search", {cl, a.top + 40, cr, a.top + 68}, s.search,
                                                  "Search sounds, effects, files", s.focus_search)
                                  .active;
  // The wish for focus holds for one frame; left set, it would pull the focus back to the search
  // field on every frame.
  s.focus_search = false;
  const float y = filter_chips(io, s, a, p, cl, cr);

  // Rows.
  const views::SoundsShared& shared = io.shared.sounds;
  // Taken after the chips, which can change the filter or drop the list. A missing list becomes an
  // empty one, so the code below needs no separate case for it.
  const std::vector<SoundEntry> entries = shared.entries ? *shared.entries : std::vector<SoundEntry>{};
  const std::vector<SoundRow> rows = sound_rows(entries, s.filter, s.search);
  // Goes by the words found, not by the text, so a search of blanks alone does not count as one.
  const bool searched = !palette::query_words(s.search).empty();
  // Settled before the rows because the list ends where the footer begins: 124 high for a selected
  // sound's details and buttons, 40 for the single line without one.
  const float footer = find_entry(entries, s.selected) != nullptr ? 124.0f : 40.0f;
  const Rect list{a.left, y + 1, a.right - 1, a.bottom - footer};
  std::optional<SoundEntry> double_clicked;
  std::size_t listed = 0;
  if (rows.empty()) {
    // A list that is missing is reported like one on request, so the text can tell waiting apart
    // from finding nothing.
    const EmptyText t = empty_sounds_text(shared.list_requested || !shared.entries, s.search, s.filter,
                                          shared.library_count, shared.library_loading, k_library_address);
    const float cx = (list.left + list.right) / 2;
    ::panels::widgets::paint_text(p, pw::k_center, t.title, theme::k_text_dim, {cx, list.top + 70}, 12.5f,
                                  510);
    if (!t.note.empty()) {
      ImGui::PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom), true);
      pw::paint_wrapped_centred(p, t.note, theme::k_text_faint, {cx, list.top + 86}, list.width() - 60, 11);
      ImGui::PopClipRect();
    }
  } else if (list.height() > 1) {
    listed = sound_list_rows(io, s, entries, rows, searched, list, double_clicked);
  }
  // Cleared between the rows and the keys. The rows have read it by now, and sounds_keys may set
  // it again for the next frame; clearing it after the keys would lose that scroll, and never
  // clearing it would hold the list at the selection against the mouse wheel.
  s.keyboard_moved = false;
  if (double_clicked) use(io, *double_clicked);
  sounds_keys(io, s, area, search_focused);
  draw_footer(io, s, entries, listed, a, footer);
}

}  // namespace app::sounds_ui

namespace app::sounds_ui {

// The view is kept in the table under its slot, which is how the search text, filter and selection
// last from one frame to the next.
SoundsView& sounds_view(views::ViewTable& table) {
  return table.find_or_make<SoundsView>(views::Slot::sounds);
}

}  // namespace app::sounds_ui
