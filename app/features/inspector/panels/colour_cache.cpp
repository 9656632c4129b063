/*
 * Turns the inputs of a picture into a 64-bit fingerprint and keeps finished point lists by widget
 * id. A lookup succeeds only when both the id and the fingerprint agree, so a changed input leads
 * to a new computation, whose store replaces the old points.
 */
#include "app/features/inspector/panels/colour_cache.h"

#include <imgui.h>

#include <bit>
#include <string>

#include "engine/pdc/siphash.h"

namespace app::inspector::color {

namespace {

// Each float's bit pattern as four bytes, lowest first.
void write_floats(pdc::SipHash13& h, std::span<const float> values) noexcept {
  for (float v : values) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) h.write_byte(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

}  // namespace

std::uint64_t hash_floats(std::span<const float> values) noexcept {
  pdc::SipHash13 h;
  write_floats(h, values);
  return h.finish();
}

std::uint64_t picture_fingerprint(std::span<const float> inputs, ::panels::Rect rect) noexcept {
  pdc::SipHash13 h;
  write_floats(h, inputs);
  const float box[] = {rect.left, rect.top, rect.width(), rect.height()};
  write_floats(h, box);
  return h.finish();
}

std::uint64_t id_of_name_index(std::string_view device, int index) {
  std::string bytes(device);
  bytes.push_back(static_cast<char>(0xff));
  bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(index)));
  return ImGui::GetID(bytes.data(), bytes.data() + bytes.size());
}

// The pointer leads into the map itself, so a later store may end its life; copy the points first.
const std::vector<Vec2>* PointMap::find(std::uint64_t key, std::uint64_t fingerprint) const {
  const auto it = entries_.find(key);
  return it != entries_.end() && it->second.first == fingerprint ? &it->second.second : nullptr;
}

void PointMap::store(std::uint64_t key, std::uint64_t fingerprint, const std::vector<Vec2>& points) {
  // The size is tested before inserting, so the map can reach 513 entries. Clearing also happens
  // when the key is already present.
  if (entries_.size() > k_limit) entries_.clear();
  entries_.insert_or_assign(key, std::pair{fingerprint, points});
}

}  // namespace app::inspector::color
