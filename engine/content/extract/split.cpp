/*
 * Splits a drum recording into stems by masking its spectrum. `split` transforms each channel with
 * `stft`, runs the network over overlapping blocks of frames on several threads, blends the block
 * results into one mask per class, and turns each masked spectrum back into samples with `istft`.
 * The workers share the spectra and the network for reading and write only to their own blocks'
 * slots, which are read after all threads are joined. Progress runs to 900 during the network
 * passes and to 1000 during synthesis.
 */
#include "engine/content/extract/split.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "engine/content/extract/net.h"
#include "engine/dsp/fft.h"
#include "engine/util/cores.h"

namespace content::extract::split {
using dsp::Fft;

namespace {

// Frames overlap by three quarters. A real window of 2048 samples has 1025 distinct bins, and
// blocks of 256 frames placed every 192 share 64 with their neighbour.
constexpr std::size_t k_win = 2048, k_hop = 512, k_bins = 1025, k_block = 256, k_step = 192;

const std::vector<float>& hann2048() {
  static const std::vector<float> w = [] {
    std::vector<float> v(k_win);
    for (std::size_t k = 0; k < k_win; ++k)
      v[k] =
          static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / k_win));
    return v;
  }();
  return w;
}

// An index outside 0 … n − 1 reflected about the end samples (without repeating them).
float reflected(const std::vector<float>& x, long i) {
  const long n = static_cast<long>(x.size());
  if (n == 0) return 0.0f;
  if (n == 1) return x[0];
  // One trip to the far end and back. For 5 samples the period is 8: index −2 becomes 6 and reads
  // sample 2, index 5 reads sample 3. The remainder of a negative index is negative in C++, hence
  // the correction below.
  const long period = 2 * (n - 1);
  long m = i % period;
  if (m < 0) m += period;
  return x[static_cast<std::size_t>(m < n ? m : period - m)];
}

// The network's input for the block at `start`: channel-averaged magnitudes, scaled by their
// mean and compressed.
std::vector<float> block_input(const std::vector<Frames>& spectra, std::size_t start) {
  std::vector<float> plane(net::k_plane);
  const std::size_t frames = spectra[0].size();
  const float inv = 1.0f / static_cast<float>(spectra.size());
  for (std::size_t t = 0; t < k_block; ++t) {
    // Input shorter than a block is repeated to fill it; the blend in `split` later uses just the
    // real frames.
    const std::size_t fr = (start + t) % frames;
    for (std::size_t b = 0; b < net::k_rows; ++b) {
      std::complex<float> sum{};
      for (const Frames& ch : spectra) sum += ch[fr][b];
      // The channels are averaged as complex values before the magnitude is taken, so content in
      // opposite phase cancels out.
      plane[b * k_block + t] = std::abs(sum * inv);
    }
  }
  double total = 0;
  for (float v : plane) total += v;
  const double level = total / static_cast<double>(net::k_plane) + 1e-6;  // the mean, never 0
  for (float& v : plane) v = static_cast<float>(std::pow(std::max(0.0, v / level), 0.3));
  return plane;
}

}  // namespace

Frames stft(const std::vector<float>& x) {
  const std::size_t n = x.size();
  const std::size_t count = n / k_hop + 1;
  Frames out(count, std::vector<std::complex<float>>(k_bins));
  Fft fft(k_win, false);
  const auto& w = hann2048();
  for (std::size_t i = 0; i < count; ++i) {
    // Centres frame i on sample 512 · i, so the first frame starts 1024 samples before the signal
    // and relies on `reflected`.
    const long first = static_cast<long>(k_hop * i) - static_cast<long>(k_win / 2);
    for (std::size_t k = 0; k < k_win; ++k)
      fft.cdata()[k] = {reflected(x, first + static_cast<long>(k)) * w[k], 0.0f};
    fft.run();
    std::copy_n(fft.cdata(), k_bins, out[i].begin());
  }
  return out;
}

std::vector<float> istft(const Frames& frames, std::size_t n) {
  const std::size_t count = frames.size();
  // Exactly up to the end of the last frame: (count − 1) · 512 + 2048.
  std::vector<float> buf(k_hop * count + 1536, 0.0f), wsum(buf.size(), 0.0f);
  Fft fft(k_win, true);
  const auto& w = hann2048();
  for (std::size_t i = 0; i < count; ++i) {
    auto* d = fft.cdata();
    for (std::size_t k = 0; k < k_bins; ++k) d[k] = frames[i][k];
    // Rebuilds the upper half as the mirrored conjugate, bin 1025 from bin 1023, so that the
    // inverse transform gives a real signal.
    for (std::size_t k = k_bins; k < k_win; ++k) d[k] = std::conj(frames[i][k_win - k]);
    fft.run();
    for (std::size_t k = 0; k < k_win; ++k) {
      const std::size_t at = k_hop * i + k;
      if (at >= buf.size()) break;
      buf[at] += d[k].real() * (1.0f / k_win) * w[k];
      wsum[at] += w[k] * w[k];
    }
  }
  std::vector<float> out(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = i + 1024;
    // Dividing by the summed squared windows undoes the windowing in both directions, and the
    // offset of 1024 undoes the centring in `stft`. Positions with almost no window weight, or
    // beyond the last frame, stay silent.
    if (at < buf.size() && wsum[at] > 1e-8f) out[i] = buf[at] / wsum[at];
  }
  return out;
}

std::vector<Frames> channel_spectra(const Channels& channels) {
  std::vector<Frames> out;
  out.reserve(channels.size());
  for (const auto& c : channels) out.push_back(stft(c));
  return out;
}

std::vector<std::size_t> block_starts(std::size_t frames) {
  if (frames <= k_block) return {0};
  std::vector<std::size_t> out;
  // Keeps the last regular start before frames − 256, so the final block, which ends on the last
  // frame, is not a duplicate: 500 frames give 0, 192 and 244.
  const std::size_t last_regular = k_step * ((frames - 257) / k_step);
  for (std::size_t s = 0; s <= last_regular; s += k_step) out.push_back(s);
  out.push_back(frames - k_block);
  return out;
}

std::size_t worker_count(std::size_t hardware) {
  if (hardware == 0) return 2;
  if (hardware <= 2) return 1;
  return std::min<std::size_t>(hardware - 2, 8);
}

util::Result<Stems> split(const std::shared_ptr<const net::Net>& net, const Channels& input,
                          std::atomic<uint32_t>& progress, const std::atomic<bool>& cancel) {
  if (input.empty() || input[0].empty()) return util::fail("the audio is empty");
  const std::size_t n = input[0].size();
  if (n > k_max_samples) return util::fail("the audio is longer than 15 minutes");
  // Channels shorter than the first read as silence past their end.
  Channels chans = input;
  for (auto& c : chans) c.resize(n, 0.0f);
  const std::vector<Frames> spectra = channel_spectra(chans);
  const std::size_t frames = spectra[0].size();
  const std::vector<std::size_t> starts = block_starts(frames);
  const std::size_t blocks = starts.size();

  std::vector<std::vector<float>> probs(blocks);
  std::vector<std::optional<std::string>> errors(blocks);
  std::atomic<std::size_t> finished{0};
  const std::size_t workers = std::min(worker_count(util::usable_cores()), blocks);
  auto work = [&](std::size_t w) {
    // Each worker's passes reuse one another's memory.
    net::Scratch scratch;
    // Fixed strides give each block one owner without a lock: of 8 blocks, worker 0 of 3 takes 0,
    // 3 and 6. After a cancel the remaining blocks are just skipped.
    for (std::size_t b = w; b < blocks; b += workers) {
      if (cancel.load(std::memory_order_relaxed)) continue;
      try {
        auto out = net->forward(block_input(spectra, starts[b]), &scratch);
        if (out) {
          probs[b] = std::move(*out);
        } else {
          errors[b] = out.error();
        }
      } catch (const std::bad_alloc&) {
        errors[b] = "not enough memory to split the drums";
      }
      const std::size_t done = finished.fetch_add(1) + 1;
      progress.store(static_cast<uint32_t>(done * 900 / blocks), std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  bool refused = false;
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(work, w);
    } catch (const std::system_error&) {
      refused = true;
      // Blocks of a worker that never started are left undone; the call fails below.
      break;
    }
  }
  // Needed even when a later thread was refused: destroying a joinable thread ends the process,
  // and these workers use local variables of this call.
  for (auto& t : threads) t.join();
  // Must come before the blend, as skipped blocks have no probabilities to read.
  if (cancel.load(std::memory_order_relaxed)) return util::fail("cancelled");
  if (refused) return util::fail("could not start the drum splitter's workers");
  for (const auto& e : errors)
    if (e) return util::fail(*e);

  // Blend the blocks' probabilities into one mask per class, frame and bin.
  std::vector<float> weight(frames, 0.0f);
  std::vector<float> mask(k_stems * frames * net::k_rows, 0.0f);
  const auto ramp = [](std::size_t t) {
    // Rises from 1/64 at frame 0 to 1 at frame 63 and falls again from frame 192, so block seams
    // fade into each other. Overlapping ramps add up to 65/64, not 1, which is why the mask is
    // divided by `weight` afterwards.
    return static_cast<float>(std::min<std::size_t>(std::min(t, 255 - t) + 1, 64)) / 64.0f;
  };
  // The probabilities lie bin-major, the masks frame-major: tiles of 16 bins by 16 frames keep
  // both sides of the transposition in cache.
  constexpr std::size_t k_tile = 16;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t s = starts[b];
    const std::size_t cols = std::min(k_block, frames - s);
    for (std::size_t t = 0; t < cols; ++t) weight[s + t] += ramp(t);
    for (std::size_t c = 0; c < k_stems; ++c) {
      const float* p = probs[b].data() + c * net::k_plane;
      for (std::size_t t0 = 0; t0 < cols; t0 += k_tile)
        for (std::size_t b0 = 0; b0 < net::k_rows; b0 += k_tile)
          for (std::size_t t = t0; t < std::min(t0 + k_tile, cols); ++t) {
            const float g = ramp(t);
            float* m = mask.data() + (c * frames + s + t) * net::k_rows;
            // Runs over a whole tile without a bound of its own, so `net::k_rows` must be a
            // multiple of 16.
            for (std::size_t bin = b0; bin < b0 + k_tile; ++bin) m[bin] += g * p[bin * k_block + t];
          }
    }
    // Frees each block's probabilities once blended, to limit the memory held beside the mask.
    probs[b] = {};
  }
  for (std::size_t c = 0; c < k_stems; ++c)
    for (std::size_t k = 0; k < frames; ++k) {
      float* m = mask.data() + (c * frames + k) * net::k_rows;
      const float wk = weight[k];
      for (std::size_t bin = 0; bin < net::k_rows; ++bin) m[bin] = wk > 0 ? m[bin] / wk : 0.0f;
    }

  Stems out;
  // One buffer for every class and channel's masked spectrum.
  Frames masked = spectra[0];
  for (std::size_t c = 0; c < k_stems; ++c) {
    for (const Frames& ch : spectra) {
      for (std::size_t k = 0; k < frames; ++k) {
        const float* m = mask.data() + (c * frames + k) * net::k_rows;
        const std::complex<float>* from = ch[k].data();
        std::complex<float>* to = masked[k].data();
        // The real-valued mask scales each bin and keeps the input's phase. Bin 1024 has no mask
        // value of its own and takes that of bin 1023.
        for (std::size_t bin = 0; bin < k_bins; ++bin)
          to[bin] = from[bin] * m[std::min<std::size_t>(bin, 1023)];
      }
      out.stem[c].push_back(istft(masked, n));
    }
    progress.store(static_cast<uint32_t>(900 + 100 * (c + 1) / k_stems), std::memory_order_relaxed);
  }
  return out;
}

}  // namespace content::extract::split
