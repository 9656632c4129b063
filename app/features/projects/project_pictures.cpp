/*
 * Paints a project's arrangement as a small picture and draws the template cards. The picture is
 * worked out elsewhere as a list of coloured rectangles, which are written here straight into the
 * draw list. A card is sensed first, because hover picks its colours, and then asks template_rows
 * how many track names its height can hold, so the names and the line counting the rest stay
 * inside it.
 */
#include "app/features/projects/project_pictures.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/kit/widgets/draw.h"
#include "panels/widgets.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;

// The swatch colours of a template's tracks, in turn.
constexpr std::array<theme::Color, 8> k_track_swatches = {
    rgb(0x5b, 0x8d, 0xef), rgb(0xe0, 0xa0, 0x4a), rgb(0x57, 0xb8, 0x94), rgb(0xd4, 0x6a, 0x6a),
    rgb(0x9a, 0x7b, 0xd8), rgb(0x4f, 0xb3, 0xc8), rgb(0xc9, 0xc1, 0x5a), rgb(0xd8, 0x80, 0xb0)};

// The first is the centre line of the first track row, measured from the card's top; the second is
// the step to the next row.
constexpr float k_template_rows_top = 38, k_template_row = 13;

}  // namespace

void project_thumbnail(ImDrawList* p, panels::Rect r, const Thumbnail* thumbnail, bool dimmed) {
  const ImVec2 a(r.left, r.top), b(r.right, r.bottom);
  p->AddRectFilled(a, b, theme::packed(rgb(0x0d, 0x0e, 0x10)), 4);
  const ThumbnailPicture picture =
      thumbnail != nullptr ? thumbnail_picture(*thumbnail, r, dimmed) : ThumbnailPicture{};
  if (picture.empty) {
    pw::caps(p, pw::k_center, "EMPTY", theme::k_text_faint, r.center());
  } else {
    // One mesh for the whole picture: a rectangle is two triangles of the white texel.
    p->PrimReserve(static_cast<int>(picture.marks.size()) * 6, static_cast<int>(picture.marks.size()) * 4);
    // The marks written here must match the count reserved above, 6 indices and 4 vertices each,
    // or the draw list's buffers go out of step.
    for (const ThumbnailMark& m : picture.marks)
      p->PrimRect(ImVec2(m.rect.left, m.rect.top), ImVec2(m.rect.right, m.rect.bottom),
                  theme::packed(m.color));
  }
  widgets::hairline_outline(p, r, theme::packed(theme::k_line), 4);
  // This second outline lies one pixel outside `r`, so neighbouring pictures need at least that
  // much room between them.
  widgets::hairline_outline(p, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1},
                            theme::packed(rgb(0x26, 0x29, 0x2e)), 5);
}

// A card 120 high has room for floor((120 - 8 - 38) / 13) = 5 rows. Five names all show; with
// eight, four show and the fifth row reads "+ 4 more".
TemplateRows template_rows(std::size_t names, float height) {
  if (names == 0) return {};
  const float room = std::floor((height - 8 - k_template_rows_top) / k_template_row);
  // At least one row, however low the card: a negative float must not be cast to an unsigned type,
  // and `fit - 1` below must not wrap. With one row and several names, only the count of names
  // left out shows.
  const auto fit = static_cast<std::size_t>(std::max(room, 1.0f));
  if (names <= fit) return {names, 0};
  const std::size_t shown = fit - 1;
  return {shown, names - shown};
}

widgets::Response template_card(panels::Rect r, std::string_view id, const TemplateInfo& info,
                                bool selected) {
  const widgets::Response resp = widgets::sense(id, r);
  ImDrawList* p = widgets::painter();
  const ImVec2 a(r.left, r.top), b(r.right, r.bottom);
  const theme::Color fill = selected ? rgb(0x34, 0x30, 0x2a) : resp.hovered ? theme::k_bar : theme::k_panel;
  const theme::Color edge = selected       ? rgb(0xb8, 0x86, 0x3a)
                            : resp.hovered ? theme::k_chip_hover
                                           : theme::k_divider;
  p->AddRectFilled(a, b, theme::packed(fill), 5);
  // The cards of a row share its width: their edges may fall between pixels.
  widgets::hairline_outline(p, r, theme::packed(edge), 5);
  pw::text_clipped(p, {r.left + 11, r.top + 8, r.right - 8, r.top + 26},
                   info.title.empty() ? info.name : info.title,
                   selected ? rgb(0xff, 0xff, 0xff) : theme::k_text, 12.5f);
  float y = r.top + k_template_rows_top;
  if (info.tracks.empty()) {
    pw::paint_text(p, pw::k_left_center, "No tracks", theme::k_text_faint, {r.left + 11, y}, 10.5f);
    return resp;
  }
  const TemplateRows rows = template_rows(info.tracks.size(), r.height());
  // `y` is the centre line of a row. When the loop ends it already stands on the next one, where
  // the line for the names left out goes.
  for (std::size_t j = 0; j < rows.shown; ++j, y += k_template_row) {
    p->AddRectFilled(ImVec2(r.left + 11, y - 4), ImVec2(r.left + 14, y + 4),
                     theme::packed(k_track_swatches[j % k_track_swatches.size()]), 1);
    pw::text_clipped(p, {r.left + 20, y - 7, r.right - 8, y + 7}, info.tracks[j], theme::k_text_dim, 10.5f);
  }
  if (rows.left_out > 0)
    pw::paint_text(p, pw::k_left_center, "+ " + std::to_string(rows.left_out) + " more", theme::k_text_faint,
                   {r.left + 20, y}, 10.5f);
  return resp;
}

}  // namespace app::projects_ui
