/*
 * Turns a menu model into toolkit rows each frame and hands back the action of the row clicked,
 * leaving the caller to perform it. The public draw functions clear the list of drawn entries and
 * run one recursive walk, which draws each entry by its kind, records where it stood and puts a
 * clicked entry's action in a result shared by all submenu levels. The popup wrappers build their
 * menu afresh while their popup is open, so an open function must have run first and kept its
 * target. The automation part lists a target's parameters, keeping the engine's answer, and turns
 * the chosen action into queued commands.
 */
#include "app/features/menu/menu_draw.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/automation_lanes.h"
#include "app/features/inspector/param_model.h"
#include "app/features/mixer/insert_slot_row.h"
#include "app/features/tempo/meter_picker.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/context_states.h"
#include "app/kit/views/list_pieces.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/param_desc.h"
#include "engine/commands/automation_cmds.h"
#include "engine/model/automation.h"
#include "engine/model/project.h"
#include "engine/model/track.h"
#include "engine/tempo/tempo_record.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::menu {
namespace {

using json = nlohmann::json;

// Where the entries of the menu drawn last stood, kept by the window's toolkit context.
struct DrawnMenu {
  // Holds the last menu drawn even after its popup has closed, since only drawing another menu
  // clears it. An open submenu's entries land between its own row and the rows after it.
  std::vector<DrawnEntry> entries;
};
std::vector<DrawnEntry>& drawn() { return ::app::views::context_states().of<DrawnMenu>().entries; }

// Reads the rectangle of the toolkit's last item, so it has to follow the row it records before
// another item is submitted.
void note_drawn(const std::string& text) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  drawn().push_back({text, a.x, a.y, b.x, b.y});
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, ignores the top byte and
// makes the result opaque: 0xd9b83c gives 217, 184, 60.
ImU32 rgb_colour(std::uint32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff);
}
ImU32 hex_colour(std::string_view hex) {
  // Drops the leading character, so "#4fb3c8" is read as 0x4fb3c8. The copy into a string gives
  // strtoul the terminating null that a string_view does not promise. The text must not be empty,
  // as substr(1) would then throw.
  return rgb_colour(
      static_cast<std::uint32_t>(std::strtoul(std::string(hex.substr(1)).c_str(), nullptr, 16)));
}

}  // namespace

namespace {

// The row of track colour swatches: a click chooses the entry's action with the swatch's
// colour as "color" and closes the menu.
void color_swatches(const MenuEntry& e, std::optional<MenuAction>& chosen) {
  for (std::size_t i = 0; i < model::k_track_palette.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    const std::string_view hex = model::k_track_palette[i];
    // The buttons share the label "swatch", so the index is what gives each its own identity.
    ImGui::PushID(static_cast<int>(i));
    // Taken before the button, which moves the cursor on; the fill below needs the button's
    // corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("swatch", ImVec2(16, 16))) {
      // The arguments are kept as JSON text, so they are parsed, given the colour and written
      // back; text that is not JSON makes parse throw.
      json args = json::parse(e.action.args);
      args["color"] = hex;
      chosen = MenuAction{e.action.kind, e.action.name, args.dump()};
      // An invisible button, unlike a menu item, leaves the popup open when clicked.
      ImGui::CloseCurrentPopup();
    }
    note_drawn(std::string(hex));
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 16, at.y + 16), hex_colour(hex), 2);
    ImGui::PopID();
  }
}

// `io` draws the insert rows, and with `meter` the meter rows; without them they are left out.
void draw_entries(const Menu& menu, std::optional<MenuAction>& chosen, const views::ViewIo* io,
                  tempo_ui::MeterPickerState* meter) {
  // Numbers the entries so that two with the same text keep separate identities. It is already one
  // ahead inside the loop body: while the first entry is drawn it reads 1.
  int row = 0;
  int chips = 0;  // cells of the current chip grid so far
  for (const MenuEntry& e : menu) {
    ImGui::PushID(row++);
    // An entry of another kind ends the grid, so the next chip counts from column 0 again. Two
    // grids with nothing between them would run on as one.
    if (e.kind != MenuEntry::Kind::chip) chips = 0;
    const ImGuiSelectableFlags keep = e.close_on_click ? 0 : ImGuiSelectableFlags_DontClosePopups;
    switch (e.kind) {
      case MenuEntry::Kind::item:
        // The spacer is itself followed by the row spacing, so that is taken off first: 10 points
        // asked for with a spacing of 4 gives a spacer of 6, and 6 + 4 = 10. A request below the
        // spacing gives a spacer of height 0.
        if (e.space_before > 0)
          ImGui::Dummy(ImVec2(1, std::max(0.0f, e.space_before - ImGui::GetStyle().ItemSpacing.y)));
        if (e.icon > 0) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (widgets::menu_item(
                  "row", e.icon, e.text, e.detail,
                  e.keys.empty() ? std::vector<std::string>{} : std::vector<std::string>{e.keys}, e.enabled))
            chosen = e.action;
          // The height comes from the row's own measure, which depends on the detail text, instead
          // of from the last item's rectangle.
          drawn().push_back(
              {e.text, at.x, at.y, ImGui::GetItemRectMax().x, at.y + widgets::menu_item_height(e.detail)});
          break;
        }
        if (ImGui::MenuItem(e.text.c_str(), nullptr, false, e.enabled)) chosen = e.action;
        // The flag lets a disabled row show its hover text too; the toolkit otherwise reports
        // disabled items as not hovered.
        if (!e.hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      case MenuEntry::Kind::label: {
        // A caption line: text in the muted colour (10.5 points unless the entry says), on a row
        // of the menu's height.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = ImGui::GetTextLineHeight();
        const panels::Rect r =
            panels::widgets::paint_text(ImGui::GetWindowDrawList(), panels::widgets::k_left_center, e.text,
                                        panels::theme::k_text_dim, {at.x, at.y + h / 2}, e.text_size);
        // Painted text takes no room in the layout, so an empty item of the same width reserves
        // the line.
        ImGui::Dummy(ImVec2(r.width(), h));
        break;
      }
      case MenuEntry::Kind::caption: {
        // Small caps in the muted text colour, 8 points down; the rows start 18 points below.
        // Space asked for before it counts from the bottom of the row above.
        if (e.space_before > 0 && row > 1)
          ImGui::SetCursorScreenPos(
              ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetItemRectMax().y + e.space_before));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const panels::Rect r =
            panels::widgets::caps(ImGui::GetWindowDrawList(), panels::widgets::k_left_center, e.text,
                                  panels::theme::k_text_faint, {at.x + e.indent, at.y + 8});
        // The row spacing follows this item, so it is taken off the 18 points: with a spacing of 4
        // the item is 14 high and the next row starts at 18.
        ImGui::Dummy(ImVec2(e.indent + r.width(), std::max(0.0f, 18 - ImGui::GetStyle().ItemSpacing.y)));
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
        // With 3 cells per row, cells 1 and 2 join the line of cell 0 and cell 3 starts a new one.
        // The lower bound of 1 keeps a per_row of 0 from dividing by zero and puts every cell on
        // its own line. Only the grid's first cell can join the row of the entry before it.
        if (chips % std::max<int>(e.per_row, 1) != 0)
          ImGui::SameLine(0, e.gap);
        else if (chips == 0 && e.same_row)
          ImGui::SameLine(0, 8);
        ++chips;
        if (e.kit_chip) {
          // The next row of the grid starts `gap` points below this one.
          ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(e.gap, e.gap));
          const auto channel = [&](int shift) {
            return static_cast<std::uint8_t>((e.colour >> shift) & 0xff);
          };
          // Colour 0 means that the entry has none of its own, so it takes the theme's accent;
          // pure black can therefore not be asked for.
          const panels::theme::Color accent = e.colour != 0
                                                  ? panels::theme::rgb(channel(16), channel(8), channel(0))
                                                  : panels::theme::k_accent;
          const widgets::Response r = widgets::chip_button(e.text, e.checked, accent, {e.width, e.height});
          ImGui::PopStyleVar();
          if (r.clicked) {
            chosen = e.action;
            if (e.close_on_click) ImGui::CloseCurrentPopup();
          }
          if (!e.hover.empty()) widgets::hover_text(r, e.hover);
          // The chip reports its own rectangle, so that is recorded here in place of the last
          // item's.
          drawn().push_back({e.text, r.rect.left, r.rect.top, r.rect.right, r.rect.bottom});
          break;
        }
        // The toolkit shows nothing of a label from "##" on but still uses it as the identity, so
        // such a chip has no text to draw and becomes a plain swatch.
        if (e.colour != 0 && e.text.starts_with("##")) {
          // A colour swatch without a label: the cell filled with its colour, corner radius 2.
          ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(e.gap, e.gap));
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (ImGui::InvisibleButton(e.text.c_str(), ImVec2(e.width, e.height))) {
            chosen = e.action;
            if (e.close_on_click) ImGui::CloseCurrentPopup();
          }
          ImGui::PopStyleVar();
          ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + e.width, at.y + e.height),
                                                    rgb_colour(e.colour), 2);
          if (!e.hover.empty() && ImGui::IsItemHovered()) widgets::tooltip(e.hover);
          note_drawn(e.text);
          break;
        }
        if (e.colour != 0) {
          const ImU32 accent = rgb_colour(e.colour);
          // Swaps the opaque alpha byte for 0x66 (102 of 255, 40%) on a checked cell and 0x99 (153
          // of 255, 60%) on a hovered one, so the label stays readable over the colour.
          ImGui::PushStyleColor(ImGuiCol_Header, (accent & 0x00ffffffu) | 0x66000000u);
          ImGui::PushStyleColor(ImGuiCol_HeaderHovered, (accent & 0x00ffffffu) | 0x99000000u);
        }
        // The next row of the grid starts `gap` points below this one, as cells stand `gap` apart.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(e.gap, e.gap));
        if (ImGui::Selectable(e.text.c_str(), e.checked, keep, ImVec2(e.width, e.height))) chosen = e.action;
        ImGui::PopStyleVar();
        // Undoes the two colours pushed above; the condition has to match the one that pushed them
        // or the style stack gets out of balance.
        if (e.colour != 0) ImGui::PopStyleColor(2);
        if (!e.hover.empty() && ImGui::IsItemHovered()) widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      case MenuEntry::Kind::checkbox: {
        // The toolkit flips this copy, not the entry. The new state shows once the action has been
        // carried out and the menu is built again.
        bool on = e.checked;
        if (ImGui::Checkbox(e.text.c_str(), &on)) {
          chosen = e.action;
          // A checkbox does not close its popup by itself.
          ImGui::CloseCurrentPopup();
        }
        if (!e.hover.empty() && ImGui::IsItemHovered()) widgets::tooltip(e.hover);
        note_drawn(e.text);
        break;
      }
      case MenuEntry::Kind::swatches:
        color_swatches(e, chosen);
        break;
      case MenuEntry::Kind::submenu:
        // Applies to the next window begun, so it has to come before the submenu opens. Only the
        // least width is bound; the height stays free.
        if (e.min_width > 0)
          ImGui::SetNextWindowSizeConstraints(ImVec2(e.min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
        if (e.scroll_height > 0) {
          // The row as the toolkit lays it out, noted before its popup opens over it.
          const ImVec2 at = ImGui::GetCursorScreenPos();
          drawn().push_back({e.text, at.x, at.y, at.x + ImGui::GetContentRegionAvail().x,
                             at.y + ImGui::GetTextLineHeight()});
        }
        // The children are walked only while the submenu is open, and EndMenu may be called only
        // when the begin call returned true.
        if (::app::widgets::begin_menu(e.text.c_str(), e.enabled)) {
          if (e.scroll_height > 0) {
            // The body is as wide as its widest row (and the scroll bar), at least the least width.
            float widest = 0;
            for (const MenuEntry& c : e.children)
              widest = std::max(widest, ImGui::CalcTextSize(c.text.c_str()).x);
            views::scroll_list(
                "rows", e.scroll_height, [&] { draw_entries(e.children, chosen, io, meter); },
                views::scroll_list_width(widest, e.min_width));
          } else {
            // Passing the same `chosen` down lets a click at any depth reach the caller of the
            // outermost menu.
            draw_entries(e.children, chosen, io, meter);
          }
          ImGui::EndMenu();
        }
        break;
      case MenuEntry::Kind::meter:
        // Without a view's io or a picker state the whole row is left out. The picker gets the io
        // to act through and not `chosen`, so this entry never sets an action here. Missing
        // arguments fall back to bar 1 and 4/4.
        if (io != nullptr && meter != nullptr && ::app::widgets::begin_menu(e.text.c_str(), e.enabled)) {
          const json args = json::parse(e.action.args);
          tempo_ui::meter_submenu(*io, *meter, args.value("bar", std::int64_t{1}),
                                  {args.value("num", 4u), args.value("den", 4u)});
          ImGui::EndMenu();
        }
        break;
      case MenuEntry::Kind::insert_slot:
        if (io != nullptr) {
          const json args = json::parse(e.action.args);
          const std::string target = args.value("target", std::string());
          const model::Project& project = io->snap.project;
          const model::Track* t = project.track(target);
          // A target that names no track reads the master's chain.
          const std::vector<model::Plugin>& chain = t ? t->chain : project.master.chain;
          const std::string device = args.value("device", std::string());
          const auto d = std::find_if(chain.begin(), chain.end(),
                                      [&](const model::Plugin& p) { return p.id == device; });
          // The entry holds only an id, so a plugin that is no longer in the chain simply gets no
          // row.
          if (d != chain.end()) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const std::size_t position = static_cast<std::size_t>(d - chain.begin());
            track_inserts::insert_slot_popup(*io, *d, target, position, chain.size());
            const ImVec2 end = ImGui::GetItemRectMax();
            drawn().push_back({e.text, at.x, at.y, end.x, at.y + 24});
          }
        }
        break;
    }
    ImGui::PopID();
  }
}

}  // namespace

// Clears the record once for the whole menu; submenus go through draw_entries, which only adds to
// it.
std::optional<MenuAction> draw_menu(const Menu& menu) {
  std::optional<MenuAction> chosen;
  drawn().clear();
  draw_entries(menu, chosen, nullptr, nullptr);
  return chosen;
}

std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io) {
  std::optional<MenuAction> chosen;
  drawn().clear();
  draw_entries(menu, chosen, &io, nullptr);
  return chosen;
}

std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io,
                                    tempo_ui::MeterPickerState& meter) {
  std::optional<MenuAction> chosen;
  drawn().clear();
  draw_entries(menu, chosen, &io, &meter);
  return chosen;
}

// While the popup is closed it returns before touching the record of drawn entries.
bool show_key_popup(views::AppRequests& requests, const model::Project& project, const char* popup_id) {
  if (!::app::widgets::begin_popup(popup_id)) return false;
  // Two columns side by side, 8 points apart: the tonic chips, then the scales from their caption.
  const Menu menu = key_popup(project.key, project.scale);
  // The search starts at the second entry, so a caption that opens the tonic column is not taken
  // for the scales'. The menu must hold at least one entry; if no later caption exists the second
  // column is empty.
  const auto scales = std::find_if(menu.begin() + 1, menu.end(),
                                   [](const MenuEntry& e) { return e.kind == MenuEntry::Kind::caption; });
  std::optional<MenuAction> chosen;
  // Cleared here by hand because both columns add to one record; calling draw_menu for each would
  // drop the first column's entries.
  drawn().clear();
  ImGui::BeginGroup();
  // Each draw_entries call numbers its rows from 0, so the columns need separate identity scopes.
  ImGui::PushID("tonic");
  draw_entries(Menu(menu.begin(), scales), chosen, nullptr, nullptr);
  ImGui::PopID();
  ImGui::EndGroup();
  // Works on the group as one item, which puts the second column beside the whole first one
  // instead of beside its last row.
  ImGui::SameLine(0, 8);
  ImGui::BeginGroup();
  ImGui::PushID("scale");
  draw_entries(Menu(scales, menu.end()), chosen, nullptr, nullptr);
  ImGui::PopID();
  ImGui::EndGroup();
  if (chosen) requests.perform(*chosen);
  ImGui::EndPopup();
  return true;
}

// Copies the marker, so the open menu keeps its subject whatever the strip does with its own data
// in later frames. The popup's identity depends on the identity stack, so this must run in the
// same scope as marker_menus.
void open_marker_menu(MarkerMenuTarget& target, const automation::Marker& marker, double section_end) {
  target.marker = marker;
  target.section_end = section_end;
  ImGui::OpenPopup("marker_menu");
}

void open_ruler_marker_menu(MarkerMenuTarget& target, double time) {
  target.ruler_time = time;
  ImGui::OpenPopup("ruler_marker_menu");
}

void marker_menus(const MarkerMenuTarget& target, views::AppRequests& requests,
                  const model::Project& project) {
  std::optional<MenuAction> chosen;
  if (::app::widgets::begin_popup("marker_menu")) {
    chosen = draw_menu(marker_menu(target.marker, ::tempo::map_of(project), target.section_end));
    ImGui::EndPopup();
  }
  if (::app::widgets::begin_popup("ruler_marker_menu")) {
    chosen = draw_menu(ruler_marker_menu(project, ::tempo::map_of(project), target.ruler_time));
    ImGui::EndPopup();
  }
  // Performed after both popups have ended, so the request does not run in the middle of drawing a
  // menu.
  if (chosen) requests.perform(*chosen);
}

void open_tempo_lane_menu(TempoMenuTarget& kept, const TempoMenuTarget& target) {
  kept = target;
  ImGui::OpenPopup("tempo_lane_menu");
}

// No value means either that the popup is closed or that nothing was clicked this frame; the
// caller can't tell the two apart.
std::optional<MenuAction> tempo_lane_popup(const views::ViewIo& io, tempo_ui::MeterPickerState& meter,
                                           const model::Project& project, const TempoMenuTarget& target) {
  if (!::app::widgets::begin_popup("tempo_lane_menu")) return std::nullopt;
  const std::optional<MenuAction> chosen =
      draw_menu(tempo_lane_menu(project, ::tempo::map_of(project), target), io, meter);
  ImGui::EndPopup();
  return chosen;
}

// Refers to the live record, which the next menu drawn in this toolkit context clears and refills.
const std::vector<DrawnEntry>& last_drawn_menu() { return drawn(); }

namespace {

// The automatable parameters of targets with hosted plugins, which only the engine can list:
// asked once per target and project generation; kept by the window's toolkit context.
struct AutomationParamCache {
  // One target is held at a time; asking for another replaces it.
  std::string target;
  std::uint64_t generation = 0;
  std::vector<automation::ParamDesc> list;
};
AutomationParamCache& automation_param_cache() {
  return ::app::views::context_states().of<AutomationParamCache>();
}

// A track's instrument counts as well as its insert chain. An unknown target counts as having no
// hosted plugins.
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
  if (!uses_hosted_plugins(project, target)) return automation::targets_opt(project, target, false);
  AutomationParamCache& cache = automation_param_cache();
  if (cache.target != target || cache.generation != snap.generation) {
    std::optional<views::EngineReads::ParamList> listed = reads.automation_targets(target);
    // When the engine gives no list the project's own is used and the cache stays untouched, so
    // the next call asks again.
    if (!listed) return automation::targets_opt(project, target, false);
    // Target, generation and list change together, or a later call could take this list for
    // another target's.
    cache.target = std::string(target);
    cache.generation = snap.generation;
    cache.list = std::move(*listed);
  }
  return cache.list;
}

void automation_menu_popup(const views::Snapshot& snap, const views::EngineReads& reads,
                           const std::string& name, const automation::Automation& automation,
                           const std::string& target, std::vector<arrange::MenuCommand>& out) {
  const model::Project& project = snap.project;
  AutomationMenuInput in;
  in.name = name;
  in.target = target;
  in.automation = &automation;
  in.any_shown = std::any_of(automation.lanes.begin(), automation.lanes.end(),
                             [](const automation::Lane& l) { return l.shown; });
  in.follows_clips = project.automation_follows_clips;
  for (const automation::ParamDesc& d : automation_params(snap, reads, target))
    in.params.push_back({d.key, automation_ui::param_label(d), d.device, d.format(d.value)});
  const auto chosen = draw_menu(automation_menu(
      in, [&target](std::string_view key) { return automation_ui::lane_target(target, key).dump(); }));
  if (!chosen) return;
  // Commands are appended in the order the action queues them. Parsing without exceptions turns
  // malformed arguments into a discarded JSON value instead of throwing.
  for (auto& [command, args] : queued_commands(*chosen))
    out.push_back({command, json::parse(args, nullptr, false)});
}

}  // namespace app::menu
