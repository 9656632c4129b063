/*
 * Builds a playable kit from a manifest in two passes. The first collects the distinct unmuted
 * sample files and decodes them in parallel through load_sample, which shares its results in a
 * process-wide cache. The second walks the same pads, layers and round robins, attaches the
 * decoded samples to mic slots and works out envelopes, gains and sizes. Both passes must form a
 * file's path the same way, because that path joins a round robin to its decoded result.
 */
#include "engine/dsp/breaker/kit/kit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "engine/dsp/sample_load/decode.h"
#include "engine/media/decode.h"
#include "engine/media/resample.h"
#include "engine/pdc/siphash.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::breaker::kit {
namespace {

struct SampleCache {
  std::mutex mutex;
  // Weak references, so the cache never keeps a sample alive: once its last user lets go, the
  // entry expires.
  std::map<std::pair<std::string, int64_t>, std::weak_ptr<const pcm::Pcm>> entries;
};

SampleCache& sample_cache() {
  static SampleCache* const c = new SampleCache;  // never destroyed: load jobs may run while the process ends
  return *c;
}

// Whole-number rate for the cache key, so 44100.2 and 44100 share an entry. Converting NaN or
// infinity to an integer is undefined, hence the 0.
int64_t round_rate(double rate) {
  const double r = std::round(rate);
  return std::isfinite(r) ? static_cast<int64_t>(r) : 0;
}

bool muted(const std::vector<std::string>& muted_mics, const std::string& mic) {
  return std::any_of(muted_mics.begin(), muted_mics.end(),
                     [&](const std::string& m) { return util::ascii_equal_ci(m, mic); });
}

// Value of a Pcm at whole frame i for the overview: mono, or half the sum of a stereo pair.
float frame_value(const pcm::Pcm& p, std::size_t i) {
  if (p.channels == 0 || i >= p.frames) return 0;
  if (!p.stereo) return p.at(0, i);
  return 0.5f * (p.at(0, i) + p.at(p.channels > 1 ? 1 : 0, i));
}

}  // namespace

std::filesystem::path resolve(const std::filesystem::path& dir, const std::string& file) {
  if (!file.empty() && file.front() == '/') return file;
  return dir / file;
}

uint64_t name_hash(std::string_view name) {
  pdc::SipHash13 h;
  h.write_text(util::unicode_lower(name));
  return h.finish();
}

util::Result<pcm::PcmRef> load_sample(const std::filesystem::path& path, double rate) {
  const auto key = std::make_pair(path.lexically_normal().string(), round_rate(rate));
  SampleCache& cache = sample_cache();
  {
    // The lock covers the lookup but not the decoding, so two threads that miss on one key may
    // both decode; the later one's entry replaces the other's.
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(key);
    if (it != cache.entries.end())
      if (auto p = it->second.lock()) return pcm::PcmRef(p);
  }
  auto decoded = media::decode(path);
  if (!decoded) return util::fail(decoded.error());
  media::Channels channels = std::move(decoded->channels);
  double file_rate = decoded->sample_rate;
  // A file slower than `rate` keeps its own rate, so the mics of one round robin may differ in
  // rate. The half hertz leaves a 44100.4 Hz file alone when 44100 is wanted.
  if (file_rate > rate + 0.5) {
    channels = media::resample(std::move(channels), file_rate, rate);
    file_rate = rate;
  }
  auto made = std::make_shared<const pcm::Pcm>(pcm::Pcm::encode(channels, static_cast<float>(file_rate)));
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.entries, [](const auto& e) { return e.second.expired(); });
  cache.entries[key] = made;
  return pcm::PcmRef(made);
}

KitRef load(uint64_t key, const std::filesystem::path& dir, const Manifest& manifest,
            const std::vector<std::string>& muted_mics, const Progress& progress, double rate) {
  const auto started = std::chrono::steady_clock::now();
  // Every distinct file the kit needs, in manifest order.
  std::vector<std::filesystem::path> files;
  std::set<std::filesystem::path> seen;
  for (const PadDef& pad : manifest.pads)
    for (const LayerDef& layer : pad.layers)
      for (const RrDef& rr : layer.rr)
        for (const auto& [mic, file] : rr.files) {
          if (muted(muted_mics, mic)) continue;
          std::filesystem::path p = resolve(dir, file).lexically_normal();
          if (seen.insert(p).second) files.push_back(std::move(p));
        }

  // At most six decoding threads (the load thread and five helpers), four when the system does
  // not say how many processors it has.
  const auto results = sample_load::decode_all(
      files, 6, [rate](const std::filesystem::path& f) { return load_sample(f, rate); }, progress.get(), 4);

  auto kit = std::make_shared<Kit>();
  kit->dir = dir;
  kit->manifest = manifest;
  kit->key = key;
  kit->sample_rate = static_cast<float>(rate);
  kit->note_pad.fill(-1);
  const float level = std::clamp(manifest.level_db, -48.0f, 48.0f);
  const float kit_gain = std::pow(10.0f, level / 20.0f);
  // A sample used by several round robins adds its memory to the kit's total once.
  std::set<const pcm::Pcm*> counted;
  for (const PadDef& pd : manifest.pads) {
    Pad pad{pd.note, pd.name, pd.group, pd.choke, {}};
    for (const LayerDef& ld : pd.layers) {
      Layer layer{ld.vel, {}};
      for (const RrDef& rd : ld.rr) {
        Rr rr;
        rr.mics.resize(manifest.mics.size());
        for (std::size_t m = 0; m < manifest.mics.size(); ++m) {
          const std::string& mic = manifest.mics[m];
          if (muted(muted_mics, mic)) continue;
          auto f = rd.files.find(mic);
          if (f == rd.files.end()) continue;
          auto it = results.find(resolve(dir, f->second).lexically_normal());
          if (it == results.end()) continue;
          if (!it->second) {
            kit->missing_files.push_back(f->second + ": " + it->second.error());
            continue;
          }
          rr.mics[m] = it->second.value();
          if (counted.insert(rr.mics[m].get()).second) kit->bytes += rr.mics[m]->memory();
        }
        for (const auto& p : rr.mics)
          if (p && p->sample_rate > 0)
            rr.seconds = std::max(rr.seconds, static_cast<double>(p->frames) / p->sample_rate);
        // Nothing playable: the round robin is dropped if it names an unmuted mic, but kept as
        // silence if its mics are all muted or it names no file.
        if (!(rr.seconds > 0)) {
          const bool names_unmuted = std::any_of(rd.files.begin(), rd.files.end(),
                                                 [&](const auto& e) { return !muted(muted_mics, e.first); });
          if (names_unmuted) continue;
        }
        // One point per millisecond within the limits: 0.25 s gives 250 points, 5 ms gives 16 and
        // 3 s gives 1024.
        const std::size_t n =
            std::clamp<std::size_t>(static_cast<std::size_t>(rr.seconds * 1000.0), 16, 1024);
        rr.envelope.assign(n, {0.0f, 0.0f});
        kit->bytes += 8 * n;
        if (rr.seconds > 0) {
          float top_rate = 0;
          for (const auto& p : rr.mics)
            if (p) top_rate = std::max(top_rate, p->sample_rate);
          for (std::size_t c = 0; c < n; ++c) {
            // Frames of point c, counted at the fastest mic's rate: 0.25 s at 48000 Hz has 250
            // points, so c = 1 covers frames 48 to 95.
            const auto first = static_cast<std::size_t>(rr.seconds * (static_cast<double>(c) / n) * top_rate);
            const auto end =
                static_cast<std::size_t>(rr.seconds * (static_cast<double>(c + 1) / n) * top_rate);
            // Both start at 0, so a range always contains zero and `peak` becomes the largest
            // magnitude, before gain.
            float lo = 0, hi = 0;
            for (std::size_t j = first; j < std::max(first + 1, end); ++j) {
              // Going through time lines up mics of different rates; a sample that has already
              // ended adds 0.
              const double t = static_cast<double>(j) / top_rate;
              float sum = 0;
              for (const auto& p : rr.mics)
                if (p) sum += frame_value(*p, static_cast<std::size_t>(p->sample_rate * t));
              lo = std::min(lo, sum);
              hi = std::max(hi, sum);
            }
            rr.envelope[c] = {lo, hi};
            rr.peak = std::max({rr.peak, hi, -lo});
          }
        }
        // The two trims multiply as their decibels add: -6 dB here with +6 dB for the kit gives 1.
        rr.gain = std::pow(10.0f, rd.gain_db / 20.0f) * kit_gain;
        layer.rrs.push_back(std::move(rr));
      }
      if (!layer.rrs.empty()) pad.layers.push_back(std::move(layer));
    }
    if (!pad.layers.empty()) {
      // Taken before the push, so the size is the index of the pad about to be added. A pad left
      // without layers is dropped and its note keeps -1.
      kit->note_pad[pad.note & 0x7F] = static_cast<int16_t>(kit->pads.size());
      kit->pads.push_back(std::move(pad));
    }
  }
  for (const std::string& mic : manifest.mics) kit->mic_hashes.push_back(name_hash(mic));
  kit->load_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return kit;
}

}  // namespace dsp::breaker::kit
