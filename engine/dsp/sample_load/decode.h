#pragma once
// Decodes the files of one load in parallel: each file once, by the calling load thread and
// up to `threads - 1` helpers (fewer when the system cannot start them, then the caller
// finishes alone). Progress is the share of files done. Load threads only. A process that is
// ending takes no further file.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/util/background.h"
#include "engine/util/cores.h"

namespace dsp::sample_load {

// `decode(file)` gives an R; the results by file. `threads` is the most that run at once;
// `unknown_threads` (0: `threads`) when the system does not say how many processors it has.
template <class Decode>
auto decode_all(const std::vector<std::filesystem::path>& files, unsigned threads, Decode decode,
                std::atomic<float>* progress, unsigned unknown_threads = 0) {
  using R = decltype(decode(files.front()));
  std::map<std::filesystem::path, R> results;
  std::mutex results_mutex;
  std::atomic<std::size_t> next{0}, done{0};
  const float total = float(std::max<std::size_t>(files.size(), 1));
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < files.size() && !util::background::stopping();
         i = next.fetch_add(1)) {
      R r = decode(files[i]);
      {
        std::lock_guard lock(results_mutex);
        results.insert_or_assign(files[i], std::move(r));
      }
      if (progress != nullptr)
        progress->store(std::min(float(done.fetch_add(1) + 1) / total, 1.0f), std::memory_order_relaxed);
    }
  };
  const std::size_t cores = util::usable_cores();
  const std::size_t usable = cores != 0 ? cores : unknown_threads != 0 ? unknown_threads : threads;
  const std::size_t helpers =
      std::min<std::size_t>(std::min<std::size_t>(usable, threads), files.size()) - (files.empty() ? 0 : 1);
  std::vector<std::thread> pool;
  for (std::size_t w = 0; w < helpers; ++w) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the caller finishes what they leave
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  return results;
}

}  // namespace dsp::sample_load
