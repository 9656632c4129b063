#include "app/features/inspector/panels/sampled_art.h"

#include <imgui.h>
// The decoder's functions stay private to this file, so they never clash with another copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/dsp/sampled/format.h"
#include "engine/util/background.h"
#include "panels/fonts.h"

namespace app::inspector::sampled_art {

namespace {

namespace theme = ::panels::theme;
namespace fs = std::filesystem;

constexpr ArtStyle k_styles[] = {
    {"bass", theme::rgb(0x5e, 0x8a, 0xb2), theme::rgb(0x2f, 0x11, 0x14)},
    {"piano", theme::rgb(0xa7, 0x7b, 0x50), theme::rgb(0x2e, 0x22, 0x15)},
    {"guitar", theme::rgb(0xba, 0x77, 0x40), theme::rgb(0x36, 0x20, 0x14)},
    {"keys", theme::rgb(0xba, 0x77, 0x38), theme::rgb(0x35, 0x1a, 0x0c)},
    {"generic", theme::rgb(0xb6, 0x83, 0x4d), theme::rgb(0x30, 0x2b, 0x27)},
};

struct FamilyRow {
  std::string_view family;
  std::size_t style;
};
constexpr FamilyRow k_families[] = {
    {"bass", 0},   {"upright bass", 0},    {"electric bass", 0},
    {"piano", 1},  {"grand piano", 1},     {"upright piano", 1},
    {"guitar", 2}, {"electric guitar", 2}, {"acoustic guitar", 2},
    {"organ", 3},  {"keyboard", 3},        {"keys", 3},
    {"epiano", 3}, {"electric piano", 3},
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string path_text(const fs::path& p) {
  // Invalid UTF-8 becomes U+FFFD so that the key is a clean text.
  const std::string raw = p.string();
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= raw.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(raw[i + k]) >> 6) == 2;
    if (ok) {
      out.append(raw, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::uint8_t round_channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

double luminance(Color c) {
  auto lin = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// A style's built-in picture: the backdrop lit toward the accent from the right, with a soft
// band of light across the middle (heroes) or the centre (thumbnails).
PictureRef built_in(const BuiltIn& b) {
  const ArtStyle* style = &k_styles[4];
  for (const ArtStyle& s : k_styles)
    if (s.name == b.style) style = &s;
  auto pic = std::make_shared<Picture>();
  pic->w = b.hero ? 320 : 48;
  pic->h = b.hero ? 107 : 48;
  pic->rgba.resize(static_cast<std::size_t>(pic->w) * pic->h * 4);
  for (int y = 0; y < pic->h; ++y)
    for (int x = 0; x < pic->w; ++x) {
      const double u = x / double(pic->w - 1), v = y / double(pic->h - 1);
      const double glow = b.hero ? std::exp(-std::pow((u - 0.74) / 0.22, 2) - std::pow((v - 0.45) / 0.5, 2))
                                 : std::exp(-std::pow((u - 0.5) / 0.38, 2) - std::pow((v - 0.45) / 0.38, 2));
      const double t = std::clamp(0.12 + 0.78 * glow, 0.0, 1.0);
      std::uint8_t* px = &pic->rgba[(static_cast<std::size_t>(y) * pic->w + x) * 4];
      px[0] = round_channel(style->backdrop.r + (style->accent.r - style->backdrop.r) * t);
      px[1] = round_channel(style->backdrop.g + (style->accent.g - style->backdrop.g) * t);
      px[2] = round_channel(style->backdrop.b + (style->accent.b - style->backdrop.b) * t);
      px[3] = 255;
    }
  return pic;
}

// A box filter down to `w` columns, the height in proportion (at least 1 row).
Picture scaled(const Picture& in, int w) {
  Picture out;
  out.w = w;
  out.h = std::max(1, static_cast<int>(std::lround(static_cast<double>(in.h) * w / in.w)));
  out.rgba.resize(static_cast<std::size_t>(out.w) * out.h * 4);
  for (int y = 0; y < out.h; ++y) {
    const int y0 = y * in.h / out.h, y1 = std::max(y0 + 1, (y + 1) * in.h / out.h);
    for (int x = 0; x < out.w; ++x) {
      const int x0 = x * in.w / out.w, x1 = std::max(x0 + 1, (x + 1) * in.w / out.w);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += in.rgba[(static_cast<std::size_t>(sy) * in.w + sx) * 4 + c];
      const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 4; ++c)
        out.rgba[(static_cast<std::size_t>(y) * out.w + x) * 4 + c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return out;
}

ImU32 sample(const Picture& pic, float u, float v) {
  const int x = std::clamp(static_cast<int>(u * static_cast<float>(pic.w)), 0, pic.w - 1);
  const int y = std::clamp(static_cast<int>(v * static_cast<float>(pic.h)), 0, pic.h - 1);
  const std::uint8_t* px = &pic.rgba[(static_cast<std::size_t>(y) * pic.w + x) * 4];
  return IM_COL32(px[0], px[1], px[2], px[3]);
}

// The toolkit blends straight (not premultiplied) alpha.
ImU32 premul(Color c, int alpha) { return IM_COL32(c.r, c.g, c.b, alpha); }

}  // namespace

const ArtStyle& style_for_family(std::string_view family) noexcept {
  const std::string lower = ascii_lower(family);
  for (const FamilyRow& row : k_families)
    if (row.family == lower) return k_styles[row.style];
  return k_styles[4];
}

KeyedSource thumb_source(const std::optional<std::string>& path, std::string_view family) {
  if (path && !path->empty()) return {*path, fs::path(*path)};
  const ArtStyle& s = style_for_family(family);
  return {"bundled:" + std::string(s.name) + "-thumb", BuiltIn{s.name, false}};
}

Color legible(Color c0) noexcept {
  constexpr double k_panel_luminance = 0.010842764750123024;  // #191b1e
  Color c = c0;
  for (double t = 0;;) {
    const double l = luminance(c);
    if (t >= 1 || (std::max(l, k_panel_luminance) + 0.05) / (std::min(l, k_panel_luminance) + 0.05) >= 4.5)
      return c;
    t += 0.04;
    c = theme::rgb(round_channel(c0.r + (255 - c0.r) * t), round_channel(c0.g + (255 - c0.g) * t),
                   round_channel(c0.b + (255 - c0.b) * t));
  }
}

HeroLook hero_look(const fs::path& folder, const dsp::sampled::format::Manifest& manifest, Color base) {
  const ArtStyle& style = style_for_family(manifest.family);
  HeroLook look;
  const auto& art = manifest.art;
  if (art && !art->hero.empty() && dsp::sampled::format::is_file(folder / art->hero)) {
    look.key = path_text(folder / art->hero);
    look.source = folder / art->hero;
  } else {
    look.key = "bundled:" + std::string(style.name) + "-hero";
    look.source = BuiltIn{style.name, true};
  }
  look.accent = legible(art && !art->accent.empty() ? theme::hex(art->accent) : style.accent);
  Color backdrop = style.backdrop;
  if (art && !art->palette.empty()) {
    double darkest = 1e9;
    for (const std::string& entry : art->palette) {
      const Color c = theme::hex(entry);
      const double d = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
      if (d < darkest) {
        darkest = d;
        backdrop = c;
      }
    }
  }
  auto wash = [&](std::uint8_t b, std::uint8_t d) {
    const double dark = std::round(d * 0.65);
    return round_channel(b + (dark - b) * 0.3);
  };
  look.wash = theme::rgb(wash(base.r, backdrop.r), wash(base.g, backdrop.g), wash(base.b, backdrop.b));
  return look;
}

PictureRef prepare_picture(const ArtSource& source, int largest) {
  if (const auto* b = std::get_if<BuiltIn>(&source)) return built_in(*b);
  std::ifstream in(std::get<fs::path>(source), std::ios::binary);
  if (!in) return nullptr;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (data == nullptr) return nullptr;
  Picture pic;
  pic.w = w;
  pic.h = h;
  pic.rgba.assign(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  if (largest > 0 && pic.w > largest) pic = scaled(pic, largest);
  return std::make_shared<const Picture>(std::move(pic));
}

namespace {

// The "sampler-art" thread's work: prepares the picture into `slot`, then asks for a frame.
void load_art_thread(Slot& slot, const ArtSource& source, int largest, const std::function<void()>& repaint) {
  PictureRef pic = prepare_picture(source, largest);
  if (!pic) return;
  {
    const std::lock_guard guard(slot.lock);
    slot.picture = std::move(pic);
  }
  if (repaint) repaint();
}

}  // namespace

PictureRef art_texture(ArtCache& cache, const std::string& key, const ArtSource& source, int largest) {
  if (const auto it = cache.slots.find(key); it != cache.slots.end()) {
    const std::lock_guard guard(it->second->lock);
    return it->second->picture;
  }
  auto slot = std::make_shared<Slot>();
  cache.slots.emplace(key, slot);
  (void)util::background::start("sampler-art", [slot, source, largest, repaint = cache.repaint] {
    load_art_thread(*slot, source, largest, repaint);
  });
  return nullptr;
}

std::array<float, 4> hero_window(float w, float h, float aspect, float focus) noexcept {
  const float ar = w / std::max(h, 1.0f);
  if (ar < aspect) return {1 - ar / aspect, 0, 1, 1};
  const float s = aspect / ar;
  const float vt = std::clamp(focus - s / 2, 0.0f, 1 - s);
  return {0, vt, 1, vt + s};
}

void paint_picture(ImDrawList* p, Rect r, const Picture& pic, std::array<float, 4> uv, float cell) {
  if (pic.w <= 0 || pic.h <= 0 || r.width() <= 0 || r.height() <= 0) return;
  const int gx = std::clamp(static_cast<int>(r.width() / cell), 1, 200);
  const int gy = std::clamp(static_cast<int>(r.height() / cell), 1, 120);
  const int verts = (gx + 1) * (gy + 1);
  p->PrimReserve(gx * gy * 6, verts);
  const ImDrawIdx base = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  const ImVec2 white_uv = ImGui::GetFontTexUvWhitePixel();
  for (int j = 0; j <= gy; ++j)
    for (int i = 0; i <= gx; ++i) {
      const float fu = static_cast<float>(i) / gx, fv = static_cast<float>(j) / gy;
      p->PrimWriteVtx(ImVec2(r.left + r.width() * fu, r.top + r.height() * fv), white_uv,
                      sample(pic, uv[0] + (uv[2] - uv[0]) * fu, uv[1] + (uv[3] - uv[1]) * fv));
    }
  for (int j = 0; j < gy; ++j)
    for (int i = 0; i < gx; ++i) {
      const auto a = static_cast<ImDrawIdx>(base + j * (gx + 1) + i);
      const auto b = static_cast<ImDrawIdx>(a + 1), c = static_cast<ImDrawIdx>(a + gx + 1),
                 d = static_cast<ImDrawIdx>(a + gx + 2);
      p->PrimWriteIdx(a);
      p->PrimWriteIdx(b);
      p->PrimWriteIdx(d);
      p->PrimWriteIdx(a);
      p->PrimWriteIdx(d);
      p->PrimWriteIdx(c);
    }
}

void paint_gradient_quad(ImDrawList* p, Rect r, const std::array<std::uint32_t, 4>& c) {
  p->AddRectFilledMultiColor(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), c[0], c[1], c[2], c[3]);
}

void paint_hero(ImDrawList* p, Rect r, const Picture& pic, float focus, Color backdrop) {
  const float w = r.width(), h = r.height();
  paint_picture(p, r, pic, hero_window(w, h, static_cast<float>(pic.w) / std::max(pic.h, 1), focus), 10);
  const ImU32 clear = IM_COL32(0, 0, 0, 0);
  paint_gradient_quad(p, {r.left, r.top, r.left + 0.62f * w, r.bottom},
                      {premul(backdrop, 239), clear, clear, premul(backdrop, 239)});
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), premul(backdrop, 30));
  paint_gradient_quad(p, {r.left, r.top + 0.42f * h, r.right, r.bottom},
                      {clear, clear, premul(backdrop, 255), premul(backdrop, 255)});
  paint_gradient_quad(p, {r.left, r.top, r.right, r.top + 0.18f * h},
                      {premul(backdrop, 127), premul(backdrop, 127), clear, clear});
}

void paint_thumb(ImDrawList* p, Rect r, const Picture* pic) {
  if (pic != nullptr)
    paint_picture(p, r, *pic, {0, 0, 1, 1}, std::max(2.0f, r.width() / 16));
  else
    p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), IM_COL32(0x2a, 0x2e, 0x33, 255), 2);
  p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), IM_COL32(255, 255, 255, 28), 2);
}

bool serif_ready() noexcept {
  return ::panels::theme::font(theme::Face::serif) != ::panels::theme::font(theme::Face::regular);
}

}  // namespace app::inspector::sampled_art
