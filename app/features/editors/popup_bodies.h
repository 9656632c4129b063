#pragma once
// The bodies of the synthesizer's modulation popup that other panels open: the list of sources
// to add ("Add another source") and one row of the "MODULATED BY" list. The popups themselves
// (placement, opening, closing) are the toolkit's; the bodies report what the user changed as
// (source, depth) pairs, depth 0 removing a modulation. Main thread, inside the open popup.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace app::editors {

using ModChange = std::pair<std::uint32_t, double>;  // source number, new depth

// The depth a newly added source starts with: 0.2 for the sources 5 to 8, else 0.3.
double new_source_depth(std::uint32_t source) noexcept;
// A depth dragged to `next` from `previous`: never closer to 0 than 0.005 (that would read as
// removed), keeping the sign of `next`, or of `previous` when `next` is exactly 0.
double dragged_depth(double previous, double next) noexcept;

// A caption line of the popup ("MODULATED BY", a source group's name): 10 pt, #517077.
void mod_caption(std::string_view text);

// Each source group's caption, then one button per source, enabled while `in_use` says the
// source does not modulate the target yet; a click adds (source, its new depth) and closes the
// whole popup, the menu this list sits in as well as the menus it was opened from.
void mod_source_list(const std::function<bool(std::uint32_t)>& in_use, std::vector<ModChange>& changes);
// The source's label box, a depth slider from -1 to 1, the depth in the destination's unit and
// the remove button.
void mod_row(std::uint32_t source, double depth, std::size_t destination_row,
             std::vector<ModChange>& changes);

}  // namespace app::editors
