/*
 * Parses, prints and blends 8-bit colours without keeping state. The blending functions compute in
 * float and store through one helper that rounds and clamps, so a channel pushed out of range
 * saturates instead of wrapping.
 */
#include "panels/theme.h"

#include <algorithm>
#include <cmath>

namespace panels::theme {
namespace {

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t channel(float v) noexcept {
  // Halves round away from zero before the clamp: 97.5 becomes 98 and 260 becomes 255.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Color hex(std::string_view text) noexcept {
  constexpr Color fallback = rgb(0x5b, 0x8d, 0xef);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return fallback;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hex_digit(text[static_cast<std::size_t>(i)]);
    if (v[i] < 0) return fallback;
  }
  // Each pair is high digit times 16 plus low digit: "2a" is 2 * 16 + 10 = 42.
  return rgb(static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
             static_cast<std::uint8_t>(v[4] * 16 + v[5]));
}

void to_hex(Color c, char (&out)[8]) noexcept {
  static constexpr char digits[] = "0123456789abcdef";
  out[0] = '#';
  const std::uint8_t ch[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i) {
    out[1 + 2 * i] = digits[ch[i] >> 4];
    out[2 + 2 * i] = digits[ch[i] & 15];
  }
  out[7] = '\0';
}

Color mix(Color a, Color b, float amount) noexcept {
  // The difference is taken as int, so it may be negative: 200 towards 100 by 0.25 gives 175.
  auto m = [amount](std::uint8_t from, std::uint8_t to) { return channel(from + (to - from) * amount); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), b.a};
}

Color alpha(Color c, float amount) noexcept {
  // NaN is tested first because clamp would pass it through.
  const float a = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
  c.a = channel(c.a * a);
  return c;
}

Color darken(Color c, float amount) noexcept {
  const float k = 1.0f - amount;
  return {channel(c.r * k), channel(c.g * k), channel(c.b * k), c.a};
}

Color lighten(Color c, float amount) noexcept {
  auto l = [amount](std::uint8_t v) { return channel(v + (255 - v) * amount); };
  return {l(c.r), l(c.g), l(c.b), c.a};
}

}  // namespace panels::theme
