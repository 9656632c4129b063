/*
 * Builds a device's metering tap and copies values out of it for readers. Traces allocates the
 * rings and sets the decimation that its push calls follow; read_ring and collect_bins only load
 * atomics, so they need no lock against the writer.
 */
#include "engine/dsp/tap/fx_tap.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dsp::tap {

namespace {
// A power of two lets a bit mask stand in for modulo: 1000 becomes 1024, 0 becomes 2.
std::size_t ring_length(std::size_t requested) { return std::bit_ceil(std::max<std::size_t>(requested, 2)); }
}  // namespace

Ring::Ring(std::size_t length)
    : buf_(std::make_unique<std::atomic<float>[]>(ring_length(length))), mask_(ring_length(length) - 1) {}

// An atomic cannot be moved, so its value is copied; the source is left without a buffer and must
// not be used.
Ring::Ring(Ring&& other) noexcept
    : buf_(std::move(other.buf_)), mask_(other.mask_), pos_(other.pos_.load(std::memory_order_relaxed)) {}

std::vector<Ring> make_rings(std::span<const std::size_t> lengths) {
  std::vector<Ring> rings;
  rings.reserve(lengths.size());
  for (std::size_t n : lengths) rings.emplace_back(n);
  return rings;
}

FxTap::FxTap(std::vector<Ring> rings) : rings_(std::move(rings)) {}

Traces::Traces(std::size_t trace_count, std::size_t audio_count) : traces(trace_count) {
  std::vector<std::size_t> lengths(trace_count, kTraceRingLength);
  lengths.insert(lengths.end(), audio_count, kAudioRingLength);
  tap = std::make_shared<FxTap>(make_rings(lengths));
}

void Traces::set_sample_rate(float sample_rate) noexcept {
  // A nonsensical rate still gives a decimation of at least one value per point.
  const double per_point = std::round(double(sample_rate) / 120.0);
  // 48,000 Hz gives 400; 44,100 Hz gives 367.5, rounded to 368, hence a published rate near 119.8.
  // The cap keeps the integer conversion in range.
  const std::uint32_t every = per_point >= 1.0 ? std::uint32_t(std::min(per_point, 1e9)) : 1;
  for (Trace& t : traces) t.every = every;
  tap->set_rate(sample_rate / float(every));
  tap->set_sample_rate(sample_rate);
}

void read_ring_into(const Ring& ring, std::size_t n, std::vector<float>& out) {
  out.assign(n, 0.0f);
  // Asking for more than the ring holds leaves zeros in front.
  const std::size_t m = std::min(n, ring.size());
  // Unsigned wrap-around keeps the index right while fewer than m values were written;
  // those slots still hold their initial zeros.
  const std::uint64_t first = ring.pos() - m;
  float* dst = out.data() + (n - m);
  for (std::size_t i = 0; i < m; ++i) dst[i] = ring.at(first + i);
}

std::vector<float> read_ring(const Ring& ring, std::size_t n) {
  std::vector<float> out;
  read_ring_into(ring, n, out);
  return out;
}

std::vector<double> collect_bins(const FxTap* tap, bool on, std::size_t first, std::size_t end) {
  // An end at or before first gives an empty list, not a wrapped size.
  std::vector<double> out(end > first ? end - first : 0, 0.0);
  if (tap == nullptr || !on) return out;
  for (std::size_t i = first; i < end && i < kBinCount; ++i) out[i - first] = tap->bin(i);
  return out;
}

}  // namespace dsp::tap
