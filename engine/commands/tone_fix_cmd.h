#pragma once
// "tone_fix": a plain-words complaint about the sound (muddy, harsh, boomy, dull, thin) turned
// into one gentle EQ band on the track that shows it most. Each candidate track is rendered
// after its inserts, measured as a sixth-octave spectrum and scored by the tone network
// against what an ordinary recording scores; the worst gets the band through "fx_add" when
// it stands out by 3 dB or more.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace tone_fix_cmd {

struct Complaint {
  std::string_view name;
  int band_type;  // the equaliser's: 0 bell, 1 low shelf, 2 high shelf
  double q;
  bool boost;  // false: the band cuts
  double low_hz, high_hz;
  double ordinary_db;  // what an ordinary recording scores
};

inline constexpr std::array<Complaint, 5> k_complaints = {{
    {"muddy", 0, 1.0, false, 200, 420, 3.8},
    {"harsh", 0, 1.4, false, 2400, 4800, 4.4},
    {"boomy", 1, 0.71, false, 60, 140, 6.5},
    {"dull", 2, 0.71, true, 3000, 6600, 7.2},
    {"thin", 1, 0.71, true, 160, 360, 5.7},
}};

inline constexpr std::size_t k_spectrum_bands = 55;
using Spectrum = std::array<double, k_spectrum_bands>;

// Sixth-octave levels in dB from 30 Hz; none under 16384 samples or for silence.
std::optional<Spectrum> spectrum(std::span<const float> left, std::span<const float> right,
                                 float sample_rate);

// (estimate in dB, frequency in Hz) for complaint number `complaint`.
std::pair<double, double> estimate(const Spectrum& spectrum, std::size_t complaint);

commands::CmdResult run(engine::Engine& engine, const commands::Json& args);

::commands::CommandList command_list();

}  // namespace tone_fix_cmd
