#pragma once
// The assistant's rail.

#include <string>

#include "app/kit/views/view.h"

namespace app::views {
struct ViewIo;
}

namespace app::views {

// The assistant's 44-point rail, shown in place of its panel when the panel is folded to a
// rail or the window is too narrow for it.
void assistant_rail(const ViewIo& io, const Area& area);
// The rail's view object; the rail keeps nothing between frames.
class AssistantRailView final : public View {
 public:
  void draw(const ViewIo& io, const Area& area) override { assistant_rail(io, area); }
};
// The rail's open-button text: why the rail shows (squeezed by a narrow window) or what opening
// does.
std::string assistant_rail_tip(bool squeezed_only, bool connected);

}  // namespace app::views
