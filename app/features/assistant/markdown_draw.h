#pragma once
// Draws an assistant reply's markdown (parsed by engine/assistant/markdown.h) into a painter:
// headings, paragraphs, list rows with their markers, code blocks and rules, bold and inline
// code within lines, wrapped at a width. Main thread, inside a frame.

#include <string_view>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::assistant {

// Paints the text from its top-left corner; a null painter only measures. Returns the height.
float render_markdown(ImDrawList* painter, std::string_view text, panels::Vec2 at, float width,
                      panels::theme::Color color, float size);

}  // namespace app::assistant
