#pragma once
// The demo kit "breaker-workbench" ("Workbench"): 16 pads synthesised from the built-in drum
// machine, recorded with a close mic and a room mic made with the built-in reverb, written
// once into the kits folder as 24-bit FLAC and reused afterwards. Always available without a
// download; demos and test fixtures use it. Any thread; renders offline on the caller's thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/util/result.h"

namespace dsp::breaker::fixture {

// The kit folder (written when it has no kit.json yet).
util::Result<std::filesystem::path> write_demo_kit(const std::filesystem::path& kits_root);

kit::PadDef pad(uint8_t note, std::string name, std::string group, std::optional<int64_t> choke,
                std::vector<kit::LayerDef> layers);
kit::Manifest manifest(std::string id, std::string name, std::vector<std::string> mics,
                       std::vector<kit::PadDef> pads);

using File = std::pair<std::string, std::vector<std::vector<float>>>;  // relative path, channels
// Writes the samples (24-bit FLAC, 48 kHz) and kit.json into `dir`.
util::Result<std::filesystem::path> write_kit(const std::filesystem::path& dir, const kit::Manifest& manifest,
                                              const std::vector<File>& files);

}  // namespace dsp::breaker::fixture
