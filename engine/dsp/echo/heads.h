#pragma once
// The playback heads of the echo's space-echo style: for each head set (the `heads`
// parameter, 0..6) the multiples of the delay time at which the heads read. Shared by the
// device and the repeat display. Header only.

#include <array>

namespace dsp::echo {

struct Heads {
  std::array<float, 3> mult;  // ascending; the last is the farthest head
  int count;
};

inline constexpr Heads kHeads[7] = {{{1, 0, 0}, 1}, {{2, 0, 0}, 1}, {{3, 0, 0}, 1}, {{1, 2, 0}, 2},
                                    {{2, 3, 0}, 2}, {{1, 3, 0}, 2}, {{1, 2, 3}, 3}};

}  // namespace dsp::echo
