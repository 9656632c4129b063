#pragma once
// What the meters snapshot writes for one level: a linear peak as dB.

#include <optional>

namespace engine {

// -120 dB for silence (a peak at most 1e-9) and as the floor; none for an infinite peak.
std::optional<double> peak_db(float peak) noexcept;

}  // namespace engine
