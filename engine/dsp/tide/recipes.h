#pragma once
// Wavetable recipes: a generator kind, six parameters a..f and a frame count. Each frame is
// rendered by the kind's algorithm at a position x from 0 (first frame) to 1 (last). The 108
// built-in recipe rows are the built-in tables 52..159; the same kinds make custom tables.
// Stateless: any thread may call these (never the audio thread: they allocate).

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dsp::tide::recipes {

struct Recipe {
  std::string_view name;
  std::string_view category;
  std::string_view description;
  std::string_view kind;
  std::uint32_t frames;
  std::array<float, 6> params;
};

inline constexpr std::size_t kRecipes = 108;
extern const Recipe RECIPES[kRecipes];

struct Generator {
  std::string_view kind;
  std::string_view description;
};
extern const Generator GENERATORS[15];

// Writes the frame of `kind` at position x into `out` (zero-filled by the caller), harmonics
// below `count` only. False for a kind it does not know (exact lower-case names only).
bool render(std::string_view kind, const std::array<float, 6>& params, std::span<std::complex<float>> out,
            std::size_t count, float x);

// One frame at x = 0 when frames <= 1; else min(frames, 32) frames across 0..1. None when
// the kind is unknown. Not normalised.
std::optional<std::vector<std::vector<std::complex<float>>>> recipe_spectra(
    std::string_view kind, const std::array<float, 6>& params, std::size_t frames);

// The source waves of the morph and comb kinds, added for harmonics 1 <= n < count.
void base_wave(std::uint32_t source, std::span<std::complex<float>> out, std::size_t count);

}  // namespace dsp::tide::recipes
