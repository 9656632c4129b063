/*
 * Picks, prepares and paints the artwork of a sampled instrument, from a picture file or from a
 * generated gradient in the colours of its family. A key and source from thumb_source or hero_look
 * go to art_texture, whose first call for a key starts a background load and returns nothing. The
 * loader hands the picture over through a locked slot shared with the cache, then asks for a
 * repaint, and a later call turns it into a texture. paint_hero and paint_thumb draw the result,
 * so callers ask again each frame until the art arrives.
 */
#include "app/features/inspector/panels/sampled_art.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/kit/widgets/draw.h"
#include "engine/dsp/sampled/format.h"
#include "engine/util/background.h"
#include "panels/fonts.h"
#include "studio/pictures.h"

namespace app::inspector::sampled_art {

namespace {

namespace theme = ::panels::theme;
namespace fs = std::filesystem;

// The order matters: k_families refers to these rows by index, and row 4 is the fallback for a
// name or family that matches nothing.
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

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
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
    // The lead byte gives the sequence length, 0 for a byte that cannot lead. 0xE2, for example,
    // has 14 in its top four bits, so three bytes are expected.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= raw.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(raw[i + k]) >> 6) == 2;
    if (ok) {
      out.append(raw, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Skips only the one bad byte, so a valid character right after it is still read whole.
      ++i;
    }
  }
  return out;
}

std::uint8_t round_channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear before weighting, which
// the contrast ratio in legible relies on.
double luminance(Color c) {
  auto lin = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// A style's built-in picture: the backdrop lit toward the accent from the right, with a soft
// band of light across the middle (heroes) or the centre (thumbnails).
Picture built_in(const BuiltIn& b) {
  const ArtStyle* style = &k_styles[4];
  for (const ArtStyle& s : k_styles)
    if (s.name == b.style) style = &s;
  Picture pic;
  pic.width = b.hero ? 1280 : 160;
  pic.height = b.hero ? 426 : 160;
  pic.rgba.resize(static_cast<std::size_t>(pic.width) * pic.height * 4);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const double u = x / double(pic.width - 1), v = y / double(pic.height - 1);
      const double glow = b.hero ? std::exp(-std::pow((u - 0.74) / 0.22, 2) - std::pow((v - 0.45) / 0.5, 2))
                                 : std::exp(-std::pow((u - 0.5) / 0.38, 2) - std::pow((v - 0.45) / 0.38, 2));
      // The mix runs from 0.12 far from the light to 0.90 at its centre, so neither the pure
      // backdrop nor the pure accent appears.
      const double t = std::clamp(0.12 + 0.78 * glow, 0.0, 1.0);
      std::uint8_t* px = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
      px[0] = round_channel(style->backdrop.r + (style->accent.r - style->backdrop.r) * t);
      px[1] = round_channel(style->backdrop.g + (style->accent.g - style->backdrop.g) * t);
      px[2] = round_channel(style->backdrop.b + (style->accent.b - style->backdrop.b) * t);
      px[3] = 255;
    }
  return pic;
}

// Scaled to `w` columns with a triangle filter, the height in proportion (at least 1 row).
Picture scaled(Picture in, int w) {
  // A 1280 × 426 picture scaled to 160 columns gives 53.25, so 53 rows. The minimum of 1 keeps a
  // very flat picture from losing its height.
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(in.height) * w / in.width)));
  studio::Picture out =
      studio::scale_picture({in.width, in.height, std::move(in.rgba)}, w, h, studio::Filter::triangle);
  return Picture{out.width, out.height, std::move(out.rgba)};
}

// The toolkit blends straight (not premultiplied) alpha.

}  // namespace

const ArtStyle& style_for_family(std::string_view family) noexcept {
  const std::string lower = ascii_lower(family);
  for (const FamilyRow& row : k_families)
    if (row.family == lower) return k_styles[row.style];
  return k_styles[4];
}

// The family counts only when there is no path or an empty one: "Grand Piano" then gives the key
// "bundled:piano-thumb". The suffix keeps it apart from the same style's hero picture in the
// cache.
KeyedSource thumb_source(const std::optional<std::string>& path, std::string_view family) {
  if (path && !path->empty()) return {*path, fs::path(*path)};
  const ArtStyle& s = style_for_family(family);
  return {"bundled:" + std::string(s.name) + "-thumb", BuiltIn{s.name, false}};
}

// Lightens the colour toward white until its contrast with the panel reaches 4.5:1, which takes a
// luminance of about 0.224; a colour already there comes back unchanged. A colour darker than the
// panel cannot reach the ratio on the dark side, so it is lightened too.
Color legible(Color c0) noexcept {
  constexpr double k_panel_luminance = 0.010842764750123024;  // #191b1e
  Color c = c0;
  for (double t = 0;;) {
    const double l = luminance(c);
    if (t >= 1 || (std::max(l, k_panel_luminance) + 0.05) / (std::min(l, k_panel_luminance) + 0.05) >= 4.5)
      return c;
    t += 0.04;
    // Each step mixes from the original c0, not from the last result, so channel rounding does not
    // build up.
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
      // A plain weighted sum of the raw channels is enough to rank the entries; on a tie the
      // earlier one stays.
      const double d = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
      if (d < darkest) {
        darkest = d;
        backdrop = c;
      }
    }
  }
  // Moves the base 30% of the way toward the backdrop darkened to 65%. With base 100 and backdrop
  // 47, dark is 31 and the result is 79.
  auto wash = [&](std::uint8_t b, std::uint8_t d) {
    const double dark = std::round(d * 0.65);
    return round_channel(b + (dark - b) * 0.3);
  };
  look.wash = theme::rgb(wash(base.r, backdrop.r), wash(base.g, backdrop.g), wash(base.b, backdrop.b));
  return look;
}

// Returns null when the file cannot be read. `largest` limits the width only and never enlarges; 0
// or less means no limit.
PictureRef prepare_picture(const ArtSource& source, int largest) {
  Picture pic;
  if (const auto* b = std::get_if<BuiltIn>(&source)) {
    pic = built_in(*b);
  } else {
    util::Result<Picture> read = ::app::widgets::read_png(std::get<fs::path>(source));
    if (!read) return nullptr;
    pic = std::move(*read);
  }
  if (largest > 0 && pic.width > largest) pic = scaled(std::move(pic), largest);
  return std::make_shared<const Picture>(std::move(pic));
}

namespace {

// The "sampler-art" thread's work: prepares the picture into `slot`, then asks for a frame.
void load_art_thread(Slot& slot, const ArtSource& source, int largest, const std::function<void()>& repaint) {
  // The slow work happens before the lock is taken, so a frame reading the slot waits only for a
  // pointer move. On failure the slot stays empty and no repaint is asked for.
  PictureRef pic = prepare_picture(source, largest);
  if (!pic) return;
  {
    const std::lock_guard guard(slot.lock);
    slot.picture = std::move(pic);
  }
  if (repaint) repaint();
}

}  // namespace

// Source and `largest` count only on the first call for a key, so a different picture or size
// needs its own key. The map itself has no lock; only the slot's picture is guarded.
std::optional<Art> art_texture(ArtCache& cache, const std::string& key, const ArtSource& source,
                               int largest) {
  if (const auto it = cache.slots.find(key); it != cache.slots.end()) {
    PictureRef pic;
    {
      const std::lock_guard guard(it->second->lock);
      pic = it->second->picture;
    }
    if (!pic) return std::nullopt;
    // The texture is made on the first frame after the picture arrives, under the same key.
    const std::optional<std::uint64_t> texture = ::app::widgets::texture(key, *pic);
    if (!texture) return std::nullopt;
    return Art{*texture, pic->width, pic->height};
  }
  auto slot = std::make_shared<Slot>();
  // The slot is stored before the load starts, so later frames find it and do not start a second
  // one, even after a failed read. The thread holds its own share of the slot, which keeps it
  // alive if the cache goes first.
  cache.slots.emplace(key, slot);
  (void)util::background::start("sampler-art", [slot, source, largest, repaint = cache.repaint] {
    load_art_thread(*slot, source, largest, repaint);
  });
  return std::nullopt;
}

// Returns the part of the picture to show as left, top, right, bottom in 0 to 1, filling the
// rectangle without distortion. A narrower rectangle keeps the right side: ratio 2 against aspect
// 3 starts at 1/3.
std::array<float, 4> hero_window(float w, float h, float aspect, float focus) noexcept {
  const float ar = w / std::max(h, 1.0f);
  if (ar < aspect) return {1 - ar / aspect, 0, 1, 1};
  const float s = aspect / ar;
  // Centres the band on the focus but keeps it inside the picture. For 900 × 200 and aspect 3, s
  // is 2/3: focus 0.5 shows about 0.17 to 0.83, while focus 0.1 starts at 0.
  const float vt = std::clamp(focus - s / 2, 0.0f, 1 - s);
  return {0, vt, 1, vt + s};
}

// The colours go clockwise from the top left: top left, top right, bottom right, bottom left.
void paint_gradient_quad(ImDrawList* p, Rect r, const std::array<std::uint32_t, 4>& c) {
  p->AddRectFilledMultiColor(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), c[0], c[1], c[2], c[3]);
}

void paint_hero(ImDrawList* p, Rect r, const Art& art, float focus, Color backdrop) {
  const float w = r.width(), h = r.height();
  const std::array<float, 4> uv =
      hero_window(w, h, static_cast<float>(art.w) / static_cast<float>(std::max(art.h, 1)), focus);
  ::app::widgets::paint_texture(p, art.texture, r, {uv[0], uv[1]}, {uv[2], uv[3]});
  // The shades fade the backdrop out, not toward black: with straight alpha the clear corners
  // keep the backdrop's colour, so the blend across each quad stays the backdrop's own.
  const ImU32 clear = theme::packed(backdrop, 0);
  paint_gradient_quad(p, {r.left, r.top, r.left + 0.62f * w, r.bottom},
                      {theme::packed(backdrop, 239), clear, clear, theme::packed(backdrop, 239)});
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(backdrop, 30));
  // Reaches full opacity at the lower edge, so the picture ends in the plain backdrop colour.
  paint_gradient_quad(p, {r.left, r.top + 0.42f * h, r.right, r.bottom},
                      {clear, clear, theme::packed(backdrop, 255), theme::packed(backdrop, 255)});
  paint_gradient_quad(p, {r.left, r.top, r.right, r.top + 0.18f * h},
                      {theme::packed(backdrop, 127), theme::packed(backdrop, 127), clear, clear});
}

// Without art, as while it loads or after a failed read, a plain dark fill takes its place under
// the same outline.
void paint_thumb(ImDrawList* p, Rect r, const std::optional<Art>& art) {
  if (art)
    ::app::widgets::paint_texture(p, art->texture, r);
  else
    p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), IM_COL32(0x2a, 0x2e, 0x33, 255), 2);
  ::app::widgets::hairline_outline(p, r, IM_COL32(255, 255, 255, 28), 2);
}

// False whenever the theme gives the same font for the serif and the regular face.
bool serif_ready() noexcept {
  return ::panels::theme::font(theme::Face::serif) != ::panels::theme::font(theme::Face::regular);
}

}  // namespace app::inspector::sampled_art
