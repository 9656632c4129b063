/*
 * Keeps the cue pairs' sample buffers and turns a route text into a pair index.
 */
#include "engine/graph/cue.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace graph::cue {

// Buffers get their full size here, so clear can run without allocating.
CueBus::CueBus() {
  for (std::size_t p = 0; p < k_pairs; ++p) {
    left[p].assign(k_frames, 0.0f);
    right[p].assign(k_frames, 0.0f);
  }
}

void CueBus::clear(std::size_t n) noexcept {
  n = std::min(n, k_frames);
  for (std::size_t p = 0; p < k_pairs; ++p) {
    // A pair is zeroed just when its flag is set, so whoever writes to a pair must set used.
    if (used[p] && n > 0) {
      std::fill_n(left[p].begin(), n, 0.0f);
      std::fill_n(right[p].begin(), n, 0.0f);
    }
    used[p] = false;
  }
}

std::optional<unsigned> route(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  std::string s(text.substr(first, last - first + 1));
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (s == "cue" || s == "monitor" || s == "monitor only") return 0u;
  std::string_view rest;
  bool matched = false;
  // Longer prefixes come first; otherwise "outputs 3" would match "out" and leave "puts 3".
  for (std::string_view prefix : {"outputs", "output", "out", "hw"}) {
    if (s.rfind(prefix, 0) == 0) {
      rest = std::string_view(s).substr(prefix.size());
      matched = true;
      break;
    }
  }
  if (!matched) return std::nullopt;
  while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  // What follows the separator is ignored, so "out 3-4" and "out 3" both yield "3".
  const auto end = rest.find_first_of("-/+ ");
  const std::string_view digits = rest.substr(0, end);
  if (digits.empty()) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  // A pair is named by its first output: 3, 5 and 7 become 1, 2 and 3. Output 1 gives none.
  if (number != 3 && number != 5 && number != 7) return std::nullopt;
  return (number - 1) / 2;
}

}  // namespace graph::cue
