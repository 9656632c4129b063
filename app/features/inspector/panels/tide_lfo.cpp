// The Tide LFO editor: one LFO over two cycles as a cached picture drawn from the engine's own
// shape function, the live output as a dot at its right edge and, for the Steps shape, one
// column per step dragged up and down.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/tide/modulation.h"
#include "engine/model/plugin.h"

namespace app::inspector::tide {

namespace rw = dsp::tide::row;

float lfo_random_level(std::uint64_t k) noexcept {
  return static_cast<float>((k * 2654435761ull) % 1000) / 500.0f - 1.0f;
}

float lfo_picture_value(std::size_t shape, std::size_t steps, float smooth, std::span<const float> points,
                        float phase) noexcept {
  if (shape == 5 || shape == 6) {
    const float x = 8 * phase;
    const auto k = static_cast<std::uint64_t>(std::floor(x));
    const float a = lfo_random_level(k);
    if (shape == 5) return a;
    const float s = x - std::floor(x);
    return a + s * s * (3 - 2 * s) * (lfo_random_level(k + 1) - a);
  }
  dsp::tide::voice::LfoSpec spec;
  spec.shape = shape;
  spec.steps = steps;
  spec.smooth = smooth;
  return dsp::tide::voice::Lfo{}.shape_at(spec, points, phase);
}

namespace {

// What the LFO picture shows: the shape, its step count, smoothing and step values.
struct LfoInputs {
  std::size_t shape, steps;
  float smooth;
  std::span<const float> points;
};

// Two cycles of the LFO from `x0` across `pw` about the middle line `c` of a plot `ph` high, from
// `cache` under `id`, drawn again only when `content` changed.
const CachedPicture& lfo_picture(StackPictureCache& cache, std::uint64_t id, std::uint64_t content,
                                 const LfoInputs& in, float x0, float pw, float c, float ph) {
  return cache.get(id, content, [&] {
    Picture out;
    // The zero line on one pixel row: the polyline takes its points as they are.
    const float zero = ::app::widgets::pixel_centre(c);
    out.push_back({{{x0, zero}, {x0 + pw, zero}}, tcol(pal::line), 1, false});
    std::vector<Vec2> pts;
    pts.reserve(241);
    for (int i = 0; i <= 240; ++i) {
      const float u = static_cast<float>(i) / 240;
      const float phase = std::min(2 * u - std::floor(2 * u), 0.9999f);
      const float h = lfo_picture_value(in.shape, in.steps, in.smooth, in.points, phase);
      pts.push_back({x0 + u * pw, c - std::clamp(h, -1.0f, 1.0f) * ph / 2});
    }
    push_curve_fill(out, pts, alpha(pal::lfo, 51), alpha(pal::lfo, 5), c);
    push_curve_line(out, pts, pal::lfo, 1.8f);
    return out;
  });
}

}  // namespace

void TidePanel::lfo_editor(Frame& f, Rect r, std::size_t lfo) {
  ImDrawList* p = f.p;
  const float x0 = r.left + 12, yt = r.top + 10, yb = r.bottom - 10, pw = r.right - 12 - x0, ph = yb - yt;
  if (pw <= 4 || ph <= 4) return;
  const float c = (yt + yb) / 2;
  const std::size_t shape =
      static_cast<std::size_t>(std::max(0L, std::lround(row_value(f.ctx, lfo_row(lfo, rw::lfo_shape)))));
  const std::size_t steps = static_cast<std::size_t>(
      std::clamp(std::trunc(row_value(f.ctx, lfo_row(lfo, rw::lfo_steps))), 2.0, 16.0));
  const float smooth = static_cast<float>(row_value(f.ctx, lfo_row(lfo, rw::lfo_smooth)));
  std::array<float, 16> points{};
  for (std::size_t i = 0; i < 16; ++i)
    points[i] = static_cast<float>(row_value(f.ctx, lfo_row(lfo, rw::lfo_s1 + i)));
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(pal::well), 4);
  // The picture, rebuilt only when the shape, steps, smooth, step values or the rectangle change.
  const std::array<std::uint64_t, 6> whole{static_cast<std::uint64_t>(std::lround(r.left)),
                                           static_cast<std::uint64_t>(std::lround(r.top)),
                                           static_cast<std::uint64_t>(std::lround(r.right)),
                                           static_cast<std::uint64_t>(std::lround(r.bottom)),
                                           shape,
                                           steps};
  std::array<float, 17> floats{smooth};
  std::copy(points.begin(), points.end(), floats.begin() + 1);
  const CachedPicture& pic =
      lfo_picture(f.st.picture_cache, picture_key("lfo", {lfo}), picture_content("lfo", whole, floats),
                  {shape, steps, smooth, points}, x0, pw, c, ph);
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  paint_picture(p, pic);
  p->PopClipRect();
  // Steps: the columns span the first of the two cycles drawn.
  if (shape == 7) {
    const float w = pw * 0.5f / static_cast<float>(steps);
    const float half = ph / 2;
    const panels::DragMapping mapping = [half](double start, Vec2 press, Vec2 now, bool shift) {
      return std::clamp(start - (now.y - press.y) / half * (shift ? 0.2 : 1.0), -1.0, 1.0);
    };
    for (std::size_t i = 0; i < steps; ++i) {
      const std::size_t row = lfo_row(lfo, rw::lfo_s1 + i);
      const Rect col{x0 + static_cast<float>(i) * w, yt, x0 + static_cast<float>(i + 1) * w, yb};
      const panels::Control ctl =
          panels::sense_control("tide_step", f.ctx.device.id, fmt::format("{}:{}", lfo, i), col);
      (void)panels::knob_response(f.ctx, ctl, row_name(row), mapping);
      const bool hot = ctl.hovered || ctl.held;
      p->AddCircleFilled(ImVec2(col.center().x, c - std::clamp(points[i], -1.0f, 1.0f) * half),
                         hot ? 5 : 3.2f, tcol(hot ? pal::hot : pal::lfo), 16);
    }
  }
  if (f.live.live) {
    const float v = std::clamp(f.live.values[lfo + 5], -1.0f, 1.0f);
    const ImVec2 at(r.right - 8, c - v * ph / 2);
    p->AddCircleFilled(at, 6, tcol(alpha(pal::hot, 38)), 16);
    p->AddCircleFilled(at, 3.2f, tcol(pal::hot), 16);
  }
  ::app::widgets::hairline_outline(p, r, tcol(pal::line), 4);
}

}  // namespace app::inspector::tide
