#pragma once
// The bus compressor's panel: the gain-reduction meter with the level history and a threshold
// line to drag, the threshold and make-up knobs beside it, stepped ratio, attack and release
// pickers, the mix, and the side-chain key with its high-pass along the bottom. It keeps no
// state of its own. Main thread, inside a frame.

#include <cstddef>
#include <span>

#include "app/features/inspector/panels/fx_frame.h"

namespace app::inspector::panels {

// The step nearest to a value by ratio (the value lifted to at least 1e-6); a tie keeps the
// earlier step.
std::size_t nearest_ratio_step(std::span<const double> steps, double value) noexcept;
// Where the threshold line stands on a meter from `top` (the scale starts 21 below it) to
// `bottom`: −48 dB at the bottom, +6 dB at the top of the scale.
float bus_threshold_y(float top, float bottom, double threshold_db) noexcept;

void bus_compressor_panel(const FxFrame& f);

}  // namespace app::inspector::panels
