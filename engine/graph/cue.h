#pragma once
// The cue bus: stereo pairs for tracks that are heard but never reach a mix or export
// (the monitor pair, and outputs 3-4, 5-6 and 7-8), and the parsing of route names.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace graph::cue {

inline constexpr std::size_t k_pairs = 4;
inline constexpr std::size_t k_frames = 1024;

// Route names as stored in a track's output, and their labels, by route index.
inline constexpr std::array<std::string_view, k_pairs> k_route_names{"monitor", "out 3-4", "out 5-6",
                                                                     "out 7-8"};
inline constexpr std::array<std::string_view, k_pairs> k_route_labels{"Monitor only", "Outputs 3-4",
                                                                      "Outputs 5-6", "Outputs 7-8"};

struct CueBus {
  CueBus();

  std::array<std::vector<float>, k_pairs> left;
  std::array<std::vector<float>, k_pairs> right;
  unsigned extra_pairs = 0;  // pairs beyond the main pair that the open output device offers
  std::array<bool, k_pairs> used{};

  // Audio thread. Zeroes the first n frames of the pairs used in the last block and clears
  // the flags; n = 0 only clears the flags.
  void clear(std::size_t n) noexcept;
};

// The route index 0..3 a text names, or none.
std::optional<unsigned> route(std::string_view text);

}  // namespace graph::cue
