#pragma once
// Pictures of the time-based panels (modulation curves, delay repeats) kept per thread between
// frames: a picture is a few filled boxes and polylines, remade only when its key (a hash of
// what shapes it) changes, and repainted from the cache every other frame. Main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::inspector::space {

using ::panels::Rect;
using ::panels::Vec2;

// The key of a picture: SipHash-1-3 (zero key) over each value's 64 bits, the rectangle's four
// floats and the bypass flag as a 64-bit number.
std::uint64_t graph_key(std::span<const double> values, Rect rect, bool bypass) noexcept;

struct Box {
  Rect rect;
  std::uint32_t color = 0;  // packed toolkit colour
  float rounding = 0;
};
struct Stroke {
  std::vector<Vec2> points;
  std::uint32_t color = 0;
  float width = 1;
};
struct Picture {
  std::uint64_t key = 0;
  std::vector<Box> boxes;
  std::vector<Stroke> strokes;
};

// The cached picture of (device, index) when it was made under `key`, else null.
const Picture* graph_cache_find(std::string_view device, int index, std::uint64_t key);
// An empty picture for (device, index) under `key`, to be filled and then painted; the cache
// keeps at most 64 pictures per thread (the oldest go first).
Picture& graph_cache_store(std::string_view device, int index, std::uint64_t key);
// Paints a picture into the current window: boxes first, then strokes.
void paint_picture(const Picture& picture);

// ---- Pictures built once into one mesh ----

// A picture tessellated once (anti-aliased), painted again from its vertices.
struct Mesh;

// One picture of a map: its mesh, the points the picture keeps for its live marks, and the
// fingerprint of what it was built from.
struct GraphEntry {
  std::uint64_t key = 0;
  std::shared_ptr<const Mesh> mesh;
  std::vector<std::pair<float, float>> points;
  std::uint64_t fingerprint = 0;
  // The Echo's repeat bars: left, top, right, bottom and the level in dB, in repeat order.
  std::vector<std::array<float, 5>> bars;
};

// Pictures by widget id, one map per thread; it is emptied when it holds 97 entries and one
// more is stored, new or rebuilt.
class GraphMap {
 public:
  // 0: an entry with this fingerprint; 1: one with another; 2: none.
  int has(std::uint64_t key, std::uint64_t fingerprint) const;
  const GraphEntry* find(std::uint64_t key) const;
  const GraphEntry& store(GraphEntry entry);
  std::size_t size() const noexcept;

 private:
  std::vector<GraphEntry> entries_;
};

// The map of the Space and Echo pictures on this thread.
GraphMap& graph_cache();
int graph_cache_has(std::uint64_t key, std::uint64_t fingerprint);
// The first point's two values and the second point's first (1, 1 and 0 where the entry has
// none): for the reverb's entry its decay times at 250 Hz and 6 kHz and its pre-delay.
std::optional<std::array<double, 3>> graph_cache_get(std::uint64_t key);

// Paints a mesh into `painter`.
void paint_mesh(ImDrawList* painter, const Mesh& mesh);

// The reverb's decay picture in `plot` (time across up to `span` seconds, 0 dB at the top and
// -60 dB at the bottom) inside `picture`: time grid and level lines, the early reflections, the
// highs' curve, the lows' curve over its graded fill, the direct sound and the pre-delay
// bracket. Built again only when `fingerprint` changes.
void reverb_graph(std::uint64_t key, std::uint64_t fingerprint, const dsp::ParamMap& params, double rt60_low,
                  double rt60_high, double predelay, double span, Rect plot, Rect picture,
                  ::panels::theme::Color accent, ImDrawList* painter);
// The live marks over it: the tail's ripple at modulation depth `depth` and phase `phase`
// (turns), and the output level's dot on the tail. False when the picture is not built yet.
bool reverb_live_marks(std::uint64_t key, double depth, double phase, double level_db, Rect plot,
                       ImDrawList* painter);

// ---- The Echo's repeats ----

// What the Echo's picture is drawn from besides the device's parameters.
struct EchoInputs {
  double bpm = 120;                         // the tempo
  double latest = 0;                        // the latest repeat time listed, seconds
  double span = 1;                          // the picture's time span, seconds
  double span_beats = 2;                    // the same in beats
  double sixteenth = 0.125;                 // a sixteenth note, seconds
  double delay = 0.25;                      // the delay time, seconds
  int style = 0;                            // 0 digital, 1 tape, 2 analog, 3 space echo
  const dsp::ParamMap* settings = nullptr;  // the panel's settings: low_cut, high_cut, wobble
  ::panels::theme::Color accent;
  Rect plot, picture;
  float centre = 0, half = 1;  // the centre line's y and the bars' half-height
};

// The shapes of a picture being built (tessellated into one mesh when done).
class MeshBuilder;

// The repeats picture of the Echo under `key`: the sixteenth grid, the level lines, the dry
// hit and each repeat as a bar up (left channel) and down (right) from the centre line, its
// colour darkening as the repeat loses treble; built again only when `fingerprint` changes
// (`params`, the device's parameters, may then be left out). Each repeat bar's rectangle and
// level stay with the picture for the ducking band.
void echo_graph(std::uint64_t key, std::uint64_t fingerprint, const dsp::ParamMap* params,
                const EchoInputs& in, ImDrawList* painter);
// One bar at `x`, `width` wide, its height by `level_db` (0 dB the half-height, -60 dB and
// below 1.5 px), up for `left` and down for `right`, fading from `color` at its tip towards
// the centre line, with a 2 px cap; its rectangle.
Rect echo_bar(float x, float level_db, float width, bool left, bool right, ::panels::theme::Color color,
              float half, float centre, MeshBuilder& shapes);
// Over the cached bars of `key`, the part of each bar's tip that a ducking of `duck_db` takes.
void echo_duck_band(std::uint64_t key, ImDrawList* painter, float half, float centre, double duck_db);

// The value axis of a modulation sweep: logarithmic or linear from `min` (bottom) to `max`.
struct SweepAxis {
  bool log = false;
  double min = 0, max = 1;
};
// The swept value of a channel (0 left, 1 right) at a position in LFO cycles.
using SweepWave = std::function<double(int channel, double cycles)>;
// The sweep picture of the phaser, flanger and tremolo panels: grid lines at `grid`, lines at
// each cycle, the right channel as a thin line and the left one filled; built again only when
// `fingerprint` changes.
void mod_sweep_graph(std::uint64_t key, std::uint64_t fingerprint, std::span<const double> grid, Rect plot,
                     SweepAxis axis, Rect picture, int cycles, const SweepWave& wave,
                     ::panels::theme::Color accent, ImDrawList* painter);

}  // namespace app::inspector::space
