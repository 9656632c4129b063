/*
 * Turns routing and reported latencies into delay records in three passes. The first walks tracks
 * in processing order, adding up latency and raising the arrival time of the bus or master each
 * one feeds. The second sizes each track's line for its longest reader, and the third fills the
 * records with delays, lines and taps from the store. The passes stay apart because arrival times
 * and key needs are final only once every track and the master chain have been walked.
 */
#include "engine/pdc/layout.h"

#include <algorithm>
#include <unordered_map>

#include "engine/pdc/line_store.h"
#include "engine/pdc/ring.h"
#include "engine/pdc/siphash.h"

namespace pdc {

PlanPdc PlanPdc::empty(double sample_rate) {
  PlanPdc plan;
  // No store is at hand here, so the plan gets a Declick cell of its own.
  plan.declick = make_cell<Declick>();
  auto info = std::make_shared<LatencyInfo>();
  info->sample_rate = sample_rate;
  plan.info = std::move(info);
  plan.master_signature = 1;
  plan.total = 0;
  return plan;
}

std::uint64_t chain_signature(const std::string* instrument, const std::vector<std::string>& chain) {
  SipHash13 h;
  if (instrument != nullptr) h.write_text(*instrument);
  for (const auto& id : chain) h.write_text(id);
  // The forced low bit keeps the result from being 0, which Declick reserves for no signature
  // seen.
  return h.finish() | 1;
}

namespace {

// The wait that brings a signal `have` samples late level with one `target` late: 1000 against 300
// gives 700. A signal that is already later gets 0, since the unsigned difference would wrap.
std::uint64_t sub_capped(std::uint64_t target, std::uint64_t have) {
  return target > have ? cap_delay(target - have) : 0;
}

struct Walker {
  const LayoutInput& in;
  std::unordered_map<std::string, std::uint32_t> position;
  std::vector<std::uint64_t> bus_in, in_latency, out_latency, post_need;
  // No value means no device keys pre-fader from the track; a value of 0 still asks for a
  // pre-fader ring.
  std::vector<std::optional<std::uint64_t>> pre_need;
  LatencyInfo info;

  explicit Walker(const LayoutInput& input) : in(input) {
    const std::size_t n = in.tracks.size();
    // With duplicate ids, emplace keeps the first track's position.
    for (std::uint32_t k = 0; k < n; ++k) position.emplace(in.tracks[k].id, k);
    bus_in.assign(n, 0);
    in_latency.assign(n, 0);
    out_latency.assign(n, 0);
    post_need.assign(n, 0);
    pre_need.assign(n, std::nullopt);
    info.sample_rate = in.sample_rate;
  }

  // Finds nothing for an unknown name, a track that is not a bus, the track itself, or when k is a
  // bus. The caller then sends an output to the master and drops a send.
  std::optional<std::uint32_t> bus_target(const std::string& name, std::uint32_t k) const {
    auto it = position.find(name);
    if (it == position.end()) return std::nullopt;
    const std::uint32_t j = it->second;
    if (!in.tracks[j].bus || j == k || in.tracks[k].bus) return std::nullopt;
    return j;
  }

  // Returns the latency after the chain, given `a` before it. Devices that are not live add
  // neither latency nor a row.
  std::uint64_t walk_chain(const std::vector<LayoutDevice>& chain, bool is_track, std::uint32_t k,
                           std::uint64_t a, std::vector<DeviceLatency>& rows) {
    for (const auto& dev : chain) {
      if (!dev.live) continue;
      const std::uint64_t l = cap_delay(dev.latency);
      info.devices[dev.id] = l;
      DeviceLatency row;
      row.id = dev.id;
      row.latency = l;
      if (in.keys_honoured && dev.key_source) {
        auto it = position.find(*dev.key_source);
        // A track can key only from an earlier one, whose out_latency is already known. The master
        // chain is walked last, so it may key from any track. Otherwise the device stays unkeyed.
        if (it != position.end() && !(is_track && it->second >= k)) {
          const std::uint32_t s = it->second;
          const std::uint64_t p = out_latency[s];
          row.key_source = s;
          // Whichever of key and input is early waits for the other. With a = 300, a source at 500
          // delays the input by 200; a source at 100 makes the key read 200 back.
          row.input_delay = p > a ? p - a : 0;
          row.key_offset = a > p ? a - p : 0;
          // Delaying the device's input makes everything after it in the chain later too.
          a += row.input_delay;
          if (dev.post_fader) {
            post_need[s] = std::max(post_need[s], row.key_offset);
            row.key_kind = k_key_post;
          } else {
            pre_need[s] = std::max(pre_need[s].value_or(0), row.key_offset);
            row.key_kind = k_key_pre;
          }
        }
      }
      rows.push_back(std::move(row));
      a += l;
    }
    return a;
  }
};

DevicePdc device_record(const DeviceLatency& row, LineStore& store,
                        const std::vector<CellPtr<TrackLine>>& lines) {
  DevicePdc rec;
  rec.latency = row.latency;
  // Only a newly made line takes latency + k_glide as its starting fade; a line kept from an
  // earlier plan retains its own.
  if (row.latency > 0) rec.dry_line = store.line("dry:" + row.id, row.latency, row.latency + k_glide);
  if (row.key_kind != k_key_none) {
    rec.key_line = lines[row.key_source];
    rec.pre_line = store.line("pre:" + row.id, row.input_delay, 0);
  }
  rec.key_source = row.key_source;
  rec.key_offset = row.key_offset;
  rec.input_delay = row.input_delay;
  rec.key_kind = row.key_kind;
  return rec;
}

// Devices that are not live are included, so one going live leaves the signature unchanged.
std::vector<std::string> ids_of(const std::vector<LayoutDevice>& chain) {
  std::vector<std::string> ids;
  ids.reserve(chain.size());
  for (const auto& d : chain) ids.push_back(d.id);
  return ids;
}

}  // namespace

Layout layout(const LayoutInput& in, LineStore& store) {
  Walker w(in);
  const std::size_t n = in.tracks.size();

  struct Tmp {
    std::optional<std::uint32_t> target;  // none: the master
    std::vector<DeviceLatency> rows;
    std::vector<std::uint32_t> send_buses;
  };
  std::vector<Tmp> tmp(n);
  std::uint64_t master_in = 0;

  // Phase 1: latencies along the processing order.
  for (std::uint32_t k = 0; k < n; ++k) {
    const LayoutTrack& t = in.tracks[k];
    std::uint64_t lat = w.bus_in[k];
    if (t.instrument && t.instrument->live) {
      const std::uint64_t l = cap_delay(t.instrument->latency);
      w.info.devices[t.instrument->id] = l;
      lat += l;
    }
    w.in_latency[k] = lat;
    w.out_latency[k] = w.walk_chain(t.chain, true, k, lat, tmp[k].rows);
    tmp[k].target = w.bus_target(t.output, k);
    if (tmp[k].target) {
      const std::uint32_t b = *tmp[k].target;
      // A bus earlier in the order has already taken its in_latency from bus_in, so raising the
      // value now would set the two at odds.
      if (k < b) w.bus_in[b] = std::max(w.bus_in[b], w.out_latency[k]);
    } else {
      master_in = std::max(master_in, w.out_latency[k]);
    }
    for (const auto& bus : t.sends) {
      if (auto b = w.bus_target(bus, k)) {
        tmp[k].send_buses.push_back(*b);
        if (k < *b) w.bus_in[*b] = std::max(w.bus_in[*b], w.out_latency[k]);
      }
    }
  }
  std::vector<DeviceLatency> master_rows;
  // This must precede phase 2, because keyed master devices can still raise the needs of track
  // lines.
  const std::uint64_t total = w.walk_chain(in.master, false, 0, master_in, master_rows);

  auto target_latency = [&](const std::optional<std::uint32_t>& b) { return b ? w.bus_in[*b] : master_in; };

  // Phase 2: track lines long enough for every reader.
  std::vector<CellPtr<TrackLine>> lines(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const LayoutTrack& t = in.tracks[k];
    std::uint64_t need = 0;
    if (!t.low_latency_monitor) {
      need = sub_capped(target_latency(tmp[k].target), w.out_latency[k]);
      for (auto b : tmp[k].send_buses) need = std::max(need, sub_capped(w.bus_in[b], w.out_latency[k]));
    }
    // Post-fader keys read this line as well, so even a track with low_latency_monitor may need
    // length here.
    const std::uint64_t length = std::max(w.post_need[k], need);
    lines[k] = store.track_line("t:" + t.id, length, w.pre_need[k]);
  }

  // Phase 3: run-time records.
  Layout out;
  out.tracks.reserve(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const LayoutTrack& t = in.tracks[k];
    TrackPdc rec;
    rec.out_delay = t.low_latency_monitor ? 0 : sub_capped(target_latency(tmp[k].target), w.out_latency[k]);
    rec.in_latency = w.in_latency[k];
    rec.out_latency = w.out_latency[k];
    w.info.tracks.push_back(TrackLatency{t.id, t.name, w.out_latency[k], rec.out_delay});
    for (const auto& row : tmp[k].rows) rec.devices.push_back(device_record(row, store, lines));
    const std::string target_id = tmp[k].target ? in.tracks[*tmp[k].target].id : std::string("master");
    // The key names the target, so a rerouted track gets a fresh tap that starts at its delay
    // without a glide.
    rec.out_tap = store.tap("e:" + t.id + ">" + target_id);
    for (std::size_t s = 0; s < tmp[k].send_buses.size(); ++s) {
      const std::uint32_t b = tmp[k].send_buses[s];
      SendPdc send;
      // The index gives two sends to the same bus separate taps, each with its own fade state.
      send.tap = store.tap("e:" + t.id + ">" + in.tracks[b].id + "#" + std::to_string(s));
      send.delay = t.low_latency_monitor ? 0 : sub_capped(w.bus_in[b], w.out_latency[k]);
      rec.sends.push_back(std::move(send));
    }
    rec.line = lines[k];
    rec.signature = chain_signature(t.instrument ? &t.instrument->id : nullptr, ids_of(t.chain));
    out.tracks.push_back(std::move(rec));
  }

  for (const auto& row : master_rows) out.plan.master.push_back(device_record(row, store, lines));
  out.plan.master_signature = chain_signature(nullptr, ids_of(in.master));
  out.plan.declick = store.declick();
  w.info.total = total;
  w.info.master_input = master_in;
  out.plan.total = total;
  out.plan.info = std::make_shared<const LatencyInfo>(std::move(w.info));
  // Pruning comes last, since it drops every key not yet requested by this layout.
  store.prune();
  return out;
}

}  // namespace pdc
