/*
 * Finds shot changes by decoding a file as small pictures, scoring each against the one before it
 * and passing the scores to the cut finder with the rate and the sensitivity. The scan holds at
 * most two pictures at a time.
 */
#include "video/video_cmd/video_cuts.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "video/lib/cuts.h"
#include "video/lib/frame.h"
#include "video/lib/frame_reader.h"

namespace video {

namespace {

// Pictures are compared this small: enough to see a change of shot, cheap to decode and compare.
constexpr uint32_t k_scan_side = 96;

}  // namespace

double frame_difference(const video::Frame& previous, const video::Frame& current) {
  const auto& a = previous.pixels;
  const auto& b = current.pixels;
  if (previous.width != current.width || previous.height != current.height || a.empty() ||
      a.size() != b.size()) {
    return 1.0;
  }
  const size_t count = a.size() / 4;
  if (count == 0) return 0.0;
  // The size is in bytes, four to a pixel, so the step is about count / 4096: 10000 pixels give
  // step 2 and 5000 visits.
  const size_t step = std::max<size_t>(a.size() / 16384, 1);
  uint64_t sum = 0;
  for (size_t pixel = 0; pixel < count; pixel += step) {
    const size_t at = pixel * 4;
    for (size_t channel = 0; channel < 3; ++channel) {
      sum += static_cast<uint64_t>(std::abs(int{a[at + channel]} - int{b[at + channel]}));
    }
  }
  const size_t visited = (count - 1) / step + 1;
  return static_cast<double>(sum) / (3.0 * static_cast<double>(visited)) / 255.0;
}

util::Result<std::vector<double>> video_cuts(const std::string& path, double sensitivity) {
  auto reader = video::FrameReader::open(path, k_scan_side);
  if (!reader) return util::fail(reader.error());
  auto started = reader->open_reader(0.0);
  if (!started) return util::fail(started.error());

  std::vector<std::pair<double, double>> differences;
  std::optional<video::Frame> previous = reader->next_sample();
  if (previous) {
    // The first picture gets no score, and each score carries the later picture's time. A file
    // with fewer than two pictures passes on an empty list.
    while (std::optional<video::Frame> current = reader->next_sample()) {
      differences.emplace_back(current->time, frame_difference(*previous, *current));
      previous = std::move(current);
    }
  }
  return video::cuts_from_differences(differences, reader->fps(), sensitivity);
}

}  // namespace video
