/*
 * Keeps drawn pictures per thread so that a panel can repaint without recomputing its curves. A
 * caller hashes its inputs with graph_key, asks graph_cache_find for a match, and on null fills
 * the picture from graph_cache_store before passing it to paint_picture.
 */
#include "app/inspector/space/graph_cache.h"

#include <imgui.h>

#include <bit>
#include <deque>
#include <string>

#include "engine/pdc/siphash.h"

namespace app::inspector::space {
namespace {

void write_u64(pdc::SipHash13& h, std::uint64_t v) {
  // Lowest byte first, so 0x0102 is fed as 02, 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) h.write_byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Entry {
  std::string device;
  int index = 0;
  Picture picture;
};

// A deque keeps references to the remaining entries valid while others are added at the back or
// dropped from the front; a reference to a dropped entry dangles.
std::deque<Entry>& cache() {
  thread_local std::deque<Entry> entries;
  return entries;
}

Entry* find(std::string_view device, int index) {
  for (Entry& e : cache())
    if (e.index == index && e.device == device) return &e;
  return nullptr;
}

}  // namespace

std::uint64_t graph_key(std::span<const double> values, Rect rect, bool bypass) noexcept {
  pdc::SipHash13 h;
  // Hashes bit patterns, not numeric values: 0.0 and -0.0 give different keys.
  for (double v : values) write_u64(h, std::bit_cast<std::uint64_t>(v));
  for (float f : {rect.left, rect.top, rect.right, rect.bottom}) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i) h.write_byte(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  write_u64(h, bypass ? 1 : 0);
  return h.finish();
}

const Picture* graph_cache_find(std::string_view device, int index, std::uint64_t key) {
  const Entry* e = find(device, index);
  return e && e->picture.key == key ? &e->picture : nullptr;
}

Picture& graph_cache_store(std::string_view device, int index, std::uint64_t key) {
  Entry* e = find(device, index);
  if (e == nullptr) {
    // Eviction follows insertion order, not use: refilling an existing entry does not move it back
    // in the queue.
    if (cache().size() >= 64) cache().pop_front();
    e = &cache().emplace_back(Entry{std::string(device), index, {}});
  }
  // The key counts as current from here on, so the caller must fill the picture before the next
  // lookup finds it empty.
  e->picture.key = key;
  e->picture.boxes.clear();
  e->picture.strokes.clear();
  return e->picture;
}

void paint_picture(const Picture& picture) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  for (const Box& b : picture.boxes)
    p->AddRectFilled(ImVec2(b.rect.left, b.rect.top), ImVec2(b.rect.right, b.rect.bottom), b.color,
                     b.rounding);
  thread_local std::vector<ImVec2> scratch;
  for (const Stroke& s : picture.strokes) {
    scratch.clear();
    for (Vec2 q : s.points) scratch.push_back(ImVec2(q.x, q.y));
    p->AddPolyline(scratch.data(), static_cast<int>(scratch.size()), s.color, 0, s.width);
  }
}

}  // namespace app::inspector::space
