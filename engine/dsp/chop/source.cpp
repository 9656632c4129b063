/*
 * Finds the folder for chops, and keeps decoded recordings in a process-wide cache shared by
 * everyone who asks for the same path. A load looks in the cache first, decodes on a miss, adds
 * the result and then trims the list. The waveform summary goes through the same load, so drawing
 * a recording also leaves it cached for playing.
 */
#include "engine/dsp/chop/source.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/media/decode.h"
#include "engine/platform/folders.h"
#include "engine/util/utf8.h"

namespace dsp::chop {

std::filesystem::path music_folder(const char* env, std::string_view leaf) {
  if (const char* dir = std::getenv(env)) {
    const std::string_view v(dir);
    // A value that is not valid UTF-8 is changed by mending, so it fails this test and the default
    // folders below are used instead.
    if (util::mended_utf8(v) == v) return std::filesystem::path(std::string(v));
  }
  // Beside the rest of the library: the user's music folder wins over the home folder's.
  if (const char* music = std::getenv("XDG_MUSIC_DIR"); music != nullptr && *music != '\0')
    return std::filesystem::path(music) / "Tembrix" / leaf;
  return platform::home_or_stand_in() / "Music" / "Tembrix" / leaf;
}

std::filesystem::path chops_root() { return music_folder("TEMBRIX_CHOPS_DIR", "Chops"); }

}  // namespace dsp::chop

namespace dsp::chop::engine {
namespace {

// A soft limit: the list grows past it while its entries are in use elsewhere.
constexpr std::size_t k_cache_size = 12;

struct Cache {
  std::mutex lock;
  std::vector<SourceRef> list;  // oldest first
};

Cache& cache() {
  static Cache* const c = new Cache;  // never destroyed: loader threads may outlive statics
  return *c;
}

// The caller must hold the cache's lock; the mutex is not recursive, so it is not taken again
// here.
SourceRef find_locked(const Cache& c, std::string_view path) {
  for (const SourceRef& s : c.list)
    if (s->path == path) return s;
  return nullptr;
}

}  // namespace

SourceRef cached_source(std::string_view path) {
  Cache& c = cache();
  const std::lock_guard guard(c.lock);
  return find_locked(c, path);
}

util::Result<SourceRef> load_source(const std::string& path) {
  if (SourceRef hit = cached_source(path)) return hit;
  // Decoding runs with the lock released, so lookups by other threads do not wait for it.
  auto decoded = media::decode(path);
  if (!decoded) return util::fail(decoded.error());
  auto made = std::make_shared<Source>();
  made->path = path;
  made->pcm = breaker::pcm::Pcm::encode(decoded->channels, static_cast<float>(decoded->sample_rate));
  SourceRef out = std::move(made);
  Cache& c = cache();
  const std::lock_guard guard(c.lock);
  c.list.push_back(out);
  // The oldest entries nobody else holds go first; held ones stay however many there are.
  for (auto it = c.list.begin(); c.list.size() > k_cache_size && it != c.list.end();) {
    // A count of 1 means only the list owns the entry, and new references come from the list under
    // this lock, so it cannot be picked up meanwhile. The entry just added is also held by `out`
    // and survives.
    if (it->use_count() == 1)
      it = c.list.erase(it);
    else
      ++it;
  }
  return out;
}

std::optional<Overview> overview(const std::string& path, std::size_t columns) {
  auto src = load_source(path);
  if (!src) return std::nullopt;
  const breaker::pcm::Pcm& pcm = (*src)->pcm;
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const auto frames = static_cast<std::size_t>(pcm.frames);
  Overview out;
  out.seconds = pcm.sample_rate > 0 ? static_cast<double>(pcm.frames) / pcm.sample_rate : 0.0;
  out.columns.resize(n, {0.0f, 0.0f});
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = i * frames / n;
    // With fewer frames than columns, neighbours share a frame: 2 frames over 4 columns read
    // frames 0, 0, 1, 1. With no frames the range is empty and the column stays at zero.
    const std::size_t to = std::min(std::max((i + 1) * frames / n, from + 1), frames);
    auto& [lo, hi] = out.columns[i];
    // Only every fourth frame is read, so a peak between them can be missed; lo and hi start at 0,
    // so the span always includes the zero line.
    for (std::size_t f = from; f < to; f += 4) {
      const float v = pcm.channels >= 2   ? (pcm.at(0, f) + pcm.at(1, f)) * 0.5f
                      : pcm.channels == 1 ? pcm.at(0, f)
                                          : 0.0f;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return out;
}

}  // namespace dsp::chop::engine
