#pragma once
// Generated kits for the Breaker tests: kit.json text and synthesised FLAC samples in a
// scratch folder. Sample values are chosen so a rendered block tells which sample played.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dsp/breaker/library/flac24.h"

namespace breaker_test {

// A mono sample holding `value` for `seconds` at 48 kHz.
inline void write_dc(const std::filesystem::path& file, float value, double seconds = 0.5) {
  const std::vector<std::vector<float>> ch{
      std::vector<float>(static_cast<std::size_t>(seconds * 48000), value)};
  (void)dsp::breaker::library::write_flac24(file.string(), ch, 48000);
}

inline void write_sine(const std::filesystem::path& file, double hz, float amp, double seconds = 0.5) {
  std::vector<float> x(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / 48000.0));
  (void)dsp::breaker::library::write_flac24(file.string(), std::vector<std::vector<float>>{x}, 48000);
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A kit in `dir`: kick on 36 with layers 1-64 (values 0.1, 0.2 as two round robins) and 65-127
// (0.4); snare on 38 (a 5 kHz sine); closed hat 42 and open hat 46 in choke group 1; two mics
// "close" (the values above) and "room" (0.05 everywhere, kick only).
inline void write_test_kit(const std::filesystem::path& dir, const std::string& extra = "") {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "samples");
  write_dc(dir / "samples/k1a.flac", 0.1f);
  write_dc(dir / "samples/k1b.flac", 0.2f);
  write_dc(dir / "samples/k2.flac", 0.4f);
  write_dc(dir / "samples/room.flac", 0.05f);
  write_sine(dir / "samples/sn.flac", 5000, 0.5f);
  write_dc(dir / "samples/ch.flac", 0.3f, 0.2);
  write_dc(dir / "samples/oh.flac", 0.25f, 2.0);
  write_text(dir / "kit.json", R"({
  "id": "test-kit", "name": "Test Kit", "category": "Acoustic", "mics": ["close", "room"],
  "pads": [
    {"note": 36, "name": "Kick", "group": "kick", "layers": [
      {"vel": [1, 64], "rr": [{"files": {"close": "samples/k1a.flac", "room": "samples/room.flac"}},
                              {"files": {"close": "samples/k1b.flac", "room": "samples/room.flac"}}]},
      {"vel": [65, 127], "rr": [{"files": {"close": "samples/k2.flac", "room": "samples/room.flac"}}]}]},
    {"note": 38, "name": "Snare", "group": "snare", "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "samples/sn.flac"}}]}]},
    {"note": 42, "name": "Closed Hat", "group": "hat", "choke": 1, "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "samples/ch.flac"}}]}]},
    {"note": 46, "name": "Open Hat", "group": "hat", "choke": 1, "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "samples/oh.flac"}}]}]}
  ])" + extra + "}");
}

}  // namespace breaker_test
