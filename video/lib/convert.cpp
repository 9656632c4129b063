/*
 * Averages square blocks of a BGRA picture into RGBA pixels, then turns the result upright.
 * convert_bgra checks that the bytes cover the picture, takes the block side k from reduction, and
 * fills a buffer still in the source's orientation, through small_blocks or through its own column
 * sums. rotate then takes over that buffer and makes the Frame. Nothing is shared between calls;
 * each function works from its arguments alone.
 */
#include "video/lib/convert.h"

#include <algorithm>
#include <utility>

namespace video {

namespace {

// Rounds up, so 1080 over 500 gives 3. b must not be 0; reduction raises its limit to 1 first.
uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Blocks of one or two pixels a side (the viewer's large pictures): summed in place, which
// beats gathering row sums at this size.
std::vector<uint8_t> small_blocks(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                  size_t bytes_per_row, uint32_t out_w, uint32_t out_h, uint64_t k) {
  // Clamped reads count a repeated pixel again, so a block has k * k samples even at an edge and
  // one divisor serves them all. The division drops the fraction: a sum of 10 over 4 gives 2.
  const uint64_t area = k * k;
  std::vector<uint8_t> pixels(size_t{out_w} * out_h * 4);
  uint8_t* out = pixels.data();
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < out_w; ++x) {
      uint64_t sum_b = 0, sum_g = 0, sum_r = 0;
      for (uint64_t j = 0; j < k; ++j) {
        const uint64_t row = std::min<uint64_t>(y * k + j, height - 1);
        const uint8_t* line = bytes.data() + row * bytes_per_row;
        for (uint64_t i = 0; i < k; ++i) {
          const uint8_t* p = line + std::min<uint64_t>(x * k + i, width - 1) * 4;
          sum_b += p[0];
          sum_g += p[1];
          sum_r += p[2];
        }
      }
      *out++ = static_cast<uint8_t>(sum_r / area);
      *out++ = static_cast<uint8_t>(sum_g / area);
      *out++ = static_cast<uint8_t>(sum_b / area);
      *out++ = 255;
    }
  }
  return pixels;
}

}  // namespace

uint32_t reduction(uint32_t width, uint32_t height, uint32_t longest_side, uint8_t rotation) {
  const unsigned turns = rotation % 4;
  const uint64_t shown_w = turns % 2 == 0 ? width : height;
  const uint64_t shown_h = turns % 2 == 0 ? height : width;
  const uint64_t limit = std::max<uint32_t>(longest_side, 1);
  // The side that needs the stronger reduction decides for both, which keeps the proportions. For
  // 1920 x 1080 and a limit of 500 the quotients are 4 and 3, so k is 4 and the result 480 x 270.
  // The final 1 keeps k usable as a divisor for an empty picture.
  return static_cast<uint32_t>(std::max({ceil_div(shown_w, limit), ceil_div(shown_h, limit), uint64_t{1}}));
}

std::optional<Frame> convert_bgra(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                  size_t bytes_per_row, uint32_t longest_side, uint8_t rotation) {
  if (width == 0 || height == 0) return std::nullopt;
  const uint64_t row_bytes = uint64_t{width} * 4;
  if (bytes_per_row < row_bytes) return std::nullopt;
  // The last row may end without its padding. With width 10, height 3 and 48 bytes per row, 2 * 48
  // + 40 = 136 bytes are enough. The zero check above must come first, or height - 1 would wrap.
  if (bytes.size() < uint64_t{height - 1} * bytes_per_row + row_bytes) return std::nullopt;

  const unsigned turns = rotation % 4;
  const uint64_t k = reduction(width, height, longest_side, rotation);
  // Columns and rows that do not fill a block are dropped: width 10 with k = 3 gives 3 columns and
  // leaves out the tenth. A side shorter than k still gives one pixel.
  const uint32_t out_w = static_cast<uint32_t>(std::max<uint64_t>(width / k, 1));
  const uint32_t out_h = static_cast<uint32_t>(std::max<uint64_t>(height / k, 1));
  const uint64_t area = k * k;

  // With k = 1 each block is a single pixel, so this path only reorders the colours and sets
  // alpha.
  if (k <= 2)
    return rotate(out_w, out_h, small_blocks(bytes, width, height, bytes_per_row, out_w, out_h, k), turns);
  std::vector<uint8_t> pixels(size_t{out_w} * out_h * 4);
  // Sums per output column, gathered a source row at a time so that the inner loop walks
  // memory in order; only blocks at the right edge need the column clamp.
  std::vector<uint64_t> sums(size_t{out_w} * 3);
  uint8_t* out = pixels.data();
  for (uint32_t y = 0; y < out_h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    // Blocks at the right and bottom edges repeat the last column or row rather than reading
    // past the picture.
    for (uint64_t j = 0; j < k; ++j) {
      const uint64_t row = std::min<uint64_t>(y * k + j, height - 1);
      const uint8_t* line = bytes.data() + row * bytes_per_row;
      uint64_t* sum = sums.data();
      for (uint32_t x = 0; x < out_w; ++x, sum += 3) {
        const uint64_t first = x * k;
        uint64_t b = 0, g = 0, r = 0;
        if (first + k <= width) {
          const uint8_t* p = line + first * 4;
          for (uint64_t i = 0; i < k; ++i, p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
          }
        } else {
          // Reached only when width is less than k, so there is one output column. For width 2 and
          // k = 10, column 1 is read nine times.
          for (uint64_t i = 0; i < k; ++i) {
            const uint8_t* p = line + std::min<uint64_t>(first + i, width - 1) * 4;
            b += p[0];
            g += p[1];
            r += p[2];
          }
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
      }
    }
    for (uint32_t x = 0; x < out_w; ++x) {
      *out++ = static_cast<uint8_t>(sums[size_t{x} * 3 + 2] / area);
      *out++ = static_cast<uint8_t>(sums[size_t{x} * 3 + 1] / area);
      *out++ = static_cast<uint8_t>(sums[size_t{x} * 3] / area);
      *out++ = 255;
    }
  }
  return rotate(out_w, out_h, std::move(pixels), turns);
}

Frame rotate(uint32_t width, uint32_t height, std::vector<uint8_t> pixels, unsigned quarter_turns) {
  const unsigned turns = quarter_turns % 4;
  const size_t count = size_t{width} * height;
  // The buffer is moved through without a copy here, and a short list keeps the size it was given.
  if (turns == 0 || pixels.size() < count * 4) return Frame{std::move(pixels), width, height, 0.0};

  std::vector<uint8_t> turned(count * 4);
  const uint32_t out_w = turns == 2 ? width : height;
  const uint32_t out_h = turns == 2 ? height : width;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t to = 0;
      switch (turns) {
        case 1:  // clockwise: (x, y) lands at (h - 1 - y, x)
          // In a 3 x 2 picture out_w is 2, so pixel (0, 0) goes to index 1, the top right corner.
          to = size_t{x} * out_w + (height - 1 - y);
          break;
        case 2:  // half turn: the pixel order reversed
          to = count - 1 - (size_t{y} * width + x);
          break;
        default:  // counter-clockwise: (x, y) lands at (y, w - 1 - x)
          to = size_t{width - 1 - x} * out_w + y;
          break;
      }
      std::copy_n(pixels.data() + (size_t{y} * width + x) * 4, 4, turned.data() + to * 4);
    }
  }
  return Frame{std::move(turned), out_w, out_h, 0.0};
}

}  // namespace video
