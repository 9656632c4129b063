/*
 * Draws a picture of a rack unit from its settings. effect_picture wraps the caller's shape list,
 * rectangle and colour in a Pen and picks a drawing function by kind. That function reads settings
 * by index through v, evaluates a formula at points across the picture and appends shapes through
 * the Pen. Shapes are painted in the order they are appended, so guides go in first and a curve
 * goes in after its fill. No state is kept between calls: the same settings, rectangle, colour and
 * size give the same shapes.
 */
#include "app/features/inspector/panels/tide_fxpic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/kit/widgets/draw.h"

namespace app::inspector::tide {

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr Color k_guide = theme::rgb(0x51, 0x70, 0x77);
constexpr Color k_grid = theme::rgb(0x15, 0x2c, 0x35);
constexpr Color k_dry = theme::rgb(0x8a, 0xab, 0xb1);
constexpr Color k_deep = theme::rgb(0x1c, 0x4a, 0x6e);
constexpr Color k_mark = theme::rgb(0xd6, 0xe6, 0xff);

// One picture being drawn: the rectangle's unit coordinates (y up) and the mode.
struct Pen {
  Picture& out;
  Rect r;
  Color c;
  bool small;
  // Counts segments, not points: loops run from 0 to n inclusive, so 48 segments take 49 points.
  int n() const { return small ? 48 : 220; }
  Vec2 at(float x, float y) const { return {r.left + x * r.width(), r.bottom - y * r.height()}; }
  void line(Vec2 a, Vec2 b, Color col, float w) const {
    if (col.a == 0) return;
    out.push_back({{a, b}, tcol(col), w, false});
  }
  void uline(float x0, float y0, float x1, float y1, Color col, float w) const {
    line(at(x0, y0), at(x1, y1), col, w);
  }
  void path(std::vector<Vec2> pts, Color col, float w) const {
    if (col.a == 0 || pts.size() < 2) return;
    out.push_back({std::move(pts), tcol(col), w, false});
  }
  // A bar between two heights centred at x, `w` points wide, its corners rounded by 1 point.
  void bar(float x, float y0, float y1, float w, Color col) const {
    if (col.a == 0) return;
    // The heights may come in either order, as the downward echoes of delay need. After the y
    // flip, a is the top edge and b the bottom one.
    const Vec2 a = at(x, std::max(y0, y1)), b = at(x, std::min(y0, y1));
    const float l = a.x - w / 2, rt = a.x + w / 2, t = a.y, bt = b.y;
    // The radius is held to half the width and half the height so that neighbouring corners don't
    // overlap. A bar of no height gets 0 and is added as a plain rectangle.
    const float rr = std::min({1.0f, w / 2, (bt - t) / 2});
    if (!(rr > 0)) {
      out.push_back({{{l, t}, {rt, t}, {rt, bt}, {l, bt}}, tcol(col), 1, true});
      return;
    }
    // Each corner an arc of four points, clockwise from the top left.
    const Vec2 centres[4] = {{l + rr, t + rr}, {rt - rr, t + rr}, {rt - rr, bt - rr}, {l + rr, bt - rr}};
    std::vector<Vec2> pts;
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 4; ++i) {
        // Corner c starts at 180 + 90c degrees and its four points lie 30 degrees apart, which
        // keeps the 16 points in one convex loop. Here c is the corner index and hides the colour
        // member.
        const float ang = k_pi * (1 + 0.5f * static_cast<float>(c) + static_cast<float>(i) / 6);
        pts.push_back({centres[c].x + rr * std::cos(ang), centres[c].y + rr * std::sin(ang)});
      }
    out.push_back({std::move(pts), tcol(col), 1, true});
  }
  // Guides are 1-point lines on one pixel column or row, inside the picture at its edges.
  void vguide(float x, Color col) const {
    const float px = on_pixel(at(x, 0).x, r.right);
    line({px, r.top}, {px, r.bottom}, col, 1);
  }
  void hguide(float y, Color col) const {
    const float py = on_pixel(at(0, y).y, r.bottom);
    line({r.left, py}, {r.right, py}, col, 1);
  }
  static float on_pixel(float v, float end) {
    // A centre past the end edge moves back one pixel: 100.5 with the end at 100 becomes 99.5.
    const float c = ::app::widgets::pixel_centre(v);
    return c > end ? c - 1 : c;
  }
  // The common curve: glowing in the editor, a plain line in small pictures.
  void curve(std::vector<Vec2> pts, float editor_width) const {
    if (small)
      path(std::move(pts), c, 1.3f);
    else
      push_curve_line(out, pts, c, editor_width);
  }
  void fill(const std::vector<Vec2>& pts) const {
    push_curve_fill(out, pts, alpha(c, small ? 45 : 56), alpha(c, 0), r.bottom);
  }
};

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float cut(float x) { return std::trunc(x); }

void dist(const Pen& p, const UnitValue& v) {
  if (!p.small) {
    p.vguide(0.5f, alpha(k_guide, 63));
    p.hguide(0.5f, alpha(k_guide, 63));
    p.uline(0.05f, 0.05f, 0.95f, 0.95f, alpha(k_guide, 89), 1);
  }
  const int type = static_cast<int>(std::lround(v(2)));
  const float drive = v(3), mix = v(5);
  float peak = 0.01f;
  // The peak is taken over inputs 0 to 1 and starts at 0.01, so the division below can't be by
  // zero.
  for (int i = 0; i <= 64; ++i) peak = std::max(peak, std::fabs(drive_shape(type, drive, i / 64.0f)));
  std::vector<Vec2> pts;
  const int n = p.n();
  for (int i = 0; i <= n; ++i) {
    const float x = 2.0f * static_cast<float>(i) / static_cast<float>(n) - 1;
    // With mix at 0 this is the plain diagonal. The clamp matters for lopsided shapes: type 1 at
    // high drive nears 0.755 on the positive side and -1.245 on the negative, and the ratio of
    // about -1.65 is cut to -1.
    const float y = std::clamp(drive_shape(type, drive, x) / peak * mix + x * (1 - mix), -1.0f, 1.0f);
    pts.push_back(p.at(0.45f * x + 0.5f, 0.45f * y + 0.5f));
  }
  p.curve(std::move(pts), 2.0f);
}

// The height covers 48 dB with 0 dB in the middle: +12 dB gives 0.75, and past 24 dB either way
// the curve runs flat along the edge.
float freq_y(float db) { return clamp01(db / 48 + 0.5f); }
float freq_of(float u) { return 20.0f * std::pow(1000.0f, u); }

// A resonant second-order shape's terms at f for cutoff fc and quality q.
struct Terms {
  // re and im are the two parts of the denominator and d is its length, kept above zero so callers
  // can divide by it. At f = fc, re is 0 and d is 1 / q, so 1 / d equals q.
  float w, re, im, d;
};
Terms terms(float f, float fc, float q) {
  const float w = f / fc, re = 1 - w * w, im = w / q;
  return {w, re, im, std::max(std::sqrt(re * re + im * im), 0.000001f)};
}

float wah_db(float f, float fc, const UnitValue& v) {
  const float q = 9 * v(5) + 0.6f;
  const Terms t = terms(f, fc, q);
  const float mag = v(7) > 0.5f ? 1 / t.d : std::min(std::sqrt(q), 3.0f) * t.im / t.d;
  return 20 * std::log10(std::max(mag, 0.00001f)) + 6 * v(5);
}

float response_db(std::size_t kind, float f, const UnitValue& v) {
  switch (kind) {
    case 1: {
      const int type = static_cast<int>(cut(v(2)));
      const float q = 9 * v(4) + 0.6f;
      const Terms t = terms(f, std::max(v(3), 1.0f), q);
      // Type 1 is a high-pass, 2 a band-pass, 3 a notch and other values a low-pass. The notch
      // reaches 0 at the cutoff, which the floor in the logarithm below turns into -100 dB instead
      // of minus infinity.
      const float mag = type == 1   ? t.w * t.w / t.d
                        : type == 2 ? std::min(std::sqrt(q), 3.0f) * t.im / t.d
                        : type == 3 ? std::fabs(t.re) / t.d
                                    : 1 / t.d;
      return 20 * std::log10(std::max(mag, 0.00001f)) * (0.85f * v(5) + 0.15f);
    }
    case 15:
      return wah_db(f, std::max(v(2), 1.0f), v);
    case 5:
      return eq_gain_db(v, f);
    default: {  // phaser
      const int n = std::max(static_cast<int>(cut(v(7)) / 2), 1);
      const float sigma = 0.18f / (2.5f * v(5) + 1);
      float db = 0;
      for (int k = 0; k < n; ++k) {
        // Dips stand an octave apart, centred on 1.6 * v(4): three dips with v(4) = 1000 fall at
        // 800, 1600 and 3200.
        const float fk = 1.6f * v(4) * std::pow(2.0f, static_cast<float>(k) - static_cast<float>(n - 1) / 2);
        const float o = std::log2(f / fk) / sigma;
        db += -22 * v(3) * v(6) * std::exp(-0.5f * o * o);
      }
      return db;
    }
  }
}

void response(const Pen& p, std::size_t kind, const UnitValue& v) {
  if (!p.small) {
    p.hguide(0.5f, alpha(k_guide, 63));
    // These are 100, 1000 and 10000 Hz on the axis of freq_of: log(100 / 20) / log(1000) is
    // 0.23299.
    for (float x : {0.23299f, 0.56632f, 0.89966f}) p.vguide(x, alpha(k_grid, 204));
  }
  const int n = p.n();
  auto points = [&](auto db_at) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      pts.push_back(p.at(u, freq_y(db_at(freq_of(u)))));
    }
    return pts;
  };
  if (kind == 15 && !p.small) {
    // v(3) counts octaves above v(2): 500 with 2 octaves opens to 2000. The faint second curve
    // shows the filter there, and the short bar joins the two cutoffs.
    const float open = std::min(v(2) * std::pow(2.0f, v(3)), 18000.0f);
    p.path(points([&](float f) { return wah_db(f, std::max(open, 1.0f), v); }), alpha(p.c, 89), 1);
    const float x0 = clamp01(std::log(std::max(v(2), 20.0f) / 20) / std::log(1000.0f));
    const float x1 = clamp01(std::log(std::max(open, 20.0f) / 20) / std::log(1000.0f));
    p.uline(x0, 0.12f, x1, 0.12f, alpha(p.c, 127), 1.5f);
  }
  const auto pts = points([&](float f) { return response_db(kind, f, v); });
  p.fill(pts);
  p.curve(pts, 1.8f);
}

void sweep(const Pen& p, std::size_t kind, const UnitValue& v) {
  float b = 0.3f, d = 0;
  int voices = 1;
  if (kind == 2) b = v(4) / 40, d = v(3) / 10, voices = 3;
  if (kind == 4) b = v(4) / 10, d = v(3) / 8, voices = 1;
  if (kind == 10) b = 0.3f, d = 0.4f * v(2), voices = 4;
  const int n = p.n();
  // Voices go in from last to first so that voice 0, drawn as the strong curve, lands on top.
  // Three voices are shifted by 0, 1/3 and 2/3 of a cycle.
  for (int k = voices - 1; k >= 0; --k) {
    const float phase = static_cast<float>(k) / static_cast<float>(voices);
    std::vector<Vec2> pts;
    for (int i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      const float y =
          (b - 0.3f) * 0.3f + 0.5f + (0.7f * d + 0.12f) * 0.42f * std::sin(2 * k_pi * (2 * u + phase));
      pts.push_back(p.at(u, std::clamp(y, 0.02f, 0.98f)));
    }
    if (k == 0)
      p.curve(std::move(pts), 1.8f);
    else
      p.path(std::move(pts), alpha(p.c, 114), 1.2f);
  }
}

void comp(const Pen& p, const UnitValue& v) {
  const bool single = v(2) <= 0.5f;
  if (!p.small) {
    p.uline(0, 0, 1, 1, alpha(k_guide, 89), 1);
    if (single) p.vguide((v(4) + 60) / 60, alpha(p.c, 76));
  }
  const float t = v(4), ratio = std::max(v(5), 1.0f);
  std::vector<Vec2> pts;
  const int n = p.n();
  for (int i = 0; i <= n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n), in = 60 * u - 60;
    // Both axes run from -60 to 0 dB. In single mode a threshold of -20 and a ratio of 4 turn an
    // input of 0 into -15 before v(8) is added. Otherwise the line pivots at -24: with v(3) = 1 an
    // input of 0 becomes -18.
    const float out =
        single ? (in >= t ? t + (in - t) / ratio : in) + v(8) : (in + 24) * (1 - 0.75f * v(3)) - 24;
    pts.push_back(p.at(u, clamp01((out + 60) / 60)));
  }
  p.fill(pts);
  p.curve(std::move(pts), 1.8f);
}

void delay(const Pen& p, const UnitValue& v) {
  static constexpr std::array<float, 15> k_beats = {
      16, 8, 4, 2, 4.0f / 3, 1.5f, 1, 2.0f / 3, 0.75f, 0.5f, 1.0f / 3, 0.375f, 0.25f, 1.0f / 6, 0.125f};
  // Steps 1 to 15 index the table at step - 1, and the cap keeps larger values inside it. Step 0
  // or below takes the time from v(2); step 7 is one beat, which counts as 500 in the same unit.
  const int step = std::min(static_cast<int>(cut(v(3))), 15);
  const float t = step <= 0 ? v(2) : k_beats[static_cast<std::size_t>(step - 1)] * 500;
  const float span = std::clamp(7 * t, 600.0f, 6000.0f);
  const bool ping = v(5) > 0.5f;
  const float base = ping ? 0.5f : 0;
  p.hguide(base, alpha(k_guide, 63));
  p.bar(0.02f, base, ping ? 0.98f : 0.92f, p.small ? 2 : 3, alpha(k_dry, 178));
  float a = 0.5f * v(8) + 0.5f;
  for (int k = 1; k <= 39 && a > 0.02f; ++k) {
    const float x = static_cast<float>(k) * t / span + 0.02f;
    if (x > 0.99f) break;
    const float w = p.small ? 2 : 1.5f * v(9) * static_cast<float>(k) + 3;
    const Color col = alpha(p.c, static_cast<int>((0.65f * std::min(a, 1.0f) + 0.35f) * 255));
    if (!ping)
      p.bar(x, base, base + 0.92f * a, w, col);
    else
      p.bar(x, base, k % 2 ? base + 0.48f * a : base - 0.48f * a, w, col);
    a *= std::max(v(4), 0.01f);
  }
}

void tail(const Pen& p, std::size_t kind, const UnitValue& v) {
  const bool shimmer = kind == 9;
  // Kinds 8 and 9 keep these quantities at different indexes, so the differences are settled here.
  // Kind 8 squares its setting: 0.5 gives 2.15 and 1 gives 7.4.
  const float decay = shimmer ? v(2) : 7 * v(2) * v(2) + 0.4f;
  const float pre = shimmer ? v(9) : v(4), damping = shimmer ? v(4) : v(3), mix = shimmer ? v(11) : v(7);
  const float span = std::clamp(1.6f * decay + pre / 1000, 1.0f, 12.0f);
  const float x0 = pre / 1000 / span + 0.02f, m = 0.6f * mix + 0.35f;
  // exp(-6.9) is about 0.001, so the level is down 60 dB once decay has passed after x0.
  // Multiplying by span turns picture width into time.
  auto e = [&](float x) { return std::exp(-6.9f * (x - x0) * span / std::max(decay, 0.05f)); };
  p.out.push_back(
      {{p.at(0, 1), p.at(0.012f, 1), p.at(0.012f, 0), p.at(0, 0)}, tcol(alpha(k_dry, 153)), 1, true});
  const int lines = p.small ? 40 : 160;
  for (int j = 0; j < lines; ++j) {
    const float x = x0 + (1 - x0) * static_cast<float>(j) / static_cast<float>(lines);
    // A scrambled but repeatable number in 0..999 for each line, so redrawing gives the same
    // texture: j = 1 gives 761 and a factor of 0.89.
    const std::uint64_t rough = (static_cast<std::uint64_t>(j) * 2654435761ull) % 1000;
    const float level = m * (0.55f + 0.45f * static_cast<float>(rough) / 1000) * e(x);
    if (level < 0.01f) continue;
    const float dark = 0.8f * std::min(damping * span * (x - x0) / std::max(decay, 0.1f), 1.0f);
    p.uline(x, 0, x, level, alpha(toward(p.c, k_deep, dark), 140), p.small ? 1 : 1.6f);
  }
  std::vector<Vec2> env;
  const int n = p.n();
  for (int i = 0; i <= n; ++i) {
    const float x = x0 + (1 - x0) * static_cast<float>(i) / static_cast<float>(n);
    env.push_back(p.at(x, m * e(x)));
  }
  p.curve(std::move(env), 1.4f);
  if (shimmer && v(5) > 0.01f)
    for (int j = 0; j < (p.small ? 4 : 9); ++j) {
      const float x = 0.09f * static_cast<float>(j) + x0 + 0.1f;
      const float y = 0.02f * static_cast<float>(j) + m * e(x) + 0.06f;
      p.uline(x, y, x + 0.04f * v(5), y + 0.176f * v(5), alpha(k_mark, 127), 1.2f);
    }
}

float log_x(float f) { return clamp01(std::log(std::max(f, 20.0f) / 20) / std::log(1000.0f)); }

void shifter(const Pen& p, const UnitValue& v) {
  const bool ring = v(3) > 0.5f;
  for (int n = 1; n <= 6; ++n) {
    const float fn = 220.0f * static_cast<float>(n), h = 0.9f / static_cast<float>(n) + 0.1f;
    const float px = Pen::on_pixel(p.at(log_x(fn), 0).x, p.r.right);
    p.line({px, p.at(0, 0).y}, {px, p.at(0, h).y}, alpha(k_guide, 127), 1);
    // The 0 stands for no lower copy outside ring mode and is dropped by the test below, as are
    // copies at or under 20: a partial at 220 shifted by 300 gives 520 and -80, and the -80 is not
    // drawn.
    for (float f : {fn + v(2), ring ? fn - v(2) : 0.0f})
      if (f > 20) p.uline(log_x(f), 0, log_x(f), h * std::max(v(6), 0.3f), p.c, p.small ? 1.4f : 2.2f);
  }
}

void resonator(const Pen& p, const UnitValue& v) {
  static constexpr std::array<std::array<float, 5>, 6> k_chords = {{{0, 0.07f, -0.07f, 0.03f, -0.03f},
                                                                    {-12, 0, 12, 24, 36},
                                                                    {0, 7, 12, 19, 24},
                                                                    {0, 4, 7, 12, 16},
                                                                    {0, 3, 7, 12, 15},
                                                                    {0, 5, 7, 12, 17}}};
  int chord = static_cast<int>(cut(v(3)));
  if (chord < 0 || chord > 5) chord = 2;
  const float r = 6 * v(4) + 0.5f;
  const int n = p.n();
  for (int s = 0; s < 5; ++s) {
    const float yc = 0.12f + 0.76f * static_cast<float>(s) / 4;
    const float c =
        6 *
        std::pow(2.0f, (v(2) + k_chords[static_cast<std::size_t>(chord)][static_cast<std::size_t>(s)]) / 12);
    std::vector<Vec2> pts;
    for (int i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      pts.push_back(p.at(u, yc + 0.07f * std::exp(-5 * u / r) * std::sin(2 * k_pi * u * c)));
    }
    p.path(std::move(pts), alpha(p.c, static_cast<int>((0.15f * static_cast<float>(s) + 0.4f) * 255)),
           p.small ? 1 : 1.5f);
  }
}

float gate_gain(const UnitValue& v, float pos) {
  static constexpr std::array<std::uint16_t, 8> k_patterns = {
      0b1010101010101010, 0b1111111111111111, 0b0011001100110011, 0b1011101110111011,
      0b1001001010010010, 0b1101011011010110, 0b1011010110100111, 0b1110110111101010};
  const int pattern = std::clamp(static_cast<int>(cut(v(3))), 0, 7);
  const float s = 16 * pos;
  const int step = std::min(static_cast<int>(s), 15);
  // The pattern is read from its highest bit, so the literals above read left to right as steps 0
  // to 15.
  if (!((k_patterns[static_cast<std::size_t>(pattern)] >> (15 - step)) & 1)) return 0;
  // e is the ramp length as a share of the step, with a floor that avoids dividing by zero. With
  // v(5) = 0.4 it is 0.2, so a tenth of the way in the gain is 0.5.
  const float q = s - std::floor(s), e = std::max(0.5f * v(5), 0.02f);
  return std::min({q / e, (1 - q) / e, 1.0f});
}

float pump_gain(const UnitValue& v, float pos) {
  const float q = 4 * pos - std::floor(4 * pos);
  switch (static_cast<int>(cut(v(3)))) {
    case 1:
      return q < 0.35f ? 0 : 1;
    case 2:
      return q;
    case 3:
      return 1 - 0.9f * q;
    case 4:
      return q >= 0.4f && q < 0.75f ? 0 : 1;
    case 5:
      return q < 0.5f ? 1 : 0;
    case 6:
      return 0.5f + 0.5f * std::cos(2 * k_pi * q);
    default:
      return 1 - std::pow(1 - std::min(q * (2 * (1 - v(5)) + 2.5f), 1.0f), 1.6f);
  }
}

void pattern(const Pen& p, std::size_t kind, const UnitValue& v) {
  if (!p.small)
    for (float x : {0.25f, 0.5f, 0.75f}) p.vguide(x, alpha(k_grid, 229));
  // Sixteen steps need more points than the 48 of a small picture; 128 gives 8 for each step.
  const int n = std::max(p.n(), 128);
  std::vector<Vec2> pts;
  for (int i = 0; i <= n; ++i) {
    // pos stops short of 1 because the phase of pump_gain would wrap to 0 there and the curve
    // would jump at the right edge.
    const float u = static_cast<float>(i) / static_cast<float>(n), pos = std::min(u, 0.9999f);
    const float g = clamp01(kind == 13 ? gate_gain(v, pos) : pump_gain(v, pos));
    pts.push_back(p.at(u, 0.86f * (1 - v(4) * (1 - g)) + 0.06f));
  }
  p.fill(pts);
  p.curve(std::move(pts), 1.8f);
}

void tape(const Pen& p, const UnitValue& v) {
  const int n = p.n();
  float phase = 0;
  std::vector<Vec2> pts;
  for (int i = 0; i <= n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n);
    const float r = 1 - v(2) * std::min(1.4f * u, 1.0f);
    // The phase is summed point by point because the speed r changes on the way. At full speed 14
    // cycles fit across.
    phase += 2 * k_pi * 14 * r / static_cast<float>(n);
    pts.push_back(p.at(u, 0.5f + 0.38f * std::sqrt(std::max(r, 0.0f)) * std::sin(phase)));
  }
  p.curve(std::move(pts), 1.8f);
}

}  // namespace

float eq_gain_db(const UnitValue& v, float f) {
  // The frequencies go into logarithms and must be above zero. A shelf gives half its gain at its
  // own frequency, since 1 / (1 + exp(0)) is 0.5; the low shelf reaches 93% an octave below.
  const float lo = std::log2(f / v(2)), mid = std::log2(f / v(4)), hi = std::log2(f / v(7));
  return v(3) / (1 + std::exp(2.6f * lo)) + v(5) * std::exp(-1.6f * v(6) * mid * mid) +
         v(8) / (1 + std::exp(-2.6f * hi));
}

float drive_shape(int type, float drive_db, float x) noexcept {
  const float g = std::max(std::pow(10.0f, drive_db / 20), 1.0f), s = g * x;
  switch (type) {
    case 1:
      return std::tanh(s + 0.25f) - std::tanh(0.25f);
    case 2:
      return std::clamp(s, -1.0f, 1.0f);
    case 3:
      return (s > 0 ? 1.0f : s < 0 ? -1.0f : 0.0f) * (1 - std::exp(-2.2f * std::fabs(s)));
    case 4: {
      // Folds the signal back at +1 and -1 with a triangle of period 4: s = 1.5 gives r = 2.5 and
      // returns 0.5. fmod keeps the sign of its input, hence the added 4.
      float r = std::fmod(s + 1, 4.0f);
      if (r < 0) r += 4;
      return r < 2 ? r - 1 : 3 - r;
    }
    case 5: {
      const float q = std::max(std::pow(2.0f, 8 - 6.5f * drive_db / 36), 2.0f);
      return std::round(x * q) / q;
    }
    case 6:
      return s > 0 ? std::tanh(s) : std::tanh(0.35f * s);
    case 7:
      return std::sin(s * k_pi / 2);
    case 8: {
      const float q = std::max(24 - 0.5f * drive_db, 4.0f);
      return (std::floor(x * q) + 0.5f) / q;
    }
    case 9:
      return 0.8f * (std::tanh(s + 0.5f) - std::tanh(0.5f)) + (s <= 0 ? 0.2f * std::tanh(s) : 0.0f);
    default:
      return std::tanh(s);
  }
}

void effect_picture(Picture& shapes, std::size_t kind, Rect r, const UnitValue& v, Color c, bool small) {
  const Pen p{shapes, r, c, small};
  switch (kind) {
    case 0:
      dist(p, v);
      break;
    case 1:
    case 3:
    case 5:
    case 15:
      // Kind 3 has no case of its own in response_db and takes the default, the phaser.
      response(p, kind, v);
      break;
    case 2:
    case 4:
    case 10:
      sweep(p, kind, v);
      break;
    case 6:
      comp(p, v);
      break;
    case 7:
      delay(p, v);
      break;
    case 8:
    case 9:
      tail(p, kind, v);
      break;
    case 11:
      shifter(p, v);
      break;
    case 12:
      resonator(p, v);
      break;
    case 13:
    case 16:
      pattern(p, kind, v);
      break;
    case 14:
      tape(p, v);
      break;
    default:
      break;
  }
}

}  // namespace app::inspector::tide
