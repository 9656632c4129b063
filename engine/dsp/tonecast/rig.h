#pragma once
// An amp rig as the Tonecast device plays it and the project stores it (as the device's state
// text): instrument, the voicing of its gain stages, the fitted amp values, its own cabinet
// curve, an optional neural amp and the chain around it. Pure; any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tonecast/chain.h"
#include "engine/dsp/tonecast/report.h"
#include "engine/nam/capture.h"

namespace model {
class Project;
}

namespace tonecast {

enum class Instrument : std::uint8_t { guitar, bass };

std::optional<Instrument> parse_instrument(std::string_view text);
std::string_view instrument_word(Instrument instrument) noexcept;

// One row of the gain-stage topologies.
struct Voicing {
  std::string_view key;
  std::string_view name;
  std::string_view about;
  int stages = 0;  // 0 .. 3
  std::array<float, 3> split{};
  std::array<float, 3> bias{};
  std::array<float, 3> hard{};
  float couple_hz = 0;
  float smooth_hz = 0;
  float clip = 0;  // 0: no soft clip after the last stage

  // "linear" for either instrument, else the instrument's row of that key, else its third row.
  static const Voicing& find(Instrument instrument, std::string_view key) noexcept;
};

// A learned amp as a rig keeps it; played only where its runtime exists.
struct Learned {
  std::string kind;  // "tcn" or "gru"
  std::uint64_t inputs = 0;
  std::uint64_t width = 0;
  std::uint64_t kernel = 0;
  std::vector<std::uint64_t> dilations;
  std::vector<float> in_gain;
  std::uint64_t cab_taps = 0;
  std::string weights;
  bool solo = false;

  bool operator==(const Learned&) const = default;
  // Bytes of the record's compact stored form.
  std::size_t stored_bytes() const;
};

struct Rig {
  std::uint32_t format = 1;
  std::string name;
  Instrument instrument{};
  std::string voicing;
  double gain_db = 0;
  double tight_hz = 0;
  double push_db = 0;
  double sag = 0;
  double low_clean = 0;
  std::vector<float> cab_db;  // 60 points
  double level_db = 0;
  std::optional<Report> report;
  std::optional<std::string> target;
  double target_rms = 0;
  std::optional<Learned> learned;
  std::optional<tonecast::nam::Capture> nam;
  chain::Chain chain;

  static Rig starter(Instrument instrument, std::string_view voicing);
  // The clean starter with the linear voicing and no gain, tightness, push, sag or clean low
  // band: the rig around an amp that is played by a network.
  static Rig linear(Instrument instrument);
  static Rig preset(const chain::Preset& preset);
  // A rig whose amp is the capture, which moves into it; `cab`: whether to add a cabinet (none:
  // from the capture).
  static Rig from_nam(tonecast::nam::Capture capture, Instrument instrument, std::optional<bool> cab);

  // None when there is no text or it does not read as a rig with 60 cabinet points.
  static std::optional<Rig> parse(std::optional<std::string_view> text);
  std::string to_state() const;
};

// The starting rigs: guitar clean, edge, crunch, high_gain, fuzz; bass clean, grit, driven.
std::vector<Rig> factory();

// The 60-point grid: point i at 25 * 2^(i/6) Hz.
inline constexpr std::size_t k_curve_points = 60;
float curve_freq(std::size_t i) noexcept;
// A curve read at a frequency, between points linearly on the log-frequency position.
float curve_at(std::span<const float> curve, double freq) noexcept;

// Appends, for every Tonecast device whose rig names a target asset, why that asset stays.
void mark_assets(const model::Project& project,
                 std::map<std::string, std::vector<std::string>, std::less<>>& marks);

}  // namespace tonecast
