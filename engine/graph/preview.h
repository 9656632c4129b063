#pragma once
// The preview voice: one stereo buffer (an audition, a count-in, the test tone) that the
// output callback plays after the master. A starter hands in a new buffer; the callback
// plays it to the end or fades it out when asked, and moves `state` back to 0.
//
// The callback reads the buffer through a plain pointer; the writer side owns the buffers
// and keeps the last few alive after replacing them, so that a callback still playing one
// never frees it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sounds::preview {

// Stereo audio: two channels of 32-bit float.
struct Buf {
  std::vector<float> left;
  std::vector<float> right;
};

enum State : std::uint8_t { idle = 0, playing = 1, fading = 2 };

struct Preview {
  std::atomic<const Buf*> buf{nullptr};
  std::atomic<std::uint64_t> pos{0};  // next frame to play
  std::atomic<float> gain{1.0f};      // linear, falls during a fade-out
  std::atomic<std::uint8_t> state{idle};
  std::atomic<bool> count_in{false};  // at its end the callback starts recording and playback

  // Any thread but the audio callback. Replaces whatever was playing.
  void start(std::shared_ptr<const Buf> buffer, bool is_count_in) {
    std::lock_guard lock(owner_mutex_);
    count_in.store(false, std::memory_order_release);
    state.store(idle, std::memory_order_release);
    for (std::size_t i = kept_.size() - 1; i > 0; --i) kept_[i] = std::move(kept_[i - 1]);
    kept_[0] = std::move(buffer);
    buf.store(kept_[0].get(), std::memory_order_release);
    pos.store(0, std::memory_order_release);
    gain.store(1.0f, std::memory_order_release);
    count_in.store(is_count_in, std::memory_order_release);
    state.store(playing, std::memory_order_release);
  }

  // Any thread. Fades out a playing voice.
  void stop() noexcept {
    count_in.store(false, std::memory_order_release);
    std::uint8_t expected = playing;
    state.compare_exchange_strong(expected, fading, std::memory_order_acq_rel);
  }

 private:
  std::mutex owner_mutex_;
  std::array<std::shared_ptr<const Buf>, 4> kept_;  // the current buffer and three before it
};

}  // namespace sounds::preview
