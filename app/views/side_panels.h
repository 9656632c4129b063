#pragma once
// The assistant's side panel and its rail.

#include <string>

#include "app/views/view.h"

namespace app::views {
struct ViewIo;
}

namespace app::views {

// Where the full panel puts its parts: the 34-point header; under it the body, holding at its
// top the settings block or the sign-in prompt (`block_height` tall, never over the composer),
// the conversation filling the rest, and the 40-point composer at the bottom.
struct AssistantLayout {
  panels::Rect header, body, block, conversation, composer;
};
AssistantLayout assistant_layout(const panels::Rect& panel, float block_height);
// The text of the block at the top of the body: the settings view's, else the sign-in prompt's
// (this build has no assistant service, so the panel is never connected).
std::string assistant_block_text(bool settings_view);

// The assistant's full panel and its 44-point rail.
void assistant_panel(const Area& area);
void assistant_rail(const ViewIo& io, const Area& area);
// The rail's open-button text: why the rail shows (squeezed by a narrow window) or what opening
// does.
std::string assistant_rail_tip(bool squeezed_only, bool connected);

}  // namespace app::views
