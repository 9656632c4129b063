#pragma once
// Delay-compensation layout: from the routing in processing order and the latencies the
// live devices report, how late each signal reaches each mixing point and how long every
// earlier signal must wait so that all line up (track outputs at buses and the master,
// sends at buses, sidechain keys at the device they key). Runs on the engine thread at every
// plan compile; the delay lines come from the engine's LineStore.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pdc/cell.h"
#include "engine/pdc/declick.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/lines.h"

namespace pdc {

class LineStore;

// Key kinds of a device in a layout.
inline constexpr std::uint8_t k_key_pre = 0;
inline constexpr std::uint8_t k_key_post = 1;
inline constexpr std::uint8_t k_key_none = 2;

// --- Input: the routing as the plan builder sees it -------------------------------------

struct LayoutDevice {
  std::string id;
  bool live = false;          // a processor exists for it
  std::uint64_t latency = 0;  // as reported now (capped here)
  // Set when the device is a keyed built-in type whose record names a key source.
  std::optional<std::string> key_source;
  bool post_fader = false;
};

struct LayoutTrack {
  std::string id;
  std::string name;
  bool bus = false;
  bool low_latency_monitor = false;  // audio track with monitor and low_latency: never delayed
  std::string output;
  std::vector<std::string> sends;  // each send's bus id, in send order
  std::optional<LayoutDevice> instrument;
  std::vector<LayoutDevice> chain;
};

struct LayoutInput {
  std::vector<LayoutTrack> tracks;  // processing order, at most 256
  std::vector<LayoutDevice> master;
  bool keys_honoured = true;
  double sample_rate = 48000;
};

// --- Output ---------------------------------------------------------------------------

struct DeviceLatency {
  std::string id;
  std::uint64_t latency = 0;
  std::uint32_t key_source = 0;
  std::uint64_t key_offset = 0;
  std::uint8_t key_kind = k_key_none;
  std::uint64_t input_delay = 0;
};

struct DevicePdc {
  std::uint64_t latency = 0;
  CellPtr<DelayLine> dry_line;  // devices with latency
  CellPtr<TrackLine> key_line;  // keyed devices: the key source's line
  CellPtr<DelayLine> pre_line;  // keyed devices: delays the device's own input
  std::uint32_t key_source = 0;
  std::uint64_t key_offset = 0;
  std::uint64_t input_delay = 0;
  std::uint8_t key_kind = k_key_none;
};

struct SendPdc {
  CellPtr<DelayTap> tap;
  std::uint64_t delay = 0;
};

struct TrackPdc {
  std::vector<DevicePdc> devices;  // one per live chain device, in chain order
  std::vector<SendPdc> sends;      // one per send that reaches a bus
  CellPtr<TrackLine> line;
  CellPtr<DelayTap> out_tap;
  std::uint64_t out_delay = 0;
  std::uint64_t in_latency = 0;
  std::uint64_t out_latency = 0;
  std::uint64_t signature = 1;  // never 0
};

struct TrackLatency {
  std::string id;
  std::string name;
  std::uint64_t latency = 0;       // the track's output latency
  std::uint64_t compensation = 0;  // its output delay
};

struct LatencyInfo {
  std::vector<TrackLatency> tracks;
  std::map<std::string, std::uint64_t> devices;  // capped latency of every live device met
  double sample_rate = 48000;
  std::uint64_t total = 0;
  std::uint64_t master_input = 0;
};

struct PlanPdc {
  std::vector<DevicePdc> master;
  CellPtr<Declick> declick;
  std::shared_ptr<const LatencyInfo> info;
  std::uint64_t master_signature = 1;
  std::uint64_t total = 0;

  static PlanPdc empty(double sample_rate);
};

struct Layout {
  std::vector<TrackPdc> tracks;  // one per input track, in processing order
  PlanPdc plan;
};

// Engine thread. Prunes the store's unused entries at the end.
Layout layout(const LayoutInput& input, LineStore& store);

// Chain signature: hash of the instrument's id (when given) and every chain id.
std::uint64_t chain_signature(const std::string* instrument, const std::vector<std::string>& chain);

}  // namespace pdc
