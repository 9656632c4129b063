/*
 * Writes the project straight to JSON text under the read lock, with load status and latency mixed
 * in. Annotations first gathers the extra members into one flat list, and the record writer then
 * asks it for those of each record by address. The project must therefore stay put and unchanged
 * until writing ends.
 */
#include "engine/commands/project_get_text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/latency_report.h"
#include "engine/engine/load_status.h"
#include "engine/model/records_codec.h"
#include "engine/pdc/layout.h"

namespace commands {

namespace {

using model::codec::ExtraMember;
using model::codec::RecordDesc;

// Extra members hold raw JSON, so free text such as a load error must be quoted and escaped before
// it is stored.
std::string json_text(std::string_view text) {
  model::codec::Out o;
  o.pretty = false;
  o.sorted = true;
  model::codec::write_string(o, text);
  return std::move(o.text);
}

std::string json_number(std::uint64_t v) { return std::to_string(v); }

// The members project_get adds: load status and latency on every instrument and chain device
// (not on a MIDI effect), "latency" and "total_samples" on the project. Collected before writing, so the
// writer only looks them up.
class Annotations final : public model::codec::ExtraMembers {
 public:
  Annotations(const engine::EngineState& state, const pdc::LatencyInfo* latency)
      : state_(state), latency_(latency) {
    for (const model::Track& track : state.project.tracks) {
      if (track.instrument) add(*track.instrument);
      for (const model::Plugin& device : track.chain) add(device);
    }
    for (const model::Plugin& device : state.project.master.chain) add(device);
    // Sorted once after the last add(), as members() finds devices by binary search.
    std::sort(devices_.begin(), devices_.end());
    if (latency_) {
      project_.push_back({"latency", pdc::project_latency(*latency_).dump()});
      project_.push_back({"total_samples", json_number(latency_->total)});
    }
  }

  std::span<const ExtraMember> members(const RecordDesc& desc, const void* rec) const override {
    if (&desc == &plugin_desc_) {
      // Only the address is compared, so the zeros do not matter. A plugin record that was never
      // added gets no members.
      const auto it = std::lower_bound(devices_.begin(), devices_.end(), Entry{rec, 0, 0});
      if (it == devices_.end() || it->device != rec) return {};
      return std::span<const ExtraMember>(members_).subspan(it->first, it->last - it->first);
    }
    if (rec == &state_.project) return project_;
    return {};
  }

 private:
  // A range of indexes into members_, not a span, because members_ can reallocate while it grows.
  // std::less orders addresses from separate vectors, which plain < does not promise.
  struct Entry {
    const void* device;
    std::size_t first;
    std::size_t last;
    bool operator<(const Entry& o) const { return std::less<const void*>()(device, o.device); }
  };

  // In byte order of the keys: isolated, latency_samples, status, status_detail.
  void add(const model::Plugin& device) {
    const std::size_t first = members_.size();
    std::optional<LoadStatus> load;
    if (device.kind == model::PluginKind::external) load = load_status(state_, device.id);
    if (load && load->isolated) members_.push_back({"isolated", *load->isolated ? "true" : "false"});
    if (latency_) {
      const auto it = latency_->devices.find(device.id);
      // A device absent from the report is written as 0, so the key is there whenever a report
      // exists.
      members_.push_back({"latency_samples", json_number(it == latency_->devices.end() ? 0 : it->second)});
    }
    if (load) {
      members_.push_back({"status", json_text(load->status)});
      if (!load->detail.empty()) members_.push_back({"status_detail", json_text(load->detail)});
    }
    devices_.push_back({&device, first, members_.size()});
  }

  const engine::EngineState& state_;
  const pdc::LatencyInfo* latency_;
  const RecordDesc& plugin_desc_ = model::record_desc(static_cast<const model::Plugin*>(nullptr));
  std::vector<Entry> devices_;
  std::vector<ExtraMember> members_;
  std::vector<ExtraMember> project_;
};

// The previous answer's length: the next one is about as long, so one allocation holds it.
std::atomic<std::size_t> g_last_size{0};

}  // namespace

std::string cmd_project_get_text(engine::Engine& engine, std::size_t reserve) {
  std::string text;
  const std::size_t expected = g_last_size.load(std::memory_order_relaxed);
  // After an answer of 80000 bytes and with a reserve of 64, this asks for 80000 + 10000 + 4096 +
  // 64 = 94160.
  text.reserve(expected + expected / 8 + 4096 + reserve);
  // The published plan's report needs no lock.
  const std::shared_ptr<const pdc::LatencyInfo> latency = engine.latency();
  {
    const engine::ReadGuard state = engine.read_state();
    const Annotations annotations(*state, latency.get());
    model::codec::append_record(text, state->project, model::codec::Style::sorted, &annotations);
  }
  // Relaxed order is enough: the number is just a size hint, and a stale one costs at most an
  // extra allocation or some spare room.
  g_last_size.store(text.size(), std::memory_order_relaxed);
  // Needed when the answer outgrew the estimate and used up the caller's spare bytes.
  if (text.capacity() < text.size() + reserve) text.reserve(text.size() + reserve);
  return text;
}

}  // namespace commands
