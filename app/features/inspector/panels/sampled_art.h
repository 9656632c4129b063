#pragma once
// Pictures of instruments and records: the art style an instrument's family picks (its
// built-in hero picture and thumbnail, accent and backdrop), the hero look of a loaded
// instrument, and a cache that decodes pictures on "sampler-art" threads and hands them to the
// frame as textures under a text key. The frame only looks a key up and paints the texture.
// The cache and the painting are main-thread only; a slot is shared with the one thread that
// fills it, behind its own lock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "app/kit/widgets/pictures.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace dsp::sampled::format {
struct Manifest;
}

namespace app::inspector::sampled_art {

using ::panels::Rect;
using ::panels::theme::Color;

struct ArtStyle {
  std::string_view name;  // bass, piano, guitar, keys, generic
  Color accent, backdrop;
};

// The style of a family: its exact lower-case (A to Z only) text in the style's list, else
// generic.
const ArtStyle& style_for_family(std::string_view family) noexcept;

// Where a picture comes from: a file, or a style's built-in hero or thumbnail.
struct BuiltIn {
  std::string_view style;
  bool hero = false;
};
using ArtSource = std::variant<std::filesystem::path, BuiltIn>;

struct KeyedSource {
  std::string key;
  ArtSource source;
};
// A thumbnail: the file when the path is given and not empty, else the family style's own.
KeyedSource thumb_source(const std::optional<std::string>& path, std::string_view family);

struct HeroLook {
  std::string key;
  ArtSource source;
  Color accent, wash;
};
// The hero look of a loaded instrument (see the panel: picture, legible accent, wash).
HeroLook hero_look(const std::filesystem::path& folder, const dsp::sampled::format::Manifest& manifest,
                   Color base);
// The accent lightened in steps of 4 % until it reads on the dark panel (contrast 4.5).
Color legible(Color c) noexcept;

// A decoded picture: 8-bit RGBA rows.
using Picture = ::app::widgets::Picture;
using PictureRef = std::shared_ptr<const Picture>;

struct Slot {
  std::mutex lock;
  PictureRef picture;
};

// Decodes the source (JPEG, PNG and what the decoder knows; a built-in picture is 1280 x 426
// for a hero, 160 x 160 for a thumbnail) scaled down to at most `largest` wide with a triangle
// filter; none when reading or decoding fails. Any thread.
PictureRef prepare_picture(const ArtSource& source, int largest);

// A picture ready on screen: its texture and its size in pixels.
struct Art {
  std::uint64_t texture = 0;
  int w = 0, h = 0;
};

struct ArtCache {
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots;
  // Asks for another frame once a picture arrives; may be called on the art thread.
  std::function<void()> repaint;
};

// The texture of `key` when its picture is ready (none before, when preparing it failed, or
// in a frame without the window's renderer); the first request starts its preparation at
// `largest` (that size holds for the key from then on).
std::optional<Art> art_texture(ArtCache& cache, const std::string& key, const ArtSource& source, int largest);

// Paints `art` to cover `r`, cropped at the left when `r` is narrower than it, else a band
// around `focus`, with the left, veil, bottom and top shades toward `backdrop`.
void paint_hero(ImDrawList* p, Rect r, const Art& art, float focus, Color backdrop);
// The texture coordinates (u0, v0, u1, v1) the hero painting shows of a picture of `aspect`.
std::array<float, 4> hero_window(float rect_w, float rect_h, float aspect, float focus) noexcept;
// A thumbnail, or its placeholder (#2a2e33) without a picture; then its frame.
void paint_thumb(ImDrawList* p, Rect r, const std::optional<Art>& art);
// `r` filled with its corners' colours (top left, top right, bottom right, bottom left).
void paint_gradient_quad(ImDrawList* p, Rect r, const std::array<std::uint32_t, 4>& corners);

// Whether the serif title face is loaded (the caller uses its fallback otherwise). The face is
// loaded with the others when the theme is applied, not by a thread of its own: the toolkit's
// font atlas belongs to the GUI thread, and adding a face from another thread while frames are
// drawn would race with them.
bool serif_ready() noexcept;

}  // namespace app::inspector::sampled_art
