/*
 * Keeps finished graph pictures per thread so that a frame with unchanged inputs repaints them
 * instead of computing them again. The first cache holds plain boxes and strokes per device and
 * index, which the caller fills. The second holds meshes: each graph function looks up its key and
 * fingerprint, paints on a match, and otherwise builds the shapes in a MeshBuilder, stores them
 * and paints the stored mesh. Points and bars saved beside a mesh let the live overlays follow the
 * curve, so a graph has to be built before its overlay can draw. A single flag guards both mesh
 * maps against nested use.
 */
#include "app/features/inspector/space/graph_cache.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <string>

#include "app/features/inspector/panels/generic_panel.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/echo/repeats.h"
#include "engine/dsp/space/timing.h"
#include "engine/pdc/siphash.h"

namespace app::inspector::space {
namespace {

// One cached picture; device and index together identify it, while the picture's own key tells
// whether it is still current.
struct Entry {
  std::string device;
  int index = 0;
  Picture picture;
};

// In a deque, adding at the back and dropping the front leave references to the other entries
// valid, so a picture handed out survives the storing of others until it is itself dropped.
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
  // Hashing the bit patterns makes the key exact: any change of a value's bits gives other input,
  // and even 0.0 and -0.0 count as different.
  for (double v : values) h.write_u64(std::bit_cast<std::uint64_t>(v));
  for (float f : {rect.left, rect.top, rect.right, rect.bottom}) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    // The bytes go in from the lowest up, so the hashed sequence does not depend on the machine's
    // byte order.
    for (int i = 0; i < 4; ++i) h.write_byte(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  h.write_u64(bypass ? 1 : 0);
  return h.finish();
}

const Picture* graph_cache_find(std::string_view device, int index, std::uint64_t key) {
  const Entry* e = find(device, index);
  // A picture stored under another key counts as missing, which tells the caller to fill it again
  // through graph_cache_store.
  return e && e->picture.key == key ? &e->picture : nullptr;
}

Picture& graph_cache_store(std::string_view device, int index, std::uint64_t key) {
  Entry* e = find(device, index);
  if (e == nullptr) {
    // At 64 entries the one added first goes, however recently it was used; refilling an entry
    // does not move it back in the queue.
    if (cache().size() >= 64) cache().pop_front();
    e = &cache().emplace_back(Entry{std::string(device), index, {}});
  }
  // The key is set before the caller has drawn anything, so the returned picture must be filled
  // before the next lookup, which would otherwise find an empty one as current. Clearing the lists
  // keeps their memory for the refill.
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
  // Kept between calls so that repainting does not allocate once the buffer has grown to the
  // longest stroke.
  thread_local std::vector<ImVec2> scratch;
  for (const Stroke& s : picture.strokes) {
    scratch.clear();
    for (Vec2 q : s.points) scratch.push_back(ImVec2(q.x, q.y));
    p->AddPolyline(scratch.data(), static_cast<int>(scratch.size()), s.color, 0, s.width);
  }
}

// ---- Pictures built once into one mesh ----

struct Mesh {
  std::vector<ImDrawVert> vertices;
  // Counted from the mesh's own first vertex; paint_mesh adds the offset in the target list.
  std::vector<ImDrawIdx> indices;
  ImVec2 white;  // the toolkit's white pixel the shapes were drawn with
};

namespace theme = ::panels::theme;
using Color = theme::Color;
using ::app::widgets::col;
using ::app::widgets::hairline_at;

namespace {
constexpr std::size_t k_graph_cap = 97;
}  // namespace

// Shapes tessellated into a list of their own, then kept as one mesh.
class MeshBuilder {
 public:
  MeshBuilder() : list_(ImGui::GetDrawListSharedData()) {
    // The reset gives the list its first draw command, and the clip rectangle and texture pushed
    // below complete the state that the shapes need.
    list_._ResetForNewFrame();
    // Anti-aliased as the window draws, every shape on the white pixel (no textured lines), the
    // indices from the mesh's own first vertex.
    list_.Flags = ImGui::GetWindowDrawList()->Flags &
                  ~(ImDrawListFlags_AntiAliasedLinesUseTex | ImDrawListFlags_AllowVtxOffset);
    list_.PushClipRectFullScreen();
    list_.PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  ImDrawList& list() { return list_; }
  void line(Vec2 a, Vec2 b, Color c, float width) {
    list_.AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), col(c), width);
  }
  void polyline(const std::vector<Vec2>& points, ImU32 c, float width) {
    scratch_.clear();
    for (const Vec2& q : points) scratch_.push_back(ImVec2(q.x, q.y));
    list_.AddPolyline(scratch_.data(), static_cast<int>(scratch_.size()), c, 0, width);
  }
  // Quads from each segment of `points` down to `bottom`, `top` at the points, `low` at the
  // bottom.
  void fill_under(const std::vector<Vec2>& points, float bottom, const std::function<ImU32(Vec2)>& top,
                  ImU32 low) {
    // A filled shape has no texture of its own, so its vertices point at the white pixel and the
    // vertex colours come through unchanged.
    const ImVec2 uv = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Vec2 a = points[i - 1], b = points[i];
      // Points clamped to the plot's right edge share one x; such segments have no area and are
      // left out.
      if (b.x <= a.x) continue;
      // Exactly four vertices and six indices must follow, because the reservation has already
      // grown both buffers by that much.
      list_.PrimReserve(6, 4);
      // Read before the vertices are written, as each write moves the running index on.
      const auto base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
      list_.PrimWriteVtx(ImVec2(a.x, a.y), uv, top(a));
      list_.PrimWriteVtx(ImVec2(b.x, b.y), uv, top(b));
      list_.PrimWriteVtx(ImVec2(b.x, bottom), uv, low);
      list_.PrimWriteVtx(ImVec2(a.x, bottom), uv, low);
      // Two triangles, 0-1-2 and 0-2-3, share the diagonal from the left top corner to the right
      // bottom one.
      for (int k : {0, 1, 2, 0, 2, 3}) list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    }
  }
  // A rectangle filled from `top_color` along its top edge to `bottom_color` along its bottom.
  void graded_rect(Rect r, ImU32 top_color, ImU32 bottom_color) {
    list_.AddRectFilledMultiColor(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), top_color, top_color,
                                  bottom_color, bottom_color);
  }
  // Copies the buffers, so the mesh outlives the builder. The list's draw commands are left
  // behind: clipping and texture are those of the list that the mesh is painted into.
  std::shared_ptr<const Mesh> finish() {
    auto m = std::make_shared<Mesh>();
    m->vertices.assign(list_.VtxBuffer.begin(), list_.VtxBuffer.end());
    m->indices.assign(list_.IdxBuffer.begin(), list_.IdxBuffer.end());
    m->white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
    return m;
  }

 private:
  ImDrawList list_;
  std::vector<ImVec2> scratch_;
};

namespace {

// Each channel of `c` moved the fraction `f` of the way to white.
Color toward_white(Color c, float f) {
  // With f = 0.35 a channel of 100 becomes 100 + 155 * 0.35 = 154, while 255 stays 255.
  const auto up = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v + (255 - v) * f)); };
  return theme::rgb(up(c.r), up(c.g), up(c.b));
}

thread_local bool borrowed = false;  // the cell guarding the maps against re-entrant use

// Takes the flag for the length of a scope. Only the holder that found it free gives it back; a
// nested one has `ok` false and leaves the outer hold in place, so its caller must return without
// touching the maps.
struct Borrow {
  Borrow() {
    ok = !borrowed;
    borrowed = true;
  }
  ~Borrow() {
    if (ok) borrowed = false;
  }
  bool ok = false;
};

// Kept apart from graph_cache, so a sweep and an echo or reverb picture with equal keys do not
// replace each other, and filling one map does not empty the other.
GraphMap& sweep_cache() {
  thread_local GraphMap map;
  return map;
}

}  // namespace

int GraphMap::has(std::uint64_t key, std::uint64_t fingerprint) const {
  const GraphEntry* e = find(key);
  // 0 means the picture is current, 1 that it was built from other inputs, and 2 that there is
  // none.
  return e == nullptr ? 2 : e->fingerprint == fingerprint ? 0 : 1;
}

const GraphEntry* GraphMap::find(std::uint64_t key) const {
  for (const GraphEntry& e : entries_)
    if (e.key == key) return &e;
  return nullptr;
}

// The returned reference is good only until the next store, which may empty the map: with 97
// entries held, one more store leaves just the new one.
const GraphEntry& GraphMap::store(GraphEntry entry) {
  // A full map is emptied before any store, a rebuilt picture's as well as a new one's.
  if (entries_.size() >= k_graph_cap) entries_.clear();
  for (GraphEntry& e : entries_)
    if (e.key == entry.key) return e = std::move(entry);
  return entries_.emplace_back(std::move(entry));
}

std::size_t GraphMap::size() const noexcept { return entries_.size(); }

GraphMap& graph_cache() {
  thread_local GraphMap map;
  return map;
}

int graph_cache_has(std::uint64_t key, std::uint64_t fingerprint) {
  return graph_cache().has(key, fingerprint);
}

std::optional<std::array<double, 3>> graph_cache_get(std::uint64_t key) {
  const GraphEntry* e = graph_cache().find(key);
  if (e == nullptr) return std::nullopt;
  // For a reverb picture these are the low and high decay times and the pre-delay, taken from the
  // two leading pairs that reverb_graph writes. An entry without points, such as an echo's, gives
  // 1, 1 and 0.
  std::array<double, 3> out{1, 1, 0};
  if (!e->points.empty()) out[0] = e->points[0].first, out[1] = e->points[0].second;
  if (e->points.size() > 1) out[2] = e->points[1].first;
  return out;
}

// The vertices hold absolute pixel positions and are not moved here, so a graph whose plot has
// moved needs another fingerprint to be built again.
void paint_mesh(ImDrawList* painter, const Mesh& mesh) {
  if (painter == nullptr || mesh.indices.empty()) return;
  const ImVec2 white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
  painter->PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
  // Read after the reservation, which may begin a new vertex range in the list and set the running
  // index back to 0.
  const unsigned base = painter->_VtxCurrentIdx;
  std::memcpy(painter->_VtxWritePtr, mesh.vertices.data(), mesh.vertices.size() * sizeof(ImDrawVert));
  // The atlas may have been built again since: the shapes take its white pixel now.
  if (white.x != mesh.white.x || white.y != mesh.white.y)
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) painter->_VtxWritePtr[i].uv = white;
  // The copy above bypasses the list's own writers, so the write pointer and the running index are
  // advanced by hand; otherwise the next shape would overwrite these vertices or refer to the
  // wrong ones.
  painter->_VtxWritePtr += mesh.vertices.size();
  // With a base of 200 the mesh's indices 0, 1, 2 become 200, 201, 202.
  for (ImDrawIdx i : mesh.indices) *painter->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
  painter->_VtxCurrentIdx += static_cast<unsigned>(mesh.vertices.size());
}

namespace {

// Paints the picture of `key` when it was built from `fingerprint`; whether it did.
bool paint_cached(const GraphMap& map, std::uint64_t key, std::uint64_t fingerprint, ImDrawList* painter) {
  const GraphEntry* e = map.find(key);
  // On false nothing has been painted; the caller builds the picture, and storing it under the
  // same key replaces the outdated one.
  if (e == nullptr || e->fingerprint != fingerprint) return false;
  paint_mesh(painter, *e->mesh);
  return true;
}

}  // namespace

void reverb_graph(std::uint64_t key, std::uint64_t fingerprint, const dsp::ParamMap& params, double rt60_low,
                  double rt60_high, double predelay, double span, Rect plot, Rect picture, Color accent,
                  ImDrawList* painter) {
  const Borrow borrow;
  if (!borrow.ok) return;
  GraphMap& map = graph_cache();
  if (paint_cached(map, key, fingerprint, painter)) return;
  const float L = plot.left, T = plot.top, W = plot.width(), H = plot.height();
  // Times past the span land on the right edge, so a tail longer than the view ends there rather
  // than outside the plot.
  const auto x_of = [&](double t) { return L + static_cast<float>(std::clamp(t / span, 0.0, 1.0)) * W; };
  const auto y_of = [&](double db) { return T + static_cast<float>(std::clamp(db / -60, 0.0, 1.0)) * H; };
  MeshBuilder m;
  const Color grid = theme::rgb(0x1a, 0x1c, 0x20);
  // 1. The time grid.
  const double step = panels::reverb_tick_step(span);
  // The small margin leaves out a line on the right edge when the added steps come to the span,
  // give or take rounding.
  for (double t = 0; t < span - 0.001; t += step) {
    const float x = hairline_at(x_of(t));
    m.line({x, T - 4}, {x, picture.bottom - 2}, grid, 1);
  }
  // 2. The level lines at -20, -40 and -60 dB.
  for (int k = 1; k <= 3; ++k) {
    const float y = hairline_at(T + static_cast<float>(k) * H / 3);
    m.line({picture.left + 1, y}, {picture.right - 1, y}, grid, 1);
  }
  // 3. The two envelopes: the onset, the build-up to -3 dB, the fall by 60 dB.
  const double build = dsp::space::build_secs(params);
  const auto curve = [&](double r) {
    std::vector<Vec2> pts;
    pts.reserve(91);
    pts.push_back({x_of(predelay), plot.bottom});
    for (int i = 1; i <= 10; ++i) {
      // A cubic ease that rises fast and then levels off: half way through the build-up u is 0.5
      // and the level is already -60 + 57 * 0.875 = -10.1 dB, reaching -3 at i = 10.
      const double u = 1 - i / 10.0;
      pts.push_back({x_of(predelay + build * i / 10), y_of(-60 + 57 * (1 - u * u * u))});
    }
    for (int k = 1; k <= 80; ++k)
      pts.push_back({x_of(predelay + build + std::max(r, 0.01) * k / 80), y_of(-3 - 60.0 * k / 80)});
    return pts;
  };
  // Each curve has 91 points: the onset, 10 for the build-up and 80 for the tail. The tail falls
  // 0.75 dB a point from -3, so it meets the -60 dB floor at k = 76 and runs flat after that.
  const std::vector<Vec2> lows = curve(rt60_low), highs = curve(rt60_high);
  // 4. The early reflections.
  const Color early = toward_white(accent, 0.35f);
  for (const auto& [t, db] : dsp::space::early_taps(params)) {
    // Levels are held at -59 dB or above so that even a very quiet reflection leaves a short stub
    // over the bottom line.
    const float x = x_of(t + predelay);
    m.line({x, y_of(std::max(static_cast<double>(db), -59.0))}, {x, plot.bottom}, early, 2);
  }
  // 5. The highs.
  m.polyline(highs, col(theme::rgb(0x4f, 0xb3, 0xc8)), 1.5f);
  // 6-7. The lows over their fill, stronger where the curve is high.
  m.fill_under(
      lows, plot.bottom,
      [&](Vec2 q) {
        // f is the point's height in the plot: alpha is 68 at the very top and 12 at the bottom,
        // and the fill then fades to 7 at its lower edge.
        const float f = std::clamp((plot.bottom - q.y) / std::max(H, 1.0f), 0.0f, 1.0f);
        return col(accent, static_cast<int>(std::floor(255 * (0.05f + 0.22f * f))));
      },
      col(accent, 7));
  m.polyline(lows, col(accent), 2);
  // 8. The direct sound.
  m.line({x_of(0), plot.bottom}, {x_of(0), T}, theme::rgb(0xd9, 0xdc, 0xe1), 2);
  // 9. The pre-delay bracket.
  if (predelay > 0.002) {
    // 1-pixel lines on whole pixel rows and columns.
    const float y = hairline_at(plot.bottom - 6), xr = hairline_at(x_of(predelay));
    m.line({x_of(0), y}, {xr, y}, theme::rgb(0x9a, 0xa0, 0xa9), 1);
    m.line({xr, y - 3}, {xr, y + 3}, theme::rgb(0x9a, 0xa0, 0xa9), 1);
  }
  GraphEntry e{key, m.finish(), {}, fingerprint, {}};
  e.points.reserve(2 + lows.size());
  // The order of the points is a contract with the readers: two pairs of numbers first, then the
  // low curve in pixels. Its onset is at index 2, the build-up at 3 to 12 and the tail from 13 on,
  // which is where reverb_live_marks starts.
  e.points.emplace_back(static_cast<float>(rt60_low), static_cast<float>(rt60_high));
  e.points.emplace_back(static_cast<float>(predelay), 0.0f);
  for (const Vec2& q : lows) e.points.emplace_back(q.x, q.y);
  paint_mesh(painter, *map.store(std::move(e)).mesh);
}

bool reverb_live_marks(std::uint64_t key, double depth, double phase, double level_db, Rect plot,
                       ImDrawList* painter) {
  const Borrow borrow;
  if (!borrow.ok) return false;
  // Looked up by key alone, without a fingerprint, so the marks follow whatever curve was stored
  // last; reverb_graph should run first in the frame. False means there is no curve to follow.
  const GraphEntry* e = graph_cache().find(key);
  if (e == nullptr) return false;
  const auto& pts = e->points;
  if (painter == nullptr) return true;
  // The ripple along the tail, in pairs of its points.
  if (pts.size() >= 15 && depth > 0.01) {
    const auto at = [&](std::size_t m) {
      // The ripple moves a point by at most 3 pixels at depth 1. `phase` counts whole turns, and
      // 0.45 radians a point makes the wave repeat about every 14 points. Joining the points in
      // separate pairs draws dashes with gaps between them.
      const float dy = static_cast<float>(
          3 * depth * std::sin(2 * std::numbers::pi * phase + 0.45 * static_cast<double>(m)));
      return ImVec2(pts[13 + m].first, pts[13 + m].second + dy);
    };
    for (std::size_t m = 0; 13 + m + 1 < pts.size(); m += 2)
      painter->AddLine(at(m), at(m + 1), IM_COL32(255, 255, 255, 89), 1);
  }
  // The output level's dot where the tail reaches it.
  if (level_db > -59 && pts.size() > 13) {
    const float yv = plot.top + static_cast<float>(std::clamp(level_db / -60, 0.0, 1.0)) * plot.height();
    // Pixel rows grow downwards, so this stops at the first tail point at or below the level.
    // About -30 dB is met near the 36th tail point, as -3 - 0.75 * 36 = -30; a level above the
    // whole tail puts the dot over its first point.
    for (std::size_t i = 13; i < pts.size(); ++i)
      if (pts[i].second >= yv) {
        painter->AddCircleFilled(ImVec2(pts[i].first, yv), 4.5f, col(theme::rgb(0x0d, 0x0e, 0x10)));
        painter->AddCircle(ImVec2(pts[i].first, yv), 4.5f, IM_COL32_WHITE, 0, 2);
        break;
      }
  }
  return true;
}

Rect echo_bar(float x, float level_db, float width, bool left, bool right, Color color, float half,
              float centre, MeshBuilder& shapes) {
  // The level maps -60..0 dB to 0..half: -30 dB with a half of 40 gives 20 pixels. The floor of
  // 1.5 keeps the faintest bar visible.
  const float h = std::max(std::clamp(level_db / 60 + 1, 0.0f, 1.0f) * half, 1.5f);
  // The base: 35 % of the colour's alpha over the colour's own premultiplied channels, so a
  // translucent colour (a smear's) also darkens towards the centre; an opaque one keeps its
  // channels, as the toolkit blends straight alpha. Fully transparent at 0.
  const int base_alpha = static_cast<int>(std::floor(0.35 * color.a));
  // For a smear of alpha 45 the base alpha is 15 and a channel of 200 drops to 35; an opaque
  // colour keeps its channels and gets a base alpha of 89.
  Color base_rgb = color;
  if (color.a < 255) {
    const auto scaled = [&](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::lround(c * static_cast<double>(color.a) / 255));
    };
    base_rgb = theme::rgb(scaled(color.r), scaled(color.g), scaled(color.b));
  }
  const ImU32 tip = col(color), base = col(base_rgb, base_alpha);
  const float l = x - width / 2, r = x + width / 2;
  // Left grows upwards and right downwards from the centre, with the colours swapped between them
  // so that both are strongest at the tip.
  if (left) shapes.graded_rect({l, centre - h, r, centre}, tip, base);
  if (right) shapes.graded_rect({l, centre, r, centre + h}, base, tip);
  if (left) shapes.line({l, centre - h}, {r, centre - h}, color, 2);
  if (right) shapes.line({l, centre + h}, {r, centre + h}, color, 2);
  // A side that is absent collapses onto the centre line, and echo_duck_band tells from that which
  // halves exist.
  return {l, left ? centre - h : centre, r, right ? centre + h : centre};
}

void echo_graph(std::uint64_t key, std::uint64_t fingerprint, const dsp::ParamMap* params,
                const EchoInputs& in, ImDrawList* painter) {
  const Borrow borrow;
  if (!borrow.ok) return;
  GraphMap& map = graph_cache();
  if (paint_cached(map, key, fingerprint, painter)) return;
  const Rect& P = in.plot;
  // Time is divided by the span throughout, so one that is zero or negative is replaced by 1.
  const double span = in.span > 0 ? in.span : 1;
  const auto x_of = [&](double t) { return P.left + P.width() * static_cast<float>(t / span); };
  const auto setting = [&](const char* name, double absent) {
    if (in.settings == nullptr) return absent;
    const auto it = in.settings->find(name);
    return it == in.settings->end() ? absent : it->second;
  };
  MeshBuilder m;
  const Color faint = theme::rgb(0x1a, 0x1c, 0x20), beat = theme::rgb(0x25, 0x28, 0x2d);
  // 1. The sixteenth grid; only the beats when 33 or more sixteenths would be drawn.
  const auto n = static_cast<std::int64_t>(in.span_beats * 4);
  for (std::int64_t i = 0; i <= n; ++i) {
    if (n >= 33 && i % 4 != 0) continue;
    const float x =
        hairline_at(P.left + P.width() * static_cast<float>(in.sixteenth * static_cast<double>(i) / span));
    m.line({x, P.top - 4}, {x, in.picture.bottom - 2}, i % 4 == 0 ? beat : faint, 1);
  }
  // 2. The level lines, then the centre line.
  for (float f : {-2.0f / 3, 2.0f / 3, -1.0f / 3, 1.0f / 3}) {
    const float y = hairline_at(in.centre + f * in.half);
    m.line({in.picture.left + 1, y}, {in.picture.right - 1, y}, faint, 1);
  }
  const float mid = hairline_at(in.centre);  // on one pixel row, though the middle may fall between two
  m.line({in.picture.left + 1, mid}, {in.picture.right - 1, mid}, beat, 1);
  // 3-4. The repeats, and their bars' width from the closest two.
  const std::vector<dsp::echo::Repeat> repeats =
      params != nullptr ? dsp::echo::repeats(*params, in.bpm, in.latest) : std::vector<dsp::echo::Repeat>{};
  // Starts from the delay, which also serves when there are fewer than two repeats. Repeats at
  // practically the same time are passed over below, since they would shrink the gap to nothing.
  double gap = in.delay;
  for (std::size_t i = 1; i < repeats.size(); ++i)
    if (const double d = repeats[i].time - repeats[i - 1].time; d > 0.0001) gap = std::min(gap, d);
  // The bar takes 30 % of the gap in pixels: 20 pixels give 6, and 60 would give 18 but stop at
  // 14.
  const float bar = std::clamp(0.3f * (x_of(gap) - x_of(0)), 2.5f, 14.0f);
  // 5. The dry hit.
  (void)echo_bar(x_of(0), 0, std::max(0.7f * bar, 2.5f), true, true, theme::rgb(0xe8, 0xe6, 0xe0), in.half,
                 in.centre, m);
  // 6. The tone: how much treble survives the loop filters (and the tape's or the analog's own).
  const double style_cut = in.style == 1 ? 5200
                           : in.style == 2
                               ? std::clamp(2800 * std::sqrt(0.25 / std::max(in.delay, 0.02)), 1500.0, 6500.0)
                           : in.style == 3 ? 4200
                                           : 20000;
  const double hc = std::min(setting("high_cut", 20000), style_cut), lc = setting("low_cut", 20);
  // The logarithmic width of the band after one pass, by which later bands are measured. The floor
  // of 1.0001 keeps it above zero, as it is a divisor below.
  const double l0 = std::log(std::max(hc / std::max(lc, 20.0), 1.0001));
  const double wobble = setting("wobble", 0);
  const auto toward = [](std::uint8_t c, double to, double f) { return c + (to - c) * f; };
  const double light[3] = {toward(in.accent.r, 255, 0.3), toward(in.accent.g, 255, 0.3),
                           toward(in.accent.b, 255, 0.3)};
  const double dark[3] = {toward(in.accent.r, 90, 0.8), toward(in.accent.g, 72, 0.8),
                          toward(in.accent.b, 56, 0.8)};
  // 7. The repeats' bars, each after its wobble's smear.
  GraphEntry e{key, nullptr, {}, fingerprint, {}};
  e.bars.reserve(repeats.size());
  for (const dsp::echo::Repeat& r : repeats) {
    const double k = static_cast<double>(r.index) + 1;
    // Each further pass narrows the band from both ends. At k = 1 the factors are 1, so s is 1 and
    // y is 0, the light colour. With cuts of 20 and 20000, k = 4 gives a band of 8700 / 40 = 217,
    // s = 0.78 and y = 0.39, well on the way to the dark colour.
    const double band = hc * std::sqrt(std::pow(2.0, 1 / k) - 1) / std::max(lc * std::sqrt(k), 20.0);
    const double s = std::clamp(std::log(std::max(band, 1.0)) / l0, 0.0, 1.0);
    const double y = std::pow(1 - std::pow(s, 1.5), 0.8);
    const auto channel = [&](int c) {
      return static_cast<std::uint8_t>(
          std::clamp(std::lround(light[c] + (dark[c] - light[c]) * y), 0L, 255L));
    };
    const Color colour = theme::rgb(channel(0), channel(1), channel(2));
    const float x = x_of(r.time);
    if (wobble > 0.01) {
      Color smear = colour;
      // An alpha below 255 also sends echo_bar down its translucent path. The smear is wider than
      // the bar by an amount that grows with the repeat: wobble 0.5 at index 2 adds 5 * 1.3 = 6.5
      // pixels.
      smear.a = 45;
      (void)echo_bar(x, r.level_db,
                     bar + static_cast<float>(wobble * 10 * (1 + 0.15 * static_cast<double>(r.index))),
                     r.left, r.right, smear, in.half, in.centre, m);
    }
    // Only this box is kept, not the smear's or the dry hit's, so ducking later dims the repeats
    // and leaves the dry hit as it is.
    const Rect box = echo_bar(x, r.level_db, bar, r.left, r.right, colour, in.half, in.centre, m);
    e.bars.push_back({box.left, box.top, box.right, box.bottom, r.level_db});
  }
  e.mesh = m.finish();
  paint_mesh(painter, *map.store(std::move(e)).mesh);
}

void echo_duck_band(std::uint64_t key, ImDrawList* painter, float half, float centre, double duck_db) {
  const Borrow borrow;
  if (!borrow.ok || painter == nullptr) return;
  const GraphEntry* e = graph_cache().find(key);
  if (e == nullptr) return;
  // (10, 11, 12) at alpha 198, premultiplied, in the toolkit's straight alpha.
  const ImU32 band = ::app::widgets::unmultiplied(10, 11, 12, 198);
  // `half` and `centre` must be those the picture was built with, because the bar's length is
  // worked out again here by echo_bar's formula.
  for (const auto& [left, top, right, bottom, level] : e->bars) {
    const float full = std::max(half * std::clamp(level / 60 + 1, 0.0f, 1.0f), 1.5f);
    const float ducked =
        std::max(half * std::clamp(static_cast<float>((level - duck_db) / 60 + 1), 0.0f, 1.0f), 0.0f);
    // The strip hides the part of the bar that ducking takes off its tip. With a half of 60, a
    // level of -12 dB and 6 dB of ducking, the bar shrinks from 48 to 42 pixels and t is 6.
    const float t = std::max(full - ducked, 0.0f);
    if (top < centre - 0.5f) painter->AddRectFilled(ImVec2(left, top), ImVec2(right, top + t), band);
    if (bottom > centre + 0.5f) painter->AddRectFilled(ImVec2(left, bottom - t), ImVec2(right, bottom), band);
  }
}

void mod_sweep_graph(std::uint64_t key, std::uint64_t fingerprint, std::span<const double> grid, Rect plot,
                     SweepAxis axis, Rect picture, int cycles, const SweepWave& wave, Color accent,
                     ImDrawList* painter) {
  // The guard is held while `wave` is called, so a cached graph drawn from inside it would return
  // without painting. `wave` is called during a build only; whatever changes its shape has to
  // change the fingerprint too.
  const Borrow borrow;
  if (!borrow.ok) return;
  GraphMap& map = sweep_cache();
  if (paint_cached(map, key, fingerprint, painter)) return;
  const auto y_of = [&](double v) {
    // On a logarithmic axis equal ratios take equal heights: from 100 to 10000, the value 1000
    // sits half way up. This needs a positive minimum, and the floor on v keeps the logarithm
    // finite at 0.
    const double n = axis.log ? std::log(std::max(v, 0.000001) / axis.min) / std::log(axis.max / axis.min)
                              : (v - axis.min) / (axis.max - axis.min);
    return plot.bottom - static_cast<float>(std::clamp(n, 0.0, 1.0)) * plot.height();
  };
  MeshBuilder m;
  for (double v : grid) {
    const float y = hairline_at(y_of(v));
    m.line({picture.left + 1, y}, {picture.right - 1, y}, theme::rgb(0x1a, 0x1c, 0x20), 1);
  }
  const int n_cycles = std::max(cycles, 1);
  for (int k = 0; k <= 2; ++k) {
    const float x =
        hairline_at(plot.left + plot.width() * static_cast<float>(k) / static_cast<float>(n_cycles));
    m.line({x, plot.top - 6}, {x, plot.bottom},
           k == 1 ? theme::rgb(0x25, 0x28, 0x2d) : theme::rgb(0x1a, 0x1c, 0x20), 1);
  }
  // One step for every two pixels and at least 8: a plot 300 wide gets 150 steps, hence 151 points
  // a curve.
  const int n = static_cast<int>(std::max(plot.width() * 0.5f, 8.0f));
  std::array<std::vector<Vec2>, 2> curves;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i <= n; ++i) {
      const double u = static_cast<double>(i) / n;
      curves[c].push_back({plot.left + plot.width() * static_cast<float>(u), y_of(wave(c, u * cycles))});
    }
  // Curve 1 goes down first, so the fill and line of curve 0 lie over it where they cross.
  m.polyline(curves[1], IM_COL32(0x4f, 0xb3, 0xc8, 229), 1.5f);
  m.fill_under(
      curves[0], plot.bottom, [&](Vec2) { return col(accent, 40); }, col(accent, 5));
  m.polyline(curves[0], col(accent), 2);
  GraphEntry e{key, m.finish(), {}, fingerprint, {}};
  // Stored with curve 1 first and curve 0 from index n + 1 on; a reader of the points depends on
  // this order.
  for (int c : {1, 0})
    for (const Vec2& q : curves[c]) e.points.emplace_back(q.x, q.y);
  paint_mesh(painter, *map.store(std::move(e)).mesh);
}

}  // namespace app::inspector::space
