#include "app/kit/shell/frame_damage.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace app::shell {
namespace {

// A frame's size and list count, then per draw list its counts, vertices, indices and commands.
struct FrameHead {
  ImVec2 pos, size, scale;
  std::int32_t lists = 0;
  std::int32_t unused = 0;
};
struct ListHead {
  std::int32_t vertices = 0, indices = 0, commands = 0;
  std::int32_t unused = 0;
};
struct CmdRecord {
  ImVec4 clip;
  ImTextureID texture;
  std::uint64_t callback;
  std::uint32_t vtx_offset, idx_offset, elements, unused;
};

FrameHead head_of(const ImDrawData* data) {
  FrameHead h;
  std::memset(static_cast<void*>(&h), 0, sizeof h);  // padding too: records are compared bytewise
  h.pos = data->DisplayPos;
  h.size = data->DisplaySize;
  h.scale = data->FramebufferScale;
  h.lists = data->CmdListsCount;
  return h;
}
ListHead head_of(const ImDrawList* list) {
  ListHead h;
  std::memset(static_cast<void*>(&h), 0, sizeof h);  // padding too: records are compared bytewise
  h.vertices = list->VtxBuffer.Size;
  h.indices = list->IdxBuffer.Size;
  h.commands = list->CmdBuffer.Size;
  return h;
}
CmdRecord record_of(const ImDrawCmd& cmd) {
  CmdRecord r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);  // padding too: records are compared bytewise
  r.clip = cmd.ClipRect;
  r.texture = cmd.TextureId;
  r.callback = cmd.UserCallback != nullptr ? 1 : 0;
  r.vtx_offset = cmd.VtxOffset;
  r.idx_offset = cmd.IdxOffset;
  r.elements = cmd.ElemCount;
  return r;
}

// Visits the bytes of the recorded form piece by piece; `put` returns false to stop.
template <class Put>
void visit_frame(const ImDrawData* data, Put&& put) {
  const FrameHead frame = head_of(data);
  if (!put(&frame, sizeof frame)) return;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    const ListHead head = head_of(list);
    if (!put(&head, sizeof head) ||
        !put(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert)) ||
        !put(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx)))
      return;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const CmdRecord r = record_of(cmd);
      if (!put(&r, sizeof r)) return;
    }
  }
}

// Reads the recorded form back; every read past its end fails.
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  template <class T>
  bool read(T& out) {
    if (sizeof(T) > bytes_.size() - at_) return false;
    std::memcpy(&out, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  const unsigned char* take(std::size_t n) {
    if (n > bytes_.size() - at_) return nullptr;
    const unsigned char* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  const std::vector<unsigned char>& bytes_;
  std::size_t at_ = 0;
};

// One draw list as recorded or as drawn now.
struct ListView {
  const ImDrawVert* vertices = nullptr;
  const ImDrawIdx* indices = nullptr;
  std::vector<CmdRecord> commands;
  ListHead head;
};

DamageRect unite(const DamageRect& a, const DamageRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
DamageRect meet(const DamageRect& a, const DamageRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
DamageRect clip_of(const CmdRecord& c) { return {c.clip.x, c.clip.y, c.clip.z, c.clip.w}; }

// The vertex of a command's j-th element, or null when the indices point outside the list.
const ImDrawVert* vertex(const ListView& l, const CmdRecord& c, std::uint32_t j) {
  const std::uint64_t at = std::uint64_t(c.idx_offset) + j;
  if (at >= std::uint64_t(l.head.indices)) return nullptr;
  const std::uint64_t v = std::uint64_t(c.vtx_offset) + l.indices[at];
  return v < std::uint64_t(l.head.vertices) ? l.vertices + v : nullptr;
}

// A triangle of a command: its three vertices, or none when its indices point outside the list.
struct Triangle {
  const ImDrawVert* v[3];
};
std::optional<Triangle> triangle(const ListView& l, const CmdRecord& c, std::uint32_t t) {
  Triangle tri{};
  for (std::uint32_t k = 0; k < 3; ++k) {
    tri.v[k] = vertex(l, c, 3 * t + k);
    if (tri.v[k] == nullptr) return std::nullopt;
  }
  return tri;
}
bool same_triangle(const Triangle& a, const Triangle& b) {
  for (int k = 0; k < 3; ++k)
    if (std::memcmp(a.v[k], b.v[k], sizeof(ImDrawVert)) != 0) return false;
  return true;
}

// What triangles [from, to) of a command can touch: their vertices' bounds, a point wider for
// the edge pixels, within the command's clip rectangle; none when an index does not fit.
std::optional<DamageRect> reach(const ListView& l, const CmdRecord& c, std::uint32_t from, std::uint32_t to) {
  if (from >= to) return DamageRect{};
  DamageRect box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (std::uint32_t t = from; t < to; ++t) {
    const std::optional<Triangle> tri = triangle(l, c, t);
    if (!tri) return std::nullopt;
    for (const ImDrawVert* v : tri->v)
      box = {std::min(box.x0, v->pos.x), std::min(box.y0, v->pos.y), std::max(box.x1, v->pos.x),
             std::max(box.y1, v->pos.y)};
  }
  return meet({box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1}, clip_of(c));
}

// Where two versions of one command may draw differently. Triangles are compared by their
// vertices from both ends, so that a glyph more in a read-out damages only the triangles
// between the equal head and the equal tail. Another clip rectangle or texture: all of both.
std::optional<DamageRect> command_damage(const ListView& was, const CmdRecord& a, const ListView& now,
                                         const CmdRecord& b) {
  const std::uint32_t na = a.elements / 3, nb = b.elements / 3;
  std::uint32_t head = 0, tail = 0;
  if (std::memcmp(&a.clip, &b.clip, sizeof a.clip) == 0 && a.texture == b.texture) {
    for (; head < std::min(na, nb); ++head) {
      const std::optional<Triangle> ta = triangle(was, a, head), tb = triangle(now, b, head);
      if (!ta || !tb) return std::nullopt;
      if (!same_triangle(*ta, *tb)) break;
    }
    for (; tail < std::min(na, nb) - head; ++tail) {
      const std::optional<Triangle> ta = triangle(was, a, na - 1 - tail),
                                    tb = triangle(now, b, nb - 1 - tail);
      if (!ta || !tb) return std::nullopt;
      if (!same_triangle(*ta, *tb)) break;
    }
  }
  const std::optional<DamageRect> ra = reach(was, a, head, na - tail);
  const std::optional<DamageRect> rb = reach(now, b, head, nb - tail);
  if (!ra || !rb) return std::nullopt;
  return unite(*ra, *rb);
}

// The part of the window where two versions of one draw list may differ; none: anywhere.
std::optional<DamageRect> list_damage(const ListView& was, const ListView& now) {
  const auto callback = [](const CmdRecord& c) { return c.callback != 0; };
  if (std::any_of(was.commands.begin(), was.commands.end(), callback) ||
      std::any_of(now.commands.begin(), now.commands.end(), callback))
    return std::nullopt;
  DamageRect d;
  if (was.commands.size() != now.commands.size()) {
    for (const CmdRecord& c : was.commands) d = unite(d, clip_of(c));
    for (const CmdRecord& c : now.commands) d = unite(d, clip_of(c));
    return d;
  }
  for (std::size_t k = 0; k < now.commands.size(); ++k) {
    const std::optional<DamageRect> part = command_damage(was, was.commands[k], now, now.commands[k]);
    if (!part) return std::nullopt;
    d = unite(d, *part);
  }
  return d;
}

ListView view_of(const ImDrawList* list) {
  ListView v;
  v.head = head_of(list);
  v.vertices = list->VtxBuffer.Data;
  v.indices = list->IdxBuffer.Data;
  for (const ImDrawCmd& cmd : list->CmdBuffer) v.commands.push_back(record_of(cmd));
  return v;
}

std::optional<ListView> read_list(Reader& in) {
  ListView v;
  if (!in.read(v.head) || v.head.vertices < 0 || v.head.indices < 0 || v.head.commands < 0)
    return std::nullopt;
  v.vertices = reinterpret_cast<const ImDrawVert*>(
      in.take(static_cast<std::size_t>(v.head.vertices) * sizeof(ImDrawVert)));
  v.indices = reinterpret_cast<const ImDrawIdx*>(
      in.take(static_cast<std::size_t>(v.head.indices) * sizeof(ImDrawIdx)));
  if ((v.vertices == nullptr && v.head.vertices > 0) || (v.indices == nullptr && v.head.indices > 0))
    return std::nullopt;
  v.commands.resize(static_cast<std::size_t>(v.head.commands));
  for (CmdRecord& c : v.commands)
    if (!in.read(c)) return std::nullopt;
  return v;
}

}  // namespace

void record_frame(const ImDrawData* data, std::vector<unsigned char>& out) {
  out.clear();
  visit_frame(data, [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
    return true;
  });
}

bool same_frame(const ImDrawData* data, const std::vector<unsigned char>& recorded) {
  std::size_t at = 0;
  bool same = true;
  visit_frame(data, [&](const void* p, std::size_t n) {
    same = n <= recorded.size() - at && (n == 0 || std::memcmp(recorded.data() + at, p, n) == 0);
    at += n;
    return same;
  });
  return same && at == recorded.size();
}

std::optional<DamageRect> frame_damage(const ImDrawData* data, const std::vector<unsigned char>& recorded) {
  Reader in(recorded);
  FrameHead was;
  const FrameHead now = head_of(data);
  if (!in.read(was) || std::memcmp(&was, &now, sizeof was) != 0) return std::nullopt;
  DamageRect d;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const std::optional<ListView> old = read_list(in);
    if (!old) return std::nullopt;
    const ImDrawList* list = data->CmdLists[i];
    const ListView fresh = view_of(list);
    if (std::memcmp(&old->head, &fresh.head, sizeof fresh.head) == 0 &&
        (fresh.head.vertices == 0 ||
         std::memcmp(old->vertices, fresh.vertices, fresh.head.vertices * sizeof(ImDrawVert)) == 0) &&
        (fresh.head.indices == 0 ||
         std::memcmp(old->indices, fresh.indices, fresh.head.indices * sizeof(ImDrawIdx)) == 0) &&
        std::memcmp(old->commands.data(), fresh.commands.data(), fresh.commands.size() * sizeof(CmdRecord)) ==
            0)
      continue;
    const std::optional<DamageRect> part = list_damage(*old, fresh);
    if (!part) return std::nullopt;
    d = unite(d, *part);
  }
  const DamageRect window{now.pos.x, now.pos.y, now.pos.x + now.size.x, now.pos.y + now.size.y};
  const DamageRect inside = meet(d, window);
  return inside.empty() ? DamageRect{} : inside;
}

void clip_frame(ImDrawData* data, const DamageRect& rect) {
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      DamageRect c = meet(clip_of(record_of(cmd)), rect);
      if (c.empty()) c = {rect.x0, rect.y0, rect.x0, rect.y0};
      cmd.ClipRect = ImVec4(c.x0, c.y0, c.x1, c.y1);
    }
  }
}

}  // namespace app::shell
