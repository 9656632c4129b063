/*
 * Draws the action rows and tooltips, builds the JSON of note and controller edits, and turns the
 * mouse state over one rectangle into gesture flags. The action row is measured first, then drawn
 * as buttons, and what does not fit goes into a popup; the rectangles of the drawn buttons stay
 * readable until the next row clears them. The edited notes and the expected notes of an edit pass
 * through the same builder, so both lists have the same form. Gesture sensing relies on ImGui's
 * active item and on a drag flag that the caller must keep from frame to frame.
 */
#include "app/features/editors/editor_kit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/views/context_states.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/commands/note_arg.h"
#include "engine/model/project.h"
#include "engine/theory/key_name.h"
#include "panels/widgets.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;

namespace {

constexpr float k_row_gap = 6;  // the action row's spacing between buttons
// Includes the row gap, so the button itself is drawn 48 wide.
constexpr float k_more_w = 54;  // room kept for the "More" button
constexpr float k_button_h = 22;

// JSON has no NaN or infinity, so such a value becomes an explicit null.
nlohmann::json finite_or_null(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

// A plain row button: the chip look with its label at 11.5 points.
bool row_button(std::string_view id, Rect r, std::string_view label, std::string_view hover) {
  const widgets::Response resp = widgets::sense(id, r);
  widgets::paint_pill(resp, false, theme::k_accent);
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_center, label,
                 resp.hovered ? theme::k_text : theme::k_text_dim, r.center(), 11.5f);
  widgets::hover_text(resp, hover);
  return resp.clicked;
}

// The buttons of the row drawn last, kept by the window's toolkit context.
struct DrawnRow {
  std::vector<DrawnButton> buttons;
};
std::vector<DrawnButton>& drawn_row() { return ::app::views::context_states().of<DrawnRow>().buttons; }

}  // namespace

const std::vector<DrawnButton>& last_row() { return drawn_row(); }

Color toward_white(Color c, float f) { return theme::mix(c, theme::rgb(255, 255, 255), f); }

Color clip_colour(const model::Track& track) {
  const Color c = theme::hex(track.color);
  return track.kind == model::TrackKind::bus ? theme::mix(c, theme::k_text_dim, 0.35f) : c;
}

// A pitch outside 0..127 is named as the nearest end: 130 reads like 127.
std::string note_name(int pitch) { return theory::note_name(std::clamp(pitch, 0, 127)); }

float toolbar_item_width(const ToolbarItem& item) {
  return pw::text_width(item.short_label, 11.5f) + 18 + k_row_gap;
}

// Room for "More" is reserved only when the whole row does not fit. With cursor 0, right 200 and
// three items of 70, the total of 210 is too wide; the second item still passes (70 + 70 + 54 =
// 194), the third does not, so the result is 2. The result is 0 when not even the first item fits
// beside "More".
std::size_t toolbar_fit(std::span<const ToolbarItem> items, float cursor, float right) {
  float all = cursor;
  for (const ToolbarItem& it : items) all += toolbar_item_width(it);
  if (all <= right) return items.size();
  std::size_t k = 0;
  float x = cursor;
  while (k < items.size() && x + toolbar_item_width(items[k]) + k_more_w <= right)
    x += toolbar_item_width(items[k++]);
  return k;
}

// The returned index counts in the full `items` list, whether the click came from a row button or
// from the menu.
std::optional<std::size_t> overflow_buttons(std::string_view word, std::span<const ToolbarItem> items,
                                            float& cursor, float top, float right) {
  std::optional<std::size_t> chosen;
  drawn_row().clear();
  const std::size_t k = toolbar_fit(items, cursor, right);
  for (std::size_t i = 0; i < k; ++i) {
    const float w = toolbar_item_width(items[i]) - k_row_gap;
    const std::string id = "tb_" + std::string(word) + std::to_string(i);
    const Rect br{cursor, top, cursor + w, top + k_button_h};
    drawn_row().push_back({items[i].short_label, br});
    if (row_button(id, br, items[i].short_label, items[i].hover)) chosen = i;
    cursor += w + k_row_gap;
  }
  // The 8 points of slack matter only when no item fitted, since otherwise toolbar_fit has already
  // kept the room. With less space than that, "More" is not drawn.
  if (k < items.size() && cursor + k_more_w <= right + 8) {
    const std::string popup = "tb_more_menu_" + std::string(word);
    const std::string hover = std::to_string(items.size() - k) + " more for this " + std::string(word);
    const Rect mr{cursor, top, cursor + k_more_w - k_row_gap, top + k_button_h};
    if (row_button("tb_more_" + std::string(word), mr, "More", hover)) ImGui::OpenPopup(popup.c_str());
    ImGui::SetNextWindowPos(ImVec2(mr.left, mr.bottom + 2));
    if (::app::widgets::begin_popup(popup.c_str())) {
      for (std::size_t i = k; i < items.size(); ++i)
        if (widgets::menu_item("more_" + std::to_string(i), 255, items[i].long_label, items[i].hover, {}))
          chosen = i;
      ImGui::EndPopup();
    }
    cursor += k_more_w;
  }
  return chosen;
}

void hover_tooltip(bool hovered, std::string_view title, std::string_view explanation,
                   std::span<const std::string> keys) {
  if (!hovered) return;
  ::app::widgets::begin_tooltip();
  editor::hover_tooltip_body(title, std::vector<std::string>(keys.begin(), keys.end()), explanation);
  ImGui::EndTooltip();
}

void tooltip_lines(std::string_view title, std::span<const std::string> lines) {
  const auto label = [](std::string_view text, float size, Color colour) {
    const views::TextSizeScope scope(size);
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::col(colour));
    // The end pointer is passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
  };
  label(title, 11.5f, theme::k_text);
  for (const std::string& line : lines) label(line, 10.0f, theme::k_text_dim);
}

void note_objects(std::span<const model::Note> notes, nlohmann::json& array) {
  // A note's expression goes with it, so an edit of other notes keeps it.
  for (const model::Note& n : notes) array.push_back(commands::note_object(n));
}

nlohmann::json notes_json(std::span<const model::Note> notes) {
  nlohmann::json a = nlohmann::json::array();
  note_objects(notes, a);
  return a;
}

nlohmann::json note_edit_args(const std::string& clip, std::span<const model::Note> notes,
                              std::span<const model::Note> from) {
  return {{"clip", clip}, {"notes", notes_json(notes)}, {"expect", notes_json(from)}};
}

// Duplicates are dropped, so a selection of 3, 1, 3 gives [1, 3]. An empty selection adds no
// "notes" key at all.
nlohmann::json with_selected_notes(nlohmann::json args, std::span<const std::size_t> selection) {
  if (selection.empty()) return args;
  std::vector<std::size_t> sorted(selection.begin(), selection.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  args["notes"] = sorted;
  return args;
}

void ctl_points(std::span<const CtlPoint> points, std::uint8_t controller, nlohmann::json& array) {
  for (const CtlPoint& p : points) {
    // The `controller` argument picks the scale for the whole list, not each point's own field.
    // For bend, 8192 gives 0 and 16383 gives 1; other controllers keep their stored number.
    const double v = controller == 128 ? (static_cast<double>(p.value) - 8192.0) / 8191.0 : p.value;
    array.push_back(nlohmann::json::array({finite_or_null(p.time), v}));
  }
}

widgets::Response hovered_only(bool hovered) {
  widgets::Response r;
  r.hovered = hovered;
  return r;
}

PointerGesture sense_gesture(std::string_view id, Rect rect, bool& dragging) {
  PointerGesture g;
  const ImGuiIO& io = ImGui::GetIO();
  g.pointer = {io.MousePos.x, io.MousePos.y};
  g.press = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  g.shift = io.KeyShift;
  g.alt = io.KeyAlt;
  g.cmd = io.KeyCtrl;
  // A rectangle without area cannot be sensed, so a running drag is ended here and the caller
  // still gets its drag_stop.
  if (rect.width() <= 0 || rect.height() <= 0) {
    if (dragging) g.drag_stop = true;
    dragging = false;
    return g;
  }
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  ImGui::ItemSize(ImVec2(0, 0));
  // ImGui skips an item out of view unless it is the active one, so a held drag goes on after its
  // rectangle is scrolled away.
  if (!ImGui::ItemAdd(bb, gid)) return g;
  bool hovered = false, held = false;
  const bool released =
      ImGui::ButtonBehavior(bb, gid, &hovered, &held,
                            ImGuiButtonFlags_PressedOnClickRelease | ImGuiButtonFlags_PressedOnClick |
                                ImGuiButtonFlags_MouseButtonLeft);
  (void)released;
  g.hovered = hovered;
  g.held = held;
  g.pressed = held && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  g.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  g.secondary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Right);
  // The drag starts only past ImGui's threshold, some way from where the button went down; callers
  // that need the origin read `press`.
  if (held && !dragging && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
    dragging = true;
    g.drag_start = true;
  }
  if (dragging && !held) {
    dragging = false;
    // On the release frame the active item is already cleared, so last frame's id tells whether
    // this rectangle held the button. Being the else branch, it keeps the release that ends a drag
    // from counting as a click too.
    g.drag_stop = true;
  } else if (!held && !dragging && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && hovered &&
             ImGui::GetActiveID() == 0 && GImGui->ActiveIdPreviousFrame == gid) {
    g.clicked = true;
  }
  return g;
}

}  // namespace app::editors
