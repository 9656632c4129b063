#pragma once
// The sound being dragged out of the sounds or plugin browser: a card under the pointer that
// says what a drop would do, the row it would land on highlighted, and on release the one
// add through the sound library. Main thread, once per frame after the panels.

#include <string>

#include "app/kit/views/view_context.h"

namespace app::app {
struct App;
}

namespace app::sounds_ui {

// Once per frame after the panels: a screenshot scene, the drag, the device picker, the
// what's-new card, the shortcuts overlay and the command palette, in that order.
void drag_and_overlays(app::App& app);
// The drag alone.
void drag_step(app::App& app);

// The reply of a palette command: "<done>. Ctrl+Z undoes it." on success; a failure's text
// becomes the error status.
views::CommandSink::ReportingReply done_reply(std::string done);

}  // namespace app::sounds_ui
