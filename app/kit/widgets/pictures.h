#pragma once
// Pictures on screen: PNG files decoded to 8-bit RGBA, and their textures in the window's
// renderer, uploaded once under a name and kept for the run (a name maps to one texture; the
// pictures are few and small: panel art, the device marks). Headless frames have no renderer:
// there a picture has no texture and its painter draws nothing. Main thread, inside a frame
// (decoding any thread).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"
#include "panels/geometry.h"

struct ImDrawList;

namespace app::widgets {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, straight alpha
};

// A PNG's pixels (or those of any other picture the decoder knows: JPEG, PPM, ...); the failure
// says why ("<name>: not a PNG picture this program reads").
util::Result<Picture> decode_png(std::span<const std::uint8_t> bytes, std::string_view name);
util::Result<Picture> read_png(const std::filesystem::path& file);

// Whether the window's renderer is there (textures can be made).
bool have_renderer();

// The texture held under `key`, made from `picture` on first use (linear filtering); none
// without the renderer or for a picture without pixels. An opaque handle for the painters.
std::optional<std::uint64_t> texture(std::string_view key, const Picture& picture);

// Paints a texture over `rect` with the part (u0, v0)–(u1, v1) of the picture, tinted white at
// `alpha` (0..1).
void paint_texture(ImDrawList* p, std::uint64_t texture, ::panels::Rect rect, ::panels::Vec2 uv0 = {0, 0},
                   ::panels::Vec2 uv1 = {1, 1}, float alpha = 1);
// The same turned by `angle` radians (clockwise) about the rectangle's centre.
void paint_texture_turned(ImDrawList* p, std::uint64_t texture, ::panels::Rect rect, float angle,
                          float alpha = 1);

}  // namespace app::widgets
