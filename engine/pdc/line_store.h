#pragma once
// The engine's keyed store of delay lines and read heads. It outlives render plans so that a
// recompiled plan finds every line with its history and every tap with its glide state.
// Engine thread only, under the engine lock; the cells it hands out are shared with plans.

#include <map>
#include <set>
#include <string>

#include "engine/pdc/cell.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/lines.h"

namespace pdc {

class LineStore {
 public:
  LineStore();

  // The tap under `key`, made zeroed when missing; marks the key used.
  CellPtr<DelayTap> tap(const std::string& key);
  // The line under `key`, made when missing (ring for `delay`, fade = init); an existing
  // line keeps its state and grows to serve `delay`. Marks the key used.
  CellPtr<DelayLine> line(const std::string& key, std::uint64_t delay, std::uint64_t init);
  // The track line under `key` made or grown for `length`, with a pre-fader ring for
  // `pre_length` or none. Marks the key used.
  CellPtr<TrackLine> track_line(const std::string& key, std::uint64_t length,
                                std::optional<std::uint64_t> pre_length);

  const CellPtr<Declick>& declick() const noexcept { return declick_; }

  // Drops every entry whose key was not marked since the last prune; plans still holding
  // a dropped cell keep it alive until they go.
  void prune();

  std::size_t size() const noexcept { return track_lines_.size() + taps_.size() + lines_.size(); }
  bool has(const std::string& key) const;

 private:
  std::map<std::string, CellPtr<TrackLine>> track_lines_;
  std::map<std::string, CellPtr<DelayTap>> taps_;
  std::map<std::string, CellPtr<DelayLine>> lines_;
  CellPtr<Declick> declick_;
  std::set<std::string> used_;
};

// Grows a ring that lives in a cell shared with the audio thread: the new storage is made and
// the old one freed outside the lock; only the copy runs under it. A ring's size changes only
// here, on the engine side, so the check that it already serves `delay` reads it without the
// lock: a recompile that changes no line never takes a lock the audio thread tries, which
// would make it skip that block of the track.
template <class T, class Get>
void grow_shared(Cell<T>& cell, std::uint64_t delay, Get get) {
  if (get(cell.value).serves(delay)) return;
  Ring bigger = Ring::sized_for(delay);
  {
    std::lock_guard lock(cell.mutex);
    Ring& ring = get(cell.value);
    if (ring.serves(delay)) return;
    ring.grow_into(bigger);
  }
}

}  // namespace pdc
