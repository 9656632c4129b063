#include "engine/io/output_state.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/util/deinterleave.h"

namespace io {

std::unique_ptr<OutputState> OutputState::create(std::shared_ptr<Shared> shared, std::uint32_t channels) {
  return std::unique_ptr<OutputState>(new OutputState(std::move(shared), channels));
}

OutputState::OutputState(std::shared_ptr<Shared> shared, std::uint32_t channels)
    : scratch_(graph::Scratch::create()),
      left_(k_sub_block, 0.0f),
      right_(k_sub_block, 0.0f),
      inputs_(k_inputs * k_sub_block, 0.0f),
      interleaved_(k_inputs * k_sub_block, 0.0f),
      shared_(std::move(shared)),
      channels_(channels) {
  scratch_->cue.extra_pairs = std::min((channels > 2 ? channels - 2 : 0) / 2, 3u);
  events_.reserve(Shared::k_live_midi);
  ports_.reserve(Shared::k_live_midi);
}

OutputState::~OutputState() = default;

void OutputState::fill(float* buffer, std::size_t samples) noexcept {
  const auto started = std::chrono::steady_clock::now();
  Shared& sh = *shared_;
  sh.in_callback.store(true, std::memory_order_release);
  const std::size_t stride = std::max<std::uint32_t>(channels_, 1);
  const std::size_t frames = samples / stride;
  // Read before anything else: a change made after it rings the bell past this count, which
  // ends the rest this buffer may mark below.
  const std::uint64_t rings = sh.rest.bell.rings();
  sh.rest.since.store(util::StreamRest::k_awake, std::memory_order_release);

  if (sh.suspended.load(std::memory_order_acquire)) {
    std::fill(buffer, buffer + samples, 0.0f);
    std::unique_lock lock(sh.input_rx.mutex, std::try_to_lock);
    if (lock && sh.input_rx.value) {
      sh.input_rx.value->discard(sh.input_channels.load(std::memory_order_acquire) * frames);
    }
    sh.in_callback.store(false, std::memory_order_release);
    return;
  }

  // Read before the plan: a set sent with a plan is never taken ahead of it (the engine
  // publishes the plan first).
  const std::uint64_t sent = sh.params_sent.load(std::memory_order_acquire);
  const graph::Plan& plan = sh.plan.acquire();
  std::uint64_t play_pos = sh.position.load(std::memory_order_acquire);
  events_.clear();
  ports_.clear();
  // Messages that find the ring end held by another thread wait in the ring for the next block.
  if (std::unique_lock lock(sh.midi_rx.mutex, std::try_to_lock); lock) {
    while (events_.size() < events_.capacity()) {
      const std::optional<LiveMidi> m = sh.midi_rx.value.pop();
      if (!m) break;
      dsp::MidiEvent ev;
      ev.offset = 0;
      ev.data[0] = m->msg[0];
      ev.data[1] = m->msg[1];
      ev.data[2] = m->msg[2];
      ev.len = (m->msg[0] & 0xE0) == 0xC0 ? 2 : 3;
      events_.push_back(ev);
      ports_.push_back(m->port);
    }
  }

  // Only a track that monitors its input reads the captured channels; while none does (a
  // plain recording pass), the input goes from ring to ring without being split up.
  const bool monitored = plan.any_monitor;

  auto& pv = sh.preview;
  const std::uint64_t rested_before = sh.counters.rested_blocks.load(std::memory_order_relaxed);
  std::uint64_t blocks = 0;
  std::size_t done = 0;
  while (done < frames) {
    ++blocks;
    bool discontinuity = sh.reset.exchange(false, std::memory_order_acq_rel);
    const std::int64_t s = sh.seek.exchange(-1, std::memory_order_acq_rel);
    if (s >= 0) {
      play_pos = static_cast<std::uint64_t>(s);
      discontinuity = true;
    }

    std::size_t limit = k_sub_block;
    if (pv.count_in.load(std::memory_order_acquire)) {
      if (pv.state.load(std::memory_order_acquire) != 0) {
        const std::uint64_t length = pv.frames.load(std::memory_order_acquire);
        const std::uint64_t at = pv.pos.load(std::memory_order_acquire);
        limit = std::max<std::uint64_t>(length > at ? length - at : 0, 1);
      } else {
        pv.count_in.store(false, std::memory_order_release);
        sh.recording.store(true, std::memory_order_release);
        sh.playing.store(true, std::memory_order_release);
      }
    }

    const bool playing = sh.playing.load(std::memory_order_acquire);
    const bool recording = playing && sh.recording.load(std::memory_order_acquire);
    std::size_t count = std::min({frames - done, limit, k_sub_block});

    if (recording && !rec_active_) {
      rec_start_ = play_pos;
      rec_frames_ = 0;
    }
    rec_active_ = recording;
    const bool loop_rec = recording && sh.loop_record.load(std::memory_order_acquire);

    if (playing && (!recording || loop_rec) && plan.loop_on) {
      const auto [start, end] = plan.loop_range;
      if (play_pos >= end) {
        play_pos = start;
        discontinuity = true;
        if (loop_rec) {
          // Only the callback uses this ring end, so the lock is always free.
          if (std::unique_lock lock(sh.wrap_tx.mutex, std::try_to_lock); lock)
            sh.wrap_tx.value.push(rec_frames_);
        }
      }
      const std::uint64_t to_end = end > play_pos ? end - play_pos : 0;
      count = std::max<std::size_t>(std::min<std::uint64_t>(count, to_end), 1);
    }

    const std::size_t n =
        std::min<std::uint64_t>(sh.input_channels.load(std::memory_order_acquire), k_inputs);
    if (n > 0) capture_input(n, count, frames, monitored);

    graph::BlockIn in;
    in.inputs = std::span<const std::span<const float>>(input_spans_.data(), monitored ? n : 0);
    if (done == 0) {
      in.live = events_;
      in.ports = ports_;
    }
    in.reset = discontinuity;
    in.offline = false;
    in.sent = sent;
    in.counters = &sh.counters;
    in.previews = &sh.note_previews;
    graph::render_block(plan, play_pos, playing, *scratch_, in, std::span<float>(left_.data(), count),
                        std::span<float>(right_.data(), count));
    // The reference heard in place of the finished mix: after the master, never in an export.
    const auto delay = static_cast<std::int64_t>(plan.pdc.total);
    monitor_.process(sh.monitor, std::max<std::int64_t>(static_cast<std::int64_t>(play_pos) - delay, 0),
                     playing, std::span<float>(left_.data(), count), std::span<float>(right_.data(), count),
                     plan.rate);

    mix_preview(count);
    if (recording) capture_recording(n, count, done == 0);
    interleave(buffer, done, count);

    done += count;
    if (playing) play_pos += count;
  }

  if (sh.silent.load(std::memory_order_acquire)) std::fill(buffer, buffer + samples, 0.0f);
  sh.position.store(play_pos, std::memory_order_release);
  // Every block left the graph at rest (stopped, nothing woke it), and no preview, count-in
  // or reference sounds: the buffers to come would be the same silence until the bell rings.
  const bool rests = blocks > 0 &&
                     sh.counters.rested_blocks.load(std::memory_order_relaxed) - rested_before == blocks &&
                     pv.state.load(std::memory_order_acquire) == sounds::preview::idle &&
                     !pv.count_in.load(std::memory_order_acquire) && monitor_.at_rest() &&
                     !sh.reset.load(std::memory_order_acquire) && sh.seek.load(std::memory_order_acquire) < 0;
  if (rests) sh.rest.since.store(rings, std::memory_order_release);
  sh.in_callback.store(false, std::memory_order_release);

  const double took =
      std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.0);
  const double rate = std::max<double>(sh.sample_rate.load(std::memory_order_acquire), 1.0);
  const double span = std::max(static_cast<double>(frames) / rate, 0.000001);
  const float old = sh.load.load(std::memory_order_relaxed);
  sh.load.store(static_cast<float>(0.1 * (took / span) + 0.9 * old), std::memory_order_relaxed);
}

void OutputState::capture_input(std::size_t n, std::size_t count, std::size_t frames, bool split) noexcept {
  Shared& sh = *shared_;
  // The channels lie one after another, each rounded up to whole cache lines: one compact
  // block that the caches hold without conflicts, where runs of a full sub-block each
  // would start at the same offset of a page.
  const std::size_t stride = (count + 15) / 16 * 16;
  for (std::size_t c = 0; c < n; ++c) {
    input_rows_[c] = inputs_.data() + c * stride;
    input_spans_[c] = std::span<const float>(input_rows_[c], count);
  }
  const std::size_t samples = n * count;
  const auto silence = [&] {
    std::fill_n(interleaved_.begin(), samples, 0.0f);
    if (split) std::fill_n(inputs_.begin(), n * stride, 0.0f);
  };
  std::unique_lock lock(sh.input_rx.mutex, std::try_to_lock);
  if (!lock) return silence();
  auto& ring = sh.input_rx.value;
  if (!ring || !*ring) return silence();
  // A backlog (the input started early, or ran ahead) would be heard as a growing delay:
  // keep only about one device block plus this sub-block queued.
  const std::size_t avail = ring->size();
  const std::size_t m = std::max<std::uint64_t>(sh.input_block.load(std::memory_order_acquire), frames);
  if (avail > n * (count + 2 * (m + frames))) ring->discard(avail - n * (m + count));
  if (ring->size() < samples) return silence();
  ring->pop(std::span<float>(interleaved_.data(), samples));
  lock.unlock();
  if (split) util::deinterleave(interleaved_.data(), n, count, input_rows_.data());
}

void OutputState::mix_preview(std::size_t count) noexcept {
  auto& pv = shared_->preview;
  const std::uint8_t state = pv.state.load(std::memory_order_acquire);
  if (state == sounds::preview::idle) return;
  const sounds::preview::Buf* b = pv.enter();
  if (b == nullptr) {
    pv.leave();
    pv.state.store(sounds::preview::idle, std::memory_order_release);
    return;
  }
  const std::uint64_t end = std::min(b->left.size(), b->right.size());
  std::uint64_t pos = pv.pos.load(std::memory_order_acquire);
  float gain = pv.gain.load(std::memory_order_acquire);
  bool faded = false;
  for (std::size_t j = 0; j < count && pos < end; ++j) {
    if (state == sounds::preview::fading) {
      gain -= 1.0f / 384.0f;
      if (gain <= 0.0f) {
        pos = end;
        faded = true;
        break;
      }
    }
    left_[j] += gain * b->left[pos];
    right_[j] += gain * b->right[pos];
    ++pos;
  }
  pv.leave();
  pv.pos.store(pos, std::memory_order_release);
  pv.gain.store(gain, std::memory_order_release);
  if (pos >= end || faded) {
    std::uint8_t expected = state;
    pv.state.compare_exchange_strong(expected, sounds::preview::idle, std::memory_order_acq_rel);
  }
}

void OutputState::capture_recording(std::size_t n, std::size_t count, bool first) noexcept {
  Shared& sh = *shared_;
  if (n > 0 && count > 0) {
    std::unique_lock lock(sh.rec_tx.mutex, std::try_to_lock);
    if (auto& ring = sh.rec_tx.value; lock && ring && *ring) {
      // Whole frames only: a frame cut short would shift every channel of the frames after it.
      const std::size_t fit = std::min(count, ring->free_space() / n);
      ring->push(std::span<const float>(interleaved_.data(), fit * n));
    }
  }
  if (first && !events_.empty()) {
    if (std::unique_lock lock(sh.rec_midi_tx.mutex, std::try_to_lock); lock) {
      const std::size_t k = std::min(events_.size(), ports_.size());
      for (std::size_t i = 0; i < k; ++i) {
        RecMidi r;
        r.position = rec_start_ + rec_frames_;
        r.port = ports_[i];
        r.msg = {events_[i].data[0], events_[i].data[1], events_[i].data[2]};
        sh.rec_midi_tx.value.push(r);
      }
    }
  }
  rec_frames_ += count;
}

void OutputState::interleave(float* buffer, std::size_t done, std::size_t count) noexcept {
  if (channels_ <= 1) {
    for (std::size_t j = 0; j < count; ++j) buffer[done + j] = (left_[j] + right_[j]) * 0.5f;
    return;
  }
  const graph::cue::CueBus& cue = scratch_->cue;
  for (std::size_t j = 0; j < count; ++j) {
    float* frame = buffer + (done + j) * channels_;
    frame[0] = left_[j];
    frame[1] = right_[j];
    for (std::uint32_t c = 2; c < channels_; ++c) {
      const std::uint32_t pair = c / 2;  // outputs 3-4 are cue pair 1
      float v = 0.0f;
      if (pair <= 3 && cue.used[pair]) v = (c % 2 == 0) ? cue.left[pair][j] : cue.right[pair][j];
      frame[c] = v;
    }
  }
}

}  // namespace io
