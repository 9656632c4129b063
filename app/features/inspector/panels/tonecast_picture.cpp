/*
 * Draws a frequency response plot with Dear ImGui and holds the geometry behind it. The draw
 * method hashes its inputs; when the hash changes, response_axes picks the band, the decibel range
 * and the usable curves, and the samples become screen points kept in the object. The remaining
 * steps run on each call over those kept points: grid, fills and curves, veil, then labels and
 * legend. Whatever else comes to shape the kept points has to enter the hash too, or a stale
 * picture stays up.
 */
#include "app/features/inspector/panels/tonecast_picture.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "app/features/inspector/panels/tonecast_state.h"
#include "app/kit/widgets/draw.h"

namespace app::inspector::tonecast {

namespace {

namespace pw = ::panels::widgets;
using ::app::widgets::col;

constexpr std::size_t k_points = 60;

// Six points per octave from 25 Hz: point 6 is 50 Hz and point 59, the last of 60, about 22.8 kHz.
double tc_point_hz(std::size_t i) { return 25.0 * std::pow(2.0, static_cast<double>(i) / 6.0); }

// Highest value among the points whose frequency lies in [lo, hi], so a peak outside the matched
// band does not move the scale. With no point in that range the result stays -1e9.
double tc_peak(std::span<const float> curve, float lo, float hi) {
  double m = -1e9;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double f = tc_point_hz(i);
    if (f >= lo && f <= hi) m = std::max(m, static_cast<double>(curve[i]));
  }
  return m;
}

// Xors each byte in and then multiplies, so the order of the bytes counts. Calls are chained by
// passing the last result back as h; n = 0 returns h without reading data.
std::uint64_t tc_mix(std::uint64_t h, const void* data, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

}  // namespace

float response_x(float x0, float x1, double hz) noexcept {
  // Logarithmic: 30 Hz gives x0, 16 kHz gives x1 and 1 kHz lands about 56 % across. The floor of 1
  // Hz keeps the logarithm finite for zero or negative input.
  return x0 + (x1 - x0) * static_cast<float>(std::log(std::max(hz, 1.0) / 30.0) / std::log(16000.0 / 30.0));
}

std::string matched_text(float lo_hz, float hi_hz) {
  // Rounds to a tenth of a kilohertz: 8460 becomes 85 hundreds, then 8.5. A whole number loses its
  // ".0", so 9000 reads 9.
  std::string hi = fmt::format("{:.1f}", std::round(hi_hz / 100.0f) / 10.0f);
  if (hi.ends_with(".0")) hi.resize(hi.size() - 2);
  return fmt::format("MATCHED {:.0f} HZ \u2013 {} KHZ", std::round(lo_hz), hi);
}

std::vector<std::vector<Vec2>> band_pieces(std::span<const Vec2> a, std::span<const Vec2> b) {
  std::vector<std::vector<Vec2>> out;
  // Clockwise on the screen (y down), as the toolkit's anti-aliased fill wants it.
  const auto add = [&out](std::vector<Vec2> piece) {
    // Twice the signed area by the shoelace sum. With y pointing down a positive sum is clockwise,
    // so a negative one gets its points reversed.
    double area = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const Vec2 u = piece[i], v = piece[(i + 1) % piece.size()];
      area += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    if (area < 0) std::reverse(piece.begin(), piece.end());
    out.push_back(std::move(piece));
  };
  for (std::size_t i = 0; i + 1 < std::min(a.size(), b.size()); ++i) {
    const float d0 = a[i].y - b[i].y, d1 = a[i + 1].y - b[i + 1].y;
    // Strictly opposite signs, so d0 - d1 below is not zero; curves that only touch at an end take
    // the plain quad. With d0 = -2 and d1 = 6 they meet at t = 0.25, a quarter into the segment.
    if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
      // A quad over a crossing folds over itself: split it where the curves meet.
      const float t = d0 / (d0 - d1);
      const Vec2 c{a[i].x + t * (a[i + 1].x - a[i].x), a[i].y + t * (a[i + 1].y - a[i].y)};
      add({a[i], c, b[i]});
      add({c, a[i + 1], b[i + 1]});
    } else {
      add({a[i], a[i + 1], b[i + 1], b[i]});
    }
  }
  return out;
}

ResponseAxes response_axes(const RigSummary& s, Rect r, bool compact) {
  ResponseAxes a;
  const bool bass = s.instrument == Instrument::bass;
  a.lo_hz = bass ? 30 : 75;
  a.hi_hz = bass ? 5000 : 9000;
  a.plot = compact ? Rect{r.left, r.top + 4, r.right, r.bottom - 4}
                   : Rect{r.left, r.top + 26, r.right, r.bottom - 16};
  a.report = s.report && s.report->target_env.size() == k_points && s.report->result_env.size() == k_points;
  a.cabinet = !a.report && s.cab_db.size() == k_points;
  double d = 0, span = 42;
  if (a.report) {
    d = std::max(tc_peak(s.report->target_env, a.lo_hz, a.hi_hz),
                 tc_peak(s.report->result_env, a.lo_hz, a.hi_hz)) +
        7;
    span = 54;
  } else if (a.cabinet) {
    d = tc_peak(s.cab_db, a.lo_hz, a.hi_hz) + 7;
  }
  // Rounds the peak plus 7 up to a multiple of 6. A report peaking at -3 dB gives 4, so the top is
  // 6 and the bottom -48; with no curve the range is 0 down to -42.
  a.top_db = 6 * std::ceil(d / 6);
  a.bottom_db = a.top_db - span;
  return a;
}

void ResponsePicture::draw(ImDrawList* p, const RigSummary& s, Rect r, bool compact) {
  std::uint64_t fp = 1469598103934665603ull;
  // The rectangle counts because the kept points are screen positions: a moved panel needs new
  // ones.
  const float box[4] = {r.left, r.top, r.right, r.bottom};
  fp = tc_mix(fp, box, sizeof box);
  fp = tc_mix(fp, &compact, 1);
  fp = tc_mix(fp, &s.instrument, 1);
  fp = tc_mix(fp, s.cab_db.data(), s.cab_db.size() * sizeof(float));
  if (s.report) {
    fp = tc_mix(fp, s.report->target_env.data(), s.report->target_env.size() * sizeof(float));
    // Marks the border between the envelopes, so a sample passing from the end of one to the start
    // of the other still changes the hash.
    fp = tc_mix(fp, "|", 1);
    fp = tc_mix(fp, s.report->result_env.data(), s.report->result_env.size() * sizeof(float));
  }
  if (!made_ || fp != fingerprint_) {
    axes_ = response_axes(s, r, compact);
    const ResponseAxes& ax = axes_;
    const auto curve = [&](std::span<const float> v) {
      std::vector<Vec2> out;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const double f = tc_point_hz(i);
        // Leaves points 2 to 55, about 31.5 Hz to 14.4 kHz. Both envelopes drop the same points
        // and so keep the shared x positions that band_pieces relies on.
        if (f < 30 || f > 16000) continue;
        const double n = std::clamp((v[i] - ax.bottom_db) / (ax.top_db - ax.bottom_db), -0.05, 1.05);
        out.push_back({response_x(r.left, r.right, f),
                       ax.plot.bottom - (ax.plot.bottom - ax.plot.top) * static_cast<float>(n)});
      }
      return out;
    };
    a_.clear();
    b_.clear();
    if (ax.report) {
      a_ = curve(s.report->target_env);
      b_ = curve(s.report->result_env);
    } else if (ax.cabinet) {
      a_ = curve(s.cab_db);
    }
    fingerprint_ = fp;
    made_ = true;
    ++remade_;
  }
  const ResponseAxes& ax = axes_;
  const float top = ax.plot.top, bottom = ax.plot.bottom;
  const ImU32 grid = col(::panels::theme::rgb(0xdf, 0xdf, 0xdf), 8);
  for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
    const float x = hairline_at(response_x(r.left, r.right, f));
    p->AddLine(ImVec2(x, top), ImVec2(x, bottom), grid);
  }
  // Level lines stand at multiples of 12 dB: a bottom of -30 starts them at -24, a bottom of -48
  // at -48 itself.
  if (!compact)
    for (double v = 12 * std::ceil(ax.bottom_db / 12); v <= ax.top_db; v += 12) {
      const double n = std::clamp((v - ax.bottom_db) / (ax.top_db - ax.bottom_db), -0.05, 1.05);
      const float y = hairline_at(bottom - (bottom - top) * static_cast<float>(n));
      p->AddLine(ImVec2(r.left, y), ImVec2(r.right, y), grid);
    }
  const float base = hairline_at(bottom);
  p->AddLine(ImVec2(r.left, base), ImVec2(r.right, base), col(k_tc_hair));
  const float step = compact ? 5 : 9;
  // Values past the range stand just outside the plot; the curves stop at its baseline so that
  // they never run through the frequency labels under it.
  p->PushClipRect(ImVec2(r.left, top - 20), ImVec2(r.right, bottom + 1), true);
  if (ax.report && a_.size() == b_.size() && !a_.empty()) {
    for (const std::vector<Vec2>& piece : band_pieces(a_, b_))
      p->AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(piece.data()), static_cast<int>(piece.size()),
                             col(k_tc_accent, 12));
    // The cast relies on Vec2 having ImVec2's layout, two floats with x first.
    p->AddPolyline(reinterpret_cast<const ImVec2*>(a_.data()), static_cast<int>(a_.size()), col(k_tc_record),
                   0, 1.1f);
    line_halo(p, b_, k_tc_accent, 2, step);
    glow_line(p, b_, k_tc_accent, 1.4f);
  } else if (ax.cabinet && !a_.empty()) {
    // The area under a curve is not convex in general, so it is filled as one quad per segment
    // down to the baseline.
    for (std::size_t i = 0; i + 1 < a_.size(); ++i)
      p->AddQuadFilled(ImVec2(a_[i].x, a_[i].y), ImVec2(a_[i + 1].x, a_[i + 1].y),
                       ImVec2(a_[i + 1].x, bottom), ImVec2(a_[i].x, bottom), col(k_tc_accent, 15));
    line_halo(p, a_, k_tc_accent, 2, step);
    Color c = k_tc_accent;
    c.a = 216;
    glow_line(p, a_, c, 1.3f);
  }
  p->PopClipRect();
  const ImU32 veil = col(::panels::theme::rgb(0x08, 0x0a, 0x0b), 158);
  const float xg = response_x(r.left, r.right, ax.lo_hz), xh = response_x(r.left, r.right, ax.hi_hz);
  // For bass the band starts at 30 Hz, the left end of the axis, so this veil is skipped. Both
  // veils come after the curves in order to dim them too.
  if (xg > r.left) p->AddRectFilled(ImVec2(r.left, top - 20), ImVec2(xg, bottom), veil);
  if (xh < r.right) p->AddRectFilled(ImVec2(xh, top - 20), ImVec2(r.right, bottom), veil);
  if (compact) return;
  // The same frequencies as the grid lines above; the two lists have to change together.
  constexpr std::pair<double, const char*> k_labels[] = {{50, "50"},   {100, "100"},  {200, "200"},
                                                         {500, "500"}, {1000, "1k"},  {2000, "2k"},
                                                         {5000, "5k"}, {10000, "10k"}};
  for (const auto& [f, text] : k_labels)
    tc_text(p, pw::k_center, text, k_tc_dim, {response_x(r.left, r.right, f), r.bottom - 5}, 8.5f,
            ::panels::theme::Face::mono);
  const float ly = r.top + 7;
  const auto swatch = [&](float x, Color c, const char* text, Color label) {
    // Returns the right edge of its label, from which the next swatch is placed.
    p->AddLine(ImVec2(x, ly), ImVec2(x + 12, ly), col(c), 1.2f);
    return section_label(p, pw::k_left_center, text, label, {x + 18, ly}).right;
  };
  const Rect matched =
      section_label(p, pw::k_right_center, matched_text(ax.lo_hz, ax.hi_hz), k_tc_faint, {r.right, ly});
  // The legend stops short of the matched band's label rather than running under it.
  p->PushClipRect(ImVec2(r.left, r.top), ImVec2(matched.left - 8, r.bottom), true);
  if (ax.report) {
    const float end = swatch(r.left, k_tc_record, "THE RECORD", k_tc_dim);
    swatch(end + 18, k_tc_accent, "THE CAPTURED TONE", k_tc_dim);
  } else if (!s.nam_description) {
    swatch(r.left, k_tc_accent, "STARTING RIG CABINET", k_tc_dim);
  } else {
    swatch(r.left, k_tc_accent, s.has_cabinet ? "CABINET AFTER THE CAPTURE" : "NO CABINET ADDED", k_tc_dim);
  }
  p->PopClipRect();
}

}  // namespace app::inspector::tonecast
