#pragma once
// The preview voice: one stereo buffer (an audition, a count-in, the test tone) that the
// output callback plays after the master. A starter hands in a new buffer; the callback
// plays it to the end or fades it out when asked, and moves `state` back to 0.
//
// The callback reads the buffer through a plain pointer, which it marks as in use for as long
// as it mixes from it (`enter` / `leave`); the writer side owns the current buffer and, after
// replacing it, keeps the replaced one while it is marked in use, so a callback still playing a
// buffer never has it freed under it, however many starts come meanwhile. Readers that only
// need the length read `frames`.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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
  std::atomic<bool> count_in{false};     // at its end the callback starts recording and playback
  std::atomic<std::uint64_t> frames{0};  // length of the current buffer

  // Audio callback. The current buffer (or none), marked in use until `leave`.
  const Buf* enter() noexcept {
    const Buf* b = buf.load(std::memory_order_seq_cst);
    for (;;) {
      reading_.store(b, std::memory_order_seq_cst);
      const Buf* now = buf.load(std::memory_order_seq_cst);
      if (now == b) return b;
      b = now;
    }
  }
  void leave() noexcept { reading_.store(nullptr, std::memory_order_release); }

  // Any thread but the audio callback. Replaces whatever was playing, at once and without a
  // fade; every store is sequentially consistent, so the callback sees them in this order.
  void start(std::shared_ptr<const Buf> buffer, bool is_count_in) {
    std::lock_guard lock(owner_mutex_);
    count_in.store(false);
    state.store(idle);
    std::shared_ptr<const Buf> replaced = std::exchange(current_, std::move(buffer));
    frames.store(current_ ? std::min(current_->left.size(), current_->right.size()) : 0);
    buf.store(current_.get());
    // The callback may still be mixing the replaced buffer: then it outlives this start. A
    // buffer held so before goes once the callback has left it (it can never enter it again: it
    // is no longer current).
    const Buf* const reading = reading_.load(std::memory_order_seq_cst);
    if (in_use_ && in_use_.get() != reading) in_use_.reset();
    if (replaced && replaced.get() == reading) in_use_ = std::move(replaced);
    pos.store(0);
    gain.store(1.0f);
    // Playing before the count-in flag: a callback that saw the flag with the voice idle would
    // take the count-in as over and start recording at once.
    state.store(playing);
    count_in.store(is_count_in);
  }

  // Any thread. Fades out a playing voice.
  void stop() noexcept {
    count_in.store(false, std::memory_order_release);
    std::uint8_t expected = playing;
    state.compare_exchange_strong(expected, fading, std::memory_order_acq_rel);
  }

 private:
  std::mutex owner_mutex_;
  std::shared_ptr<const Buf> current_;
  std::shared_ptr<const Buf> in_use_;  // a replaced buffer the callback still mixed
  std::atomic<const Buf*> reading_{nullptr};
};

}  // namespace sounds::preview
