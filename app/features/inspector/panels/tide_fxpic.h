#pragma once
// The small pictures of the Tide effect rack's units: what each unit's settings do, drawn from
// the unit's own parameters by formulas that look like the sound (the effect is not run). Used
// large in the effect editor and small on the chain cards and in the effect library.

#include <cstddef>
#include <functional>

#include "app/features/inspector/panels/tide_kit.h"

namespace app::inspector::tide {

// The k-th value of a unit's block of rows, k counted from the block's first row (0 is the
// unit's switch, 1 its place in the chain).
using UnitValue = std::function<float(std::size_t)>;

// Appends the picture of rack unit `kind` (0..16 in the rack's unit order) inside `r` in colour
// `c`; small pictures are the card thumbnails and library icons. Kinds above 16 draw nothing.
void effect_picture(Picture& shapes, std::size_t kind, Rect r, const UnitValue& v, Color c, bool small);

// The distortion unit's transfer function of `type` at `drive_db` for an input x in -1..1.
float drive_shape(int type, float drive_db, float x) noexcept;

// The EQ unit's gain in dB at f: the sum of its three bands there.
float eq_gain_db(const UnitValue& v, float f);

}  // namespace app::inspector::tide
