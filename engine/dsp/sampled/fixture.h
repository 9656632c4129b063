#pragma once
// "Fixture Bass": a complete four-string bass synthesised from a small additive string model
// and filtered noise, written as FLAC files with its instrument.json. Demos, screenshots and
// tests use it because it needs no download. Calling thread; writes files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/sampled/format.h"
#include "engine/util/result.h"

namespace dsp::sampled::fixture {

struct Pending {
  std::string path;  // relative to the instrument folder
  std::vector<float> samples;
};

// The folder's subfolder "fixture-bass", written unless its instrument.json exists already.
util::Result<std::filesystem::path> write_bass(const std::filesystem::path& folder);

// A plucked string at 48 kHz, peak `level`.
std::vector<float> pluck(bool noise_burst, std::uint32_t seed, float note, float cents, float seconds,
                         float brightness, float level);
// Band-passed decaying noise at 48 kHz, peak `level`.
std::vector<float> noise(std::uint32_t seed, float seconds, float cutoff, float q, float decay, float level);
// (mic, path) pairs of one sample's files.
using MicFiles = std::vector<std::pair<std::string, std::string>>;
// Queues the DI signal and its amp signal; the two "files" entries, "di" then "amp".
MicFiles write_samples(const std::string& name, const std::vector<float>& di, std::vector<Pending>& pending);
// The manifest entry of one sample: its files by mic (a repeated mic: the last pair wins).
format::Sample sample_of(const MicFiles& files, float tune_cents);
// Writes the pending files and then the manifest.
util::Result<std::filesystem::path> write(const std::filesystem::path& folder,
                                          const format::Manifest& manifest,
                                          const std::vector<Pending>& pending);

}  // namespace dsp::sampled::fixture
