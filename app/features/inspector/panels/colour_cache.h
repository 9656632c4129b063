#pragma once
// The pictures of the colour panels (saturation, Retro, Tube EQ, bass enhancer) kept between
// frames: each picture function has its own per-thread map from a widget id to the fingerprint
// of its inputs and its points, so a curve of thousands of sines or powers is worked out again
// only when a parameter or the panel's size changes. Interface thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panels/geometry.h"

namespace app::inspector::color {

using ::panels::Vec2;

// SipHash-1-3 (both keys 0) over each float's four bytes in order, no length written.
std::uint64_t hash_floats(std::span<const float> values) noexcept;

// The fingerprint of a picture: its inputs, then the rectangle's left, top, width and height.
std::uint64_t picture_fingerprint(std::span<const float> inputs, ::panels::Rect rect) noexcept;

// The widget id of picture `index` of `device` in the current window: the device id's bytes,
// the byte 0xff and the index byte.
std::uint64_t id_of_name_index(std::string_view device, int index);

// One picture function's map. Emptied when it holds more than 512 entries and one more is
// stored; entries of removed devices stay until then.
class PointMap {
 public:
  static constexpr std::size_t k_limit = 512;
  // The points stored under `key` when they were made for `fingerprint`, else null.
  const std::vector<Vec2>* find(std::uint64_t key, std::uint64_t fingerprint) const;
  void store(std::uint64_t key, std::uint64_t fingerprint, const std::vector<Vec2>& points);
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::vector<Vec2>>> entries_;
};

// The points of one picture: a copy of those kept under `key` for `fingerprint`, else
// `compute()`'s, kept for the next frame. Each picture function (each `compute` type) has its
// own map on each thread.
template <class Compute>
std::vector<Vec2> cached_points(std::uint64_t key, std::uint64_t fingerprint, Compute&& compute) {
  thread_local PointMap map;
  if (const std::vector<Vec2>* held = map.find(key, fingerprint)) return *held;
  std::vector<Vec2> points = compute();
  map.store(key, fingerprint, points);
  return points;
}

}  // namespace app::inspector::color
