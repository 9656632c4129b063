#pragma once
// A loaded, playable kit: pads by note with velocity layers and round robins, each round
// robin holding one compact sample per kit mic. Immutable once built; shared by the load
// table, the devices and their audio processing. Decoded samples are shared process-wide
// through the sample cache, so two kits that use one file at one rate hold it once.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/pcm.h"
#include "engine/dsp/sample_load/progress.h"
#include "engine/util/result.h"

namespace dsp::breaker::kit {

struct Rr {
  std::vector<pcm::PcmRef> mics;  // one per kit mic, in the manifest's mic order; null = none
  double seconds = 0;             // longest sample, in seconds
  float gain = 1;                 // linear: the round robin's and the kit's trim
  float peak = 0;
  std::vector<std::pair<float, float>> envelope;  // (min, max) overview of the mic sum, 16..1024 points
};

struct Layer {
  std::array<uint8_t, 2> vel{1, 127};
  std::vector<Rr> rrs;
};

struct Pad {
  uint8_t note = 0;
  std::string name;
  std::string group;
  std::optional<int64_t> choke;
  std::vector<Layer> layers;
};

struct Kit {
  std::filesystem::path dir;
  Manifest manifest;  // the effective manifest it was built from
  std::vector<Pad> pads;
  std::array<int16_t, 128> note_pad{};  // pad index per note, -1 = none
  std::vector<uint64_t> mic_hashes;     // name_hash of each manifest mic
  std::vector<std::string> missing_files;
  uint64_t key = 0;
  uint64_t bytes = 0;
  double load_ms = 0;
  float sample_rate = 0;
};

using KitRef = std::shared_ptr<const Kit>;

using sample_load::Progress;
using sample_load::progress_value;

// Builds the kit of an effective manifest at `rate` Hz on up to 6 decoding threads. Never
// fails: unreadable files are listed in missing_files and their round robins dropped.
// Loader threads.
KitRef load(uint64_t key, const std::filesystem::path& dir, const Manifest& manifest,
            const std::vector<std::string>& muted_mics, const Progress& progress, double rate);

// One sample file decoded and compacted at (at most) `rate` Hz, shared through the sample
// cache; the decoder's message on failure. Files are resampled down, never up.
util::Result<pcm::PcmRef> load_sample(const std::filesystem::path& path, double rate);

// SipHash-1-3 of the lower-cased name: how devices match their mic settings to kit mics.
uint64_t name_hash(std::string_view name);

// A kit file reference resolved against the kit folder ("/..." stays as it is).
std::filesystem::path resolve(const std::filesystem::path& dir, const std::string& file);

}  // namespace dsp::breaker::kit
