#pragma once
// Colours of the interface: parsing "#rrggbb", mixing and shading, the named colours every view
// paints with, and `apply`, which gives the toolkit our visuals and fonts.

#include <cstdint>
#include <string_view>

namespace panels::theme {

// 8-bit sRGB with alpha.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Color&) const = default;
};

constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return {r, g, b, a};
}

// Six hex digits (red, green, blue) after any leading "#", either letter case, into an opaque
// colour; anything else gives the fallback blue #5B8DEF.
Color hex(std::string_view text) noexcept;
// "#rrggbb", lower case; alpha is not written.
void to_hex(Color c, char (&out)[8]) noexcept;

// The colour `amount` (0..1) of the way from `a` towards `b`: a + (b - a) × amount per channel,
// rounded; the alpha is that of `b`.
Color mix(Color a, Color b, float amount) noexcept;
// `c` seen through an opacity of `amount` (0..1, held to it): its alpha scaled by the amount,
// rounded. Our colours are straight, so the red, green and blue stay as they are; the toolkit
// paints the result as the premultiplied colour with every channel scaled by the amount.
Color alpha(Color c, float amount) noexcept;
// Each channel scaled by (1 - amount); darken(c, 0.2) is 20 % darker.
Color darken(Color c, float amount) noexcept;
// Each channel moved towards 255 by `amount`.
Color lighten(Color c, float amount) noexcept;
// The toolkit's packed form (alpha in the high byte, red in the low byte).
constexpr std::uint32_t packed(Color c) noexcept {
  return (std::uint32_t{c.a} << 24) | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
}
// The packed form of `c` with its alpha replaced by `a`.
constexpr std::uint32_t packed(Color c, std::uint8_t a) noexcept {
  c.a = a;
  return packed(c);
}

// The named colours of the interface.
inline constexpr Color k_window = rgb(0x12, 0x13, 0x15);   // window background, text boxes
inline constexpr Color k_bar = rgb(0x20, 0x23, 0x27);      // top bar and status strip
inline constexpr Color k_panel = rgb(0x19, 0x1b, 0x1e);    // side panels, hovered boxes
inline constexpr Color k_line = rgb(0x0a, 0x0b, 0x0c);     // borders and splitters at rest
inline constexpr Color k_divider = rgb(0x2c, 0x30, 0x35);  // separators inside bars
inline constexpr Color k_chip = rgb(0x2a, 0x2e, 0x33);     // buttons and chips at rest
inline constexpr Color k_chip_hover = rgb(0x36, 0x3b, 0x42);
inline constexpr Color k_button_base = rgb(42, 46, 51);  // what active colours mix over
inline constexpr Color k_text = rgb(0xd9, 0xdc, 0xe1);
inline constexpr Color k_text_dim = rgb(0x9a, 0xa0, 0xa9);
inline constexpr Color k_text_faint = rgb(0x6e, 0x75, 0x7f);
inline constexpr Color k_accent = rgb(0xe3, 0xa5, 0x45);
inline constexpr Color k_ok = rgb(0x58, 0xb9, 0x8a);
inline constexpr Color k_error = rgb(0xe0, 0x6a, 0x5e);
inline constexpr Color k_record = rgb(0xdc, 0x4a, 0x41);

// The faces the theme loads; `apply` sets them and views pick one by weight.
enum class Face { regular, bold, mono, serif };  // serif: the instrument and record titles

// Main thread, with a current toolkit context and before its first frame: sets our visuals
// (dark, opaque, small rounding) and loads the DejaVu faces from the Debian font folder,
// falling back to the toolkit's built-in face when a file is missing.
void apply();

}  // namespace panels::theme
