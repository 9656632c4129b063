/*
 * Draws the parts that device panels share and turns a panel's context into plain values such as
 * its accent, tap pointer, parameters and tempo. The gradient fills write vertices and indices
 * straight into the draw list, so the counts they reserve must equal what they write. The text
 * helpers measure with the same widget functions that draw, which lets them shorten or align a
 * text before it is painted. The segment picker and the drop-down draw themselves, read the
 * pointer and return this frame's choice; storing it is left to the caller. The code holds no
 * state between frames, and an open list is remembered by ImGui under its popup name.
 */
#include "app/features/inspector/panels/panel_kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::inspector::panels::kit {

Color accent_of(const PanelCtx& ctx, Color own) { return ctx.device.bypass ? k_caption : own; }

// Both the pointer in the context and the tap it refers to may be null, so each is tested. The
// result does not own the tap.
const dsp::tap::FxTap* tap_of(const PanelCtx& ctx) { return ctx.tap && *ctx.tap ? ctx.tap->get() : nullptr; }

bool is_live(const PanelCtx& ctx) { return ctx.snapshot.transport.playing && !ctx.device.bypass; }

void graph_frame(ImDrawList* p, Rect r) {
  // On whole pixels wherever the panel's layout puts the graph.
  ::app::widgets::hairline_outline(p, r, col(theme::k_line), 4);
  ::app::widgets::hairline_outline(p, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1},
                                   col(theme::rgb(0x26, 0x29, 0x2e)), 5);
}

void graph_fill(ImDrawList* p, Rect r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(k_box), 4);
}

void graph_header_rule(ImDrawList* p, Rect r) {
  const float y = hairline_at(r.top + 20);  // the pixel row centred at top + 20.5
  p->AddLine(ImVec2(r.left, y), ImVec2(r.right, y), col(k_grid));
}

// The points are copied because ImGui takes its own vector type. Flags of 0 leave the line open,
// and a list of fewer than two points draws nothing.
void polyline(ImDrawList* p, const std::vector<Vec2>& pts, ImU32 c, float width) {
  std::vector<ImVec2> v;
  v.reserve(pts.size());
  for (Vec2 q : pts) v.push_back(ImVec2(q.x, q.y));
  p->AddPolyline(v.data(), static_cast<int>(v.size()), c, 0, width);
}

// Each pair of neighbouring points gets a quad with four vertices of its own, so 10 points make 9
// quads with 36 vertices and 54 indices. An empty list or a single point draws nothing.
void fill_under(ImDrawList* p, const std::vector<Vec2>& pts, float bottom, ImU32 top_c, ImU32 bottom_c) {
  // The white pixel of the font texture lets the vertex colours show unchanged without a switch of
  // texture.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Vec2 a = pts[i - 1], b = pts[i];
    // Reserve first, then read the current index: reserving may start a new vertex range and reset
    // that index, and each vertex written moves it on.
    p->PrimReserve(6, 4);
    const auto idx = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
    p->PrimWriteVtx(ImVec2(a.x, a.y), uv, top_c);
    p->PrimWriteVtx(ImVec2(b.x, b.y), uv, top_c);
    p->PrimWriteVtx(ImVec2(b.x, bottom), uv, bottom_c);
    p->PrimWriteVtx(ImVec2(a.x, bottom), uv, bottom_c);
    // Two triangles, 0-1-2 and 0-2-3, over the corners written in order around the quad.
    p->PrimWriteIdx(idx);
    p->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 1));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
    p->PrimWriteIdx(idx);
    p->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 3));
  }
}

namespace {

// One strip of quads between two rows of n points, a vertex of its own colour at each point;
// neighbouring quads share their point pairs (two vertices a point), which keeps a graph of
// many filled curves well inside one draw list's vertex budget.
template <class Upper, class Lower>
void paint_strip(ImDrawList* p, std::size_t n, Upper upper, Lower lower) {
  // With n = 0 the unsigned n - 1 below would wrap to a huge count, and a single point spans no
  // area.
  if (n < 2) return;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // 100 points take 200 vertices and 594 indices, where separate quads would take 396 vertices.
  // The whole strip is reserved at once, so its indices all count from one base.
  p->PrimReserve(static_cast<int>(6 * (n - 1)), static_cast<int>(2 * n));
  const auto base = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [a, ca] = upper(i);
    const auto [b, cb] = lower(i);
    p->PrimWriteVtx(ImVec2(a.x, a.y), uv, ca);
    p->PrimWriteVtx(ImVec2(b.x, b.y), uv, cb);
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Point i owns vertices 2i (upper) and 2i + 1 (lower). The offsets form the triangles 0-2-3
    // and 0-3-1, so the quad after point 1 uses vertices 2, 4, 5 and 2, 5, 3.
    const auto k = static_cast<ImDrawIdx>(base + 2 * i);
    for (int d : {0, 2, 3, 0, 3, 1}) p->PrimWriteIdx(static_cast<ImDrawIdx>(k + d));
  }
}

}  // namespace

void fill_under(ImDrawList* p, std::span<const Vec2> pts, float bottom, std::span<const ImU32> top_c,
                ImU32 bottom_c) {
  // The strip ends with the shorter of the two spans, so neither is read past its end.
  paint_strip(
      p, std::min(pts.size(), top_c.size()), [&](std::size_t i) { return std::pair(pts[i], top_c[i]); },
      [&](std::size_t i) {
        return std::pair(Vec2{pts[i].x, bottom}, bottom_c);
      });
}

void fill_between(ImDrawList* p, std::span<const Vec2> a, std::span<const Vec2> b, ImU32 ca, ImU32 cb) {
  // Points are paired by index, not by x, so both curves should be sampled at the same places.
  // Extra points of the longer one are ignored.
  paint_strip(
      p, std::min(a.size(), b.size()), [&](std::size_t i) { return std::pair(a[i], ca); },
      [&](std::size_t i) { return std::pair(b[i], cb); });
}

// Stops at the shorter span and leaves any further entries of `values` untouched. If a name occurs
// twice, the map keeps the later reading.
dsp::ParamMap param_values(const PanelCtx& ctx, std::span<const char* const> names,
                           std::span<double> values) {
  dsp::ParamMap params;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    values[i] = param_value(ctx, names[i]);
    params.insert_or_assign(names[i], values[i]);
  }
  return params;
}

double tempo_now(const PanelCtx& ctx) {
  // The floor keeps the result fit for dividing by: a beat lasts at most 60 / 20 = 3 seconds.
  return std::max(::tempo::map_of(ctx.snapshot.project).bpm_at_sec(ctx.snapshot.transport.position), 20.0);
}

std::string upper(std::string_view s) { return util::ascii_upper(s); }

namespace {

// `text` cut with "…" until `width_of` says it fits `width` (whole characters).
template <class Width>
std::string cut_to_width(std::string text, float width, const Width& width_of) {
  // A text that fits comes back unchanged, without the ellipsis.
  if (width_of(text) <= width) return text;
  // Each pass removes one whole character: first its trailing UTF-8 continuation bytes (10xxxxxx),
  // then the lead byte. For "é", stored as C3 A9, A9 goes first and C3 second, so no half
  // character is left before the ellipsis.
  while (!text.empty()) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The text can already be empty here if it held nothing but continuation bytes.
    if (!text.empty()) text.pop_back();
    if (width_of(text + "…") <= width) return text + "…";
  }
  // Reached when even the ellipsis alone is too wide, so the result can exceed `width`;
  // text_ellipsized still clips what it draws.
  return "…";
}

}  // namespace

std::string ellipsized(std::string text, float size, theme::Face face, float width) {
  return cut_to_width(std::move(text), width,
                      [&](const std::string& t) { return ::panels::widgets::text_width(t, size, face); });
}

std::string ellipsized(std::string text, float size, int weight, float width) {
  return cut_to_width(std::move(text), width, [&](const std::string& t) {
    // A null draw list makes this call measure only, so the position and colour passed do not
    // matter.
    return ::panels::widgets::paint_text(nullptr, ::panels::widgets::k_left_center, t, theme::Color{}, {0, 0},
                                         size, weight)
        .width();
  });
}

void text_ellipsized(ImDrawList* p, Rect r, std::string_view text, Color color, float size) {
  ::panels::widgets::text_clipped(p, r, ellipsized(std::string(text), size, theme::Face::regular, r.width()),
                                  color, size);
}

Rect spaced_text(ImDrawList* p, std::uint16_t align, std::string_view text, Color color, Vec2 at, float size,
                 float spacing, theme::Face face) {
  namespace pw = ::panels::widgets;
  // Whole UTF-8 characters, so that a spaced "…" stays one glyph.
  std::vector<std::string_view> glyphs;
  // The pieces are views into `text`, so nothing is copied. Each takes at least one byte, which
  // keeps the loop moving even on malformed UTF-8.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    glyphs.push_back(text.substr(i, n));
    i += n;
  }
  // Spacing counts between characters but not after the last: four glyphs 6 wide with a spacing of
  // 2 make 30, not 32. Centred and right-aligned text would otherwise sit too far left.
  float width = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    width += pw::text_width(glyphs[i], size, face) + (i + 1 < glyphs.size() ? spacing : 0);
  // The height comes from a fixed sample, so it does not change with the letters shown, and an
  // empty text still has one.
  const float height = pw::paint_text(nullptr, pw::k_left_top, "Ag", color, {0, 0}, size, face).height();
  // The low byte of `align` sets the horizontal side and the high byte the vertical one; 0 puts
  // the start at `at`, 1 the centre and anything else the end. 0x0102 thus ends the text at at.x
  // and centres it on at.y.
  const int h = align & 0xff, v = align >> 8;
  const float left = h == 0 ? at.x : h == 1 ? at.x - width / 2 : at.x - width;
  const float top = v == 0 ? at.y : v == 1 ? at.y - height / 2 : at.y - height;
  if (p != nullptr) {
    float x = left;
    for (std::string_view g : glyphs) {
      pw::paint_text(p, pw::k_left_top, g, color, {x, top}, size, face);
      x += pw::text_width(g, size, face) + spacing;
    }
  }
  return {left, top, left + width, top + height};
}

void freq_axis(ImDrawList* p, Rect r, const FreqAxis& axis) {
  const std::vector<FreqLine> lines = freq_lines(r, axis);
  // Every line first, so that no line crosses a number drawn before it.
  for (const FreqLine& line : lines)
    // The line's x is a pixel centre; AddLine adds the half pixel itself.
    p->AddLine(ImVec2(line.x - 0.5f, r.top), ImVec2(line.x - 0.5f, r.bottom),
               col(line.decade ? k_grid : k_grid_dim));
  // A line with an empty label stays a bare line.
  for (const FreqLine& line : lines)
    if (!line.label.empty())
      ::panels::widgets::paint_text(p, ::panels::widgets::k_left_center, line.label,
                                    line.decade ? k_value : k_caption, {line.x + 3, r.bottom - 7}, 8.5f,
                                    theme::Face::mono);
}

std::optional<std::size_t> segment_picker(std::string_view id, Rect rect, std::span<const std::string> labels,
                                          std::optional<std::size_t> selected, Color accent) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), col(theme::k_window), 3);
  // The lower bound of 1 avoids a division by zero; without labels only the empty box is drawn.
  const float w = rect.width() / static_cast<float>(std::max<std::size_t>(labels.size(), 1));
  const float size = ::app::widgets::choice_pill_text_size(rect.height());
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const float l = rect.left + w * static_cast<float>(i);
    const Rect seg{l, rect.top, l + w, rect.bottom};
    // The index identifies the segment, so two equal labels do not clash.
    const Control c = sense_control(id, "", std::to_string(i), seg);
    const bool on = selected && *selected == i;
    const ImVec2 a(seg.left + 1, seg.top + 1), b(seg.right - 1, seg.bottom - 1);
    if (on) {
      p->AddRectFilled(a, b, col(theme::mix(theme::k_button_base, accent, 0.3f)), 2);
      // The segments share the picker's width: their edges may fall between pixels.
      ::app::widgets::hairline_outline(p, {a.x, a.y, b.x, b.y}, col(theme::mix(theme::k_line, accent, 0.65f)),
                                       2);
    } else if (c.hovered) {
      p->AddRectFilled(a, b, col(theme::k_chip), 2);
    }
    const Color text = on ? theme::lighten(accent, 0.35f) : c.hovered ? theme::k_text : k_value;
    ::panels::widgets::paint_text(p, ::panels::widgets::k_center, labels[i], text, seg.center(), size);
    // Clicking the lit segment reports nothing. The highlight moves once the caller passes the new
    // index as `selected`.
    if (c.clicked && !on) clicked = i;
  }
  ::app::widgets::hairline_outline(p, rect, col(theme::k_line), 3);
  return clicked;
}

// Example: a box from 500 to 520 in a window 600 tall leaves 600 - 522 - 4 = 74 points below and
// 500 - 2 - 4 = 494 above. A list 200 high therefore opens upward with its bottom edge at 498 and
// max_h = 200.
ListPlace list_place(Rect anchor, float list_h, float row, float screen_h) noexcept {
  constexpr float k_gap = 2, k_margin = 4;
  const float below = screen_h - (anchor.bottom + k_gap) - k_margin, above = anchor.top - k_gap - k_margin;
  ListPlace place;
  // If the list fits on neither side, the roomier one wins, and a tie goes below.
  place.above = list_h > below && above > below;
  place.y = place.above ? anchor.top - k_gap : anchor.bottom + k_gap;
  // The three-row minimum is applied last, so in a very low window the list may be taller than its
  // room.
  place.max_h = std::max(std::min(list_h, place.above ? above : below), row * 3);
  return place;
}

// A click on the box opens a popup that stays open over later frames, so this has to be called
// every frame while the list is up; a pick is returned in the frame it happens.
std::optional<std::size_t> dropdown(std::string_view id, Rect rect, std::span<const std::string> items,
                                    std::size_t current, Color accent, bool shown_too,
                                    std::string_view past_end) {
  // A box without area returns before the popup code, so its list is not shown either.
  if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
  const Control c = sense_control("dropdown", id, "", rect);
  // The id gives each box a popup of its own. ImGui resolves the name against the current ID
  // stack, so opening, testing and beginning the popup must happen at the same level.
  const std::string popup = fmt::format("dropdown_list\x1f{}", id);
  if (c.clicked) ImGui::OpenPopup(popup.c_str());
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Tested after the click has been handled, so the box already looks open in that frame.
  const bool open = ImGui::IsPopupOpen(popup.c_str());
  p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                   col(c.hovered || open ? theme::k_chip_hover : theme::k_chip), 3);
  ::app::widgets::hairline_outline(p, rect,
                                   col(open ? theme::mix(theme::k_line, accent, 0.65f) : theme::k_line), 3);
  // The chosen item's text (`past_end` when the index is past the items) at 11 points, a little
  // smaller (down to 9 points) where it would be cut.
  const std::string_view shown = current < items.size() ? std::string_view(items[current]) : past_end;
  // Shrinks in half-point steps, at most four of them. The 21 points taken off are the 7 and 14 of
  // padding in the clip rectangle below, so a box 100 wide leaves 79 for the text.
  float size = 11.0f;
  const float room = rect.width() - 21;
  while (size > 9 && ::panels::widgets::text_width(shown, size) > room) size = std::max(size - 0.5f, 9.0f);
  ::panels::widgets::text_clipped(p, {rect.left + 7, rect.top, rect.right - 14, rect.bottom}, shown,
                                  theme::k_text, size);
  // The small down triangle at the right end.
  const float cx = rect.right - 9, cy = rect.center().y;
  p->AddTriangleFilled(ImVec2(cx - 3, cy - 1.5f), ImVec2(cx + 3, cy - 1.5f), ImVec2(cx, cy + 2.5f),
                       col(k_value));
  std::optional<std::size_t> picked;
  const float row = ImGui::GetTextLineHeightWithSpacing();
  // The window padding counts twice, top and bottom: ten rows of 17 with a padding of 8 need 186.
  const float list_h = row * static_cast<float>(items.size()) + ImGui::GetStyle().WindowPadding.y * 2;
  const ListPlace place = list_place(rect, list_h, row, ImGui::GetIO().DisplaySize.y);
  // Position and size limits apply to the next window begun, so they come before BeginPopup. A
  // vertical pivot of 1 makes place.y the list's bottom edge, which lets it grow upward.
  ImGui::SetNextWindowPos(ImVec2(rect.left, place.y), ImGuiCond_Always, ImVec2(0, place.above ? 1.0f : 0.0f));
  // The list is at least as wide as the box and may widen for long items; only its height is
  // limited.
  ImGui::SetNextWindowSizeConstraints(ImVec2(rect.width(), 0), ImVec2(FLT_MAX, place.max_h));
  if (ImGui::BeginPopup(popup.c_str())) {
    ::panels::widgets::dropdown_options(items, current, picked);
    // EndPopup belongs inside the branch, as ImGui allows it only after BeginPopup has returned
    // true.
    ImGui::EndPopup();
  }
  // The option already shown changes nothing, unless the caller writes it anyway.
  if (picked == current && !shown_too) picked.reset();
  return picked;
}

}  // namespace app::inspector::panels::kit
