/*
 * Passes MIDI through by default and updates parameter maps so that repeated calls with unchanged
 * names only overwrite values. assign_params and ParamBuf::fill follow one plan: prove that the
 * names match, then write into the existing entries. Otherwise they build a whole new map and swap
 * it in, and only that route allocates.
 */
#include "engine/dsp/processor.h"

#include <algorithm>
#include <cmath>

namespace dsp {

void Processor::process_midi(std::uint32_t frames, const BlockCtx& ctx, std::span<const MidiEvent> live,
                             bool bypassed, std::vector<MidiEvent>& out) noexcept {
  (void)frames;
  (void)bypassed;
  for (const MidiEvent& event : ctx.events) push_event(out, event);
  // Live events come second, so they are the first to be dropped when out has no reserved room
  // left.
  for (const MidiEvent& event : live) push_event(out, event);
}

double param_or(const ParamMap& params, std::string_view name, double fallback) noexcept {
  const auto found = params.find(name);
  if (found == params.end() || !std::isfinite(found->second)) return fallback;
  return found->second;
}

void assign_params(ParamMap& dst, const ParamMap& src) {
  if (dst.size() == src.size()) {
    if (src.empty()) return;
    bool all_present = true;
    for (const auto& entry : src) {
      if (dst.find(entry.first) == dst.end()) {
        all_present = false;
        break;
      }
    }
    // Equal sizes and unique map keys make the one-way check enough: dst can hold no extra name.
    if (all_present) {
      for (const auto& [name, value] : src) dst.find(name)->second = value;
      return;
    }
  }
  ParamMap copy(src);
  dst.swap(copy);
}

ParamBuf& ParamBuf::fill(std::span<const ParamPair> pairs) {
  if (map_.size() == pairs.size()) {
    if (pairs.empty()) return *this;
    const bool all_present = std::all_of(pairs.begin(), pairs.end(),
                                         [&](const ParamPair& pair) { return map_.contains(pair.first); });
    // A repeated name leaves some entry of the map uncovered, which must not stay behind.
    bool distinct = true;
    // Pairs a, a against a map of a, b agree in size and presence, yet b would keep its old value.
    for (std::size_t i = 1; i < pairs.size() && distinct; ++i)
      for (std::size_t j = 0; j < i && distinct; ++j) distinct = pairs[i].first != pairs[j].first;
    if (all_present && distinct) {
      for (const auto& [name, value] : pairs) map_.find(name)->second = value;
      return *this;
    }
  }
  ParamMap fresh;
  for (const auto& [name, value] : pairs) fresh.insert_or_assign(std::string(name), value);
  map_.swap(fresh);
  return *this;
}

}  // namespace dsp
