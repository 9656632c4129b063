#pragma once
// What a frame draws, recorded byte for byte (sizes, vertices, indices, clip rectangles,
// textures and counts), and the part of the window a new frame changes against the one
// recorded: an idle window whose draw lists did not change is not rendered again, and a frame
// that changes a meter or a read-out is rasterised only over the rectangle it changed.
// Copying and comparing runs at memory speed, unlike a hash.

#include <optional>
#include <vector>

struct ImDrawData;

namespace app::shell {

// A rectangle in the toolkit's display coordinates, edges x0 <= x1, y0 <= y1.
struct DamageRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const noexcept { return !(x1 > x0 && y1 > y0); }
};

// The frame's draw data in the form `same_frame` and `frame_damage` read.
void record_frame(const ImDrawData* data, std::vector<unsigned char>& out);

// Whether the frame draws what `recorded` holds (read in place: an idle frame copies nothing).
bool same_frame(const ImDrawData* data, const std::vector<unsigned char>& recorded);

// The rectangle outside which `data` draws the same pixels as the frame `recorded` holds
// (empty when it draws the same frame); none when the whole window may differ: another size
// or number of draw lists, a draw callback, or nothing recorded.
std::optional<DamageRect> frame_damage(const ImDrawData* data, const std::vector<unsigned char>& recorded);

// Narrows every command's clip rectangle to `rect`, so that rendering the data redraws
// exactly the pixels inside it; a command wholly outside is left with an empty clip.
void clip_frame(ImDrawData* data, const DamageRect& rect);

}  // namespace app::shell
