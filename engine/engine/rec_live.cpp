#include "engine/engine/rec_live.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "engine/engine/recorder.h"

namespace engine {

namespace {

// Starts the newest column with lo and hi, or widens it by them.
void live_put(bool fresh, float lo, float hi, std::vector<float>& mins, std::vector<float>& maxs) {
  if (fresh) {
    mins.push_back(lo);
    maxs.push_back(hi);
  } else {
    mins.back() = std::min(mins.back(), lo);
    maxs.back() = std::max(maxs.back(), hi);
  }
}

// Folds frames f .. f+len-1 of the sources (one track's channels; none reads as 0.0) into the
// newest column, or into a new one. Frame by frame, the smaller of the channels and then of
// the frames wins, and of equals the earlier stays.
void live_fold_frames(const std::vector<const float*>& sources, std::uint64_t f, std::uint64_t len,
                      bool fresh, std::vector<float>& mins, std::vector<float>& maxs) {
  for (std::uint64_t end = f + len; f < end; ++f) {
    float lo = 0.0f;
    float hi = 0.0f;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const float v = sources[i] != nullptr ? sources[i][f] : 0.0f;
      lo = i == 0 ? v : std::min(lo, v);
      hi = i == 0 ? v : std::max(hi, v);
    }
    live_put(fresh, lo, hi, mins, maxs);
    fresh = false;
  }
}

// The same, four samples at a time. Where no sample is a NaN and neither extreme is a zero
// the result is one value that every order of comparing reaches, and the frame-by-frame
// order is not needed; otherwise (which of +0 and -0 came first, a NaN that hides its frame's
// other channel) the run is folded frame by frame.
void live_fold_run(const std::vector<const float*>& sources, std::uint64_t f, std::uint64_t len, bool fresh,
                   std::vector<float>& mins, std::vector<float>& maxs) {
  typedef float f4 __attribute__((vector_size(16)));
  typedef std::int32_t i4 __attribute__((vector_size(16)));
  constexpr float k_inf = std::numeric_limits<float>::infinity();
  const bool plain =
      len > 0 && !sources.empty() &&
      std::none_of(sources.begin(), sources.end(), [](const float* s) { return s == nullptr; });
  if (!plain) return live_fold_frames(sources, f, len, fresh, mins, maxs);
  f4 lo4 = {k_inf, k_inf, k_inf, k_inf};
  f4 hi4 = -lo4;
  i4 odd4 = {0, 0, 0, 0};
  float lo = k_inf;
  float hi = -k_inf;
  bool odd = false;
  for (const float* s : sources) {
    const float* p = s + f;
    std::uint64_t k = 0;
    for (; k + 4 <= len; k += 4) {
      f4 v;
      std::memcpy(&v, p + k, sizeof v);
      lo4 = v < lo4 ? v : lo4;
      hi4 = v > hi4 ? v : hi4;
      odd4 |= v != v;
    }
    for (; k < len; ++k) {
      const float v = p[k];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      odd = odd || v != v;
    }
  }
  for (int i = 0; i < 4; ++i) {
    lo = lo4[i] < lo ? lo4[i] : lo;
    hi = hi4[i] > hi ? hi4[i] : hi;
    odd = odd || odd4[i] != 0;
  }
  if (odd || lo == 0.0f || hi == 0.0f) return live_fold_frames(sources, f, len, fresh, mins, maxs);
  live_put(fresh, lo, hi, mins, maxs);
}

}  // namespace

void Live::start(const Tracks& tracks, std::uint64_t skip, std::uint64_t plan_latency, double rate,
                 const std::vector<LiveMidiSource>& midi) {
  std::lock_guard lock(mutex_);
  tracks_.clear();
  for (const auto& [id, channels] : tracks) tracks_.push_back(LiveTrack{id, channels, {}, {}});
  midi_.clear();
  for (const LiveMidiSource& source : midi) {
    LiveMidiTrack& m = midi_.emplace_back();
    m.source = source;
    m.open.fill(-1);
  }
  midi_done_ = 0;
  loop_start_.reset();
  passes_.clear();
  ++generation_;
  sample_rate_ = rate;
  skip_ = skip;
  plan_latency_ = plan_latency;
  done_ = 0;
  phase_ = 0;
  start_ = 0;
  active_ = true;
}

void Live::advance(engine::RecorderSlot& slot) {
  std::lock_guard slot_lock(slot.mutex);
  if (!slot.rec) return;
  std::lock_guard lock(mutex_);
  fold(*slot.rec);
}

void Live::advance_from(const engine::Rec& rec) {
  std::lock_guard lock(mutex_);
  fold(rec);
}

void Live::fold(const engine::Rec& rec) {
  if (!active_) return;
  const double rate = std::max(sample_rate_, 1.0);
  start_ = static_cast<double>(rec.start) / rate;
  if (rec.loop_takes) {
    loop_start_ = static_cast<double>(rec.loop_start) / rate;
  } else {
    loop_start_.reset();
  }
  if (rec.wraps.size() != passes_.size()) passes_ = rec.wraps;
  fold_midi(rec);
  const std::uint64_t ch = rec.input.size();
  if (ch == 0) return;
  std::uint64_t n = rec.input.front().size();
  for (const std::vector<float>& channel : rec.input) n = std::min<std::uint64_t>(n, channel.size());
  // Track by track, so that each pass reads its own one or two channels front to back (frame
  // by frame across all tracks, the reads jump between every channel of the input), and a
  // column at a time.
  const std::uint64_t from = std::max(done_, skip_);
  std::vector<const float*> sources;
  for (LiveTrack& t : tracks_) {
    sources.clear();
    for (std::uint64_t c : t.channels) sources.push_back(c < ch ? rec.input[c].data() : nullptr);
    std::uint64_t phase = phase_;
    for (std::uint64_t f = from; f < n;) {
      const std::uint64_t len = std::min<std::uint64_t>(n - f, k_bin_frames - phase);
      live_fold_run(sources, f, len, phase == 0, t.mins, t.maxs);
      f += len;
      phase = (phase + len) % k_bin_frames;
    }
  }
  if (n > from) phase_ = static_cast<std::uint8_t>((phase_ + (n - from)) % k_bin_frames);
  done_ = std::max(done_, n);
}

void Live::fold_midi(const engine::Rec& rec) {
  const double rate = std::max(sample_rate_, 1.0);
  const std::uint64_t zero = rec.start + plan_latency_;
  for (; midi_done_ < rec.midi.size(); ++midi_done_) {
    const RecordedMidi& e = rec.midi[midi_done_];
    const double at = e.position > zero ? static_cast<double>(e.position - zero) / rate : 0.0;
    const std::uint8_t status = e.msg[0] >> 4;
    const std::uint8_t pitch = e.msg[1] & 127;
    const bool on = status == 9 && e.msg[2] > 0;
    if (!on && status != 8 && status != 9) continue;
    for (LiveMidiTrack& m : midi_) {
      if (!midi_heard_by(e, m.source.port, m.source.channel)) continue;
      // A note off, or a new press of a pitch still held, ends the held note.
      if (std::int32_t& held = m.open[pitch]; held >= 0) {
        LiveNote& n = m.notes[static_cast<std::size_t>(held)];
        n.length = std::max(at - n.start, 0.0);
        n.held = false;
        held = -1;
      }
      if (!on) continue;
      m.open[pitch] = static_cast<std::int32_t>(m.notes.size());
      m.notes.push_back(LiveNote{at, 0.0, pitch, e.msg[2], true});
    }
  }
}

void Live::stop() {
  std::lock_guard lock(mutex_);
  active_ = false;
}

bool Live::sync(LiveCopy& c) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  const std::uint64_t len = done_ > skip_ ? done_ - skip_ : 0;
  if (c.generation == generation_ && c.recording == active_ && c.length == len &&
      c.passes.size() == passes_.size() && c.midi_events == midi_done_) {
    return false;
  }
  if (c.generation != generation_) {
    c = LiveCopy{};
    for (const LiveTrack& t : tracks_) c.tracks.push_back(CopyTrack{t.id, {}, {}});
    for (const LiveMidiTrack& m : midi_) c.midi.push_back(CopyMidiTrack{m.source.id, {}});
    c.generation = generation_;
  }
  if (c.midi_events != midi_done_) {
    // Held notes end later: the lists are copied whole (a take holds few notes).
    for (std::size_t i = 0; i < std::min(c.midi.size(), midi_.size()); ++i) c.midi[i].notes = midi_[i].notes;
    c.midi_events = midi_done_;
  }
  c.recording = active_;
  c.sample_rate = sample_rate_;
  c.start = start_;
  c.length = len;
  c.latency =
      skip_ > plan_latency_ ? static_cast<double>(skip_ - plan_latency_) / std::max(sample_rate_, 1.0) : 0.0;
  c.loop_start = loop_start_;
  if (c.passes.size() != passes_.size()) c.passes = passes_;
  for (std::size_t i = 0; i < std::min(c.tracks.size(), tracks_.size()); ++i) {
    CopyTrack& mine = c.tracks[i];
    const LiveTrack& theirs = tracks_[i];
    // The newest column may still have grown: it is always copied again.
    const std::size_t keep = std::min(mine.mins.empty() ? 0 : mine.mins.size() - 1, theirs.mins.size());
    mine.mins.resize(keep);
    mine.maxs.resize(keep);
    mine.mins.insert(mine.mins.end(), theirs.mins.begin() + static_cast<std::ptrdiff_t>(keep),
                     theirs.mins.end());
    mine.maxs.insert(mine.maxs.end(), theirs.maxs.begin() + static_cast<std::ptrdiff_t>(keep),
                     theirs.maxs.end());
  }
  return true;
}

LiveCopy Live::snapshot() {
  LiveCopy c;
  for (;;) {
    if (sync(c)) break;
    {
      std::lock_guard lock(mutex_);
      if (generation_ == c.generation) break;
    }
    std::this_thread::yield();
  }
  return c;
}

}  // namespace engine
