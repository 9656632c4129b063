// The Tide envelope editor: one envelope as a cached picture (attack, hold, decay, the sustain
// plateau, release), the live level at its right edge and handles on its corners that drag
// the times along the knob curve and the plateau up and down.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"

namespace app::inspector::tide {

namespace rw = dsp::tide::row;

float env_curve(float c, float t) noexcept {
  if (std::fabs(c) < 0.001f) return t;
  return (1 - std::exp(-6 * c * t)) / (1 - std::exp(-6 * c));
}

// Turns knob positions into x positions. Attack, decay and release each take up to a quarter of
// the width, and at least 2 % of that quarter so that no stage collapses; a hold of zero takes
// none. At pw 400 with attack at 0.5, no hold, decay at 0.3 and release at 0.4 the stages take 50,
// 0, 30, 56 for the plateau and 40 points, ending 176 points in.
EnvShape env_shape(const std::array<float, 8>& v, std::array<float, 8> pos, float x0, float pw) noexcept {
  const float q = pw * 0.25f;
  EnvShape e;
  e.q = q;
  e.xa = x0 + q * std::max(pos[rw::env_attack], 0.02f);
  e.xh = e.xa + (v[rw::env_hold] > 0 ? q * std::max(pos[rw::env_hold], 0.02f) * 0.6f : 0.0f);
  e.xd = e.xh + q * std::max(pos[rw::env_decay], 0.02f);
  e.xs = e.xd + pw * 0.14f;
  e.xr = e.xs + q * std::max(pos[rw::env_release], 0.02f);
  return e;
}

namespace {

constexpr const char* k_env_tip = "\nDrag \u00b7 Shift for fine \u00b7 double-click to reset";

// The 77 points of the curve: attack, the hold end, decay, the sustain end, release.
std::vector<Vec2> env_points(const std::array<float, 8>& v, const EnvShape& e, float x0, float yt, float yb) {
  const float ph = yb - yt, sus = v[rw::env_sustain];
  std::vector<Vec2> pts;
  pts.reserve(77);
  for (int i = 0; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24;
    pts.push_back({x0 + t * (e.xa - x0), yb - env_curve(v[rw::env_attack_curve], t) * ph});
  }
  // Without hold, xh equals xa and this point repeats the end of the attack.
  pts.push_back({e.xh, yt});
  for (int i = 0; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24;
    // The decay falls from full level to sustain: halfway along a straight curve with sustain 0.6
    // it stands at 1 - 0.4 x 0.5 = 0.8. Screen y grows downwards, so levels are taken off yb.
    pts.push_back(
        {e.xh + t * (e.xd - e.xh), yb - (1 - (1 - sus) * env_curve(v[rw::env_decay_curve], t)) * ph});
  }
  pts.push_back({e.xs, yb - sus * ph});
  for (int i = 0; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24;
    pts.push_back({e.xs + t * (e.xr - e.xs), yb - sus * (1 - env_curve(v[rw::env_release_curve], t)) * ph});
  }
  return pts;
}

// The envelope's picture (the sustain line, the curve and its fill) from `cache` under `id`,
// drawn again only when `content` changed.
const CachedPicture& env_picture(StackPictureCache& cache, std::uint64_t id, std::uint64_t content,
                                 const std::array<float, 8>& v, const EnvShape& e, float x0, float yt,
                                 float yb) {
  return cache.get(id, content, [&] {
    Picture out;
    // The note-off marker on one pixel column: the polyline takes its points as they are.
    const float xs = ::app::widgets::pixel_centre(e.xs);
    out.push_back({{{xs, yt}, {xs, yb}}, tcol(alpha(pal::caption, 64)), 1, false});
    const std::vector<Vec2> pts = env_points(v, e, x0, yt, yb);
    push_curve_fill(out, pts, alpha(pal::env, 56), alpha(pal::env, 0), yb);
    push_curve_line(out, pts, pal::env, 1.8f);
    return out;
  });
}

}  // namespace

void TidePanel::env_editor(Frame& f, Rect r, std::size_t env, bool full) {
  ImDrawList* p = f.p;
  const float x0 = r.left + 14, yt = r.top + 12, yb = r.bottom - 12, pw = r.right - 14 - x0, ph = yb - yt;
  // A box too small to edit is left before the divisions by q and ph that the drags make.
  if (pw <= 4 || ph <= 4) return;
  std::array<float, 8> v{}, pos{};
  for (std::size_t k = 0; k < 8; ++k) {
    v[k] = static_cast<float>(row_value(f.ctx, env_row(env, k)));
    pos[k] = dsp::tide::pos_of_value(env_row(env, k), v[k]);
  }
  const EnvShape e = env_shape(v, pos, x0, pw);
  const float ys = yb - v[rw::env_sustain] * ph;
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(pal::well), 4);
  // The picture, rebuilt only when a value or the rounded rectangle changes.
  const std::array<std::uint64_t, 4> corners{
      static_cast<std::uint64_t>(std::lround(r.left)), static_cast<std::uint64_t>(std::lround(r.top)),
      static_cast<std::uint64_t>(std::lround(r.right)), static_cast<std::uint64_t>(std::lround(r.bottom))};
  const std::uint64_t content = picture_content("env", corners, v);
  // The two forms of an envelope are cached under different ids, such as 1 and 11, so that showing
  // both does not make them replace each other's picture in turn.
  const CachedPicture& pic =
      env_picture(f.st.picture_cache, picture_key("env", {full ? env + 10 : env}), content, v, e, x0, yt, yb);
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  paint_picture(p, pic);
  p->PopClipRect();
  if (f.live.live) {
    // Envelope 0 is source 1 in the live values, the same offset that source_editor undoes with s
    // - 1.
    const float level = std::clamp(f.live.values[env + 1], 0.0f, 1.0f);
    p->AddLine(ImVec2(r.right - 6, yb), ImVec2(r.right - 6, yb - level * ph), tcol(pal::hot), 3);
  }
  ::app::widgets::hairline_outline(p, r, tcol(pal::line), 4);

  // The handles: 0 attack, 1 hold (full form only), 2 decay, 3 sustain, 4 release.
  const float q = e.q;
  // Each step is worked out from the value and the pointer at the press, so rounding does not
  // build up over a drag. A travel of q points covers the knob's whole range: at q = 100 and a
  // start position of 0.3, 20 points to the right give 0.5, or 0.34 with Shift.
  auto time_mapping = [q](std::size_t row) {
    return panels::DragMapping([row, q](double start, Vec2 press, Vec2 now, bool shift) {
      const float p0 = dsp::tide::pos_of_value(row, static_cast<float>(start));
      const float to = std::clamp(p0 + (now.x - press.x) / q * (shift ? 0.2f : 1.0f), 0.0f, 1.0f);
      const dsp::ParamSpec& spec = dsp::tide::PARAMS[row];
      return std::clamp(static_cast<double>(dsp::tide::value_of_pos(row, to)), spec.min, spec.max);
    });
  };
  const panels::DragMapping level_mapping = [ph](double start, Vec2 press, Vec2 now, bool shift) {
    return std::clamp(start - (now.y - press.y) / ph * (shift ? 0.2 : 1.0), 0.0, 1.0);
  };
  struct Handle {
    std::size_t offset;
    Vec2 at;
  };
  // The hold handle is kept at least 8 points right of the attack handle, because with no hold
  // both corners fall on the same spot.
  const Handle handles[5] = {{rw::env_attack, {e.xa, yt}},
                             {rw::env_hold, {std::max(e.xh, e.xa + 8), yt}},
                             {rw::env_decay, {e.xd, ys}},
                             {rw::env_sustain, {(e.xd + e.xs) / 2, ys}},
                             {rw::env_release, {e.xr, yb}}};
  for (std::size_t h = 0; h < 5; ++h) {
    if (h == 1 && !full) continue;
    const Handle& hd = handles[h];
    const std::size_t row = env_row(env, hd.offset);
    const bool level = hd.offset == rw::env_sustain;
    // The sustain handle is a bar: its hit area is as wide as the plateau, with 18 points as the
    // least.
    const float hw = level ? std::max(e.xs - e.xd, 18.0f) / 2 : 9, hh = level ? 7 : 9;
    const panels::Control c =
        panels::sense_control("tide_envh", f.ctx.device.id, fmt::format("{}:{}:{}", env, h, full ? 1 : 0),
                              {hd.at.x - hw, hd.at.y - hh, hd.at.x + hw, hd.at.y + hh});
    const double shown =
        panels::knob_response(f.ctx, c, row_name(row), level ? level_mapping : time_mapping(row));
    if (c.double_clicked) set_param_row(f.ctx, row, dsp::tide::PARAMS[row].default_value);
    const bool hot = c.hovered || c.held;
    if (level) {
      if (hot) p->AddLine(ImVec2(e.xd, ys), ImVec2(e.xs, ys), tcol(pal::hot), 3);
    } else {
      const float radius = hot ? 5.5f : 4.0f;
      const ImVec2 at(hd.at.x, hd.at.y);
      p->AddCircleFilled(at, radius, tcol(hot ? pal::hot : h == 1 ? pal::dim : pal::env), 20);
      p->AddCircle(at, radius, tcol(pal::well), 20, 1.5f);
    }
    if (c.hovered && !c.held) {
      const dsp::ParamSpec& spec = dsp::tide::PARAMS[row];
      ::app::widgets::tooltip(std::string(spec.help) + ": " + dsp::tide::patch::text(row, shown) + k_env_tip);
    }
  }
}

}  // namespace app::inspector::tide
