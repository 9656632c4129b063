/*
 * Decodes a file, runs its channels through the resampler and wraps the result in a shared,
 * read-only AudioData, keeping the file's own rate beside it; decode errors pass through
 * unchanged.
 */
#include "engine/media/load.h"

#include <utility>

#include "engine/media/decode.h"
#include "engine/media/resample.h"

namespace media {

util::Result<Loaded> load(const std::filesystem::path& path, double engine_rate) {
  auto decoded = decode(path);
  if (!decoded) return util::fail(decoded.error());
  const double file_rate = decoded->sample_rate;
  auto data = std::make_shared<AudioData>();
  data->channels = resample(std::move(decoded->channels), file_rate, engine_rate);
  data->sample_rate = engine_rate;
  return Loaded{std::move(data), file_rate};
}

}  // namespace media
