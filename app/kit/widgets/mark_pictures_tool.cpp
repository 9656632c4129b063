// Build tool: the device marks as pictures (RGBA PNGs, built into the program: 512 × 512, the
// Tonecast phantom and the Breaker marks 256 × 256).
// Usage: tembrix_mark_pictures <output.inc> [folder]: with a folder, each picture is also
// written there as <name>.png, to be looked at.
// Each mark is drawn from shapes (discs, rings, strokes with a glow, filled polygons, rounded
// tiles with gradients), four by four samples a pixel, and written as PNG bytes into a C array
// of the output file, which is rewritten only when it changes. The marks: Videz (a warm tile
// with the flowing line of its name), Current (three chord bars over a wave on a teal tile),
// Vero ("core": a ring holding a V, white, for the panel to tint), Tide (a disc with a
// highlight and three waves), the record of Salvage in two layers (the disc, and its grooves,
// label and pointer), white, for the panel's two colours, the Tonecast phantom (a ring and a
// wave) and the Breaker mark (a bolt in a ring).

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int k_size = 512;
constexpr int k_sub = 4;  // samples a side of a pixel
constexpr double k_pi = 3.14159265358979323846;

struct Colour {
  double r = 1, g = 1, b = 1, a = 1;
};
Colour rgb(int hex, double a = 1) {
  return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, a};
}
Colour mix(Colour x, Colour y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

struct P {
  double x = 0, y = 0;
};

// Premultiplied RGBA in doubles, composed "over".
class Canvas {
 public:
  Canvas() : px_(static_cast<std::size_t>(k_size) * k_size * 4, 0.0) {}
  // Lays `paint` (its colour at a point) over the pixels where `inside` holds, in the box
  // [x0, x1) × [y0, y1), weighted by the share of samples inside.
  void fill(const std::function<bool(P)>& inside, const std::function<Colour(P)>& paint, double x0 = 0,
            double y0 = 0, double x1 = k_size, double y1 = k_size) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0))),
              iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(k_size, static_cast<int>(std::ceil(x1))),
              iy1 = std::min(k_size, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < k_sub; ++sy)
          for (int sx = 0; sx < k_sub; ++sx)
            hits += inside({x + (sx + 0.5) / k_sub, y + (sy + 0.5) / k_sub}) ? 1 : 0;
        if (hits == 0) continue;
        const Colour c = paint({x + 0.5, y + 0.5});
        over(x, y, c, static_cast<double>(hits) / (k_sub * k_sub));
      }
  }
  // A soft light: `c` at the pixel centre with the alpha `falloff` gives there.
  void glow(const std::function<double(P)>& falloff, Colour c, double x0, double y0, double x1, double y1) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0))),
              iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(k_size, static_cast<int>(std::ceil(x1))),
              iy1 = std::min(k_size, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        const double k = falloff({x + 0.5, y + 0.5});
        if (k > 1e-4) over(x, y, c, k);
      }
  }
  // Takes away the coverage of `inside` from what is drawn (a cut-out).
  void cut(const std::function<bool(P)>& inside, double x0, double y0, double x1, double y1) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0))),
              iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(k_size, static_cast<int>(std::ceil(x1))),
              iy1 = std::min(k_size, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < k_sub; ++sy)
          for (int sx = 0; sx < k_sub; ++sx)
            hits += inside({x + (sx + 0.5) / k_sub, y + (sy + 0.5) / k_sub}) ? 1 : 0;
        const double keep = 1 - static_cast<double>(hits) / (k_sub * k_sub);
        double* p = &px_[(static_cast<std::size_t>(y) * k_size + x) * 4];
        for (int i = 0; i < 4; ++i) p[i] *= keep;
      }
  }
  std::vector<std::uint8_t> rgba() const { return straight(px_); }
  // At half the size (256 × 256): each pixel the mean of four.
  std::vector<std::uint8_t> rgba_half() const {
    constexpr int h = k_size / 2;
    std::vector<double> half(static_cast<std::size_t>(h) * h * 4, 0.0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < h; ++x)
        for (int k = 0; k < 4; ++k) {
          double sum = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              sum += px_[(static_cast<std::size_t>(2 * y + dy) * k_size + (2 * x + dx)) * 4 + k];
          half[(static_cast<std::size_t>(y) * h + x) * 4 + k] = sum / 4;
        }
    return straight(half);
  }

 private:
  static std::vector<std::uint8_t> straight(const std::vector<double>& px) {
    std::vector<std::uint8_t> out(px.size());
    for (std::size_t i = 0; i < px.size(); i += 4) {
      const double a = std::clamp(px[i + 3], 0.0, 1.0);
      for (int k = 0; k < 3; ++k) {
        const double v = a > 1e-6 ? px[i + k] / a : 0.0;
        out[i + k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      }
      out[i + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
    return out;
  }
  void over(int x, int y, Colour c, double cover) {
    const double a = std::clamp(c.a * cover, 0.0, 1.0);
    double* p = &px_[(static_cast<std::size_t>(y) * k_size + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }
  std::vector<double> px_;
};

double dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from q to the polyline.
double to_line(const std::vector<P>& pts, P q) {
  double best = 1e18;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const P a = pts[i], b = pts[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy)));
  }
  return best;
}

struct Box {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
};
Box box_of(const std::vector<P>& pts, double pad) {
  Box b;
  for (const P& p : pts) {
    b.x0 = std::min(b.x0, p.x - pad);
    b.y0 = std::min(b.y0, p.y - pad);
    b.x1 = std::max(b.x1, p.x + pad);
    b.y1 = std::max(b.y1, p.y + pad);
  }
  return b;
}

// A stroke of `width` with a glow `glow` wide around it at `glow_alpha`.
void stroke(Canvas& c, const std::vector<P>& pts, double width, Colour colour, double glow = 0,
            double glow_alpha = 0) {
  if (glow > 0) {
    const Box g = box_of(pts, glow * 2.5);
    Colour soft = colour;
    soft.a = 1;
    c.glow(
        [&](P q) {
          const double d = to_line(pts, q) / glow;
          return glow_alpha * std::exp(-d * d);
        },
        soft, g.x0, g.y0, g.x1, g.y1);
  }
  const Box b = box_of(pts, width);
  c.fill([&](P q) { return to_line(pts, q) <= width / 2; }, [&](P) { return colour; }, b.x0, b.y0, b.x1,
         b.y1);
}

bool in_polygon(const std::vector<P>& poly, P q) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > q.y) != (poly[j].y > q.y) &&
        q.x < (poly[j].x - poly[i].x) * (q.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

// A rounded square tile of the whole picture less `inset`, filled top to bottom from `top` to
// `bottom`, with a rim.
void tile(Canvas& c, double inset, double radius, Colour top, Colour bottom, Colour rim, double rim_width) {
  const double lo = inset, hi = k_size - inset;
  const auto sdf = [&](P q) {
    const double cx = k_size / 2.0, half = (hi - lo) / 2 - radius;
    const double dx = std::max(std::fabs(q.x - cx) - half, 0.0),
                 dy = std::max(std::fabs(q.y - cx) - half, 0.0);
    return std::hypot(dx, dy) - radius;
  };
  c.fill([&](P q) { return sdf(q) <= 0; }, [&](P q) { return mix(top, bottom, (q.y - lo) / (hi - lo)); });
  c.fill(
      [&](P q) {
        const double d = sdf(q);
        return d <= 0 && d > -rim_width;
      },
      [&](P) { return rim; });
}

void disc(Canvas& c, P centre, double r, const std::function<Colour(P)>& paint) {
  c.fill([&](P q) { return dist(q, centre) <= r; }, paint, centre.x - r - 1, centre.y - r - 1,
         centre.x + r + 1, centre.y + r + 1);
}
void ring(Canvas& c, P centre, double r, double width, Colour colour) {
  c.fill([&](P q) { return std::fabs(dist(q, centre) - r) <= width / 2; }, [&](P) { return colour; },
         centre.x - r - width, centre.y - r - width, centre.x + r + width, centre.y + r + width);
}

// Points of cubic Bézier segments (each four control points), `n` steps a segment.
std::vector<P> bezier(const std::vector<std::array<P, 4>>& segments, int n) {
  std::vector<P> out;
  for (const auto& s : segments)
    for (int i = out.empty() ? 0 : 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1 - t;
      out.push_back(
          {u * u * u * s[0].x + 3 * u * u * t * s[1].x + 3 * u * t * t * s[2].x + t * t * t * s[3].x,
           u * u * u * s[0].y + 3 * u * u * t * s[1].y + 3 * u * t * t * s[2].y + t * t * t * s[3].y});
    }
  return out;
}

// ---- the marks ----

std::vector<std::uint8_t> videz() {
  Canvas c;
  tile(c, 8, 112, rgb(0x3b2415), rgb(0x1c110a), rgb(0xe3a545, 0.6), 10);
  // The flowing line: it rises, falls and settles, as the name is written.
  const std::vector<P> line = bezier(
      {{{{92, 150}, {170, 120}, {215, 200}, {250, 270}}}, {{{250, 270}, {285, 340}, {330, 420}, {420, 330}}}},
      48);
  stroke(c, line, 30, rgb(0xf0b65a), 34, 0.55);
  stroke(c, line, 12, rgb(0xfff0d2));
  disc(c, {420, 330}, 18, [](P) { return rgb(0xfff0d2); });
  return c.rgba();
}

std::vector<std::uint8_t> current() {
  Canvas c;
  tile(c, 8, 96, rgb(0x1f3a40), rgb(0x0f1d21), rgb(0x4fb3c8, 0.65), 10);
  // The wave the chords ride on.
  std::vector<P> wave;
  for (int i = 0; i <= 64; ++i) {
    const double t = i / 64.0;
    wave.push_back({70 + 372 * t, 330 + 46 * std::sin(2.5 * k_pi * t)});
  }
  stroke(c, wave, 10, rgb(0x4fb3c8, 0.8), 22, 0.35);
  // Three chords: bars of stacked notes at the wave's crests and troughs.
  for (int k = 0; k < 3; ++k) {
    const double t = 0.12 + 0.38 * k, x = 70 + 372 * t, y = 330 + 46 * std::sin(2.5 * k_pi * t);
    for (int n = 0; n < 3; ++n) {
      const double cy = y - n * 62;
      const double r = n == 0 ? 26 : 20;
      c.glow(
          [&](P q) {
            const double d = dist(q, {x, cy}) / 40;
            return 0.45 * std::exp(-d * d);
          },
          rgb(0x7fe3f2), x - 100, cy - 100, x + 100, cy + 100);
      disc(c, {x, cy}, r, [](P) { return rgb(0xbff3fa); });
    }
  }
  return c.rgba();
}

std::vector<std::uint8_t> core() {
  Canvas c;
  // White, for the panel to tint with the instrument's accent.
  disc(c, {256, 256}, 236, [](P) { return rgb(0xffffff, 0.16); });
  ring(c, {256, 256}, 226, 22, rgb(0xffffff));
  const std::vector<P> v{{150, 160}, {256, 360}, {362, 160}};
  stroke(c, v, 40, rgb(0xffffff), 30, 0.3);
  return c.rgba();
}

std::vector<std::uint8_t> tide() {
  Canvas c;
  const P o{256, 256};
  const double R = 246;
  disc(c, o, R, [&](P q) {
    const double d = dist(q, o) / R;
    return mix(rgb(0x38e2c4, 0.14), rgb(0x0b2a2b, 0.55), d);
  });
  ring(c, o, R - 4, 8, rgb(0x38e2c4, 0.5));
  // The moon over the sea: a highlight with a darker bite.
  disc(c, {o.x + 0.3 * R, o.y - 0.34 * R}, 0.17 * R, [](P) { return rgb(0xd6e6ff, 0.95); });
  disc(c, {o.x + 0.23 * R, o.y - 0.37 * R}, 0.15 * R, [](P) { return rgb(0x0d262b); });
  const double heights[3] = {0.02, 0.24, 0.46}, alphas[3] = {1.0, 0.72, 0.44}, widths[3] = {16, 12, 11};
  for (int k = 0; k < 3; ++k) {
    const double hy = heights[k] * R, g = std::sqrt(std::max(R * R - hy * hy, 0.0)) - 24;
    std::vector<P> pts;
    for (int i = 0; i <= 88; ++i) {
      const double t = i / 88.0;
      pts.push_back({o.x - g + 2 * g * t, o.y + hy + std::sin((2.6 * t + 0.7 * k) * -k_pi) * 0.07 * R});
    }
    stroke(c, pts, widths[k], rgb(0x38e2c4, alphas[k]), k == 0 ? 20 : 0, 0.35);
  }
  return c.rgba();
}

// The record in two layers, each white for the panel's colours: the disc (its colour A), and
// its grooves, label and pointer with the hole cut through (colour B).
std::vector<std::uint8_t> record_disc() {
  Canvas c;
  disc(c, {256, 256}, 248, [](P) { return rgb(0xffffff, 0.9); });
  return c.rgba();
}

std::vector<std::uint8_t> record_label() {
  Canvas c;
  const P o{256, 256};
  const double u = 248.0 / 9;  // the vector mark's unit: its disc is 9 across the centre
  for (double r : {7.2, 5.6}) ring(c, o, r * u, 0.7 * u, rgb(0xffffff, 0.6));
  disc(c, o, 3 * u, [](P) { return rgb(0xffffff); });
  const std::vector<P> pointer{o, {o.x + 9.394 * u, o.y - 3.429 * u}, {o.x + 9.394 * u, o.y + 3.429 * u}};
  c.fill([&](P q) { return in_polygon(pointer, q); }, [](P) { return rgb(0xffffff); }, o.x, o.y - 4 * u,
         k_size, o.y + 4 * u);
  c.cut([&](P q) { return dist(q, o) <= u; }, o.x - 2 * u, o.y - 2 * u, o.x + 2 * u, o.y + 2 * u);
  return c.rgba();
}

// The Tonecast header's phantom mark (256 × 256): a faint ring and a wave through it with a
// glow above, in the Tonecast accent.
std::vector<std::uint8_t> phantom() {
  Canvas c;
  const P o{256, 256};
  const double r = 244;
  disc(c, o, r, [](P) { return rgb(0x9ce6ee, 0.06); });
  ring(c, o, r - 4, 8, rgb(0x9ce6ee, 0.32));
  std::vector<P> wave;
  for (int i = 0; i <= 56; ++i) {
    const double g = i / 56.0;
    wave.push_back(
        {o.x - 0.62 * r + 1.24 * r * g,
         o.y + 12 + 0.48 * r * std::pow(1 - g, 0.7) * std::min(6 * g, 1.0) * std::sin(-3 * k_pi * g)});
  }
  std::vector<P> up = wave;
  for (P& q : up) q.y -= 24;
  stroke(c, up, 8, rgb(0x9ce6ee, 0.28));
  stroke(c, wave, 11, rgb(0x9ce6ee), 22, 0.35);
  return c.rgba_half();
}

// The Breaker mark (256 × 256): a lightning bolt in a ring with three sparks, in amber.
std::vector<std::uint8_t> breaker() {
  Canvas c;
  const P o{256, 256};
  const double R = 246;
  disc(c, o, R, [](P) { return rgb(0xf2b544, 0.08); });
  ring(c, o, R - 5, 10, rgb(0xf2b544, 0.35));
  const auto at = [&](double x, double y) { return P{o.x + x * R, o.y + y * R}; };
  const std::vector<P> bolt{at(0.16, -0.78), at(-0.3, 0.06),  at(0.02, 0.06),
                            at(-0.16, 0.78), at(0.32, -0.12), at(0, -0.12)};
  c.fill([&](P q) { return in_polygon(bolt, q); }, [](P) { return rgb(0xf2b544, 0.3); });
  std::vector<P> outline = bolt;
  outline.push_back(bolt.front());
  stroke(c, outline, 12, rgb(0xf2b544), 24, 0.3);
  for (const auto& [x, y, h] :
       {std::array<double, 3>{0.46, -0.3, 0.09}, std::array<double, 3>{0.58, -0.02, 0.06},
        std::array<double, 3>{-0.5, 0.3, 0.07}}) {
    const P s = at(x, y);
    const double e = h * R;
    c.fill([&](P q) { return std::fabs(q.x - s.x) <= e && std::fabs(q.y - s.y) <= e; },
           [](P) { return rgb(0xf2b544, 0.75); }, s.x - e - 1, s.y - e - 1, s.x + e + 1, s.y + e + 1);
  }
  return c.rgba_half();
}

void png_out(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// A square picture's PNG bytes.
std::vector<unsigned char> png(const std::vector<std::uint8_t>& rgba) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(rgba.size() / 4))));
  std::vector<unsigned char> out;
  stbi_write_png_compression_level = 9;
  stbi_write_png_to_func(png_out, &out, side, side, 4, rgba.data(), side * 4);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tembrix_mark_pictures <output.inc> [folder]\n");
    return 2;
  }
  const std::pair<const char*, std::function<std::vector<std::uint8_t>()>> marks[] = {
      {"videz", videz},     {"current", current},         {"core", core},
      {"tide", tide},       {"record_disc", record_disc}, {"record_label", record_label},
      {"phantom", phantom}, {"breaker", breaker}};
  std::ostringstream text;
  text << "// Made by tembrix_mark_pictures: the device marks as PNG pictures.\n";
  for (const auto& [name, draw] : marks) {
    const std::vector<unsigned char> bytes = png(draw());
    if (argc == 3)
      std::ofstream(std::string(argv[2]) + "/" + name + ".png", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    text << "constexpr unsigned char k_mark_" << name << "_png[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
      text << (i % 24 == 0 ? "\n    " : "") << int(bytes[i]) << ",";
    text << "\n};\n";
  }
  const std::string out = text.str();
  std::ifstream old(argv[1], std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (before == out) return 0;
  std::ofstream f(argv[1], std::ios::binary);
  f << out;
  return f ? 0 : 1;
}
