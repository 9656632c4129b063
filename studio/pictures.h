#pragma once
// Pictures as the studio handles them: decoded from a file's bytes, scaled, and written back
// as PNG or JPEG. Pure functions over byte buffers; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace studio {

// 8-bit RGBA, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Readable: PNG, JPEG (and the other stb formats), WebP and TIFF.
// The picture's size without decoding it; none when the format is not one the codec reads.
std::optional<std::pair<int, int>> picture_size(std::span<const std::uint8_t> bytes);
// None when the bytes are not a picture the codec reads.
std::optional<Picture> decode_picture(std::span<const std::uint8_t> bytes);

// The formats a picture file's name can claim.
enum class PictureFormat : std::uint8_t { png, jpeg, webp, tiff };
// The format the name's extension gives (png, jpg, jpeg, webp, tif, tiff, in any case); none
// for any other extension or none at all.
std::optional<PictureFormat> format_of_name(const std::filesystem::path& name);
// Decoded only when the bytes are a picture of that format.
std::optional<Picture> decode_picture_as(std::span<const std::uint8_t> bytes, PictureFormat format);

enum class Filter { triangle, box };
// Resampled to exactly width x height (each at least 1).
Picture scale_picture(const Picture& picture, int width, int height, Filter filter);
// The size that fits a box of `side` x `side` keeping the aspect ratio, each side rounded and
// at least 1; `grow` also enlarges smaller pictures.
std::pair<int, int> fit_size(int width, int height, int side, bool grow);

// Encoders; empty on failure. `channels` is 3 (the alpha dropped) or 4.
std::vector<std::uint8_t> encode_png(const Picture& picture, int channels = 4);
// Flattened onto grey (96, 96, 96) first.
std::vector<std::uint8_t> encode_jpeg_on_grey(const Picture& picture, int quality);

}  // namespace studio
