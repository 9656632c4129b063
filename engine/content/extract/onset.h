#pragma once
// Where the strokes of each drum stem begin: peaks of spectral flux in the class's band that
// stand out locally, rise in the stem and in the mix and are not another stem's stroke, each
// placed on its attack, echoes and double triggers thinned out. Mono signals at 44.1 kHz;
// pure functions on the caller's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace content::extract::onset {

inline constexpr std::size_t k_drum_classes = 6;

struct Flux {
  std::array<std::vector<float>, k_drum_classes> bands;  // summed band power per frame
  std::vector<float> flux;                               // stems only: flux in the own band
};

std::pair<std::size_t, std::size_t> class_bins(std::size_t cls);
Flux flux(const std::vector<float>& x, bool with_flux, std::size_t cls);
std::vector<Flux> stem_fluxes(const std::vector<std::vector<float>>& stems);
std::vector<float> band_rise(const std::vector<float>& x, long frame, std::size_t cls);
// (position, sharpness) of the attack near `frame`.
std::pair<uint64_t, float> refine_sharp(const std::vector<float>& x, uint64_t frame, std::size_t window);

// One ascending list of onset positions for each of the first min(stems, 6) stems.
std::vector<std::vector<uint64_t>> detect(const std::vector<std::vector<float>>& stems,
                                          const std::vector<float>& mix);

}  // namespace content::extract::onset
