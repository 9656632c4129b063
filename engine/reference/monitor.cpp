#include "engine/reference/monitor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/analysis/loudness.h"
#include "engine/dsp/k_weighting.h"
#include "engine/dsp/quad_biquad.h"
#include "engine/model/project.h"
#include "engine/reference/profile.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace reference {

namespace {

constexpr auto k_relaxed = std::memory_order_relaxed;

float meter_lufs(double mean_square) {
  return mean_square <= 1e-30 ? -120.0f
                              : static_cast<float>(std::max(10.0 * std::log10(mean_square) - 0.691, -120.0));
}

// x rounded to the nearest frame, halves away from zero, within lo … hi: limited before the
// rounding, so that a time far outside (a hand-edited project file) lands on the bound
// rather than on whatever an out-of-range conversion gives.
std::int64_t round_frames(double x, double lo, double hi) {
  return static_cast<std::int64_t>(std::llround(std::clamp(x, lo, hi)));
}

// The offset's frames stay far enough inside 64 bits that adding a transport position or
// taking a section start away cannot overflow.
constexpr double k_offset_limit = 4611686018427387904.0;  // 2^62

}  // namespace

void MonitorShared::install(std::shared_ptr<const RefPlay> next) {
  const RefPlay* raw = next.get();
  player_.store(raw, std::memory_order_seq_cst);
  // A block that took the old player before the store may still read it: wait for it to
  // end (a block is milliseconds; the bound only guards against a stalled device).
  for (int i = 0; i < 2000 && reading_.load(std::memory_order_seq_cst); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  if (installed) {
    if (retired.size() >= 4) retired.pop_front();
    retired.push_back(std::move(installed));
  }
  installed = std::move(next);
}

const RefPlay* MonitorShared::acquire() noexcept {
  reading_.store(true, std::memory_order_seq_cst);
  return player_.load(std::memory_order_seq_cst);
}

void MonitorShared::release() noexcept { reading_.store(false, std::memory_order_seq_cst); }

void MonitorMeter::set_rate(float rate) noexcept {
  left = dsp::k_weighting(rate);
  right = left;
  block_len = std::max<std::uint32_t>(static_cast<std::uint32_t>(rate * 0.1f), 1);
  clear();
}

void MonitorMeter::clear() noexcept {
  for (auto* sections : {&left, &right})
    for (dsp::Biquad& b : *sections) b.clear();
  acc = 0.0;
  count = 0;
  ring.fill(0.0);
  ring_pos = 0;
  filled = 0;
  short_term = -120.0f;
  gated_sum = 0.0;
  gated_count = 0;
}

void MonitorMeter::add(double energy, std::uint32_t frames) noexcept {
  acc += energy;
  count += frames;
  if (count < block_len) return;
  const double mean = acc / count;
  acc = 0.0;
  count = 0;
  ring[ring_pos] = mean;
  ring_pos = (ring_pos + 1) % 30;
  filled = std::min<std::uint32_t>(filled + 1, 30);
  if (filled >= 4) {
    double s = 0.0;
    for (std::uint32_t i = 0; i < filled; ++i) s += ring[i];
    short_term = meter_lufs(s / filled);
  }
  if (mean > 1e-30 && meter_lufs(mean) > -70.0f) {
    gated_sum += mean;
    ++gated_count;
  }
}

void MonitorMeter::settle() noexcept {
  for (auto* sections : {&left, &right})
    for (dsp::Biquad& b : *sections) b.settle();
}

float MonitorMeter::gated_estimate() const noexcept {
  if (gated_count < 4 || gated_sum / gated_count <= 1e-30) return NAN;
  return meter_lufs(gated_sum / gated_count);
}

// The meters over one chunk of the mix (out_l, out_r) and the reference as read, in runs that
// end where either meter completes a 100 ms block.
[[gnu::always_inline]] inline void MonitorRt::meter_chunk(dsp::QuadBiquad& shelf_io,
                                                          dsp::QuadBiquad& highpass_io, const float* out_l,
                                                          const float* out_r, std::size_t m) noexcept {
  dsp::QuadBiquad shelf = shelf_io, highpass = highpass_io;
  const float* raw_l = raw_l_.data();
  const float* raw_r = raw_r_.data();
  for (std::size_t i = 0; i < m;) {
    const std::size_t run = std::min<std::size_t>(
        {m - i, mix_meter_.block_len - mix_meter_.count, ref_meter_.block_len - ref_meter_.count});
    dsp::Frame energy{0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t j = i; j < i + run; ++j) {
      const dsp::Frame y = highpass.step(shelf.step(dsp::Frame{out_l[j], out_r[j], raw_l[j], raw_r[j]}));
      energy += y * y;
    }
    mix_meter_.add(static_cast<double>(energy[0]) + energy[1], static_cast<std::uint32_t>(run));
    ref_meter_.add(static_cast<double>(energy[2]) + energy[3], static_cast<std::uint32_t>(run));
    i += run;
  }
  shelf_io = shelf;
  highpass_io = highpass;
}

// One chunk of the reference mixed into the output at `gain` (moving towards `target` by k a
// frame) and the crossfade `fade` (towards `target_fade` by `step` a frame); returns the
// reference's weight at the chunk's end.
[[gnu::always_inline]] inline float MonitorRt::mix_chunk(float target, float target_fade, float k, float step,
                                                         float* out_l, float* out_r, std::size_t m,
                                                         float& gain_io, float& fade_io) const noexcept {
  const float* ref_l = ref_l_.data();
  const float* ref_r = ref_r_.data();
  float fade = fade_io, w = 0.0f;
  // The gain's distance to its target shrinks by k a frame: one multiplication in the
  // loop's chain instead of the whole update.
  float distance = gain_io - target;
  if (fade == target_fade) {
    const float wf = fade * fade * (3.0f - 2.0f * fade), dry = 1.0f - wf;
    for (std::size_t i = 0; i < m; ++i) {
      distance *= k;
      const float g = wf * (target + distance);
      out_l[i] = out_l[i] * dry + g * ref_l[i];
      out_r[i] = out_r[i] * dry + g * ref_r[i];
    }
    w = wf;
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      distance *= k;
      if (fade != target_fade) fade = std::clamp(fade < target_fade ? fade + step : fade - step, 0.0f, 1.0f);
      w = fade * fade * (3.0f - 2.0f * fade);
      const float g = w * (target + distance);
      out_l[i] = out_l[i] * (1.0f - w) + g * ref_l[i];
      out_r[i] = out_r[i] * (1.0f - w) + g * ref_r[i];
    }
  }
  gain_io = target + distance;
  fade_io = fade;
  return w;
}

void MonitorRt::process(MonitorShared& shared, std::int64_t position, bool playing, std::span<float> left,
                        std::span<float> right, float rate) noexcept {
  const RefPlay* player = shared.acquire();
  if (player == nullptr && fade_ == 0.0f && seen_ == nullptr) {
    shared.release();
    return;
  }
  const std::size_t n = std::min(left.size(), right.size());
  if (std::fabs(rate - rate_) > 0.5f) {
    rate_ = rate;
    mix_meter_.set_rate(rate);
    ref_meter_.set_rate(rate);
  }
  bool changed = false;
  if (player != seen_) {
    seen_ = player;
    ref_meter_.clear();
    gain_set_ = fade_ > 0.0f;
    changed = true;
  }
  const float target_fade = player != nullptr && shared.listening.load(k_relaxed) ? 1.0f : 0.0f;
  const float a = std::exp(-1.0f / (rate * 0.003f));

  const auto mode = static_cast<MatchMode>(std::min<std::uint8_t>(shared.match_mode.load(k_relaxed), 2));
  // The reference's gain: the matched level (with the trim), else where it stands.
  const float target = match_target(shared, player, mode);
  const float k = std::exp(-1.0f / (rate * (mode == MatchMode::short_term ? 0.6f : 0.05f)));
  const float step = 1.0f / std::max(rate * 0.012f, 1.0f);

  const graph::AudioSource* audio = player != nullptr ? player->audio.get() : nullptr;
  const std::vector<float>* ch_l =
      audio != nullptr && !audio->channels.empty() ? &audio->channels[0] : nullptr;
  const std::vector<float>* ch_r =
      audio != nullptr && audio->channels.size() > 1 ? &audio->channels[1] : ch_l;
  const auto length = ch_l != nullptr ? static_cast<std::int64_t>(ch_l->size()) : 0;

  // The four meter channels (mix left and right, reference left and right) share the
  // K-weighting coefficients: they run as the lanes of one vector section pair.
  auto shelf =
      dsp::QuadBiquad::of(mix_meter_.left[0], mix_meter_.right[0], ref_meter_.left[0], ref_meter_.right[0]);
  auto highpass =
      dsp::QuadBiquad::of(mix_meter_.left[1], mix_meter_.right[1], ref_meter_.left[1], ref_meter_.right[1]);
  // Fully on the mix with nowhere to go: only the reference position, declick and meters run.
  const bool mixing = fade_ > 0.0f || target_fade > 0.0f;

  // The state lives in locals for the loops: stores through the float buffers could otherwise
  // alias the members and force a reload every frame. The steps below copy what they move into
  // their own locals too and hand it back at their end.
  float click_l = click_l_, click_r = click_r_, last_l = last_l_, last_r = last_r_;
  float gain = gain_, fade = fade_;
  std::int64_t next_frame = next_frame_;
  float w = 0.0f;
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(n - done, k_chunk);
    float* raw_l = raw_l_.data();
    float* raw_r = raw_r_.data();
    float* ref_l = ref_l_.data();
    float* ref_r = ref_r_.data();
    float* out_l = left.data() + done;
    float* out_r = right.data() + done;
    // The reference's frames with the declick offsets added.
    for (std::size_t i = 0; i < m; ++i) {
      std::int64_t f = k_none;
      if (player != nullptr && playing) {
        f = player->offset_frames + position + static_cast<std::int64_t>(done + i);
        if (player->section) {
          const auto start = static_cast<std::int64_t>(player->section->first);
          const auto span = static_cast<std::int64_t>(player->section->second) - start;
          std::int64_t wrapped = (f - start) % span;
          if (wrapped < 0) wrapped += span;
          f = start + wrapped;
        }
      }
      float l = 0.0f, r = 0.0f;
      if (f != k_none && f >= 0 && f < length) {
        l = (*ch_l)[static_cast<std::size_t>(f)];
        r = (*ch_r)[static_cast<std::size_t>(f)];
      }
      raw_l[i] = l;
      raw_r[i] = r;
      // A jump in the reference (locate, loop or section wrap, a new player) continues from
      // the last output value and lets the difference die away.
      if ((changed && done + i == 0) || f != next_frame) {
        click_l = last_l - l;
        click_r = last_r - r;
      }
      next_frame = f == k_none ? k_none : f + 1;
      last_l = ref_l[i] = l + click_l;
      last_r = ref_r[i] = r + click_r;
      click_l *= a;
      click_r *= a;
      if (std::fabs(click_l) < 1e-9f) click_l = 0.0f;
      if (std::fabs(click_r) < 1e-9f) click_r = 0.0f;
    }
    if (playing) meter_chunk(shelf, highpass, out_l, out_r, m);
    if (mixing) w = mix_chunk(target, target_fade, k, step, out_l, out_r, m, gain, fade);
    done += m;
  }
  click_l_ = click_l;
  click_r_ = click_r;
  last_l_ = last_l;
  last_r_ = last_r;
  next_frame_ = next_frame;
  gain_ = gain;
  fade_ = fade;
  if (!mixing) gain_ = target + (gain_ - target) * std::pow(k, static_cast<float>(n));
  if (n == 0 || !mixing) w = fade_ * fade_ * (3.0f - 2.0f * fade_);
  shelf.store(mix_meter_.left[0], mix_meter_.right[0], ref_meter_.left[0], ref_meter_.right[0]);
  highpass.store(mix_meter_.left[1], mix_meter_.right[1], ref_meter_.left[1], ref_meter_.right[1]);
  mix_meter_.settle();
  ref_meter_.settle();

  publish(shared, w);
  shared.release();
}

float MonitorRt::match_target(const MonitorShared& shared, const RefPlay* player, MatchMode mode) noexcept {
  const float ref_lufs = player != nullptr ? player->lufs : -120.0f;
  std::optional<float> delta;
  if (mode == MatchMode::integrated) {
    float mix = shared.mix_lufs.load(k_relaxed);
    if (std::isnan(mix)) mix = mix_meter_.gated_estimate();
    if (ref_lufs > -70.0f && mix > -70.0f) delta = mix - ref_lufs;
  } else if (mode == MatchMode::short_term) {
    if (mix_meter_.short_term > -60.0f && ref_meter_.short_term > -60.0f)
      delta = mix_meter_.short_term - ref_meter_.short_term;
  } else {
    delta = 0.0f;
  }
  float target = gain_;
  if (delta) {
    const float db = std::clamp(shared.trim_db.load(k_relaxed) + *delta, -36.0f, 24.0f);
    target = std::pow(10.0f, db / 20.0f);
    if (!gain_set_) {
      gain_ = target;
      gain_set_ = true;
    }
  }
  return target;
}

// What the panel and the commands read back after a block.
void MonitorRt::publish(MonitorShared& shared, float heard) const noexcept {
  shared.heard.store(heard, k_relaxed);
  shared.reference_gain_db.store(20.0f * std::log10(std::max(gain_, 1e-9f)), k_relaxed);
  shared.mix_short_term.store(mix_meter_.short_term, k_relaxed);
  shared.reference_short_term.store(ref_meter_.short_term, k_relaxed);
  const float live = mix_meter_.gated_estimate();
  shared.live_mix_lufs.store(std::isnan(live) ? -120.0f : live, k_relaxed);
  shared.position.store(next_frame_ == k_none ? -1 : next_frame_ - 1, k_relaxed);
}

void sync_playback(const model::Project& project, double rate, const graph::AudioTable& audio,
                   MonitorShared& shared) {
  std::lock_guard lock(shared.lock);
  const auto& refs = project.references;
  const Reference* chosen = nullptr;
  if (shared.selected) {
    for (const Reference& r : refs)
      if (r.id == *shared.selected) chosen = &r;
  }
  if (chosen == nullptr) chosen = refs.empty() ? nullptr : &refs.front();
  if (chosen != nullptr) {
    shared.selected = chosen->id;
  } else {
    shared.selected.reset();
  }

  const auto found = chosen != nullptr ? audio.find(chosen->asset) : audio.end();
  if (found == audio.end() || found->second == nullptr || found->second->channels.empty()) {
    if (shared.installed) {
      shared.listening.store(false, k_relaxed);
      shared.install(nullptr);
    }
    return;
  }

  auto next = std::make_shared<RefPlay>();
  next->id = chosen->id;
  next->audio = found->second;
  next->offset_frames = round_frames(rate * chosen->offset, -k_offset_limit, k_offset_limit);
  next->lufs = chosen->analysis ? static_cast<float>(chosen->analysis->integrated_lufs) : -120.0f;
  const auto& first = next->audio->channels.front();
  const auto frames = static_cast<std::int64_t>(first.size());
  if (chosen->loop_enabled && chosen->loop_end > chosen->loop_start + 0.05) {
    const auto start = round_frames(rate * chosen->loop_start, 0.0, static_cast<double>(frames));
    const auto end = round_frames(rate * chosen->loop_end, 0.0, static_cast<double>(frames));
    if (end - start >= 65) {
      const auto s = static_cast<std::uint64_t>(start), e = static_cast<std::uint64_t>(end);
      next->section = std::make_pair(s, e);
      const auto& cache = shared.section_cache;
      if (cache && cache->id == chosen->id && cache->start == s && cache->end == e) {
        next->lufs = cache->lufs;
      } else {
        const auto& second = next->audio->channels.size() > 1 ? next->audio->channels[1] : first;
        const std::span<const float> l(first.data() + s, e - s), r(second.data() + s, e - s);
        next->lufs = static_cast<float>(analysis::loudness(l, r, static_cast<float>(rate)).integrated_lufs);
        shared.section_cache = SectionLoudness{chosen->id, s, e, next->lufs};
      }
    }
  }
  if (shared.installed && *shared.installed == *next) return;
  shared.install(std::move(next));
}

nlohmann::json monitor_json(MonitorShared& shared, std::uint32_t output_rate) {
  std::optional<std::string> selected;
  std::optional<MixMeasurement> measurement;
  {
    std::lock_guard lock(shared.lock);
    selected = shared.selected;
    measurement = shared.measurement;
  }
  const auto r1 = [](double x) { return util::rounded(x, 1); };
  const bool listening = shared.listening.load(k_relaxed) && selected.has_value();
  const std::uint8_t mode = shared.match_mode.load(k_relaxed);
  const float mix = shared.mix_lufs.load(k_relaxed);
  const float live = shared.live_mix_lufs.load(k_relaxed);
  const float mix_st = shared.mix_short_term.load(k_relaxed),
              ref_st = shared.reference_short_term.load(k_relaxed);
  const std::int64_t position = shared.position.load(k_relaxed);
  nlohmann::json o;
  o["listening"] = listening ? "reference" : "mix";
  o["heard_reference"] = util::rounded(shared.heard.load(k_relaxed), 2);
  o["reference"] = selected ? nlohmann::json(*selected) : nlohmann::json();
  o["match"] = mode == 0 ? "off" : mode == 1 ? "integrated" : "short_term";
  o["trim_db"] = r1(shared.trim_db.load(k_relaxed));
  o["reference_gain_db"] = r1(shared.reference_gain_db.load(k_relaxed));
  o["mix_lufs"] = std::isnan(mix) ? nlohmann::json() : r1(mix);
  o["mix_lufs_source"] =
      !std::isnan(mix) ? "measured"
      : live > -70.0f
          ? "live estimate while playing (reference_compare or reference_ab measure=true measures it exactly)"
          : "not measured yet";
  o["mix_measured_at_rev"] = measurement ? nlohmann::json(measurement->revision) : nlohmann::json();
  o["mix_short_term_lufs"] = mix_st > -100.0f ? r1(mix_st) : nlohmann::json();
  o["reference_short_term_lufs"] = ref_st > -100.0f ? r1(ref_st) : nlohmann::json();
  o["reference_position"] =
      position < 0 ? nlohmann::json()
                   : util::rounded(static_cast<double>(position) / std::max<double>(output_rate, 1.0), 2);
  return o;
}

}  // namespace reference
