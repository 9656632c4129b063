/*
 * Hands out shared cells by key, making one on the first request and returning the same one later,
 * so state carries over between plans. Each request marks its key and prune() removes the unmarked
 * ones, so a plan must request all it uses before pruning.
 */
#include "engine/pdc/line_store.h"

namespace pdc {

LineStore::LineStore() : declick_(make_cell<Declick>()) {}

CellPtr<DelayTap> LineStore::tap(const std::string& key) {
  used_.insert(key);
  auto& slot = taps_[key];
  if (!slot) slot = make_cell<DelayTap>();
  return slot;
}

CellPtr<DelayLine> LineStore::line(const std::string& key, std::uint64_t delay, std::uint64_t init) {
  used_.insert(key);
  auto& slot = lines_[key];
  if (!slot) {
    slot = make_cell<DelayLine>();
    // The new cell has not been handed out yet, so it is filled without the lock.
    slot->value.ring = Ring::sized_for(delay);
    slot->value.fade = init;
    return slot;
  }
  grow_shared(*slot, delay, [](DelayLine& l) -> Ring& { return l.ring; });
  return slot;
}

CellPtr<TrackLine> LineStore::track_line(const std::string& key, std::uint64_t length,
                                         std::optional<std::uint64_t> pre_length) {
  used_.insert(key);
  auto& slot = track_lines_[key];
  if (!slot) {
    slot = make_cell<TrackLine>();
    slot->value.ring = Ring::sized_for(length);
    if (pre_length) slot->value.pre = Ring::sized_for(*pre_length);
    return slot;
  }
  grow_shared(*slot, length, [](TrackLine& l) -> Ring& { return l.ring; });
  // Whether the line has a pre-fader ring also changes only here: read without the lock.
  const bool has_pre = slot->value.pre.has_value();
  if (pre_length) {
    if (has_pre) {
      grow_shared(*slot, *pre_length, [](TrackLine& l) -> Ring& { return *l.pre; });
    } else {
      std::optional<Ring> fresh = Ring::sized_for(*pre_length);
      std::lock_guard lock(slot->mutex);
      // Starting at the main ring's pos gives both rings the same frame numbers; the new ring's
      // past reads as silence. Its storage was allocated before the lock was taken.
      fresh->pos = slot->value.ring.pos;
      slot->value.pre.swap(fresh);
    }
  } else if (has_pre) {
    // Declared outside the locked scope so that the old samples are freed after the mutex is
    // released.
    std::optional<Ring> old;
    {
      std::lock_guard lock(slot->mutex);
      old.swap(slot->value.pre);
    }
  }
  return slot;
}

void LineStore::prune() {
  std::set<std::string> used;
  // The swap also empties used_, so marking starts afresh for the next plan.
  used.swap(used_);
  auto sweep = [&used](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (used.count(it->first) == 0) {
        it = map.erase(it);
      } else {
        ++it;
      }
    }
  };
  sweep(track_lines_);
  sweep(taps_);
  sweep(lines_);
}

bool LineStore::has(const std::string& key) const {
  return track_lines_.count(key) > 0 || taps_.count(key) > 0 || lines_.count(key) > 0;
}

}  // namespace pdc
