// The Breaker panel's painting helpers (card, spaced caption, gain-reduction meter, mark,
// waveform) and the value rules every pad control shares.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/curves.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "engine/dsp/breaker/params.h"
#include "engine/theory/key_name.h"
#include "engine/util/ascii.h"
#include "engine/util/level_text.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;

constexpr Color k_card_line = th::rgb(0x1e, 0x21, 0x26);
constexpr Color k_meter_bg = th::rgb(0x0d, 0x0e, 0x10);
constexpr Color k_meter_line = th::rgb(0x0a, 0x0b, 0x0c);

using ::app::widgets::v2;

// The stored 0..1 values shown as percents, and the velocity spread humanize_vel's 1 stands for.
constexpr double k_percent_scale = 100;
constexpr double k_velocity_spread = 24;
// A saturation is stored as its position in this list, so the order is part of the value: "tube"
// is 2, both when pad_value_text writes it and when read_pad_value reads it back.
constexpr std::array<std::string_view, 4> k_saturations = {"soft", "tape", "tube", "hard"};

// The number a typed text starts with when nothing but one of `words` (or nothing) follows it.
std::optional<double> number_then(std::string_view text, std::initializer_list<std::string_view> words) {
  // The whole remainder has to equal one of the words, ignoring ASCII case. With {"ms"}, "20ms"
  // gives 20 and "20msx" gives nothing. A bare number passes whatever the words are, which callers
  // rely on when they test several units in turn.
  std::string_view rest;
  const std::optional<double> v = util::leading_number(text, rest);
  if (!v) return std::nullopt;
  if (rest.empty()) return v;
  for (std::string_view w : words)
    if (util::ascii_equal_ci(rest, w)) return v;
  return std::nullopt;
}

// The format must consume exactly one double. Text longer than 47 characters is cut by snprintf
// rather than written past the buffer.
std::string dw_printf(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A number with its sign always written, "+0" for zero.
std::string signed_text(double v, int decimals) {
  // A value that would round to zero is replaced by a plain 0 first, since "%+.*f" prints -0.04
  // with one decimal as "-0.0". The limit is half of the last shown digit: 0.05 for one decimal,
  // 0.5 for none.
  const double shown = std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%+.*f", decimals, shown);
  return buf;
}

}  // namespace

std::string fixed_text(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string id_of_name_value(std::string_view salt, std::uint8_t note) {
  return std::string(salt) + std::to_string(note);
}

std::string id_of_name_value_index(std::string_view salt, std::uint8_t note, std::size_t index) {
  // The underscore keeps neighbouring numbers apart: note 3 with index 12 ends in "3_12" and note
  // 31 with index 2 in "31_2", where both would otherwise end in "312".
  return id_of_name_value(salt, note) + "_" + std::to_string(index);
}

std::string id_of_name_value_pair(std::string_view salt, std::uint8_t note, std::size_t layer,
                                  std::size_t hit) {
  return id_of_name_value_index(salt, note, layer) + "_" + std::to_string(hit);
}

// Blends channel by channel from a at t = 0 to b at t = 1. The subtraction is done in int, so a
// falling channel works, and a t outside 0..1 saturates at 0 or 255 instead of wrapping. Halfway
// from 0 to 255 is 127.5, rounded to 128. The alphas of a and b are not read.
Color mix_to(Color a, Color b, double t) noexcept {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(x + (y - x) * t), 0L, 255L));
  };
  return th::rgb(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b));
}

// Paints the card and returns the area left for its content. A 100 by 100 card at the origin
// returns {8, 24, 92, 94}. The 24 units at the top are kept free even when the title is empty, so
// cards with and without one line up.
Rect section_card(ImDrawList* p, Rect r, std::string_view title) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(k_card), 3);
  ::app::widgets::hairline_outline(p, r, th::packed(k_card_line), 3);
  if (!title.empty())
    spaced_caption(p, ::panels::widgets::k_left_center, {r.left + 10, r.top + 12.5f}, title, k_grey);
  return {r.left + 8, r.top + 24, r.right - 8, r.bottom - 6};
}

// Lays the text out in two passes over the same letter walk: the first adds up the width, which
// the anchor needs, and the second paints. A null p skips the painting and still returns the
// rectangle, so the caption can be measured beforehand.
Rect spaced_caption(ImDrawList* p, std::uint16_t align, Vec2 at, std::string_view text, Color c) {
  constexpr float size = 8.8f, spacing = 1.5f;
  ImFont* font = th::font(th::Face::regular);
  // Letter by letter (a letter may take several bytes), each followed by the spacing.
  const auto each = [&](auto&& letter) {
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
      unsigned int code = 0;
      // The step is at least one byte, so the loop ends even if the decoder reports that it
      // consumed none.
      const int n = std::max(ImTextCharFromUtf8(&code, s, end), 1);
      letter(s, s + n, font->CalcTextSizeA(size, 1e9f, 0, s, s + n).x);
      s += n;
    }
  };
  float width = 0;
  each([&](const char*, const char*, float w) { width += w + spacing; });
  // The gap after the last letter is not part of the caption, otherwise right-aligned and centred
  // text would sit too far left. Empty text keeps a width of 0 rather than going negative.
  if (width > 0) width -= spacing;
  // One line as the font measures it (its size), so an anchored caption sits where a text
  // painted with the same anchor would.
  const float height = font->CalcTextSizeA(size, 1e9f, 0, text.data(), text.data() + text.size()).y;
  // The low byte places the text horizontally and the high byte vertically: 0 starts at the point,
  // 1 is centred on it, and any other value ends there. So 0x0100 means left edge at the point,
  // centred vertically.
  const int h = align & 0xff, v = align >> 8;
  const float x = h == 0 ? at.x : h == 1 ? at.x - width / 2 : at.x - width;
  const float y = v == 0 ? at.y : v == 1 ? at.y - height / 2 : at.y - height;
  if (p != nullptr) {
    float cx = x;
    each([&](const char* a, const char* b, float w) {
      p->AddText(font, size, v2(cx, y), th::packed(c), a, b);
      cx += w + spacing;
    });
  }
  return {x, y, x + width, y + height};
}

// The bar grows downwards from the top edge. With a value of 6, a maximum of 12 and a rectangle
// 102 high, H is 100 and the bar is 50 high. A maximum of zero or less gives an empty bar and no
// scale marks.
void level_meter(ImDrawList* p, Rect r, Color c, float value, float maximum) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(k_meter_bg), 2);
  const float f = std::clamp(maximum > 0 ? value / maximum : 0.0f, 0.0f, 1.0f);
  const float H = r.height() - 2, h = f * H;
  if (h > 0.5f) p->AddRectFilled(v2(r.left + 1, r.top + 1), v2(r.right - 1, r.top + 1 + h), th::packed(c), 1);
  // Marks stand every 3 units up to a maximum of 18 and every 6 above it, so a larger range does
  // not crowd them. The end of the scale gets none: a maximum of 12 has marks at 3, 6 and 9.
  const float step = maximum > 18 ? 6.0f : 3.0f;
  for (float g = step; g < maximum; g += step) {
    // Uses the same origin and height as the bar, so the bar's end meets the mark of its value.
    // Changing one calculation means changing the other.
    const float y = ::app::widgets::hairline_at(r.top + 1 + H * g / maximum);
    p->AddLine(v2(r.left, y), v2(r.left + 3, y), th::packed(k_grey), 1);
  }
  ::app::widgets::hairline_outline(p, r, th::packed(k_meter_line), 2);
}

void paint_mark(ImDrawList* p, Rect r, Color c) {
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Everything below is placed in fractions of this radius around the centre, so the mark scales
  // with the shorter side and stays centred in a rectangle that is not square.
  const float R = std::min(r.width(), r.height()) / 2;
  p->AddCircle(v2(cx, cy), R - 0.5f, th::packed(c, 89), 32, 1);
  const ImVec2 a = v2(cx + 0.16f * R, cy - 0.78f * R), b = v2(cx - 0.3f * R, cy + 0.06f * R),
               d = v2(cx + 0.02f * R, cy + 0.06f * R);
  p->AddTriangleFilled(a, b, d, th::packed(c, 45));
  // The points follow the outline in order, since the polyline joins neighbours and closes back to
  // a. The first three are also the corners of the faint triangle filled above.
  const ImVec2 bolt[6] = {a,
                          b,
                          d,
                          v2(cx - 0.16f * R, cy + 0.78f * R),
                          v2(cx + 0.32f * R, cy - 0.12f * R),
                          v2(cx, cy - 0.12f * R)};
  p->AddPolyline(bolt, 6, th::packed(c), ImDrawFlags_Closed, 1.3f);
  // Each row holds a square's centre offset in x and y and half its side, all as fractions of R.
  const float sparks[3][3] = {{0.46f, -0.3f, 0.09f}, {0.58f, -0.02f, 0.06f}, {-0.5f, 0.3f, 0.07f}};
  for (const auto& s : sparks) {
    const float x = cx + s[0] * R, y = cy + s[1] * R, h = s[2] * R;
    p->AddRectFilled(v2(x - h, y - h), v2(x + h, y + h), th::packed(c, 191));
  }
}

// Tells whether the ready-made picture may stand in for the drawn mark: the colour has to match
// exactly, alpha included, and the rectangle has to be at least 48 wide.
bool breaker_mark_picture(Color c, Rect r) noexcept {
  return c.r == 0xf2 && c.g == 0xb5 && c.b == 0x44 && c.a == 0xff && r.width() >= 48;
}

// The picture is tried only when breaker_mark_picture allows it. If painting it reports failure,
// the mark is drawn as vectors, so the caller gets a mark either way.
void breaker_mark_texture(ImDrawList* p, Rect r, Color c) {
  if (breaker_mark_picture(c, r) && ::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::breaker, r))
    return;
  paint_mark(p, r, c);
}

// Each peak is a (low, high) pair. The peaks are gathered into screen columns, scaled by amp and
// gain, and painted as a filled band between two outlines. amp receives the position across the
// rectangle, 0 at the left edge and 1 at the right, and must hold a callable.
void pad_waveform(ImDrawList* p, Rect r, std::span<const std::pair<float, float>> peaks, bool reverse,
                  const std::function<double(double)>& amp, Color c, float gain) {
  const std::size_t P = peaks.size();
  if (P < 2) return;
  const float W = r.width(), yc = (r.top + r.bottom) / 2, A = 0.94f * r.height() / 2;
  // About one column per unit of width. The lower limit of 2 keeps N - 1 from being zero in the
  // division below, and the upper limit bounds the vertices for a very wide panel.
  const std::size_t N = std::clamp<std::size_t>(W > 0 ? static_cast<std::size_t>(W) : 0, 2, 1600);
  std::vector<ImVec2> upper(N), lower(N);
  for (std::size_t i = 0; i < N; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(N - 1);
    const std::size_t a = std::min(static_cast<std::size_t>(t * static_cast<double>(P)), P - 1);
    std::size_t b = static_cast<std::size_t>(
        std::ceil(static_cast<double>(i + 1) / static_cast<double>(N) * static_cast<double>(P)));
    // The range ends within the peaks and holds at least one, so the scan below has something to
    // read. With 4 peaks and 8 columns, the last column has a = 3 and b = 4.
    b = std::max(std::min(b, P), a + 1);
    float lo = 0, hi = 0;
    for (std::size_t j = a; j < b; ++j) {
      // Reversing mirrors the peak index alone: with 100 peaks, 0 reads 99. amp still runs from
      // left to right, so the envelope applies to the reversed sound as it plays.
      const auto& pk = peaks[reverse ? P - 1 - j : j];
      lo = std::min(lo, pk.first);
      hi = std::max(hi, pk.second);
    }
    const float e = static_cast<float>(amp(t)) * gain;
    const float x = r.left + W * static_cast<float>(t);
    // Screen y grows downwards, so highs are subtracted from the centre line. Anything beyond full
    // scale is flattened at the edge of the band instead of leaving the rectangle.
    upper[i] = v2(x, yc - A * std::min(hi * e, 1.0f));
    lower[i] = v2(x, yc - A * std::max(lo * e, -1.0f));
  }
  // The fill covers at alpha 89 whatever c's own alpha; a translucent c gives it its channels
  // scaled by that alpha, as its premultiplied value would.
  const auto weighted = [&c](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(v * static_cast<double>(c.a) / 255.0));
  };
  const ImU32 fill = th::packed(th::rgb(weighted(c.r), weighted(c.g), weighted(c.b)), 89);
  // Neighbouring columns share their edges: smoothing each quad's edge would only add seams
  // (and three times the vertices).
  const ImDrawListFlags flags = p->Flags;
  p->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const ImVec2 q[4] = {upper[i], upper[i + 1], lower[i + 1], lower[i]};
    p->AddConvexPolyFilled(q, 4, fill);
  }
  // The flags belong to the whole draw list, so they are put back before the outlines, which keeps
  // later fills on the same list smoothed.
  p->Flags = flags;
  p->AddPolyline(upper.data(), static_cast<int>(N), th::packed(c), ImDrawFlags_None, 1);
  p->AddPolyline(lower.data(), static_cast<int>(N), th::packed(c), ImDrawFlags_None, 1);
}

std::string note_name(int note) { return theory::note_name(std::clamp(note, 0, 127)); }

// Rows with words of their own are tested before the general unit rules, so the order matters: a
// lowpass at its top has to reach "off" before "Hz" formats it. read_pad_value understands these
// words, so a new one belongs in both. An index past the table gives empty text.
std::string pad_value_text(std::size_t index, double value) {
  namespace pad = dsp::breaker::pad;
  if (index >= dsp::breaker::kPadRows) return {};
  const std::string_view unit = dsp::breaker::PAD_PARAMS[index].unit;
  if (index == pad::choke) {
    const long r = std::lround(value);
    return r == -1 ? "kit" : r == 0 ? "none" : std::to_string(r);
  }
  if (index == pad::pan) return util::pan_text(value);
  if (index == pad::decay_ms && value >= 9999.5) return "full";
  if (index == pad::lowpass_hz && value >= 19990) return "off";
  if (index == pad::highpass_hz && value <= 20.5) return "off";
  if (unit == "dB") return std::abs(value) < 0.05 ? "0.0 dB" : signed_text(value, 1) + " dB";
  if (unit == "st") {
    // Whole semitones drop the decimal: 0.03 gives "0 st", 2.004 gives "+2 st" and 2.5 gives "+2.5
    // st".
    if (std::abs(value) < 0.05) return "0 st";
    if (std::abs(value - std::round(value)) < 0.01) return signed_text(value, 0) + " st";
    return signed_text(value, 1) + " st";
  }
  if (unit == "ct") return signed_text(value, 0) + " ct";
  if (unit == "Q") return "Q " + dw_printf("%.1f", value);
  if (unit == ":1") return value <= 1.001 ? "off" : dw_printf("%.1f", value) + ":1";
  if (unit == "enum") {
    // Negative values are raised to 0 before the conversion to an unsigned index, where they would
    // become huge. An index past the list gives empty text.
    const std::size_t r = static_cast<std::size_t>(std::max(0L, std::lround(value)));
    return r < k_saturations.size() ? std::string(k_saturations[r]) : "";
  }
  if (unit == "ms") {
    // Precision falls as the time grows: 12.34 gives "12.3 ms", 250 gives "250 ms" and 1500 gives
    // "1.50 s".
    if (value >= 1000) return dw_printf("%.2f", value / 1000) + " s";
    if (value >= 100) return dw_printf("%.0f", value) + " ms";
    return dw_printf("%.1f", value) + " ms";
  }
  if (unit == "Hz") return panels::kit::fmt_hz(value);
  return dw_printf("%.0f", value * k_percent_scale) + " %";
}

// Turns typed text into a stored value, following the row's own words first and then its unit.
// Text that fits neither gives nullopt, while a number outside the row's range is pulled to the
// nearest end. Rows without a listed unit are read as percents with or without the sign, so "50"
// and "50%" both store 0.5.
std::optional<double> read_pad_value(std::size_t index, std::string_view typed) {
  namespace pad = dsp::breaker::pad;
  if (index >= dsp::breaker::kPadRows) return std::nullopt;
  const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[index];
  const std::string_view text = util::trim_ascii(typed);
  const auto word = [text](std::string_view w) { return util::ascii_equal_ci(text, w); };
  std::optional<double> v;
  if (index == pad::choke)
    v = word("kit") ? -1.0 : word("none") ? 0.0 : number_then(text, {});
  else if (index == pad::pan)
    v = util::read_pan_text(text);
  else if ((index == pad::decay_ms && word("full")) || (index == pad::lowpass_hz && word("off")))
    v = row.max;
  else if (index == pad::highpass_hz && word("off"))
    v = row.min;
  else if (row.unit == "dB")
    v = units::read_typed(units::k_db, text);
  else if (row.unit == "st")
    v = units::read_typed(units::k_semitones, text);
  else if (row.unit == "ct")
    v = units::read_typed(units::k_cents, text);
  else if (row.unit == "Q")
    v = number_then(text.starts_with("Q") || text.starts_with("q") ? text.substr(1) : text, {});
  else if (row.unit == ":1")
    v = word("off") ? 1.0 : units::read_typed(units::k_ratio, text);
  else if (row.unit == "ms")
    v = units::read_typed(units::k_ms, text);
  else if (row.unit == "Hz")
    v = units::read_typed(units::k_hz, text);
  else if (row.unit == "enum") {
    // The saturation names are accepted for sat_type alone. A plain number works as well, so
    // "tube" and "2" store the same value.
    for (std::size_t i = 0; index == pad::sat_type && i < k_saturations.size(); ++i)
      if (word(k_saturations[i])) v = static_cast<double>(i);
    if (!v) v = number_then(text, {});
  } else if ((v = number_then(text, {"%"})))
    *v /= k_percent_scale;
  // The finite test has to come before the clamp, because std::clamp hands a NaN back unchanged.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, row.min, row.max);
}

std::string kit_value_text(std::string_view name, double v) {
  if (name == "level_db" || (name.starts_with("bus_") && name.ends_with("_db")))
    return std::abs(v) < 0.05 ? "0.0 dB" : (v > 0 ? "+" : "") + fixed_text(v, 1) + " dB";
  if (name == "room_size") return panels::fmt_pct(v);
  if (name == "room_decay_s") return panels::fmt_secs_hundredths(v);
  if (name == "humanize_ms") return v < 0.05 ? "off" : fixed_text(v, 1) + " ms";
  // The stored 0..1 is shown as a spread in velocity steps: 0.5 becomes 12 behind a plus-minus
  // sign, whose UTF-8 bytes are written out here.
  if (name == "humanize_vel") return v < 0.005 ? "off" : "\xc2\xb1" + fixed_text(v * k_velocity_spread, 0);
  if (name == "layer_xfade") return v < 0.5 ? "hard" : fixed_text(v, 0) + " vel";
  if (name == "polyphony") return fixed_text(v, 0);
  return panels::fmt_off_pct(v);
}

// The counterpart of kit_value_text. The name has to be in the kit table, because the row supplies
// the unit and the limits; an unknown name gives nullopt.
std::optional<double> read_kit_value(std::string_view name, std::string_view typed) {
  const auto rows = dsp::breaker::KIT_PARAMS();
  const std::optional<std::size_t> index = dsp::breaker::row_named(rows, name);
  if (!index) return std::nullopt;
  const dsp::ParamSpec& row = rows[*index];
  const std::string_view text = util::trim_ascii(typed);
  const bool off = util::ascii_equal_ci(text, "off");
  std::optional<double> v;
  if (row.unit == "dB") {
    v = units::read_typed(units::k_db, text);
  } else if (name == "room_decay_s") {
    v = number_then(text, {"s"});
    // A bare number counts as seconds. It satisfies both readings, so the milliseconds are used
    // only when the first one failed: "1.5" stays 1.5 and "800ms" becomes 0.8.
    if (const std::optional<double> ms = number_then(text, {"ms"}); !v && ms) v = *ms / 1000;
  } else if (name == "humanize_ms") {
    v = off ? 0.0 : units::read_typed(units::k_ms, text);
  } else if (name == "humanize_vel") {
    const std::string_view plus_minus = "\xc2\xb1";
    v = off ? 0.0 : number_then(text.starts_with(plus_minus) ? text.substr(plus_minus.size()) : text, {});
    // Undoes the scaling of the shown text, so 12 is stored as 0.5. The sign is dropped because
    // the spread runs both ways.
    if (v && !off) *v = std::abs(*v) / k_velocity_spread;
  } else if (name == "layer_xfade") {
    v = util::ascii_equal_ci(text, "hard") ? 0.0 : number_then(text, {"vel"});
  } else if (name == "polyphony") {
    v = number_then(text, {"voices"});
  } else if (off) {
    v = 0.0;
  } else if ((v = number_then(text, {"%"}))) {
    *v /= k_percent_scale;
  }
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, row.min, row.max);
}

// Maps a value to a control position in 0..1. Hz and ms rows with a positive minimum are
// logarithmic: in a range of 20 to 20000, about 632 sits at 0.5. Logarithms cannot start at zero,
// so ms rows from zero use a square root: in 0 to 1000, 250 sits at 0.5. The rest is linear, and
// an empty range gives 0.
double pad_param_norm(const dsp::ParamSpec& row, double value) noexcept {
  const double a = row.min, b = row.max;
  if (b <= a) return 0;
  const double x = std::clamp(value, a, b);
  if (a > 0 && (row.unit == "Hz" || row.unit == "ms")) return std::log(x / a) / std::log(b / a);
  if (row.unit == "ms") return std::sqrt((x - a) / (b - a));
  return (x - a) / (b - a);
}

// The inverse of pad_param_norm, with the same choice of curve in the same order. If the two
// differ, a control jumps when it is dragged.
double pad_param_denorm(const dsp::ParamSpec& row, double position) noexcept {
  const double a = row.min, b = row.max, p = std::clamp(position, 0.0, 1.0);
  if (a > 0 && (row.unit == "Hz" || row.unit == "ms")) return a * std::pow(b / a, p);
  if (row.unit == "ms") return a + p * p * (b - a);
  return a + p * (b - a);
}

dsp::breaker::PadValues kit_values(const BreakerView& v, std::uint8_t note) {
  if (v.kit_base) return v.kit_base->pad(note);
  return dsp::breaker::pad_defaults();
}

dsp::breaker::PadValues pad_values(const BreakerView& v, std::uint8_t note) {
  // A state written elsewhere (an older file, another program) may hold any number: the
  // panel shows and drags from the table's range, the kit's value for one that is not a number.
  const dsp::breaker::PadValues kit = kit_values(v, note);
  dsp::breaker::PadValues out = v.breaker_state.pad_over(note, kit);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[i];
    // Finite values are limited to the row's range; infinities, like NaN, take the kit's value
    // rather than an end of the range.
    out[i] = std::isfinite(out[i]) ? std::clamp(out[i], row.min, row.max) : kit[i];
  }
  return out;
}

// Clicking higher plays louder: the top edge gives 127, the bottom edge 40 and the middle 84,
// rounded from 83.5. Without a position, or with an area of no height, the velocity is 110.
int click_velocity(std::optional<float> y, float top, float bottom) noexcept {
  if (!y || bottom <= top) return 110;
  const double h = std::clamp((bottom - *y) / (bottom - top), 0.0f, 1.0f);
  return static_cast<int>(std::lround(40 + 87 * h));
}

// Cuts the list to the limit without losing a pad named in keep. Those go in first, even if they
// alone exceed the limit, and the others fill the remaining room in list order. With pads 36, 38
// and 42, a limit of 2 and 42 kept, the result is 36 and 42. A list that already fits is returned
// in its own order.
std::vector<std::pair<std::uint8_t, std::string>> trim_pads(
    const std::vector<std::pair<std::uint8_t, std::string>>& all, std::span<const std::uint8_t> keep,
    std::size_t limit) {
  if (all.size() <= limit) return all;
  std::vector<std::pair<std::uint8_t, std::string>> out;
  const auto kept = [&](std::uint8_t n) { return std::find(keep.begin(), keep.end(), n) != keep.end(); };
  for (const auto& pad : all)
    if (kept(pad.first)) out.push_back(pad);
  for (const auto& pad : all) {
    if (out.size() >= limit) break;
    if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == pad.first; }))
      out.push_back(pad);
  }
  // The kept pads were added first, so the result is sorted back into note order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<std::pair<std::uint8_t, std::string>> cached_pads(const std::optional<std::string>& state,
                                                              std::span<const std::uint8_t> keep,
                                                              std::size_t limit) {
  struct Cache {
    // Tells an unfilled cache from one filled for an absent state, since the stored state is an
    // empty optional in both cases.
    bool made = false;
    std::optional<std::string> state;
    double at = 0;
    std::vector<std::pair<std::uint8_t, std::string>> pads;
  };
  thread_local Cache cache;
  const double t = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The cache holds one state per thread and is refilled when the state differs or the entry is
  // more than two seconds old. Trimming happens on each call, so keep and limit may change without
  // a refill.
  if (!cache.made || cache.state != state || t - cache.at > 2) {
    // The pads are read before the state and time are recorded, so if reading throws, the new
    // state is not marked as cached and the next call tries again.
    cache.pads = dsp::breaker::pads_of(state);
    cache.state = state;
    cache.at = t;
    cache.made = true;
  }
  return trim_pads(cache.pads, keep, limit);
}

// The gain at position x: silent before the start, a straight rise over the attack, level through
// the hold, then an exponential fall. One decay length after the hold the factor is exp(-6.9078),
// about 0.001.
double envelope_gain(const Envelope& e, double x) noexcept {
  if (x < e.start) return 0;
  // Converts the position to seconds since the start. A ratio of 2 halves the elapsed time, and
  // the tiny lower limit prevents division by zero.
  const double t = (x - e.start) * e.seconds / std::max(e.ratio, 1e-9);
  double a = e.attack > 0 ? std::min(t / e.attack, 1.0) : 1.0;
  const double u = t - e.attack - e.hold;
  // A zero or infinite decay leaves the gain level after the hold.
  if (u > 0 && std::isfinite(e.decay) && e.decay > 0) a *= std::exp(-6.9078 * u / e.decay);
  return a;
}

Ruler hit_ruler(double shown) {
  // Must stay in ascending order, as the first step that divides the span into at most 9 parts is
  // taken. A span of 1 passes over 0.1, which would give 10 parts, and takes 0.25, with ticks at
  // 0.25, 0.5 and 0.75. Above 18 no step fits and r.step keeps its initial value.
  static constexpr double k_steps[] = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2};
  Ruler r;
  for (const double st : k_steps)
    if (shown / st <= 9) {
      r.step = st;
      break;
    }
  // Each tick is a multiple of the step, not a running sum, so that a span that is a whole number
  // of steps gets no tick on its end.
  if (std::isfinite(shown))
    for (int i = 1; i * r.step < shown; ++i) r.ticks.push_back(i * r.step);
  return r;
}

}  // namespace app::inspector::breaker
