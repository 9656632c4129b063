#pragma once
// Fits the tone difference between a mix and a reference with a few broad EQ bands (at most
// one low shelf, one high shelf and some wide bells), designed exactly as the equaliser
// designs them. Pure; any thread.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/model/reference.h"

namespace reference {

struct FitBand {
  double freq = 1000.0;  // centre (bell) or corner (shelf), Hz
  double gain = 0.0;     // dB
  double q = 0.71;
  std::uint8_t kind = 0;  // the equaliser's band type: 0 bell, 1 low shelf, 2 high shelf
};

// The equaliser band a fitted band is: slope 12 dB/oct, stereo, static, on.
dsp::eq::BandCfg eq_band(const FitBand& band);

struct ToneTarget {
  std::vector<double> target_db;  // how far each band of the mix should move
  std::vector<double> weight;
};

// `amount` 1 asks for the whole difference; targets are limited to ±max_gain and are 0
// outside freq_min … freq_max.
ToneTarget tone_target(const Profile& mix, const Profile& ref, double amount, double max_gain,
                       double freq_min, double freq_max);

// The summed response of `bands` in dB at each centre.
std::vector<double> fit_response(std::span<const FitBand> bands, std::span<const float> centres, double rate);

// The best gain of one band against `residual` and the weighted squared error left.
std::pair<double, double> fit_gain(const FitBand& band, std::span<const double> residual,
                                   std::span<const float> centres, std::span<const double> weights,
                                   double rate, double max_gain);

// Sorted by frequency; gains to 0.1 dB, bands under 0.25 dB dropped.
std::vector<FitBand> fit_tone(std::span<const float> centres, std::span<const double> targets,
                              std::span<const double> weights, int max_bands, double rate, double max_gain);

}  // namespace reference
