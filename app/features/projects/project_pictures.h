#pragma once
// The pictures of the project views: a project's arrangement as a small picture (the home's
// cards and rows) and the template card (the welcome screen and the New Project dialog).
// Main thread, inside a frame.

#include <string_view>

#include "app/kit/widgets/widgets.h"
#include "ui/projects_model/project_dialog.h"
#include "ui/projects_model/thumbnail.h"

struct ImDrawList;

namespace app::projects_ui {

// Paints the picture of `thumbnail` (none reads as empty) into `rect`: "EMPTY" when no lane
// has a clip; `dimmed` greys the lane colours.
void project_thumbnail(ImDrawList* painter, panels::Rect rect, const Thumbnail* thumbnail, bool dimmed);

// The track-name rows a template card of `height` shows, and how many names are left out
// ("+ <n> more" then takes one row).
struct TemplateRows {
  std::size_t shown = 0;
  std::size_t left_out = 0;
};
TemplateRows template_rows(std::size_t names, float height);

// A clickable card: the template's title and its track names with colour swatches.
widgets::Response template_card(panels::Rect rect, std::string_view id, const TemplateInfo& info,
                                bool selected);

}  // namespace app::projects_ui
