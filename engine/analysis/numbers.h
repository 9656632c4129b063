#pragma once
// Number rules shared by the measurements. Samples that are not finite (NaN, infinities) are
// read as silence: a caller's buffer is used as it stands when all its samples are finite, else
// a cleaned copy. Reported values are rounded halves away from zero.

#include <span>
#include <vector>

#include "engine/util/rounding.h"

namespace analysis {

// `storage` receives the copy when one is needed; the span stays valid while it lives.
std::span<const float> finite_samples(std::span<const float> samples, std::vector<float>& storage);

// The level of a mean square: 10 log10(z), -120 when z <= 1e-12.
double level_db(double mean_square);

// Rounded to `decimals` places, halves away from zero.
using util::round_to;

}  // namespace analysis
