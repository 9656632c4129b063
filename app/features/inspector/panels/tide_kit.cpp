/*
 * Holds the controls and painters shared by the Tide panels. A control function senses the mouse
 * over its rectangle, paints itself, and either sends the change or returns the click to its
 * caller. Parameters are addressed by row: row_value reads one, set_param_row writes one, and
 * send_mods sends modulation connections. Pictures take a separate path: strokes are added to a
 * list, StackPictureCache turns the list into a triangle mesh and keeps it while its content key
 * stays the same, and paint_picture copies the mesh into the draw list, or draws the strokes when
 * there is no mesh.
 */
#include "app/features/inspector/panels/tide_kit.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/features/editors/popup_bodies.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/list_pieces.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "engine/pdc/siphash.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

namespace {

// Knob angles in radians, clockwise on screen because y grows downward: the sweep starts at 135
// degrees (lower left) and spans 270, so position 0.5 points straight up.
constexpr float k_a0 = 2.3561945f, k_span = 4.712389f;

void arc(ImDrawList* p, float cx, float cy, float r, float a0, float a1, int segs, Color c, float w) {
  p->PathClear();
  p->PathArcTo(ImVec2(cx, cy), r, a0, a1, segs);
  p->PathStroke(tcol(c), 0, w);
}

// Null past the end of the table, which lets callers treat an unknown row as nothing to draw or
// write.
const dsp::ParamSpec* spec_of(std::size_t row) {
  return row < dsp::tide::kRows ? &dsp::tide::PARAMS[row] : nullptr;
}

// A click of a tab or segment: the press let go where it was made, not the end of a drag.
bool pressed_not_dragged(const panels::Control& c) {
  return c.clicked && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
}

}  // namespace

Color alpha(Color c, int a) noexcept {
  c.a = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
  return c;
}

// The bytes widen to int, so the difference may be negative: from 200 to 100 at 0.25 gives 175.
// The opacity of c is kept.
Color toward(Color c, Color to, float f) noexcept {
  auto m = [f](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(a + (b - a) * f), 0, 255));
  };
  return theme::rgb(m(c.r, to.r), m(c.g, to.g), m(c.b, to.b), c.a);
}

std::uint32_t tcol(Color c) noexcept { return theme::packed(c); }

namespace {

// The shapes tessellated by the toolkit at the current display scale, as one mesh; false when
// they need more vertices than one shape can index.
bool tessellate(const Picture& shapes, PictureMesh& mesh) {
  // A draw list of its own, outside any window, so it needs a command, a texture and a clip
  // rectangle before shapes can go in. The font texture is the one that the stored texture
  // coordinates refer to.
  ImDrawList scratch(ImGui::GetDrawListSharedData());
  scratch._ResetForNewFrame();
  scratch.PushTextureID(ImGui::GetIO().Fonts->TexID);
  scratch.PushClipRectFullScreen();
  paint_picture(&scratch, shapes);
  // A nonzero vertex offset means the indices start over at a later base. The mesh keeps one flat
  // index list, so such a picture is left to direct drawing.
  for (const ImDrawCmd& cmd : scratch.CmdBuffer)
    if (cmd.VtxOffset != 0) return false;
  mesh.xyuv.clear();
  mesh.colours.clear();
  mesh.indices.assign(scratch.IdxBuffer.begin(), scratch.IdxBuffer.end());
  // Four floats a vertex: x, y, u, v. paint_picture steps through them by 4, with one colour for
  // each group.
  mesh.xyuv.reserve(static_cast<std::size_t>(scratch.VtxBuffer.Size) * 4);
  mesh.colours.reserve(static_cast<std::size_t>(scratch.VtxBuffer.Size));
  for (const ImDrawVert& v : scratch.VtxBuffer) {
    mesh.xyuv.insert(mesh.xyuv.end(), {v.pos.x, v.pos.y, v.uv.x, v.uv.y});
    mesh.colours.push_back(v.col);
  }
  return mesh.colours.size() < (1u << 16);
}

}  // namespace

// Looks up by widget and compares content, so a widget keeps one picture and a changed one
// replaces it. The returned reference holds only until a later call, which may rebuild the entry
// or empty the cache. content must cover what build depends on, or the old picture is returned.
const CachedPicture& StackPictureCache::get(std::uint64_t widget, std::uint64_t content,
                                            const std::function<Picture()>& build) {
  // A change of display scale redraws: the mesh is tessellated for one scale.
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  // Copying the bits is the well-defined way to use a float as an integer key.
  std::uint32_t scale_bits = 0;
  std::memcpy(&scale_bits, &scale, sizeof scale_bits);
  content ^= static_cast<std::uint64_t>(scale_bits) << 17;
  auto it = entries_.find(widget);
  if (it != entries_.end() && it->second.content == content) {
    ++reused_;
    return it->second.picture;
  }
  ++built_;
  // A handful of pictures per panel; a long session of devices must not grow it without end.
  if (entries_.size() > 160) {
    entries_.clear();
    // clear() leaves the old iterator dangling; end() sends the next line down the insert path.
    it = entries_.end();
  }
  if (it == entries_.end()) it = entries_.emplace(widget, Entry{}).first;
  it->second.content = content;
  CachedPicture& out = it->second.picture;
  out.shapes = build();
  out.meshed = tessellate(out.shapes, out.mesh);
  return out;
}

void paint_picture(ImDrawList* p, const CachedPicture& picture) {
  if (!picture.meshed) {
    paint_picture(p, picture.shapes);
    return;
  }
  const PictureMesh& m = picture.mesh;
  const int vertices = static_cast<int>(m.colours.size()), indices = static_cast<int>(m.indices.size());
  if (vertices == 0 || indices == 0) return;
  // The counts must match the writes below exactly, since this call grows the buffers by that
  // much.
  p->PrimReserve(indices, vertices);
  // Read after PrimReserve, which may begin a new vertex range and restart the count, and before
  // the writes, which advance it. The stored indices count from 0, so each is shifted by this
  // base.
  const auto first = static_cast<std::uint32_t>(p->_VtxCurrentIdx);
  for (int i = 0; i < vertices; ++i) {
    const float* v = &m.xyuv[static_cast<std::size_t>(i) * 4];
    p->PrimWriteVtx(ImVec2(v[0], v[1]), ImVec2(v[2], v[3]), m.colours[static_cast<std::size_t>(i)]);
  }
  for (std::uint32_t index : m.indices) p->PrimWriteIdx(static_cast<ImDrawIdx>(first + index));
}

void push_curve_fill(Picture& picture, const std::vector<Vec2>& points, Color at_curve, Color at_base,
                     float base_y) {
  if (points.size() < 2) return;
  Stroke s;
  s.points = points;
  s.colour = tcol(at_curve);
  // Stored as a strip from the curve down to base_y and not as a polygon, because a curve with
  // dips is not convex.
  s.gradient = true;
  s.base_y = base_y;
  s.base_colour = tcol(at_base);
  picture.push_back(std::move(s));
}

void push_curve_line(Picture& picture, const std::vector<Vec2>& points, Color colour, float width) {
  if (points.size() < 2) return;
  // The halo goes in first so that the line lies over it: four times as wide, at an opacity of 17
  // of 255. A width of 0 or less gives 0, which paint_picture skips.
  picture.push_back({points, tcol(alpha(colour, 17)), width > 0 ? 4 * width : 0, false});
  if (colour.a > 0) picture.push_back({points, tcol(colour), width, false});
}

void paint_picture(ImDrawList* p, const Picture& picture) {
  for (const Stroke& s : picture) {
    if (s.points.size() < 2) continue;
    if (s.gradient) {
      // Two vertices a point (at the curve and at the base), two triangles between neighbours.
      const int n = static_cast<int>(s.points.size());
      // A white texel leaves the vertex colours untinted, so the gradient comes from blending the
      // two colours of each pair.
      const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
      // For three points this is 6 vertices and 12 indices, and the loops below write just as
      // many.
      p->PrimReserve((n - 1) * 6, n * 2);
      const ImDrawIdx first = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
      for (const Vec2 v : s.points) {
        p->PrimWriteVtx(ImVec2(v.x, v.y), uv, s.colour);
        p->PrimWriteVtx(ImVec2(v.x, s.base_y), uv, s.base_colour);
      }
      for (int i = 1; i < n; ++i) {
        const ImDrawIdx a = static_cast<ImDrawIdx>(first + 2 * (i - 1)),
                        b = static_cast<ImDrawIdx>(first + 2 * i);
        p->PrimWriteIdx(a);
        p->PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
        p->PrimWriteIdx(b);
        p->PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
        p->PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
        p->PrimWriteIdx(b);
      }
      continue;
    }
    // Filled shapes also have to pass this test, so they must carry a positive width though the
    // fill itself ignores it.
    if (s.width <= 0) continue;
    // Kept between calls to reuse its memory, and separate for each thread.
    static thread_local std::vector<ImVec2> pts;
    pts.clear();
    for (Vec2 v : s.points) pts.push_back(::app::widgets::v2(v));
    // The fill call expects a convex outline, so closed_fill shapes must be convex.
    if (s.closed_fill)
      p->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), s.colour);
    else
      p->AddPolyline(pts.data(), static_cast<int>(pts.size()), s.colour, 0, s.width);
  }
}

std::uint64_t picture_key(std::string_view label, std::initializer_list<std::uint64_t> values) {
  return picture_key(label, std::span<const std::uint64_t>(values.begin(), values.size()));
}

std::uint64_t picture_key(std::string_view label, std::span<const std::uint64_t> values) {
  // SipHash-1-3 with zero keys over the label, a closing 0xFF byte and each value's eight
  // bytes, little-endian.
  pdc::SipHash13 h;
  h.write_text(label);
  for (std::uint64_t v : values) h.write_u64(v);
  return h.finish();
}

// Hashes in a fixed order: label, whole numbers, floats. No counts are mixed in here, so one label
// should go with one fixed layout of values.
std::uint64_t picture_content(std::string_view label, std::span<const std::uint64_t> whole,
                              std::span<const float> floats) {
  pdc::SipHash13 h;
  h.write_text(label);
  for (std::uint64_t v : whole) h.write_u64(v);
  for (float v : floats) h.write_f32(v);
  return h.finish();
}

// The view points at the table's own name; an unknown row gives an empty one.
std::string_view row_name(std::size_t row) {
  const dsp::ParamSpec* s = spec_of(row);
  return s ? std::string_view(s->name) : std::string_view();
}

double row_value(const panels::PanelCtx& ctx, std::size_t row) {
  const dsp::ParamSpec* s = spec_of(row);
  if (!s) return 0;
  const double v = panels::param_value(ctx, s->name);
  // An old or hand-edited state may hold a value outside the table: draw it clamped.
  return std::isfinite(v) ? std::clamp(v, s->min, s->max) : s->default_value;
}

void set_param_row(const panels::PanelCtx& ctx, std::size_t row, double value) {
  const dsp::ParamSpec* s = spec_of(row);
  if (!s) return;
  Json params = Json::object();
  // JSON has no NaN or infinity, so a value that isn't finite goes out as null. The value is not
  // clamped here.
  params[s->name] = std::isfinite(value) ? Json(value) : Json(nullptr);
  panels::set_param(ctx, std::move(params));
}

bool is_destination(std::size_t row) noexcept {
  for (std::uint16_t d : dsp::tide::destinations())
    if (d == row) return true;
  return false;
}

bool any_button_released() {
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b)
    if (ImGui::IsMouseReleased(b)) return true;
  return false;
}

// Adds up the connections that end at row, in knob position and not in parameter units. lo stays
// at or below 0 and hi at or above 0: a bipolar source at 0.3 and a one-way source at -0.2 give lo
// -0.5 and hi 0.3. The colour is that of the first connection found.
ModRange mod_range(const TideLive& live, std::size_t row) {
  ModRange m;
  for (const dsp::tide::ActiveMod& c : live.mods) {
    if (c.destination != row) continue;
    const float depth = static_cast<float>(c.amount);
    if (!m.found) m.colour = source_colour(c.source);
    m.found = true;
    if (source_is_bipolar(c.source)) {
      m.hi += std::fabs(depth);
      m.lo -= std::fabs(depth);
    } else if (depth > 0) {
      m.hi += depth;
    } else {
      m.lo += depth;
    }
    // A via of 0 means none and counts as 1. via scales the live offset but not lo and hi, so the
    // ring keeps showing the full reach.
    const float via = c.via != 0 && c.via < k_source_count ? live.values[c.via] : 1.0f;
    if (c.source < k_source_count) m.offset += live.values[c.source] * depth * via;
  }
  return m;
}

double modulated_value(const TideLive& live, std::size_t row, double value) {
  const ModRange m = mod_range(live, row);
  // With nothing to add, the value goes back untouched, which avoids rounding from a trip through
  // the position scale.
  if (!m.found || !live.live || m.offset == 0) return value;
  // The offset is added on the position scale and the sum is then turned back into a value; a
  // position of 0.9 with an offset of 0.3 stops at 1.
  const float p = std::clamp(dsp::tide::pos_of_value(row, static_cast<float>(value)) + m.offset, 0.0f, 1.0f);
  return dsp::tide::value_of_pos(row, p);
}

// Places characters one at a time because the toolkit's text call takes no letter spacing. The
// first loop measures and the second draws, and they must step alike or the text drifts from its
// alignment. With a null p it only measures. Returns the box of the text.
Rect caps_text(ImDrawList* p, std::uint16_t align, std::string_view text, Color colour, float x, float y,
               float size, float spacing) {
  ImFont* font = ::panels::theme::font(theme::Face::regular);
  float w = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char* s = text.data() + i;
    unsigned int cp = 0;
    const int n = ImTextCharFromUtf8(&cp, s, text.data() + text.size());
    // At least one byte is taken in each round, so the loop moves on whatever the decoder returns.
    i += static_cast<std::size_t>(std::max(n, 1));
    w += font->CalcTextSizeA(size, FLT_MAX, 0, s, s + std::max(n, 1)).x + spacing;
  }
  // The gap after the last character isn't part of the width; with it, centred text would sit half
  // a gap to the left.
  if (!text.empty()) w -= spacing;
  // The low byte of align is horizontal and the high byte vertical: 1 centres on the point, 2 ends
  // at it, other values start there.
  const int h = align & 0xff, v = align >> 8;
  const float left = h == 1 ? x - w / 2 : h == 2 ? x - w : x;
  const float top = v == 1 ? y - size / 2 : v == 2 ? y - size : y;
  if (p) {
    float cx = left;
    for (std::size_t i = 0; i < text.size();) {
      const char* s = text.data() + i;
      unsigned int cp = 0;
      const int n = std::max(ImTextCharFromUtf8(&cp, s, text.data() + text.size()), 1);
      i += static_cast<std::size_t>(n);
      p->AddText(font, size, ImVec2(cx, top), tcol(colour), s, s + n);
      cx += font->CalcTextSizeA(size, FLT_MAX, 0, s, s + n).x + spacing;
    }
  }
  return {left, top, left + w, top + size};
}

Rect caps_text_fit(ImDrawList* p, std::uint16_t align, std::string_view text, Color colour, float x, float y,
                   float size, float spacing, float room) {
  // Tightens the spacing first and shrinks the letters only if that isn't enough: a width of 100
  // in a room of 80 takes size 8.8 down to 7.04. Shrinking stops at 6.5, so a long text can still
  // run over. A room of 0 or less means no limit.
  if (room > 0) {
    float w = caps_text(nullptr, align, text, colour, x, y, size, spacing).width();
    if (w > room) {
      spacing = std::min(spacing, 0.4f);
      w = caps_text(nullptr, align, text, colour, x, y, size, spacing).width();
    }
    if (w > room) size = std::max(size * room / w, 6.5f);
  }
  return caps_text(p, align, text, colour, x, y, size, spacing);
}

// Paints the frame and heading and returns the area left for content, which starts 28 points below
// the top.
Rect section_box(ImDrawList* p, Rect r, std::string_view number, std::string_view title, Color accent) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(pal::box), 6);
  // The panel lays its boxes out on shares of the body, so the 1-point border and accent line
  // are put on whole pixels.
  ::app::widgets::hairline_outline(p, r, tcol(pal::line), 6);
  const float top = ::app::widgets::hairline_at(r.top);
  p->AddLine(ImVec2(r.left + 6, top), ImVec2(r.right - 6, top), tcol(alpha(accent, 25)));
  // The title starts 8 points after the number's measured right edge, so it follows numbers of
  // different widths.
  float x = r.left + 12;
  if (!number.empty())
    x = caps_text(p, pw::k_left_center, number, alpha(accent, 216), x, r.top + 14, 8.8f, 1.0f).right + 8;
  if (!title.empty()) caps_text(p, pw::k_left_center, title, pal::caption, x, r.top + 14, 8.8f, 1.6f);
  return {r.left + 10, r.top + 28, r.right - 10, r.bottom - 8};
}

void paint_knob(ImDrawList* p, bool active, Color accent, float cx, float cy, float size, float position,
                float origin) {
  const float w = size >= 44 ? 3.0f : 2.0f;
  const float R = size / 2 - 1.5f;
  arc(p, cx, cy, R, k_a0, k_a0 + k_span, 68, active ? pal::line_hot : pal::track, w);
  // The arc covers the stretch between origin and position whichever is larger: position 0.3 with
  // origin 0.5 fills 0.3 to 0.5.
  const float a = k_a0 + std::clamp(std::min(position, origin), 0.0f, 1.0f) * k_span;
  const float b = k_a0 + std::clamp(std::max(position, origin), 0.0f, 1.0f) * k_span;
  if (b - a > 0.015f) {
    // About 0.07 radian a segment, the same fineness as the track: the full sweep of 4.71 gives
    // 68.
    const int segs = std::max(2, static_cast<int>(std::ceil((b - a) / 0.07f)));
    if (size >= 44) arc(p, cx, cy, R, a, b, segs, alpha(accent, 17), 9.6f);
    arc(p, cx, cy, R, a, b, segs, active ? toward(accent, pal::hot, 0.3f) : accent, w);
  }
  const float rb = R - w - (size >= 44 ? 4.0f : 3.0f);
  p->AddCircleFilled(ImVec2(cx, cy), rb, tcol(active ? pal::fill_hot : pal::fill), 32);
  arc(p, cx, cy, rb - 0.5f, 3.6128316f, 5.811947f, 32, alpha(pal::hot, active ? 76 : 40), 1);
  // The pointer starts a quarter of the way out and ends 2 points inside the cap.
  const float ang = k_a0 + std::clamp(position, 0.0f, 1.0f) * k_span;
  const float c = std::cos(ang), s = std::sin(ang);
  p->AddLine(ImVec2(cx + c * rb * 0.25f, cy + s * rb * 0.25f), ImVec2(cx + c * (rb - 2), cy + s * (rb - 2)),
             tcol(active ? pal::hot : pal::text), size >= 44 ? 2.0f : 1.5f);
}

void paint_star(ImDrawList* p, bool filled, Color colour, Vec2 centre, float radius) {
  ImVec2 pts[10];
  for (int i = 0; i < 10; ++i) {
    // Even points are tips and odd ones notches, 36 degrees apart, starting straight up.
    const float r = i % 2 == 0 ? radius : radius * 0.45f;
    const float a = -1.5707964f + static_cast<float>(i) * 0.62831855f;
    pts[i] = ImVec2(centre.x + std::cos(a) * r, centre.y + std::sin(a) * r);
  }
  // A star isn't convex, so the fill is ten triangles around the centre; the modulo joins the last
  // point to the first.
  if (filled) {
    for (int i = 0; i < 10; ++i)
      p->AddTriangleFilled(::app::widgets::v2(centre), pts[i], pts[(i + 1) % 10], tcol(colour));
  } else {
    p->AddPolyline(pts, 10, tcol(colour), ImDrawFlags_Closed, 1);
  }
}

void paint_backdrop(ImDrawList* p, Rect r) {
  const ImU32 top = tcol(theme::rgb(0x09, 0x1a, 0x21)), bottom = tcol(theme::rgb(0x06, 0x11, 0x16));
  p->AddRectFilledMultiColor(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), top, top, bottom, bottom);
}

namespace {

// The knob position (0..1 of the widget's own scale) of Tide curve position `tpos`.
float tide_pos_to_widget_norm(const dsp::ParamSpec& spec, std::size_t row, float tpos) {
  // Goes through the real value, because the modulation scale and the knob's scale may curve
  // differently; the ring then lines up with the pointer.
  return static_cast<float>(
      panels::param::norm_of(spec, dsp::tide::value_of_pos(row, std::clamp(tpos, 0.0f, 1.0f))));
}

}  // namespace

// Returns the value shown this frame, or 0 without drawing when the row has no spec. Input is read
// first, so the painting below uses the value that results from it; edits from the menu are sent
// once the popup has ended.
double mod_knob(TideCtx& t, float cx, float cy, float size, std::size_t row, std::string_view label,
                Color accent, float label_room) {
  const dsp::ParamSpec* spec = units::find_row("tide", row_name(row));
  if (!spec) return 0;
  const panels::PanelCtx& ctx = t.ctx;
  const float half = size / 2 + 3;
  const panels::Control c =
      panels::sense_control("tk", ctx.device.id, spec->name, {cx - half, cy - half, cx + half, cy + half});
  ImGui::GetStateStorage()->SetBool(ImGui::GetID("own_menu") ^ c.id, true);
  const double v = std::clamp(panels::knob_response(ctx, c, spec->name, panels::knob_mapping(*spec)),
                              spec->min, spec->max);
  // A double-click writes only if the stored value differs from the default, so resetting twice
  // doesn't send it again.
  if (c.double_clicked &&
      std::fabs(panels::stored_value(ctx.device, spec->name) - spec->default_value) > 1e-9)
    set_param_row(ctx, row, spec->default_value);
  ImDrawList* p = t.p;
  const bool active = c.hovered || c.held;
  const float pos = static_cast<float>(panels::param::norm_of(*spec, v));
  // When the range crosses zero the arc grows from zero to either side; otherwise it grows from
  // the low end.
  const float origin =
      spec->min < 0 && spec->max > 0 ? static_cast<float>(panels::param::norm_of(*spec, 0)) : 0.0f;
  // The modulation a row receives: its range as a ring, its live offset as a dot.
  const ModRange m = mod_range(t.live, row);
  if (m.found) {
    const float p0 = dsp::tide::pos_of_value(row, static_cast<float>(v));
    // The ends are clamped after the sum, so a wide connection near the top of the range is cut at
    // the end of the sweep.
    const float a = tide_pos_to_widget_norm(*spec, row, p0 + m.lo),
                b = tide_pos_to_widget_norm(*spec, row, p0 + m.hi);
    const float a0 = k_a0 + std::min(a, b) * k_span, a1 = k_a0 + std::max(a, b) * k_span;
    arc(p, cx, cy, size / 2 + 4, a0, a1, std::max(2, static_cast<int>(std::ceil((a1 - a0) / 0.07f))),
        alpha(m.colour, 158), 2.5f);
    if (m.offset != 0 && t.live.live) {
      const float ang = k_a0 + tide_pos_to_widget_norm(*spec, row, p0 + m.offset) * k_span;
      const ImVec2 d(cx + std::cos(ang) * (size / 2 + 4), cy + std::sin(ang) * (size / 2 + 4));
      p->AddCircleFilled(d, 4.5f, tcol(alpha(pal::hot, 45)));
      p->AddCircleFilled(d, 2.4f, tcol(pal::hot));
    }
  }
  paint_knob(p, active, accent, cx, cy, size, pos, origin);
  // A dragged source lands here when released over the knob.
  const bool dest = is_destination(row);
  if (t.source_drag && dest) {
    const ImVec2 mp = ImGui::GetIO().MousePos;
    const bool over =
        mp.x >= c.rect.left && mp.x <= c.rect.right && mp.y >= c.rect.top && mp.y <= c.rect.bottom;
    const Color sc = source_colour(t.source_drag->source);
    p->AddCircle(ImVec2(cx, cy), size / 2 + 7, tcol(alpha(sc, over ? 242 : 102)), 48, over ? 2.0f : 1.0f);
    // The drop counts on the frame the button goes up. A connection that already exists is left
    // alone, which keeps its depth.
    if (over && any_button_released()) {
      const std::size_t src = t.source_drag->source;
      const bool exists =
          std::any_of(t.live.mods.begin(), t.live.mods.end(),
                      [&](const dsp::tide::ActiveMod& a) { return a.source == src && a.destination == row; });
      if (!exists) {
        const std::tuple<std::size_t, std::size_t, double> mod{
            src, row, ::app::editors::new_source_depth(static_cast<std::uint32_t>(src))};
        send_mods(ctx, std::span(&mod, 1));
      }
    }
  }
  // The value under the knob, then the label.
  const bool big = size >= 44;
  const std::string value_text = dsp::tide::patch::text(row, v);
  const float value_y = cy + size / 2 + (big ? 11.0f : 9.0f);
  pw::paint_text(p, pw::k_center, value_text,
                 active                                      ? pal::hot
                 : std::fabs(v - spec->default_value) > 1e-6 ? pal::text
                                                             : pal::dim,
                 {cx, value_y}, big ? 11.0f : 9.5f);
  if (!label.empty())
    caps_text_fit(p, pw::k_center, label, active ? pal::dim : pal::caption, cx,
                  value_y + (big ? 14.0f : 12.5f), 8.8f, 1.6f, label_room);
  // The context menu: the connections the row receives and the sources that could modulate it.
  char popup[32];
  // The control id in the name gives each knob a popup of its own.
  std::snprintf(popup, sizeof popup, "tkmenu%08x", c.id);
  if (c.right_clicked) ImGui::OpenPopup(popup);
  if (::app::widgets::begin_popup(popup)) {
    // Changes are collected while the menu is built and sent after EndPopup, so nothing is sent
    // while the connection list is being walked.
    std::vector<std::tuple<std::size_t, std::size_t, double>> edits;
    const std::optional<std::uint8_t> learn = panels::learn_entries(ctx, spec->name, false);
    ImGui::Separator();
    bool reset = false;
    if (dest) {
      std::vector<::app::editors::ModChange> changes;
      bool any = false;
      for (const dsp::tide::ActiveMod& a : t.live.mods) {
        if (a.destination != row) continue;
        if (!any) ::app::editors::mod_caption("MODULATED BY");
        any = true;
        // The slot number tells the rows apart for the toolkit, whose ids would clash for controls
        // with the same label.
        ImGui::PushID(static_cast<int>(a.slot));
        ::app::editors::mod_row(a.source, a.amount, row, changes);
        ImGui::PopID();
      }
      if (::app::widgets::begin_menu(any ? "Add another source" : "Modulate with")) {
        ::app::editors::mod_source_list(
            [&](std::uint32_t src) {
              return std::any_of(t.live.mods.begin(), t.live.mods.end(), [&](const dsp::tide::ActiveMod& a) {
                return a.source == src && a.destination == row;
              });
            },
            changes);
        ImGui::EndMenu();
      }
      for (const auto& [src, depth] : changes) edits.emplace_back(src, row, depth);
      ImGui::Separator();
    }
    if (ImGui::Selectable("Reset to default")) reset = true;
    ImGui::EndPopup();
    if (learn) panels::knob_action(ctx, spec->name, *learn);
    if (!edits.empty()) send_mods(ctx, edits);
    if (reset) set_param_row(ctx, row, spec->default_value);
  }
  if (c.hovered && !c.held && !t.source_drag) {
    std::string tip = std::string(spec->help) + "\n" + value_text;
    std::string by;
    for (const dsp::tide::ActiveMod& a : t.live.mods)
      if (a.destination == row)
        by += (by.empty() ? "" : ", ") + std::string(source_key(a.source)) + " " +
              dsp::tide::patch::depth_text(row, a.amount);
    if (!by.empty())
      tip += "  \u00b7  modulated by " + by +
             "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset \u00b7 right-click for "
             "modulation";
    else
      tip +=
          "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset \u00b7 right-click to modulate";
    ::app::widgets::tooltip(tip.c_str());
  }
  return v;
}

panels::DragMapping num_field_mapping(double span, bool whole) {
  return [span, whole](double start, Vec2 press, Vec2 now, bool shift) {
    // A full span takes 110 points of travel, or 400 with Shift, and moving up raises the value
    // because y grows downward. It is worked out from the press point and not step by step, so
    // rounding doesn't pile up: with a span of 24, 11 points up adds 2.4, which a whole field
    // starting at 0 rounds to 2.
    const double v = start - (now.y - press.y) / (shift ? 400.0 : 110.0) * span;
    return whole ? std::round(v) : v;
  };
}

double num_field(TideCtx& t, Rect r, std::size_t row) {
  const dsp::ParamSpec* spec = units::find_row("tide", row_name(row));
  if (!spec) return row_value(t.ctx, row);
  const panels::Control c = panels::sense_control("tnum", t.ctx.device.id, spec->name, r);
  // Rows that aren't continuous move in whole numbers and are printed as such.
  const bool whole = dsp::tide::control_kind(row) != dsp::tide::ControlKind::Continuous;
  const panels::DragMapping mapping = num_field_mapping(spec->max - spec->min, whole);
  double v = std::clamp(panels::knob_response(t.ctx, c, spec->name, mapping), spec->min, spec->max);
  if (c.double_clicked) set_param_row(t.ctx, row, spec->default_value);
  const bool hot = c.hovered || c.held;
  t.p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(hot ? pal::fill_hot : pal::well),
                     4);
  ::app::widgets::hairline_outline(t.p, r, tcol(hot ? pal::line_hot : pal::line), 4);
  // Whole steps read +3 / -12, other values their shortest decimal with a sign; near 0 reads "0".
  const std::string text = std::fabs(v) < 0.5 ? std::string("0")
                           : whole            ? fmt::format("{:+d}", static_cast<int>(std::lround(v)))
                                              : fmt::format("{:+}", v);
  pw::paint_text(t.p, pw::k_center, text, text == "0" ? pal::caption : pal::text, r.center(), 10);
  if (c.hovered && !c.held)
    ::app::widgets::tooltip(std::string(spec->help) +
                            "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
  return v;
}

void enum_dropdown(TideCtx& t, Rect r, std::size_t row) {
  const dsp::ParamSpec* spec = spec_of(row);
  if (!spec) return;
  std::vector<std::string> options;
  // Route rows are known by the ending of their name and take this fixed list ahead of the table's
  // names.
  if (std::string_view(spec->name).ends_with("_route")) {
    options = {"Filter 1", "Filter 2", "Both filters", "Direct (no filter)", "Dry (no filter, no FX)"};
  } else if (auto n = dsp::tide::enum_names(row)) {
    options.assign(n->begin(), n->end());
  }
  const long m = std::lround(spec->min);
  // Options count from 0 but values from min, so names below min are dropped: with min 1, value 3
  // is option 2, and picking option 0 writes 1.
  if (m > 0 && static_cast<std::size_t>(m) <= options.size())
    options.erase(options.begin(), options.begin() + m);
  const long sel = std::max(0L, std::lround(row_value(t.ctx, row)) - m);
  const std::string id = fmt::format("tdrop\x1f{}\x1f{}", t.ctx.device.id, row);
  if (auto pick = choice_box(id, r, options, static_cast<std::size_t>(sel), pal::text))
    set_param_row(t.ctx, row, static_cast<double>(m + static_cast<long>(*pick)));
}

// Returns the state from before a click; the new one shows once the parameter has changed.
bool lamp(TideCtx& t, Rect r, std::size_t row, Color colour) {
  const bool on = row_value(t.ctx, row) > 0.5;
  const panels::Control c = panels::sense_control("tlamp", t.ctx.device.id, row_name(row), r);
  const ImVec2 ctr(r.center().x, r.center().y);
  if (on) {
    t.p->AddCircleFilled(ctr, 6.5f, tcol(alpha(colour, 35)));
    t.p->AddCircleFilled(ctr, 3.6f, tcol(colour));
  } else {
    t.p->AddCircle(ctr, 3.6f, tcol(c.hovered ? pal::dim : pal::caption), 16, 1.2f);
  }
  if (c.clicked) set_param_row(t.ctx, row, on ? 0.0 : 1.0);
  if (c.hovered) ::app::widgets::tooltip(on ? "On: click to switch it off" : "Off: click to switch it on");
  return on;
}

void latch(TideCtx& t, Rect r, std::size_t row, std::string_view label, Color colour) {
  const bool on = row_value(t.ctx, row) > 0.5;
  const std::string id = fmt::format("tlatch\x1f{}\x1f{}", t.ctx.device.id, row);
  // caps_toggle keeps no state and just reports the click, so the flip is written here.
  if (caps_toggle(id, r, label, on, colour)) set_param_row(t.ctx, row, on ? 0.0 : 1.0);
  if (ImGui::IsMouseHoveringRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom)))
    if (const dsp::ParamSpec* s = spec_of(row)) ::app::widgets::tooltip(std::string(s->help).c_str());
}

bool caps_toggle(std::string_view id, Rect r, std::string_view label, bool on, Color colour) {
  const panels::Control c = panels::sense_control("tcaps", id, label, r);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                   tcol(on          ? alpha(colour, 40)
                        : c.hovered ? pal::fill_hot
                                    : pal::fill),
                   4);
  ::app::widgets::hairline_outline(p, r, tcol(on ? alpha(colour, 153) : pal::line), 4);
  // In a narrow panel the label closes up (and then shrinks) rather than run past its box.
  caps_text_fit(p, pw::k_center, label,
                on          ? toward(colour, pal::hot, 0.4f)
                : c.hovered ? pal::text
                            : pal::dim,
                r.center().x, r.center().y, 8.8f, 1.2f, r.width() - 6);
  return c.clicked;
}

std::optional<std::size_t> choice_box(std::string_view id, Rect r, std::span<const std::string> options,
                                      std::size_t chosen, Color text_colour) {
  // A box squeezed to nothing gets no control and no list.
  if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
  const panels::Control c = panels::sense_control("tchoice", id, "", r);
  const std::string popup = fmt::format("tchoice_list\x1f{}", id);
  if (c.clicked) ImGui::OpenPopup(popup.c_str());
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                   tcol(c.hovered ? pal::fill_hot : pal::fill), 4);
  ::app::widgets::hairline_outline(p, r, tcol(c.hovered ? pal::line_hot : pal::line), 4);
  // Compares packed colours so that the default text colour is left as it is; other colours are
  // drawn about a third of the way towards it.
  const bool plain = tcol(text_colour) == tcol(pal::text);
  pw::text_clipped(p, {r.left + 7, r.top, r.right - 15, r.bottom},
                   chosen < options.size() ? options[chosen] : "\u2014",
                   plain ? pal::text : toward(text_colour, pal::text, 0.35f), 11);
  const float m = r.center().y;
  const ImVec2 v[3] = {ImVec2(r.right - 11, m - 1.5f), ImVec2(r.right - 8, m + 1.5f),
                       ImVec2(r.right - 5, m - 1.5f)};
  p->AddPolyline(v, 3, tcol(c.hovered ? pal::text : pal::caption), 0, 1);
  std::optional<std::size_t> picked;
  ImGui::SetNextWindowPos(ImVec2(r.left, r.bottom + 2));
  // The list is at least as wide as the box and may grow wider for long options.
  ImGui::SetNextWindowSizeConstraints(ImVec2(r.width(), 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::BeginPopup(popup.c_str())) {
    ::app::views::scrolled_options("options", ::app::views::k_synth_menu_height, options, chosen, picked,
                                   r.width() - ImGui::GetStyle().WindowPadding.x * 2);
    ImGui::EndPopup();
  }
  // The option already shown changes nothing.
  if (picked == chosen) picked.reset();
  return picked;
}

bool chip_button(std::string_view salt, std::string_view device, Rect r, std::string_view label, bool active,
                 std::string_view tip) {
  const ::app::widgets::Response c =
      ::app::widgets::chip(fmt::format("{}\x1f{}", salt, device), r, label, active);
  if (c.hovered && !tip.empty()) ::app::widgets::tooltip(tip);
  return c.clicked;
}

std::optional<std::size_t> tab_strip(std::string_view salt, std::string_view device, Rect r,
                                     std::span<const std::string> labels, std::size_t chosen,
                                     std::span<const float> activity, bool chosen_acts) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The floor of 1 avoids dividing by zero when there are no labels.
  const float P = r.width() / static_cast<float>(std::max<std::size_t>(labels.size(), 1));
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect tab{r.left + i * P, r.top, r.left + (i + 1) * P, r.bottom};
    const panels::Control c = panels::sense_control(salt, device, fmt::format("tab{}", i), tab);
    const float my = (r.top + r.bottom) / 2 - 1;
    const Rect lr = caps_text_fit(p, pw::k_center, labels[i],
                                  i == chosen ? pal::text
                                  : c.hovered ? pal::dim
                                              : pal::caption,
                                  tab.center().x, my, 9.5f, 1.4f, P - 12);
    // activity may be shorter than labels; tabs past its end get no dot.
    if (i < activity.size() && activity[i] > 0.01f) {
      Color d = pal::hot;
      // Opacity starts at 35% so that faint activity can still be seen: 0.5 gives 172 of 255.
      d.a = static_cast<std::uint8_t>(std::lround((0.35f + 0.65f * std::min(activity[i], 1.0f)) * 255));
      p->AddCircleFilled(ImVec2(lr.right + 6, my), 2.5f, tcol(d));
    }
    if (i == chosen)
      p->AddLine(ImVec2(lr.left - 2, r.bottom - 1), ImVec2(lr.right + 2, r.bottom - 1), tcol(pal::teal),
                 1.5f);
    // chosen_acts lets a click on the current tab be reported too; otherwise it is ignored.
    if (pressed_not_dragged(c) && (i != chosen || chosen_acts)) picked = i;
  }
  return picked;
}

std::optional<std::size_t> segment_bar(std::string_view salt, std::string_view device, Rect r,
                                       std::span<const std::string> labels, std::size_t chosen,
                                       Color accent) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(pal::well), 4);
  ::app::widgets::hairline_outline(p, r, tcol(pal::line), 4);
  const float W = r.width() / static_cast<float>(std::max<std::size_t>(labels.size(), 1));
  const float size = std::clamp(r.height() / 2, 9.0f, 11.0f);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect s{r.left + i * W + 2, r.top + 2, r.left + (i + 1) * W - 2, r.bottom - 2};
    const panels::Control c = panels::sense_control(salt, device, fmt::format("seg{}", i), s);
    Color text = pal::dim;
    if (i == chosen) {
      p->AddRectFilled(ImVec2(s.left, s.top), ImVec2(s.right, s.bottom), tcol(alpha(accent, 40)), 3);
      ::app::widgets::hairline_outline(p, s, tcol(alpha(accent, 140)), 3);
      text = toward(accent, pal::hot, 0.45f);
    } else if (c.hovered) {
      p->AddRectFilled(ImVec2(s.left, s.top), ImVec2(s.right, s.bottom), tcol(pal::fill), 3);
      text = pal::text;
    }
    // A label wider than its segment gets smaller (down to 7 points) and is cut at its edges.
    const float w = pw::text_width(labels[i], size), room = s.width() - 4;
    // With 45 points of room, a label 60 wide at size 10 drops to 7.5.
    const float fitted = w > room && room > 0 ? std::max(size * room / w, 7.0f) : size;
    p->PushClipRect(ImVec2(s.left, s.top), ImVec2(s.right, s.bottom), true);
    pw::paint_text(p, pw::k_center, labels[i], text, s.center(), fitted);
    p->PopClipRect();
    if (pressed_not_dragged(c) && i != chosen) picked = i;
  }
  return picked;
}

void send_mods(const panels::PanelCtx& ctx,
               std::span<const std::tuple<std::size_t, std::size_t, double>> mods) {
  Json list = Json::array();
  // Sources and rows travel by name, not by index, and the whole set goes in one message, so
  // several changes arrive together.
  for (const auto& [src, row, depth] : mods)
    list.push_back({{"from", source_key(src)},
                    {"to", row_name(row)},
                    {"amount", std::isfinite(depth) ? Json(depth) : Json(nullptr)}});
  ctx.sink.send("synth_patch", {{"track", ctx.track}, {"mods", std::move(list)}});
}

}  // namespace app::inspector::tide
