/*
 * Pairs the probe's facts about a file with the decoder that reads it, and finds single pictures
 * by frame number. open_reader sets the position that next_sample advances; frame_at uses both, so
 * it moves that same position.
 */
#include "video/lib/frame_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "video/ffmpeg/reader.h"
#include "video/lib/probe.h"

namespace video {

namespace {

constexpr uint32_t k_min_longest_side = 16;

}  // namespace

util::Result<FrameReader> FrameReader::open(const std::string& path, uint32_t longest_side) {
  longest_side = std::max(longest_side, k_min_longest_side);
  auto info = video::probe(path);
  if (!info) return util::fail(info.error());
  auto reader = ffmpeg::Reader::open(path, longest_side, *info);
  if (!reader) return util::fail(reader.error());
  return FrameReader(std::move(*reader), *info, longest_side);
}

FrameReader::FrameReader(std::unique_ptr<ffmpeg::Reader> reader, const VideoInfo& info, uint32_t longest_side)
    : reader_(std::move(reader)), info_(info), longest_side_(longest_side) {}

// Defaulted here because destroying the unique_ptr needs the complete ffmpeg::Reader, which the
// header only declares.
FrameReader::FrameReader(FrameReader&&) noexcept = default;
FrameReader& FrameReader::operator=(FrameReader&&) noexcept = default;
FrameReader::~FrameReader() = default;

util::Status FrameReader::open_reader(double seconds) {
  if (!reader_) return util::fail("cannot start reading the video");
  return reader_->start(seconds);
}

std::optional<Frame> FrameReader::next_sample() {
  if (!reader_) return std::nullopt;
  return reader_->next();
}

std::optional<Frame> FrameReader::frame_at(double seconds) {
  const double start = std::clamp(seconds, 0.0, std::max(info_.duration, 0.0));
  if (!open_reader(start)) return std::nullopt;

  const double fps = info_.fps;
  // Taken from the unclamped time: past the end no picture exceeds it and the last is kept, while
  // a negative one returns the first. The small addend makes 0.29 s at 100 fps frame 29, not 28.
  const double target = std::floor(seconds * fps + 1e-6);
  std::optional<Frame> kept;
  while (std::optional<Frame> picture = next_sample()) {
    // A quarter frame absorbs presentation times that fall just before their frame's boundary.
    const double number = std::floor(fps * (picture->time + 0.25 / fps) + 1e-6);
    // The picture that ends the search has been consumed, so a later next_sample continues after
    // it.
    if (number > target) return kept ? std::move(kept) : std::move(picture);
    kept = std::move(picture);
  }
  return kept;
}

}  // namespace video
