#pragma once
// The stepped controls of the classic dynamics: their switches and their fixed ratios and
// times, as a parameter edit stores them.

#include <string_view>

namespace dsp::classic {

// The value as stored: "buscomp" ratio, attack_ms and release_s and "fet" ratio move to the
// nearest allowed step (on a logarithmic scale, a tie keeping the smaller step); the
// switches "buscomp" auto_release, "fet" all, "opto" limit and "clipper" delta become 0 or
// 1; every other value passes unchanged.
double snap(std::string_view type, std::string_view param, double value) noexcept;

}  // namespace dsp::classic
