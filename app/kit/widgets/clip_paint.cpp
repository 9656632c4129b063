/*
 * Turns waveform and fade geometry into ImGui draw-list shapes. Both waveform entries get their
 * column points from waveform_columns and send them through write_mesh; the one that takes an
 * owner looks for kept columns first and skips that calculation on a match. The buffers are
 * thread_local, so they keep their capacity between calls.
 */
#include "app/kit/widgets/clip_paint.h"

#include <imgui.h>

#include <vector>

#include "app/kit/widgets/draw.h"

namespace app::arrange {
namespace {

// 0xAARRGGBB (straight alpha) in the toolkit's packed form.
ImU32 clip_paint_packed(std::uint32_t argb) noexcept {
  // Channels are picked out by shift, so 0x80FF4020 becomes red 0xFF, green 0x40, blue 0x20 with
  // alpha 0x80, whatever byte order IM_COL32 packs.
  return IM_COL32((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24);
}

void paint_fade_shape(ImDrawList* p, const FadeShape& shape) {
  if (shape.shade.size() >= 3) {
    // A fan from the first point, which sees the whole polygon.
    const ImU32 shade = clip_paint_packed(k_fade_shade);
    const ImVec2 a(shape.shade[0].x, shape.shade[0].y);
    // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4.
    for (std::size_t i = 1; i + 1 < shape.shade.size(); ++i)
      p->AddTriangleFilled(a, ImVec2(shape.shade[i].x, shape.shade[i].y),
                           ImVec2(shape.shade[i + 1].x, shape.shade[i + 1].y), shade);
  }
  if (shape.outline.size() >= 2) {
    thread_local std::vector<ImVec2> points;
    points.clear();
    for (const views::Point& q : shape.outline) points.emplace_back(q.x, q.y);
    p->AddPolyline(points.data(), static_cast<int>(points.size()), clip_paint_packed(k_fade_line),
                   ImDrawFlags_None, 1.0f);
  }
}

// Two vertices per column, joined into one mesh.
void write_mesh(ImDrawList* p, const std::vector<views::Point>& columns, std::uint32_t colour) {
  const std::size_t n = columns.size() / 2;
  if (n < 2) return;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const auto vertices = static_cast<int>(2 * n);
  // Six indices per gap between columns and two vertices per column: 4 columns reserve 18 and 8,
  // which the loops below have to fill.
  p->PrimReserve(static_cast<int>(6 * (n - 1)), vertices);
  // Read after PrimReserve, which may start a new vertex range and reset the index, and before
  // PrimWriteVtx, which advances it.
  const auto base = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  for (const views::Point& q : columns) p->PrimWriteVtx(ImVec2(q.x, q.y), uv, colour);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto k = static_cast<ImDrawIdx>(base + 2 * i);
    // The quad between two neighbouring columns is split along k+1 to k+2; with base 0 and i = 1
    // that is 2-3-4 and 3-5-4.
    p->PrimWriteIdx(k);
    p->PrimWriteIdx(static_cast<ImDrawIdx>(k + 1));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(k + 2));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(k + 1));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(k + 3));
    p->PrimWriteIdx(static_cast<ImDrawIdx>(k + 2));
  }
}

}  // namespace

void paint_waveform_mesh(ImDrawList* p, const WaveformView& view, std::span<const float> mins,
                         std::span<const float> maxs, std::uint32_t colour) {
  thread_local std::vector<views::Point> columns;
  waveform_columns(view, mins, maxs, columns);
  write_mesh(p, columns, colour);
}

void paint_waveform_mesh(ImDrawList* p, const WaveformView& view, const std::shared_ptr<const void>& owner,
                         std::span<const float> mins, std::span<const float> maxs, std::uint32_t colour) {
  struct Kept {
    std::shared_ptr<const void> owner;  // keeps the peaks where they are while kept
    WaveformView view;
    const float* mins = nullptr;
    const float* maxs = nullptr;
    std::size_t bins = 0;
    int frame = 0;
    std::vector<views::Point> columns;
  };
  thread_local std::vector<Kept> kept;
  thread_local int swept = -1;
  const int frame = ImGui::GetFrameCount();
  // Runs on a thread's first call in a frame. Dropping the owner releases the peaks and marks the
  // entry free, while its columns keep their capacity.
  if (swept != frame) {
    swept = frame;
    for (Kept& k : kept)
      if (k.frame != frame && k.frame != frame - 1) k.owner.reset();
  }
  const auto same_view = [&view](const WaveformView& v) {
    return v.rect.left == view.rect.left && v.rect.top == view.rect.top && v.rect.right == view.rect.right &&
           v.rect.bottom == view.rect.bottom && v.visible.left == view.visible.left &&
           v.visible.right == view.visible.right && v.duration == view.duration && v.offset == view.offset &&
           v.span == view.span && v.gain == view.gain;
  };
  Kept* slot = nullptr;
  for (Kept& k : kept) {
    // A null owner never matches, so such peaks are recalculated on each call. Colour is no part
    // of the match because the columns hold positions alone.
    if (k.owner && k.owner == owner && k.mins == mins.data() && k.maxs == maxs.data() &&
        k.bins == mins.size() && same_view(k.view)) {
      k.frame = frame;
      return write_mesh(p, k.columns, colour);
    }
    // The search goes on after a free entry is found, since a match may still follow.
    if (!k.owner && slot == nullptr) slot = &k;
  }
  if (slot == nullptr) slot = &kept.emplace_back();
  slot->owner = owner;
  slot->view = view;
  slot->mins = mins.data();
  slot->maxs = maxs.data();
  slot->bins = mins.size();
  slot->frame = frame;
  waveform_columns(view, mins, maxs, slot->columns);
  write_mesh(p, slot->columns, colour);
}

void paint_fades_picture(ImDrawList* p, const FadesPicture& fades) {
  paint_fade_shape(p, fades.in);
  paint_fade_shape(p, fades.out);
  if (!fades.handles) return;
  for (const views::Rect& h : {fades.handle_in, fades.handle_out}) {
    p->AddRectFilled(ImVec2(h.left, h.top), ImVec2(h.right, h.bottom), clip_paint_packed(k_fade_handle), 1);
    ::app::widgets::hairline_outline(p, {h.left, h.top, h.right, h.bottom},
                                     clip_paint_packed(k_fade_handle_outline), 1);
  }
}

}  // namespace app::arrange
