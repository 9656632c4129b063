#include "app/kit/widgets/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/kit/views/context_states.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "panels/fonts.h"

namespace app::widgets {
namespace {

using panels::theme::Color;
namespace theme = panels::theme;

// A field on its way to the keyboard focus: the frame it was asked in, its id and the
// characters typed since, held for it. Kept by the window's toolkit context.
struct Opening {
  ImGuiID id = 0;
  int frame = -1;
  ImVector<ImWchar> held;
};
Opening& opening() { return ::app::views::context_states().of<Opening>(); }

// Frames a field may take to get the focus before what it held is let go.
constexpr int k_opening_frames = 8;

}  // namespace

ImDrawList* painter() { return ImGui::GetWindowDrawList(); }

bool field_opening() {
  const Opening& o = opening();
  return o.id != 0 && ImGui::GetFrameCount() - o.frame <= k_opening_frames;
}

std::optional<bool> inline_name_field(std::string_view id, panels::Rect rect, std::string& text,
                                      bool& focus_given) {
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushItemWidth(rect.width());
  const std::string label = "##" + std::string(id);
  const ImGuiID gid = ImGui::GetID(label.c_str());
  if (!focus_given) {
    ImGui::SetKeyboardFocusHere();
    focus_given = true;
    opening() = Opening{gid, ImGui::GetFrameCount(), {}};
  }
  ImGuiContext& g = *GImGui;
  ImGuiIO& io = ImGui::GetIO();
  Opening& pending = opening();
  if (pending.id == gid) {
    if (g.ActiveId == gid && !g.ActiveIdIsJustActivated) {
      // The field types from this frame on: what it held goes first.
      ImVector<ImWchar> typed = io.InputQueueCharacters;
      io.InputQueueCharacters = pending.held;
      for (const ImWchar c : typed) io.InputQueueCharacters.push_back(c);
      pending = {};
    } else if (field_opening()) {
      for (const ImWchar c : io.InputQueueCharacters) pending.held.push_back(c);
      io.InputQueueCharacters.resize(0);
    } else {
      pending = {};
    }
  }
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  if (ImGui::InputText(label.c_str(), buf, sizeof buf)) text = buf;
  ImGui::PopItemWidth();
  if (!ImGui::IsItemDeactivated()) return std::nullopt;
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
}

Response sense(std::string_view id, panels::Rect rect) {
  Response r;
  r.rect = rect;
  if (rect.width() <= 0 || rect.height() <= 0) return r;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  if (!ImGui::ItemAdd(bb, gid)) return r;
  bool hovered = false, held = false;
  r.clicked = ImGui::ButtonBehavior(bb, gid, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
  r.hovered = hovered;
  r.held = held;
  const ImGuiContext& g = *GImGui;
  r.focused = g.NavId == gid && g.NavWindow == window && !g.NavDisableHighlight;
  r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (held) {
    r.dragging = true;
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    r.drag_delta = {d.x, d.y};
  }
  return r;
}

Response hover_area(std::string_view id, panels::Rect rect) {
  Response r;
  r.rect = rect;
  if (rect.width() <= 0 || rect.height() <= 0) return r;
  const ImGuiID gid = ImGui::GetCurrentWindow()->GetID(id.data(), id.data() + id.size());
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  // Kept out of keyboard navigation: it has nothing to press.
  if (!ImGui::ItemAdd(bb, gid, nullptr, ImGuiItemFlags_NoNav)) return r;
  r.hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
  return r;
}

void hover_text(const Response& r, std::string_view text) {
  if (r.hovered) tooltip_beside(r.rect, text);
}

namespace {

// Pushes the look's margins, frame and fill for the popup window begun next.
struct PopupLook {
  PopupLook() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(k_popup_margin_x, k_popup_margin_y));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 4.0f);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, col(theme::k_bar));
    ImGui::PushStyleColor(ImGuiCol_Border, col(theme::k_line));
  }
  ~PopupLook() {
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
  }
  PopupLook(const PopupLook&) = delete;
  PopupLook& operator=(const PopupLook&) = delete;
};

// The popup window just begun writes at the menu text size.
void popup_text_size() {
  ImGui::SetWindowFontScale(k_popup_text / std::max(ImGui::GetFont()->FontSize, 1.0f));
}

// The wrap width of a hover text: the toolkit keeps a tooltip inside the window only when it
// is narrower than the window, so long texts wrap to a width that always fits.
float tooltip_wrap() {
  const float fit = ImGui::GetIO().DisplaySize.x - 2 * ImGui::GetStyle().DisplaySafeAreaPadding.x -
                    2 * k_popup_margin_x - 8;
  return std::clamp(fit, 40.0f, 360.0f);
}

void tooltip_text(std::string_view text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + tooltip_wrap());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

}  // namespace

// Begins a popup window (`begin` answers whether it is open) in the look.
template <class Begin>
bool in_look(Begin begin) {
  bool open = false;
  {
    const PopupLook look;
    open = begin();
  }
  if (open) popup_text_size();
  return open;
}

bool begin_popup(const char* id, int window_flags) {
  return in_look([&] { return ImGui::BeginPopup(id, window_flags); });
}

bool begin_menu(const char* label, bool enabled) {
  return in_look([&] { return ImGui::BeginMenu(label, enabled); });
}

void begin_tooltip() {
  in_look([] {
    ImGui::BeginTooltip();
    return true;
  });
}

void tooltip(std::string_view text) {
  if (text.empty()) return;
  begin_tooltip();
  tooltip_text(text);
  ImGui::EndTooltip();
}

panels::Vec2 tooltip_place(panels::Rect rect, panels::Vec2 size, panels::Vec2 display) {
  constexpr float k_gap = 4, k_edge = 4;
  const float x = std::clamp(rect.left, k_edge, std::max(k_edge, display.x - size.x - k_edge));
  float y = rect.bottom + k_gap;
  if (y + size.y > display.y - k_edge) y = std::max(k_edge, rect.top - k_gap - size.y);
  return {x, y};
}

void tooltip_beside(panels::Rect rect, std::string_view text) {
  if (text.empty()) return;
  const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(k_popup_text, FLT_MAX, tooltip_wrap(), text.data(),
                                                        text.data() + text.size());
  const panels::Vec2 size{extent.x + 2 * k_popup_margin_x + 2, extent.y + 2 * k_popup_margin_y + 2};
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const panels::Vec2 at = tooltip_place(rect, size, {display.x, display.y});
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  begin_tooltip();
  tooltip_text(text);
  ImGui::EndTooltip();
}

void paint_pill(const Response& r, bool active, Color accent) {
  Color bg = active ? theme::mix(theme::k_button_base, accent, 0.28f)
                    : (r.hovered ? theme::k_chip_hover : theme::k_chip);
  if (r.held) bg = theme::darken(bg, 0.2f);
  const Color border = active ? theme::mix(theme::k_line, accent, 0.6f) : theme::k_line;
  ImDrawList* p = painter();
  p->AddRectFilled(ImVec2(r.rect.left, r.rect.top), ImVec2(r.rect.right, r.rect.bottom), col(bg), 3.0f);
  hairline_outline(p, r.rect, col(border), 3.0f);
}

void paint_focus_ring(const Response& r) {
  if (!r.focused) return;
  constexpr Color k_ring = theme::rgb(0xe3, 0xa5, 0x45, 191);
  constexpr float k_gap = 1.5f, k_width = 1.5f, k_radius = 4;
  // The stroke lies wholly outside the grown rectangle: its path runs half a stroke further
  // out, its corners rounded so that the stroke's inner edge keeps the radius of 4. The path is
  // given as it is (AddRect would move it half a pixel inward).
  const float out = k_gap + k_width / 2;
  const panels::Rect& b = r.rect;
  ImDrawList* p = painter();
  p->PathRect(ImVec2(b.left - out, b.top - out), ImVec2(b.right + out, b.bottom + out),
              k_radius + k_width / 2);
  p->PathStroke(col(k_ring), ImDrawFlags_Closed, k_width);
}

namespace {

// A chip's identity in its area: the key under the chip salt, apart from other controls' keys.
std::string chip_id(std::string_view key) { return "chip" + std::string(key); }

}  // namespace

void paint_chip(const Response& r, std::string_view label, bool active, Color accent) {
  const Color base = r.hovered ? theme::k_chip_hover : theme::k_chip;
  Color fill = active ? (r.hovered ? theme::lighten(accent, 0.12f) : accent) : base;
  if (r.held) fill = theme::darken(active ? accent : base, 0.2f);
  ImDrawList* p = painter();
  const panels::Rect& b = r.rect;
  p->AddRectFilled(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), col(fill), 2.0f);
  if (!active) hairline_outline(p, b, col(theme::k_line), 2.0f);
  paint_focus_ring(r);
  const Color text = active ? k_on_accent : (r.hovered ? theme::k_text : theme::k_text_dim);
  panels::widgets::paint_text(p, panels::widgets::k_center, label, text, b.center(),
                              std::clamp(0.62f * b.height(), 9.0f, 11.0f));
}

Response chip(std::string_view id, panels::Rect rect, std::string_view label, bool selected) {
  Response r = sense(chip_id(id), rect);
  const float radius = std::min(std::floor(rect.height() * 0.5f), 255.0f);
  ImDrawList* p = painter();
  Color text = theme::k_accent;
  if (selected) {
    p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), col(k_chip_selected_fill),
                     radius);
    hairline_outline(p, rect, col(k_chip_selected_outline), radius);
  } else {
    p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                     col(r.hovered ? theme::k_chip_hover : theme::k_chip), radius);
    text = r.hovered ? theme::k_text : theme::k_text_dim;
  }
  panels::widgets::paint_text(p, panels::widgets::k_center, label, text, rect.center(), 11.0f);
  return r;
}

Response chip(std::string_view id, panels::Rect rect, std::string_view label, bool selected, Color accent) {
  Response r = sense(chip_id(id), rect);
  paint_chip(r, label, selected, accent);
  return r;
}

float tag_pill_width(std::string_view text) {
  return std::max(panels::widgets::text_width(text, 10.5f) + 9.0f, 18.0f);
}

panels::Rect tag_pill(panels::Vec2 at, std::string_view text, bool highlighted, bool right_anchored) {
  const float w = tag_pill_width(text);
  const float left = right_anchored ? at.x - w : at.x;
  const panels::Rect r{left, at.y - 8.5f, left + w, at.y + 8.5f};
  // Painted on whole pixels, 17 rows tall, so the 1-point outline and foot are one pixel wide.
  const ImVec2 a(hairline_at(r.left), hairline_at(r.top)), b(hairline_at(r.right), a.y + 17);
  ImDrawList* p = painter();
  p->AddRectFilled(a, b, col(highlighted ? theme::k_chip_hover : theme::k_chip), 3.0f);
  p->AddRect(a, b, col(theme::k_line), 3.0f);
  // The cap's foot: a faint dark line on the row above the outline's, lifting it off the row.
  p->AddLine(ImVec2(a.x + 2, b.y - 2), ImVec2(b.x - 2, b.y - 2), col(theme::rgb(0, 0, 0, 90)));
  panels::widgets::paint_text(p, panels::widgets::k_center, text,
                              highlighted ? theme::k_text : theme::k_text_dim, {r.center().x, at.y - 0.5f},
                              10.5f);
  return r;
}

float key_caps(const std::vector<std::string>& caps, float right, float y) {
  float x = right + 3;
  for (auto it = caps.rbegin(); it != caps.rend(); ++it) x = tag_pill({x - 3, y}, *it, false, true).left;
  return std::min(x, right);
}

float menu_item_height(std::string_view detail) noexcept { return detail.empty() ? 26.0f : 40.0f; }

bool menu_item(std::string_view id, int icon, std::string_view label, std::string_view detail,
               const std::vector<std::string>& tags, bool enabled) {
  const bool has_icon = icon >= 0 && icon < k_icon_count;
  const float text_x = has_icon ? 32.0f : 8.0f;
  // A row never cuts its own texts: it is as wide as its label or detail line and its caps need.
  float caps_w = 0;
  for (const std::string& t : tags) caps_w += tag_pill_width(t) + 3;
  const float needed =
      text_x +
      std::max(panels::widgets::text_width(label, 12.0f), panels::widgets::text_width(detail, 10.5f)) +
      (tags.empty() ? 8.0f : 12.0f + caps_w + 3);
  const float w = std::max({ImGui::GetContentRegionAvail().x, k_menu_item_min_width, needed});
  const float h = menu_item_height(detail);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const panels::Rect rect{at.x, at.y, at.x + w, at.y + h};
  ImGui::Dummy(ImVec2(w, h));
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  Response r = sense(id, rect);
  if (!enabled) r.clicked = r.held = false;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h + 1));
  ImGui::Dummy(ImVec2(w, 0));
  ImDrawList* p = painter();
  const bool lit = enabled && r.hovered;
  if (lit)
    p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), col(theme::k_chip_hover),
                     3);
  const Color disabled = theme::rgb(0x4a, 0x4f, 0x57);
  if (has_icon)
    paint_icon(p, icon, {rect.left + 8, rect.top + 5, rect.left + 24, rect.top + 21},
               enabled ? theme::k_text_dim : disabled);
  const float tx = rect.left + text_x;
  panels::widgets::paint_text(p, panels::widgets::k_left_center, label,
                              !enabled ? disabled : (lit ? theme::rgb(255, 255, 255) : theme::k_text),
                              {tx, rect.top + 13}, 12.0f);
  if (!detail.empty())
    panels::widgets::paint_text(p, panels::widgets::k_left_center, detail, theme::k_text_faint,
                                {tx, rect.top + 29}, 10.5f);
  key_caps(tags, rect.right - 6, rect.top + 13);
  if (r.clicked) ImGui::CloseCurrentPopup();
  return r.clicked;
}

void menu_separator() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A row whose texts and keys need more than 300 points widens the menu; the line spans it as
  // the rows do.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 300.0f);
  painter()->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(at.x + w, at.y + 4), col(theme::k_divider));
  ImGui::Dummy(ImVec2(300, 7));
}

}  // namespace app::widgets
