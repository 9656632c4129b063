/*
 * Builds the text and geometry of a clip's stretch badge. stretch_badge_text decides whether there
 * is anything to show, and stretch_badge sizes the box from the character count, so no font is
 * measured. A result with `taken` at 0 means no badge, either for lack of text or of room.
 */
#include "ui/view_calc/stretch_badge.h"

#include <cmath>

#include "engine/util/utf8.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::arrange {

using app::views::Line;
using app::views::Point;

namespace {

constexpr float k_char_width = 5.3f;  // points per character, whatever the face
constexpr std::uint32_t k_arrow = app::views::rgb(0xe3a545);

// Characters, not bytes: "×" and "−" count as one each.
std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) util::next_code_point(s, pos);
  return n;
}

}  // namespace

std::optional<std::string> stretch_badge_text(const model::Clip& clip) {
  if (!clip.stretch || !clip.asset || *clip.asset != clip.stretch->rendered_asset) return std::nullopt;
  const stretch::StretchState& s = *clip.stretch;
  // 5 seconds made from 4 give 1.25; without a source length the ratio counts as 1.
  const double ratio = s.source_length > 0 ? s.length / s.source_length : 1.0;
  std::string text;
  auto part = [&](const std::string& p) {
    if (!text.empty()) text += "  ";
    text += p;
  };
  // Smaller differences would round to 1 at short_number's three decimals.
  if (std::abs(ratio - 1) > 0.0005) part("\u00d7" + app::tempo_ui::short_number(ratio));
  if (std::abs(s.pitch) > 0.005) {
    part((s.pitch > 0 ? "+" : "\u2212") + app::tempo_ui::short_number(std::abs(s.pitch)) + " st");
  }
  for (const stretch::WarpMarker& m : s.markers) {
    // A marker that lies on the even stretch is no warp: at ratio 1.25, src 2 with dst 2.5 adds
    // nothing, dst 2.6 does.
    if (std::abs(ratio * m.src - m.dst) > 0.0015) {
      part("warp");
      break;
    }
  }
  if (s.follow_tempo) part("follow");
  if (text.empty()) return std::nullopt;
  return text;
}

StretchBadge stretch_badge(const app::views::Rect& r, const model::Clip& clip) {
  StretchBadge b;
  std::optional<std::string> text = stretch_badge_text(clip);
  if (!text) return b;
  const float w = static_cast<float>(utf8_length(*text)) * k_char_width + 18;
  // Leaves at least 30 points of clip beside the badge; a NaN width also ends here. "×1.25" gives
  // w = 44.5, so the clip must be 74.5 wide.
  if (!(r.right - r.left >= w + 30)) return b;
  b.taken = w + 4;
  const float left = r.right - w - 2;
  const float cy = ((r.top + 1.5f) + (r.bottom - 1.5f)) / 2;
  b.box = {left, r.top + 1.5f, r.right - 2, r.bottom - 1.5f};
  const float cx = left + 7.5f;
  b.arrow[0] = Line{{cx - 4, cy}, {cx + 4, cy}, k_arrow, 1};
  b.arrow[1] = Line{{cx - 4, cy}, {cx - 2, cy - 2}, k_arrow, 1};
  b.arrow[2] = Line{{cx - 4, cy}, {cx - 2, cy + 2}, k_arrow, 1};
  b.arrow[3] = Line{{cx + 4, cy}, {cx + 2, cy - 2}, k_arrow, 1};
  b.arrow[4] = Line{{cx + 4, cy}, {cx + 2, cy + 2}, k_arrow, 1};
  b.text = app::views::Label{{left + 14, cy}, std::move(*text), 8.5f, app::views::rgba(0xffffff, 225), true};
  return b;
}

}  // namespace app::arrange
