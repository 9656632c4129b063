/*
 * Moves notes and cues between the audio thread and the other threads through two rings, and keeps
 * the process-wide list that leads from a tap to its link. CaptureRing overwrites its oldest
 * records and never refuses a write, while CueRing refuses a cue when full. The list is guarded by
 * one mutex, which register_link() and link_for() take, so neither belongs on the audio thread.
 */
#include "engine/dsp/current/link.h"

#include <algorithm>

#include "engine/dsp/tap/fx_tap.h"

namespace proc {

namespace {

std::mutex& links_mutex() {
  static std::mutex m;
  return m;
}

// Every running Current's link, behind links_mutex().
std::vector<std::shared_ptr<Link>>& LINKS() {
  static std::vector<std::shared_ptr<Link>> all;
  return all;
}

// Drops the links whose device is gone; the caller holds links_mutex().
void prune_links() {
  std::erase_if(LINKS(), [](const std::shared_ptr<Link>& l) { return l->tap.expired(); });
}

}  // namespace

CaptureRing::CaptureRing() : records_(std::make_unique<std::atomic<std::uint64_t>[]>(k_records)) {
  for (std::size_t i = 0; i < k_records; ++i) records_[i].store(0, std::memory_order_relaxed);
}

void CaptureRing::write(std::uint64_t time, bool song, bool on, std::uint8_t velocity,
                        std::uint8_t note) noexcept {
  // One event fills one atomic word, so a reader cannot see half of it. Bit 63 marks a written
  // slot, since the constructor's zeros would otherwise read as events. Note 60 at velocity 100,
  // on, in song time, gives low bits 32768 + 16384 + 12800 + 60.
  const std::uint64_t record = (1ull << 63) | ((time & ((1ull << 47) - 1)) << 16) |
                               (static_cast<std::uint64_t>(song) << 15) |
                               (static_cast<std::uint64_t>(on) << 14) |
                               (static_cast<std::uint64_t>(velocity & 127) << 7) | (note & 127u);
  const std::uint64_t c = count_.load(std::memory_order_relaxed);
  records_[c % k_records].store(record, std::memory_order_relaxed);
  // Stored after the record with release order, so a reader that sees the new count also sees the
  // record.
  count_.store(c + 1, std::memory_order_release);
}

std::vector<Captured> CaptureRing::read() const {
  const std::uint64_t c = count_.load(std::memory_order_acquire);
  // After 20000 writes this is 16384, and reading starts at record 3616.
  const std::uint64_t k = std::min<std::uint64_t>(c, k_records);
  std::vector<Captured> out;
  out.reserve(k);
  for (std::uint64_t i = c - k; i < c; ++i) {
    const std::uint64_t r = records_[i % k_records].load(std::memory_order_relaxed);
    if ((r >> 63) == 0) continue;
    out.push_back(Captured{(r >> 16) & ((1ull << 47) - 1), static_cast<std::uint8_t>(r & 127),
                           static_cast<std::uint8_t>((r >> 7) & 127), ((r >> 14) & 1) != 0,
                           ((r >> 15) & 1) != 0});
  }
  return out;
}

bool CueRing::push(const Cue& cue) noexcept {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  // Both counters run on without wrapping to the ring size, so full (a difference of 256) and
  // empty (equal) stay distinct.
  if (head - tail_.load(std::memory_order_acquire) >= k_size) return false;
  cues_[head % k_size] = cue;
  head_.store(head + 1, std::memory_order_release);
  return true;
}

bool CueRing::pop(Cue& cue) noexcept {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return false;
  cue = cues_[tail % k_size];
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool Link::send(const Cue& cue) {
  std::lock_guard lock(cue_mutex_);
  return cues->push(cue);
}

void register_link(std::shared_ptr<Link> link) {
  std::lock_guard lock(links_mutex());
  prune_links();
  LINKS().push_back(std::move(link));
}

std::shared_ptr<Link> link_for(const std::shared_ptr<dsp::tap::FxTap>& tap) {
  if (!tap) return nullptr;
  std::lock_guard lock(links_mutex());
  for (const auto& l : LINKS()) {
    if (l->tap.lock() == tap) return l;
  }
  return nullptr;
}

}  // namespace proc
