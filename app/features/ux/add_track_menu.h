#pragma once
// The "+ Track" popup of the arrangement: the kinds of new track, recording at once and
// starting from a sound. Rows run the same actions as the shortcuts and the palette.

#include <string>
#include <string_view>

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}

namespace app::ux {

// The action title without its leading "New " (every repetition).
std::string strip_new(std::string_view title);
// 1 + the lowest input channel (0..63) no audio track uses; 1 when all are used.
int free_input(const model::Project& project);
// Draws the menu inside an open popup from the snapshot; a click runs the row's action or opens
// the sound browser through the requests. Main thread.
void add_track_menu(const views::ViewIo& io);

}  // namespace app::ux
