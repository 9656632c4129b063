#pragma once
// Turning a decoded 32-bit BGRA picture into a small upright RGBA frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video/lib/frame.h"

namespace video {

// Reduces the picture by averaging k x k blocks, k the smallest whole factor that brings the
// upright picture's longer side to at most longest_side (at least 1), reorders the colours to
// R G B with A = 255 and turns it by `rotation` clockwise quarter turns. The frame's time is left
// at 0 for the caller. None when the bytes do not cover width x height pixels at bytes_per_row.
std::optional<Frame> convert_bgra(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                  size_t bytes_per_row, uint32_t longest_side, uint8_t rotation);

// The side k of the blocks convert_bgra averages for a width x height picture turned by
// `rotation` quarter turns: the smallest whole factor that brings the upright picture's longer
// side to at most longest_side (at least 1).
uint32_t reduction(uint32_t width, uint32_t height, uint32_t longest_side, uint8_t rotation);

// Turns a width x height RGBA picture clockwise by quarter_turns (taken modulo 4) and returns it
// with its new size. A pixel list shorter than width x height x 4 bytes is returned unturned.
Frame rotate(uint32_t width, uint32_t height, std::vector<uint8_t> pixels, unsigned quarter_turns);

}  // namespace video
