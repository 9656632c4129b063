/*
 * Measures each section's loudness as it is stored, then hands it out by id as shared read-only
 * audio. Measuring and sorting finish before the mutex is taken, so a reader waits just for the
 * map update.
 */
#include "engine/dsp/tonecast/target.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tonecast::rig {

void Targets::target_put(const std::string& id, std::vector<float> samples) {
  std::vector<double> chunks;
  for (std::size_t start = 0; start < samples.size(); start += 2048) {
    const std::size_t end = std::min(samples.size(), start + 2048);
    double sum = 0;
    for (std::size_t i = start; i < end; ++i) sum += double(samples[i]) * samples[i];
    chunks.push_back(sum / double(end - start));
  }
  std::sort(chunks.begin(), chunks.end(), std::greater<>());
  double mean = 0;
  // The half rounds down, so five chunks use the two loudest, while a single chunk counts whole.
  // Pauses filling less than half the section leave the figure alone.
  const std::size_t use = chunks.size() >= 2 ? chunks.size() / 2 : chunks.size();
  for (std::size_t i = 0; i < use; ++i) mean += chunks[i];
  if (use > 0) mean /= double(use);
  auto audio = std::make_shared<TargetAudio>();
  audio->samples = std::move(samples);
  audio->rms = std::max(static_cast<float>(std::sqrt(mean)), 0.000001f);
  std::lock_guard lock(mutex_);
  entries_[id] = std::move(audio);
}

void Targets::targets_clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::shared_ptr<const TargetAudio> Targets::target_get(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

}  // namespace tonecast::rig
