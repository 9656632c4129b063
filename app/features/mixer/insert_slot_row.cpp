/*
 * Draws one device of an insert chain as a popup row and acts on its clicks. Four hit areas are
 * sensed first, the row is painted from their hover state, and the clicks are handled last. Bypass
 * goes out as a command through the sink, while selecting the device and opening its window go
 * through the view's requests.
 */
#include "app/features/mixer/insert_slot_row.h"

#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/features/arrange/instrument_slot.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"
#include "ui/actions/selection.h"

namespace app::track_inserts {
namespace {

namespace theme = panels::theme;
using theme::rgb;
using widgets::col;
using widgets::v2;

}  // namespace

// Call it inside an open popup, once per device and frame. The position counts from 0 and is shown
// from 1; the count is only handed on to the menu.
void insert_slot_popup(const views::ViewIo& io, const model::Plugin& d, const std::string& target,
                       std::size_t position, std::size_t count) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // At least 200 wide: with 160 available the row still takes 200, which leaves 134 for the name
  // area.
  const float x0 = at.x, y0 = at.y, x1 = at.x + std::max(ImGui::GetContentRegionAvail().x, 200.0f),
              y1 = y0 + 24;
  // The row and the point below it, as the kit's menu rows: the menu's rows stand 1 apart.
  ImGui::Dummy(ImVec2(x1 - x0, 25));
  ImGui::PushID("hfx_pop");
  // The device id keeps the equal part names of different rows apart.
  ImGui::PushID(d.id.c_str());
  // The four areas meet without overlapping, so a point belongs to one of them. They come before
  // the painting because the background depends on hover over any.
  const widgets::Response dot = widgets::sense("dot", {x0, y0, x0 + 22, y1});
  const widgets::Response name = widgets::sense("name", {x0 + 22, y0, x1 - 44, y1});
  const widgets::Response win = widgets::sense("win", {x1 - 44, y0, x1 - 22, y1});
  const widgets::Response more = widgets::sense("more", {x1 - 22, y0, x1, y1});
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool selected = io.snap.selection.selected_device &&
                        io.snap.selection.selected_device->track == target &&
                        io.snap.selection.selected_device->device == d.id;
  const bool any_hover = dot.hovered || name.hovered || win.hovered || more.hovered;
  if (selected || any_hover)
    p->AddRectFilled(v2(x0, y0), v2(x1, y1), col(selected ? rgb(0x33, 0x2c, 0x1f) : theme::k_chip_hover), 3);
  const bool hosted = d.kind == model::PluginKind::external;
  // Status is asked for external devices only, and any value it returns counts as trouble.
  const bool trouble = hosted && inspector::ext_plugin_status(io.reads, d.id).has_value();
  const ImVec2 c(x0 + 11, (y0 + y1) / 2);
  // Bypass is tested first, so a bypassed device with trouble still gets the bypass colour.
  const theme::Color fill = d.bypass  ? theme::k_line
                            : !hosted ? rgb(0x58, 0xb9, 0x8a)
                            : trouble ? rgb(0xe0, 0x6a, 0x5e)
                                      : rgb(0x4f, 0xb3, 0xc8);
  p->AddCircleFilled(c, 3.2f, col(fill));
  if (d.bypass || dot.hovered)
    p->AddCircle(c, 3.2f, col(dot.hovered ? theme::k_text : theme::k_text_faint), 0, 1);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, std::to_string(position + 1),
                              theme::k_text_faint, {x0 + 22, c.y}, 9.5f, theme::Face::mono);
  panels::widgets::text_clipped(p, {x0 + 36, y0 + 4, x1 - 48, y1 - 4}, d.name,
                                d.bypass ? theme::k_text_faint : theme::k_text, 12);
  widgets::paint_icon(p, 53, {x1 - 40, y0 + 4, x1 - 26, y1 - 4},
                      win.hovered ? theme::k_text : theme::k_text_faint);
  for (float dx : {-4.0f, 0.0f, 4.0f})
    p->AddCircleFilled(v2(x1 - 11 + dx, c.y), 1.2f, col(more.hovered ? theme::k_text : theme::k_text_faint));

  widgets::hover_text(dot, d.bypass ? "Enable" : "Bypass");
  editors::hover_tooltip(name.hovered, d.name, "Click to edit, double-click for its window.");
  widgets::hover_text(win, hosted ? "Open plugin window" : "Open in a window");
  if (dot.clicked) io.sink.send("fx_set", {{"target", target}, {"plugin", d.id}, {"bypass", !d.bypass}});
  // Tested before the single click, so a frame reporting both opens the window and closes the
  // popup; a plain click selects and leaves the popup open.
  if (name.double_clicked || win.clicked) {
    io.requests.open_plugin_window(target, d);
    ImGui::CloseCurrentPopup();
  } else if (name.clicked) {
    io.requests.select_device(target, d.id);
    io.requests.select_insert(target, d.id);
  }
  const std::string menu_id = "insert_menu";
  // From the more button the menu drops below it; a right-press on the name opens it at the
  // pointer, as every context menu.
  if (more.clicked) {
    // Applies to the next window begun, so no other window may begin between here and the menu.
    ImGui::SetNextWindowPos(v2(x1 - 22, y1));
    ImGui::OpenPopup(menu_id.c_str());
  } else if (name.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup(menu_id.c_str());
  }
  // Runs every frame, not just on the click, since an ImGui popup stays open only while it is
  // submitted. It needs the same id scope as OpenPopup, so it stays above the PopID calls.
  if (begin_insert_menu(menu_id.c_str())) {
    insert_menu_popup(io, target, d, position, count, {x0, y0, x1, y1});
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace app::track_inserts
