#pragma once
// The process-wide kit load table: one background load per distinct request (kit folder,
// user samples, sample rate, muted mics, kit.json time), however many devices and commands
// ask for it; finished kits go straight into the Slot of every device still waiting for
// that load. At most two kits that nothing uses stay cached. Any thread except the audio
// thread; the audio thread only takes from Slot::kit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/dsp/breaker/kit/kit.h"
#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/util/handoff.h"

namespace dsp::breaker::kit {

struct LoadSpec {
  std::filesystem::path dir;
  std::vector<Assign> samples;
  std::vector<std::string> muted_mics;  // ASCII case ignored
  double sample_rate = 48000;

  // Stable 64-bit key (never 0) of the request; reads kit.json's modification time.
  uint64_t key() const;
  // The same request apart from the sample rate.
  bool same_request(const LoadSpec& other) const;
};

// The cell through which the loader hands kits to one device.
struct Slot {
  std::atomic<uint64_t> key{0};  // the load the owner wants now; 0 = none
  util::Handoff<Kit> kit;        // engine side publishes, the audio side takes
};
using SlotRef = std::shared_ptr<Slot>;

struct Absent {};
struct Loading {
  float progress = 0;
};
struct Ready {
  KitRef kit;
};
struct Failed {
  std::string message;
};
using Status = std::variant<Absent, Loading, Ready, Failed>;

Status request(const LoadSpec& spec, const SlotRef& slot = nullptr);
Status status(uint64_t key);
Status wait(uint64_t key, std::chrono::milliseconds timeout);

struct ReportRow {
  std::string name;
  uint64_t bytes = 0;
  uint64_t users = 0;
};
std::vector<ReportRow> report();

}  // namespace dsp::breaker::kit
