#pragma once
// The Videz panel's drawing kit: its warm palette, the section box, segments, lamp chip and
// compact picker, the knob face, the value texts and positions of its parameter rows, the wave
// picture, the ladder filter's response, the small keyboard, and the preset browser's search,
// category and favourites rules. The painters run on the main thread inside a frame; the
// functions without a painter are pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;
namespace dsp {
struct ParamSpec;
}
namespace dsp::videz::presets {
struct Preset;
}
namespace fx_presets {
struct UserPreset;
}

namespace app::inspector::videz {

using ::panels::Rect;
using ::panels::Vec2;
using ::panels::theme::Color;
using ::panels::theme::rgb;

inline constexpr Color k_accent = rgb(0xff, 0x5c, 0x35);
inline constexpr Color k_bright = rgb(0xf1, 0xe7, 0xdc);
inline constexpr Color k_caption = rgb(0xa8, 0x98, 0x8a);
inline constexpr Color k_dim = rgb(0x6f, 0x63, 0x59);
inline constexpr Color k_background = rgb(0x0f, 0x0c, 0x0b);
inline constexpr Color k_box = rgb(0x1d, 0x18, 0x15);
inline constexpr Color k_hover = rgb(0x24, 0x1e, 0x1a);
inline constexpr Color k_well = rgb(0x0a, 0x08, 0x07);
inline constexpr Color k_outline = rgb(0x30, 0x27, 0x21);
inline constexpr Color k_open = rgb(0x5b, 0x2e, 0x21);
inline constexpr Color k_amber = rgb(0xf6, 0xbd, 0x5a);
inline constexpr Color k_osc[3] = {rgb(0xff, 0x8f, 0x3f), rgb(0xf6, 0xbd, 0x5a), rgb(0xd9, 0x3b, 0x4a)};
inline constexpr Color k_unlit = rgb(0x3a, 0x30, 0x2a);
inline constexpr Color k_green = rgb(0x58, 0xb9, 0x8a);
inline constexpr Color k_control = rgb(0xc9, 0x8a, 0x5c);
inline constexpr Color k_pink = rgb(0xe0, 0x6f, 0x8f);
inline constexpr Color k_shadow = rgb(0x07, 0x05, 0x05);
inline constexpr Color k_white = rgb(0xff, 0xff, 0xff);

// `base` moved by `t` towards `to`, per channel, halves away from zero, alpha of `base`. `t` is
// a double so that a fraction such as 0.45 lands a channel on its exact half (165 + 90 × 0.45 is
// 205.5, read 206), which 0.45f, a little below 0.45, would round down.
Color mix_to(Color base, Color to, double t) noexcept;
// A packed colour at opacity alpha / 255.
std::uint32_t rgba(Color c, int alpha = 255) noexcept;

// The section box: fill, header band, outlines, accent bar and caption; the inner rectangle.
Rect section_box(ImDrawList* p, Rect r, std::string_view title, Color accent);

// Equal segments in a well; the index of another segment clicked this frame. An index past the
// options selects none.
std::optional<std::size_t> segmented(std::string_view salt, std::string_view device, std::string_view name,
                                     Rect r, std::span<const std::string_view> options, std::size_t selected,
                                     Color accent);

// What the pointer did with a widget this frame.
struct Hit {
  bool hovered = false, held = false, clicked = false, right_clicked = false, double_clicked = false;
};

// The lamp chip: field, outline, light and caption; its clicks. An empty caption shows the light
// alone.
Hit lamp_toggle(std::string_view salt, std::string_view device, std::string_view name, Rect r,
                std::string_view caption, bool lit, Color accent, std::string_view hover = {});

// A compact box with the current label ("—" when `current` is past the labels) and a down
// triangle; a click opens the list. The index of the item picked from it.
std::optional<std::size_t> dropdown(std::string_view salt, std::size_t index, Rect r,
                                    std::span<const std::string_view> labels, std::size_t current);

// The knob face: positions v (value), z (arc origin) and m (marker) are 0..1, clamped.
void knob_face(ImDrawList* p, Color accent, bool active, bool marker, Vec2 centre, float d, float v, float z,
               float m);

// Position 0..1 of a value in a row: logarithmic for "Hz" with a positive minimum, cube root of
// the fraction for "ms", else linear; and back.
double unit_norm(const dsp::ParamSpec& row, double value) noexcept;
double unit_denorm(const dsp::ParamSpec& row, double n) noexcept;
// The value rounded as the knob rounds it ("Hz" by its decade, "ms" to 0.1 or 1, "dB" to 0.1,
// others to 0.01).
double round_by_unit(const dsp::ParamSpec& row, double value) noexcept;
// The value's text by the row's unit (an enumeration row shows its value name).
std::string format_value(const dsp::ParamSpec& row, double value);
// An envelope time: "3.5 ms", "320 ms", "1.20 s".
std::string time_text(double ms);

// A wave as weights of triangle, saw and pulse and the pulse width.
struct WaveMix {
  float triangle = 0, saw = 0, pulse = 0, width = 0.5f;
};
// The oscillator wave index (rounded, floored at 0, above 6 the variable wave) with its shape.
WaveMix wave_mix(double wave, double shape) noexcept;
// One and a half cycles of the mix as 97 points across `r`.
std::vector<Vec2> wave_points(const WaveMix& w, Rect r);
// The wave curve in `c` as given: a 4-point glow at 45 / 255 of its opacity under a 1.6-point line.
void wave_preview(ImDrawList* p, Rect r, const WaveMix& w, Color c, bool glow);

// What the ladder filter's response curve is drawn from.
struct LadderInputs {
  double cutoff = 1000;         // Hz
  double sample_rate = 192000;  // Hz
  double feedback = 0;          // k, around all four stages
  double compensation = 0;      // c: the level is scaled by 1 + k × c
  int pole = 3;                 // the output after pole + 1 stages; above 3 counts as 3
  int start = 0, end = 160;     // point indexes, both included; index i is 20 × 1000^(i / 160) Hz
};
// The level in dB at `f` Hz: bilinear one-pole stages, floored at 1e-6 (-120 dB).
double ladder_db(double f, const LadderInputs& in) noexcept;
// One (Hz, dB) point per index from `start` to `end`.
std::vector<std::pair<double, double>> ladder_response(const LadderInputs& in);
// Where (hz, db) falls on a response plot: 20 Hz to 20 kHz across with 6 points clear at each
// side, `top_db` to `bottom_db` down with 8 clear above and below.
Vec2 response_point(double hz, double db, Rect plot, double top_db, double bottom_db) noexcept;
std::vector<Vec2> response_to_screen(std::span<const std::pair<double, double>> points, Rect plot,
                                     double top_db, double bottom_db);

// A path of cubic curve segments (first control point, second control point, end point), from
// (0, y0): ten points per segment at t = 0.1 … 1, each segment starting where the last ended.
std::vector<Vec2> bezier_points(std::span<const std::array<Vec2, 3>> segments, float y0);

// The small keyboard from `low` to `high` (both included), the lit key in the accent.
void mini_keys(ImDrawList* p, Rect r, int low, int high, bool lit, int note, Color accent);

// Preset browser rules: the lower-cased search words; whether every word occurs in the preset's
// search text (name, about, [category,] tags); the category row's pass; the favourites text.
std::vector<std::string> search_words(std::string_view search);
bool user_preset_matches(std::span<const std::string> words, const fx_presets::UserPreset& preset);
bool factory_preset_matches(std::span<const std::string> words, const dsp::videz::presets::Preset& preset);
inline constexpr std::array<std::string_view, 14> k_categories = {
    "all", "favourites", "user", "bass", "lead", "brass", "keys",
    "pad", "sequence",   "arp",  "sync", "fx",   "perc",  "modern"};
// An entry's pass under the chosen tab: every entry on the first, the favourites on the second,
// else those whose category is the tab's text (a tab past the last reads as the last).
bool tab_filter(std::size_t tab, std::span<const std::string> favourites,
                std::span<const std::string_view> tabs, std::string_view name, std::string_view category);
std::vector<std::string> favourite_lines(std::string_view text);

}  // namespace app::inspector::videz
