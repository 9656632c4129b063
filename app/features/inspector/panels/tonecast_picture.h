#pragma once
// The Tonecast response picture: after a capture the record's spectral envelope against the
// captured tone's, before one the rig's cabinet, on a 30 Hz … 16 kHz axis with the band the
// capture matched left clear and the rest veiled. Its curves are kept between frames and made
// again only when a fingerprint of their inputs changes. Main thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/features/inspector/panels/tonecast_draw.h"

namespace app::inspector::tonecast {

struct RigSummary;

// What the picture plots, worked out from the summary and the rectangle.
struct ResponseAxes {
  bool report = false;   // both envelopes have 60 points
  bool cabinet = false;  // else: the cabinet curve has 60 points
  float lo_hz = 75, hi_hz = 9000;
  double top_db = 0, bottom_db = 0;
  Rect plot;
};
ResponseAxes response_axes(const RigSummary& summary, Rect r, bool compact);
// x of a frequency on the axis over [x0, x1].
float response_x(float x0, float x1, double hz) noexcept;
// "MATCHED 75 HZ – 9 KHZ".
std::string matched_text(float lo_hz, float hi_hz);
// The band between two curves drawn at the same x positions, as convex pieces in clockwise
// order: a quad per segment, or two triangles meeting where the curves cross in it.
std::vector<std::vector<Vec2>> band_pieces(std::span<const Vec2> a, std::span<const Vec2> b);

class ResponsePicture {
 public:
  void draw(ImDrawList* p, const RigSummary& summary, Rect r, bool compact);
  int remade() const noexcept { return remade_; }

 private:
  std::uint64_t fingerprint_ = 0;
  bool made_ = false;
  int remade_ = 0;
  ResponseAxes axes_;
  std::vector<Vec2> a_, b_;  // the record (or the cabinet) and the captured tone
};

}  // namespace app::inspector::tonecast
