#include "studio/pictures.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace studio {

namespace {

void append_to(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

bool fits_int(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes.size() <= INT_MAX; }

}  // namespace

std::optional<std::pair<int, int>> picture_size(std::span<const std::uint8_t> bytes) {
  if (!fits_int(bytes)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0)
    return std::nullopt;
  return std::make_pair(w, h);
}

std::optional<Picture> decode_picture(std::span<const std::uint8_t> bytes) {
  if (!fits_int(bytes)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  Picture out{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  return out;
}

Picture scale_picture(const Picture& picture, int width, int height, Filter filter) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == picture.width && height == picture.height) return picture;
  Picture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  const stbir_filter f = filter == Filter::box ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
  stbir_resize_uint8_generic(picture.rgba.data(), picture.width, picture.height, 0, out.rgba.data(), width,
                             height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

std::pair<int, int> fit_size(int width, int height, int side, bool grow) {
  if (width <= 0 || height <= 0) return {1, 1};
  if (!grow && std::max(width, height) <= side) return {width, height};
  const double ratio = std::min(double(side) / width, double(side) / height);
  const auto scaled = [ratio](int v) { return std::max(1, static_cast<int>(std::lround(v * ratio))); };
  return {scaled(width), scaled(height)};
}

std::vector<std::uint8_t> encode_png(const Picture& picture, int channels) {
  std::vector<std::uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* data = picture.rgba.data();
  if (channels == 3) {
    rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
      rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i] + 3);
    data = rgb.data();
  }
  if (stbi_write_png_to_func(&append_to, &out, picture.width, picture.height, channels, data,
                             picture.width * channels) == 0)
    out.clear();
  return out;
}

std::vector<std::uint8_t> encode_jpeg_on_grey(const Picture& picture, int quality) {
  std::vector<std::uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
    const unsigned a = picture.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      rgb.push_back(static_cast<std::uint8_t>((picture.rgba[i + c] * a + 96u * (255u - a)) / 255u));
  }
  if (stbi_write_jpg_to_func(&append_to, &out, picture.width, picture.height, 3, rgb.data(), quality) == 0)
    out.clear();
  return out;
}

}  // namespace studio
