/*
 * Draws menus given as lists of rows and carries out the row that was chosen. `draw_menu` walks
 * the rows with the toolkit's widgets, notes where they were drawn and returns the chosen action,
 * if there is one; `perform` turns that action into an engine command, a threaded command or a
 * change of the app's own state. The popup functions build a menu from the project as it is in
 * this frame, draw it, and hand the choice to `perform`, to the request interface or to a list of
 * queued commands. What a right-click found is kept in file globals by the `open_` functions, to
 * be read back while the popup is drawn. These globals have no lock and belong to the main thread;
 * only the parameter cache has a mutex.
 */
#include "app/menu/menu_draw.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/commands.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/arrange/arrange_state.h"
#include "app/arrange/arrangement_panel.h"
#include "app/arrange/automation_button.h"
#include "app/arrange/automation_lanes.h"
#include "app/arrange/import_file.h"
#include "app/arrange/instrument_slot.h"
#include "app/arrange/track_header.h"
#include "app/arrange/track_selection.h"
#include "app/inspector/param_model.h"
#include "app/mixer/insert_slot_row.h"
#include "app/mixer/insert_transfer.h"
#include "app/mixer/mixer_panel.h"
#include "app/picker/picker.h"
#include "app/takes/take_comp.h"
#include "app/tempo/meter_picker.h"
#include "app/views/list_pieces.h"
#include "app/views/view_io.h"
#include "app/widgets/widgets.h"
#include "engine/automation/param_desc.h"
#include "engine/commands/automation_cmds.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/automation.h"
#include "engine/model/project.h"
#include "engine/model/track.h"
#include "engine/platform/file_dialog.h"
#include "engine/tempo/tempo_record.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::menu {
namespace {

using json = nlohmann::json;

// The rows of the menu drawn last. `draw_menu` clears it and `draw_entries` only appends, so the
// rows of open submenus land in the same list as their parents' rows.
std::vector<DrawnEntry> g_drawn;  // main thread only

// Reads the rectangle of the item submitted last, so it must follow its item before another one is
// laid out in the same window.
void note_drawn(const std::string& text) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  g_drawn.push_back({text, a.x, a.y, b.x, b.y});
}

// When the connected MIDI inputs (App::midi_inputs) were last asked for (frame time, seconds;
// 0 never). Main thread.
double g_midi_asked_at = 0;

// Asks for the port list again while an input menu stays open, at most every 2 s.
void refresh_midi_ports(app::App& app) {
  if (!midi_ports_due(g_midi_asked_at, app.frame_time)) return;
  // Stamped when asking, not when the answer comes, so a slow answer does not cause a new request
  // in every frame.
  g_midi_asked_at = app.frame_time;
  app::send_command_threaded(app, "midi_devices", json::object(), &::app::app::on_midi_devices);
}

// What the marker strip's right-click chose, kept while its menu is open. Main thread.
struct MarkerTarget {
  // Held by value: the open menu keeps describing the marker that was clicked even when the
  // project changes under it.
  automation::Marker marker;
  double section_end = 0;
  // Used by the ruler's own menu, which has no marker; the two fields above are left as they were
  // when that menu opens.
  double ruler_time = 0;
};
MarkerTarget g_marker;
TempoLaneTarget g_tempo_lane;  // what the tempo lane's right-click found

constexpr ImU32 k_label = IM_COL32(0x9a, 0xa0, 0xa9, 0xff);

// Takes 0xRRGGBB and makes it opaque: 0x81602b gives red 0x81, green 0x60 and blue 0x2b. IM_COL32
// puts the channels in the toolkit's own byte order, so the number cannot be passed to it
// unconverted.
ImU32 rgb_colour(std::uint32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff);
}
// Skips the first character and reads the rest as hexadecimal, so "#534837" gives 0x534837. The
// text must not be empty, as `substr(1)` would throw. The copy into a string gives `strtoul` the
// terminator that a view does not promise.
ImU32 hex_colour(std::string_view hex) {
  return rgb_colour(
      static_cast<std::uint32_t>(std::strtoul(std::string(hex.substr(1)).c_str(), nullptr, 16)));
}

}  // namespace

namespace {

// `io` (else `app`) draws the insert rows.
void draw_entries(const Menu& menu, std::optional<MenuAction>& chosen, app::App* app,
                  const views::ViewIo* io = nullptr) {
  // The row's position is its toolkit id, which keeps two rows with the same text apart. A nested
  // call starts from 0 again without a clash, since a submenu is a window with ids of its own.
  int row = 0;
  int chips = 0;  // cells of the current chip grid so far
  for (const MenuEntry& e : menu) {
    ImGui::PushID(row++);
    // Any other row ends the chip grid, so that the next chip starts a new line instead of joining
    // the previous grid.
    if (e.kind != MenuEntry::Kind::chip) chips = 0;
    // The toolkit closes the popup when a selectable is clicked unless this flag is set. Only the
    // `selectable` and `chip` rows use it.
    const ImGuiSelectableFlags keep = e.close_on_click ? 0 : ImGuiSelectableFlags_DontClosePopups;
    switch (e.kind) {
      case MenuEntry::Kind::item:
        // The toolkit adds its item spacing after the dummy, so that part is taken off first: 10
        // points wanted with a spacing of 4 need a dummy 6 high. A request below the spacing gives
        // a dummy of no height.
        if (e.space_before > 0)
          ImGui::Dummy(ImVec2(1, std::max(0.0f, e.space_before - ImGui::GetStyle().ItemSpacing.y)));
        // Only rows with a positive icon number go through the program's own row, which shows the
        // detail line and the keys; the others become plain toolkit items. k_no_icon is positive
        // too, so it gives that row without a picture.
        if (e.icon > 0) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (widgets::menu_item(
                  "row", e.icon, e.text, e.detail,
                  e.keys.empty() ? std::vector<std::string>{} : std::vector<std::string>{e.keys}, e.enabled))
            chosen = e.action;
          // `menu_item` ends with a zero-height dummy below its row, so the last item's rectangle
          // has the right edge but not the row's height. The top therefore comes from the cursor
          // saved before the call and the height from `menu_item_height`.
          g_drawn.push_back(
              {e.text, at.x, at.y, ImGui::GetItemRectMax().x, at.y + widgets::menu_item_height(e.detail)});
          break;
        }
        if (ImGui::MenuItem(e.text.c_str(), nullptr, false, e.enabled)) chosen = e.action;
        // Hover is also tested on a disabled row, which the toolkit otherwise reports as not
        // hovered, so its hover text still shows.
        if (!e.hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      case MenuEntry::Kind::label:
        ImGui::PushStyleColor(ImGuiCol_Text, k_label);
        ImGui::TextUnformatted(e.text.c_str());
        ImGui::PopStyleColor();
        break;
      case MenuEntry::Kind::caption: {
        // Small caps in the muted text colour, 8 points down; the rows start 18 points below.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const panels::Rect r =
            panels::widgets::caps(ImGui::GetWindowDrawList(), panels::widgets::k_left_center, e.text,
                                  panels::theme::k_text_faint, {at.x, at.y + 8});
        // The caption is painted straight into the draw list and takes no room in the layout; this
        // dummy reserves it. With an item spacing of 4 it is 14 high, and the next row starts at
        // 14 + 4 = 18.
        ImGui::Dummy(ImVec2(r.width(), std::max(0.0f, 18 - ImGui::GetStyle().ItemSpacing.y)));
        break;
      }
      case MenuEntry::Kind::separator: {
        // 3 points of space either side of the line, whatever the menu's row spacing.
        const float gap = std::max(0.0f, 3 - ImGui::GetStyle().ItemSpacing.y);
        if (gap > 0) ImGui::Dummy(ImVec2(1, gap));
        ImGui::Separator();
        if (gap > 0) ImGui::Dummy(ImVec2(1, gap));
        break;
      }
      case MenuEntry::Kind::selectable:
        if (ImGui::Selectable(e.text.c_str(), e.checked,
                              keep | (e.enabled ? 0 : ImGuiSelectableFlags_Disabled)))
          chosen = e.action;
        if (!e.hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      case MenuEntry::Kind::chip:
        // Every cell but the first of a line stays on the current line: with `per_row` 4, cells 0,
        // 4 and 8 start a new one. The lower bound of 1 avoids a division by zero and puts each
        // cell on its own line.
        if (chips % std::max<int>(e.per_row, 1) != 0) ImGui::SameLine(0, e.gap);
        ++chips;
        // Colour 0 means no accent, so pure black cannot be one. The accent keeps its three
        // channels and gets a new alpha in the top byte: 0x66 (40 %) for a checked cell, 0x99 (60
        // %) for a hovered one.
        if (e.colour != 0) {
          const ImU32 accent = rgb_colour(e.colour);
          ImGui::PushStyleColor(ImGuiCol_Header, (accent & 0x00ffffffu) | 0x66000000u);
          ImGui::PushStyleColor(ImGuiCol_HeaderHovered, (accent & 0x00ffffffu) | 0x99000000u);
        }
        if (ImGui::Selectable(e.text.c_str(), e.checked, keep, ImVec2(e.width, e.height))) chosen = e.action;
        // Must test the same condition as the push above, or the toolkit's colour stack goes out
        // of balance.
        if (e.colour != 0) ImGui::PopStyleColor(2);
        if (!e.hover.empty() && ImGui::IsItemHovered()) widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      case MenuEntry::Kind::checkbox: {
        // The toolkit flips this copy, not the menu's entry; the real state changes only when the
        // chosen action is performed.
        bool on = e.checked;
        if (ImGui::Checkbox(e.text.c_str(), &on)) {
          chosen = e.action;
          // A checkbox does not close its popup by itself, unlike a menu item.
          ImGui::CloseCurrentPopup();
        }
        if (!e.hover.empty() && ImGui::IsItemHovered()) widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      }
      case MenuEntry::Kind::swatches:
        for (std::size_t i = 0; i < model::k_track_palette.size(); ++i) {
          if (i > 0) ImGui::SameLine(0, 4);
          const std::string_view hex = model::k_track_palette[i];
          ImGui::PushID(static_cast<int>(i));
          // Read before the button, which moves the cursor on; the square below is painted from
          // here because an invisible button draws nothing.
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (ImGui::InvisibleButton("swatch", ImVec2(16, 16))) {
            // All swatches share the row's one action; the clicked one adds its colour to the
            // arguments. These must be valid JSON for an object, since this parse throws on
            // malformed text.
            json args = json::parse(e.action.args);
            args["color"] = hex;
            chosen = MenuAction{e.action.kind, e.action.name, args.dump()};
            ImGui::CloseCurrentPopup();
          }
          note_drawn(std::string(hex));
          ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 16, at.y + 16), hex_colour(hex), 2);
          ImGui::PopID();
        }
        break;
      case MenuEntry::Kind::submenu:
        // The constraint goes to the next window begun, so it has to stay directly ahead of
        // `begin_menu`. The maximum leaves the size open upwards.
        if (e.min_width > 0)
          ImGui::SetNextWindowSizeConstraints(ImVec2(e.min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
        // Only submenus with a scrolling body are noted among the drawn rows; the rows inside any
        // open submenu are noted by the nested call.
        if (e.scroll_height > 0) {
          // The row as the toolkit lays it out, noted before its popup opens over it.
          const ImVec2 at = ImGui::GetCursorScreenPos();
          g_drawn.push_back({e.text, at.x, at.y, at.x + ImGui::GetContentRegionAvail().x,
                             at.y + ImGui::GetTextLineHeight()});
        }
        if (::app::widgets::begin_menu(e.text.c_str(), e.enabled)) {
          if (e.scroll_height > 0) {
            // The body is as wide as its widest row (and the scroll bar), at least the least width.
            float width = e.min_width;
            // For example, a text 180 wide with a spacing of 8 and a scroll bar of 14 needs 180 +
            // 16 + 14 = 210.
            for (const MenuEntry& c : e.children)
              width =
                  std::max(width, ImGui::CalcTextSize(c.text.c_str()).x +
                                      ImGui::GetStyle().ItemSpacing.x * 2 + ImGui::GetStyle().ScrollbarSize);
            views::scroll_list(
                "rows", e.scroll_height, [&] { draw_entries(e.children, chosen, app, io); }, width);
          } else {
            // The nested call writes to the same `chosen`, so a choice made at any depth reaches
            // the caller of `draw_menu`.
            draw_entries(e.children, chosen, app, io);
          }
          ImGui::EndMenu();
        }
        break;
      case MenuEntry::Kind::meter:
        // The meter picker works on the app itself, so the row is left out when the menu is drawn
        // through a ViewIo alone.
        if (app != nullptr && ::app::widgets::begin_menu(e.text.c_str(), e.enabled)) {
          const json args = json::parse(e.action.args);
          // Missing arguments fall back to bar 1 and a 4/4 signature.
          const std::int64_t bar = args.value("bar", std::int64_t{1});
          const ::tempo::Sig sig{args.value("num", 4u), args.value("den", 4u)};
          // An applied meter closes the whole menu, the submenu's parents included.
          if (tempo::meter_picker(*app, "lane", sig, {{bar, "Bar " + std::to_string(bar)}}))
            ImGui::CloseCurrentPopup();
          ImGui::EndMenu();
        }
        break;
      case MenuEntry::Kind::insert_slot:
        if (app != nullptr || io != nullptr) {
          const json args = json::parse(e.action.args);
          const std::string target = args.value("target", std::string());
          // `io` wins when both are given; one of the two is set here, by the test above.
          const model::Project& project = io != nullptr ? io->snap.project : *app->project;
          const model::Track* t = project.track(target);
          // A target that names no track means the master chain. The id of a track that has since
          // been removed ends up there too, where the search for its device decides whether
          // anything is drawn.
          const std::vector<model::Plugin>& chain = t ? t->chain : project.master.chain;
          const std::string device = args.value("device", std::string());
          const auto d = std::find_if(chain.begin(), chain.end(),
                                      [&](const model::Plugin& p) { return p.id == device; });
          // A device no longer in the chain draws nothing and notes no row.
          if (d != chain.end()) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // Counted from 0 along the chain.
            const std::size_t position = static_cast<std::size_t>(d - chain.begin());
            if (io != nullptr)
              track_inserts::insert_slot_popup(*io, *d, target, position, chain.size());
            else
              track_inserts::insert_slot_popup(app::AppViewIo(*app).io(), *d, target, position, chain.size());
            const ImVec2 end = ImGui::GetItemRectMax();
            // Noted with a fixed height of 24 from the row's top, whatever the height of the last
            // item.
            g_drawn.push_back({e.text, at.x, at.y, end.x, at.y + 24});
          }
        }
        break;
    }
    // Each case leaves the switch with `break` and so gets here. A `continue` or `return` inside a
    // case would skip this and leave the toolkit's id stack unbalanced.
    ImGui::PopID();
  }
}

}  // namespace

// Draws into the window that is current, so the caller begins and ends the popup. The answer is
// empty in a frame without a choice. With a null `app`, the meter and insert rows are left out.
std::optional<MenuAction> draw_menu(const Menu& menu, app::App* app) {
  std::optional<MenuAction> chosen;
  g_drawn.clear();
  draw_entries(menu, chosen, app);
  return chosen;
}

// The same for a view that has only its ViewIo: insert rows come from its snapshot and meter rows
// are not drawn.
std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io) {
  std::optional<MenuAction> chosen;
  g_drawn.clear();
  draw_entries(menu, chosen, nullptr, &io);
  return chosen;
}

// Carries out one action. Commands and threaded commands are sent on under their name; local
// actions are matched by name below, and a local name that matches nothing has no effect.
void perform(app::App& app, const MenuAction& action, const ChooseAudioFiles& choose) {
  // Parsed without exceptions: an action whose arguments are not valid JSON is dropped here,
  // before anything is sent.
  const json args = json::parse(action.args, nullptr, false);
  if (args.is_discarded()) return;
  switch (action.kind) {
    case MenuAction::Kind::none:
      return;
    case MenuAction::Kind::command:
      app::send_command(app, action.name, args);
      return;
    case MenuAction::Kind::threaded:
      app::send_command_threaded(app, action.name, args);
      return;
    case MenuAction::Kind::local:
      break;
  }
  // A missing key reads as empty text. A value of another type makes `value` throw, as do
  // arguments that are not an object.
  auto text = [&](const char* key) { return args.value(key, std::string()); };
  if (action.name == k_split_at_playhead) {
    shortcuts::run_action(app, "split");
  } else if (action.name == k_duplicate_clips) {
    shortcuts::run_action(app, "duplicate");
  } else if (action.name == k_open_editor) {
    app.panels.lower_tab = layout::LowerTab::editor;
  } else if (action.name == k_import_audio) {
    std::vector<std::string> files;
    // A given `choose` replaces the platform's file dialog; it can answer with no files but has no
    // way to report an error.
    if (choose) {
      files = choose();
    } else {
      util::Result<std::vector<std::string>> chosen = platform::choose_files(
          "Import audio", "Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"});
      // A failed dialog is reported in the status line, unlike a cancelled one, which ends
      // quietly.
      if (!chosen) return app.show_status(chosen.error(), true);
      files = std::move(*chosen);
    }
    // A cancelled choice imports nothing.
    if (!files.empty()) arrange::import_file(app, files, text("track"), args.value("time", 0.0));
  } else if (action.name == k_add_track) {
    arrange::add_track(app, text("kind").c_str());
  } else if (action.name == k_rename_track) {
    // Only notes which track is being renamed and its present name; no command is sent from here.
    app.shared_views.arrange.rename_track = arrange::RenameTrack{text("track"), text("name"), false};
  } else if (action.name == k_duplicate_track) {
    app::send_command(app, "track_duplicate", {{"track", text("track")}});
  } else if (action.name == k_toggle_inserts) {
    app.shared_views.arrange.headers_hide_inserts = !app.shared_views.arrange.headers_hide_inserts;
    app.layout_pending = app.frame_time;
  } else if (action.name == k_grid) {
    const std::vector<tempo::Grid>& choices = tempo::grid_choices();
    const std::size_t row = args.value("row", std::size_t{0});
    // A row past the end of the choices leaves the grid as it is.
    if (row < choices.size()) app.shared_views.arrange.grid = choices[row];
  } else if (action.name == k_rename_marker) {
    app.shared_views.arrange.marker_rename = arrange::MarkerRename{text("marker"), text("name"), false};
  } else if (action.name == k_remove_tracks) {
    arrange::remove_tracks(app, args.value("tracks", std::vector<std::string>{}));
  } else if (action.name == k_toggle_take_lanes) {
    const std::string track = text("track");
    // `erase` answers how many entries it removed: 0 means the lanes were not shown, so the track
    // is added; otherwise erasing it was the toggle.
    if (!app.shared_views.arrange.take_lanes_shown.erase(track))
      app.shared_views.arrange.take_lanes_shown.insert(track);
  } else if (action.name == k_run_action) {
    shortcuts::run_action(app, text("id"));
  } else if (action.name == k_select_device) {
    track_inserts::select_device(app, text("target"), text("device"));
  } else if (action.name == k_open_picker) {
    // The picker appends; an insert position it cannot take yet is not passed on.
    const std::vector<float> a = args.value("anchor", std::vector<float>{});
    // The anchor is left, top, right, bottom; any other count of numbers gives a default
    // rectangle.
    const panels::Rect anchor = a.size() == 4 ? panels::Rect{a[0], a[1], a[2], a[3]} : panels::Rect{};
    std::optional<std::string> replace;
    // Set only when the key is present, so that replacing no device stays distinct from an empty
    // id.
    if (args.contains("replace")) replace = text("replace");
    picker::open_picker(app, picker::PickerMode::effect, text("target"), replace, anchor);
  } else if (action.name == k_paste_insert) {
    std::optional<std::size_t> index;
    // Without the key the index stays empty, which is not the same as 0, the first position.
    if (args.contains("index")) index = args.value("index", std::size_t{0});
    app::AppRequestSink requests(app);
    app::AppSink sink(app);
    mixer::paste_insert(requests, sink, args.value("targets", std::vector<std::string>{}), index);
  } else if (action.name == k_copy_insert || action.name == k_open_window || action.name == k_reload_plugin ||
             action.name == k_isolate) {
    // The device as the snapshot holds it now; gone since the menu opened: nothing happens.
    const std::string target = text("target");
    // The same rule as for the insert rows: a target that is no track means the master chain.
    const model::Track* t = app.project->track(target);
    const std::vector<model::Plugin>& chain = t ? t->chain : app.project->master.chain;
    const std::string device = text("device");
    const auto d =
        std::find_if(chain.begin(), chain.end(), [&](const model::Plugin& p) { return p.id == device; });
    if (d == chain.end()) return;
    app::AppSink sink(app);
    if (action.name == k_copy_insert)
      mixer::copy_insert(app.shared_views.mixer, sink, *app.project, target, *d);
    else if (action.name == k_open_window)
      track_inserts::open_plugin_window(app, target, *d);
    else if (action.name == k_reload_plugin)
      track_inserts::reload_plugin(sink, target, *d);
    else
      inspector::set_plugin_isolation(sink, target, *d, args.value("on", false));
  }
}

// Fills a popup the caller has already begun, from what the right-click left in the shared
// arrangement state.
void arrange_context_popup(app::App& app, const model::Project& project) {
  const views::ArrangeShared& st = app.shared_views.arrange;
  // Whether the clicked track shows its take lanes; false when the click was on no track.
  const bool lanes = st.context_track && st.take_lanes_shown.count(*st.context_track) != 0;
  const Menu menu = arrange_context_menu(project, ::tempo::map_of(project),
                                         {st.context_clip, st.context_track, st.context_time, lanes});
  if (const std::optional<MenuAction> chosen = draw_menu(menu)) perform(app, *chosen);
}

void track_header_popup(app::App& app, const model::Track& track) {
  // The answer comes later, so this frame's menu still lists the inputs known so far.
  if (track.kind == model::TrackKind::instrument) refresh_midi_ports(app);
  const Menu menu =
      track_header_menu(track, arrange::tracks_to_act_on(*app.project, app.selection, track.id),
                        !app.shared_views.arrange.headers_hide_inserts, app::audio_state(app).midi_inputs);
  if (const std::optional<MenuAction> chosen = draw_menu(menu)) perform(app, *chosen);
}

void hardware_input_popup(app::App& app, const model::Track& track, std::int64_t channels) {
  if (const std::optional<MenuAction> chosen = draw_menu(hardware_input_menu(channels, track)))
    perform(app, *chosen);
}

// Lists the MIDI inputs as last received; unlike the track header's menu, it does not ask for them
// again.
void midi_popup_draw(app::App& app, const model::Track& track) {
  if (const std::optional<MenuAction> chosen =
          draw_menu(midi_popup(track, app::audio_state(app).midi_inputs)))
    perform(app, *chosen);
}

// Answers whether the popup is open in this frame, not whether a key was chosen; a choice goes to
// `requests`.
bool show_key_popup(views::AppRequests& requests, const model::Project& project, const char* popup_id) {
  // Equal least and greatest widths fix the popup at 250 points while its height follows the rows.
  // The toolkit drops the constraint when the popup turns out to be closed, so it does not reach
  // another window.
  ImGui::SetNextWindowSizeConstraints(ImVec2(250, 0), ImVec2(250, FLT_MAX));
  if (!::app::widgets::begin_popup(popup_id)) return false;
  if (const std::optional<MenuAction> chosen = draw_menu(key_popup(project.key, project.scale)))
    requests.perform(*chosen);
  ImGui::EndPopup();
  return true;
}

// Copies the marker, then opens the popup. The toolkit hashes the popup's name with the current id
// stack, so this and `marker_menus` must be called at the same id level, or the menu never
// appears.
void open_marker_menu(const automation::Marker& marker, double section_end) {
  g_marker.marker = marker;
  g_marker.section_end = section_end;
  ImGui::OpenPopup("marker_menu");
}

// Needs the same id level as `marker_menus` too.
void open_ruler_marker_menu(double time) {
  g_marker.ruler_time = time;
  ImGui::OpenPopup("ruler_marker_menu");
}

// To be called in each frame, as a popup that is not drawn in a frame is closed by the toolkit.
void marker_menus(views::AppRequests& requests, const model::Project& project) {
  std::optional<MenuAction> chosen;
  if (::app::widgets::begin_popup("marker_menu")) {
    // The rows are rebuilt from the project in each frame, while the marker stays the copy taken
    // when the menu opened.
    chosen = draw_menu(marker_menu(g_marker.marker, ::tempo::map_of(project), g_marker.section_end));
    ImGui::EndPopup();
  }
  if (::app::widgets::begin_popup("ruler_marker_menu")) {
    chosen = draw_menu(ruler_marker_menu(project, ::tempo::map_of(project), g_marker.ruler_time));
    ImGui::EndPopup();
  }
  // Performed after both popups have ended, so the request does not run in the middle of a popup
  // window.
  if (chosen) requests.perform(*chosen);
}

// Follows the marker menus' pattern: the target is kept first, and `tempo_lane_menus` must run at
// the same id level.
void open_tempo_lane_menu(const TempoLaneTarget& target) {
  g_tempo_lane = target;
  ImGui::OpenPopup("tempo_lane_menu");
}

void tempo_lane_menus(app::App& app, const model::Project& project) {
  if (!::app::widgets::begin_popup("tempo_lane_menu")) return;
  // The app is passed along because a meter row is drawn only with one.
  const std::optional<MenuAction> chosen =
      draw_menu(tempo_lane_menu(project, ::tempo::map_of(project), g_tempo_lane), &app);
  ImGui::EndPopup();
  if (chosen) perform(app, *chosen);
}

// Refers to the live list, which the next `draw_menu` clears and refills; copy it to keep it
// longer.
const std::vector<DrawnEntry>& last_drawn_menu() { return g_drawn; }

bool video_commands_available(const app::App& app) {
  if (!app.engine) return false;
  const auto& table = app.engine->services().commands;
  // One command stands for the whole group: the video commands count as available when
  // "video_remove" is registered.
  return table && table->find("video_remove") != nullptr;
}

namespace {

// The automatable parameters of targets with hosted plugins, which only the engine can list:
// asked once per target and project generation. Its mutex is taken before the engine's lock.
struct AutomationParamCache {
  // Guards the three fields below.
  std::mutex lock;
  // One entry only: asking for a second target replaces the first, and going back to the first
  // asks the engine again.
  std::string target;
  std::uint64_t generation = 0;
  std::vector<automation::ParamDesc> list;
};
// Created on first use; the language makes that first call safe from several threads at once.
AutomationParamCache& automation_param_cache() {
  static AutomationParamCache cache;
  return cache;
}

// The master has only its chain, while a track's instrument counts as well. An unknown target has
// no hosted plugins.
bool uses_hosted_plugins(const model::Project& project, std::string_view target) {
  auto hosted = [](const model::Plugin& p) { return p.kind == model::PluginKind::external; };
  if (target == "master")
    return std::any_of(project.master.chain.begin(), project.master.chain.end(), hosted);
  const model::Track* t = project.track(target);
  if (t == nullptr) return false;
  return std::any_of(t->chain.begin(), t->chain.end(), hosted) || (t->instrument && hosted(*t->instrument));
}

}  // namespace

std::vector<automation::ParamDesc> automation_params(const views::Snapshot& snap,
                                                     const views::EngineReads& reads,
                                                     std::string_view target) {
  const model::Project& project = snap.project;
  // Without hosted plugins the project alone gives the list, so neither the cache nor the engine
  // is touched.
  if (!uses_hosted_plugins(project, target)) return automation::targets_opt(project, target, false);
  AutomationParamCache& cache = automation_param_cache();
  // Held across the question to the engine. A caller that already holds the engine's lock would
  // take the two in the opposite order and could deadlock.
  std::lock_guard hold(cache.lock);
  // Either change makes the list stale: the same target at generation 8 is asked again after an
  // answer for generation 7.
  if (cache.target != target || cache.generation != snap.generation) {
    std::optional<views::EngineReads::ParamList> listed = reads.automation_targets(target);
    // When the engine gives no list, the cache keeps its old entry and the project's own list is
    // returned, so the next call asks again.
    if (!listed) return automation::targets_opt(project, target, false);
    cache.target = std::string(target);
    cache.generation = snap.generation;
    cache.list = std::move(*listed);
  }
  // The copy is made while the lock is still held, so another thread cannot change the list during
  // it.
  return cache.list;
}

// Draws the automation menu of `target` and appends the commands of the chosen row to `out`;
// sending them is left to the caller.
void automation_menu_popup(const views::Snapshot& snap, const views::EngineReads& reads,
                           const std::string& name, const automation::Automation& automation,
                           const std::string& target, std::vector<arrange::MenuCommand>& out) {
  const model::Project& project = snap.project;
  AutomationMenuInput in;
  in.name = name;
  in.target = target;
  // A pointer to the caller's object, needed only until the menu is built below.
  in.automation = &automation;
  in.any_shown = std::any_of(automation.lanes.begin(), automation.lanes.end(),
                             [](const automation::Lane& l) { return l.shown; });
  in.follows_clips = project.automation_follows_clips;
  for (const automation::ParamDesc& d : automation_params(snap, reads, target))
    in.params.push_back({d.key, arrange::param_label(d), d.device, d.format(d.value)});
  const auto chosen = draw_menu(automation_menu(
      in, [&target](std::string_view key) { return arrange::lane_target(target, key).dump(); }));
  if (!chosen) return;
  // One choice can stand for several commands; they are appended in the order `queued_commands`
  // gives them, after whatever `out` already holds.
  for (auto& [command, args] : queued_commands(*chosen))
    out.push_back({command, json::parse(args, nullptr, false)});
}

}  // namespace app::menu
