/*
 * Plays probe signals through an open plugin and turns the output into descriptors, a sound print
 * or a verdict on whether presets take effect. Everything heard goes through render, which works
 * in place block by block and reports failures as error texts. The check takes a baseline first,
 * then for each trial loads, waits with settle, prints, compares and restores. All of it changes
 * or reads the one plugin's live state, so the order of the calls matters, and settle sleeps on
 * the calling thread.
 */
#include "engine/presets/lab.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "engine/dsp/processor.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/presets/ids.h"
#include "engine/presets/preset_host.h"

namespace presets {

// "+250" gives 250 ms and "0" is accepted; empty text, other characters or a number too large for
// 64 bits give the default.
std::chrono::milliseconds settle_max() {
  constexpr std::chrono::milliseconds k_default{3000};
  const char* env = std::getenv("TEMBRIX_PRESET_SETTLE_MS");
  if (env == nullptr) return k_default;
  std::string_view v(env);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return k_default;
  std::uint64_t ms = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
  if (ec != std::errc() || end != v.data() + v.size()) return k_default;
  // Beyond what a duration holds is a wait without end all the same.
  if (ms > static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()))
    return std::chrono::milliseconds::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

std::vector<float> t_params(LabPlugin& plugin) {
  auto v = plugin.param_values();
  // A failed read becomes an empty list, which settle sees as a changed parameter count unless its
  // `before` is empty too.
  return v ? std::move(*v) : std::vector<float>{};
}

std::vector<float> t_params(engine::ExtPlugin& plugin) {
  std::vector<engine::ExtParam> params = plugin.params();
  // The host's list may come in another order, while settle compares by position; the stable sort
  // keeps entries with equal indices in their given order.
  std::stable_sort(params.begin(), params.end(),
                   [](const engine::ExtParam& a, const engine::ExtParam& b) { return a.index < b.index; });
  std::vector<float> out;
  out.reserve(params.size());
  for (const engine::ExtParam& p : params) out.push_back(static_cast<float>(p.value));
  return out;
}

// Works in two phases. The first polls until a value leaves `before` by more than 1e-4, as a load
// may take effect late; the second polls until two reads in a row are exactly equal. If nothing
// moves, the first phase lasts until the maximum.
std::vector<float> settle(const std::function<std::vector<float>()>& read, const std::vector<float>& before,
                          std::chrono::milliseconds maximum) {
  const auto start = std::chrono::steady_clock::now();
  // Compared in whole milliseconds, since a long maximum in the clock's own unit would
  // overflow; for "more than", the part of a millisecond beyond the whole ones still counts.
  const auto past_maximum = [start, maximum] {
    const auto passed = std::chrono::steady_clock::now() - start;
    const auto whole = std::chrono::floor<std::chrono::milliseconds>(passed);
    return whole > maximum || (whole == maximum && passed > whole);
  };
  // Phase one stops on reaching the maximum, phase two only beyond it: with 3000 ms, exactly 3000
  // ms ends the first but not the second.
  const auto at_maximum = [start, maximum] {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start) >= maximum;
  };
  std::vector<float> values = read();
  // With no earlier values there is no movement to wait for.
  if (before.empty()) return values;
  // A changed number of parameters counts as movement and also keeps the index into `before` in
  // range.
  while (values.size() == before.size()) {
    bool moved = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::fabs(values[i] - before[i]) > 1e-4F) moved = true;
    }
    if (moved) break;
    if (at_maximum()) return values;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    values = read();
  }
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::vector<float> next = read();
    bool same = next.size() == values.size();
    for (std::size_t i = 0; same && i < next.size(); ++i) same = next[i] == values[i];
    if (same || past_maximum()) return next;
    values = std::move(next);
  }
}

}  // namespace presets

namespace presets::lab {
namespace {

constexpr std::uint64_t k_block = 512;
// Must stay a multiple of k_block (here 32 blocks), since render tests it only at block ends.
constexpr std::uint64_t k_trouble_every = 16384;

bool lab_differs(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Written as a negated equality; NaN therefore counts as a difference.
    if (!(a[i] == b[i])) return true;
  }
  return false;
}

}  // namespace

// The output buffers start as a copy of the probe's audio, or as silence for a notes-only probe,
// and the plugin overwrites them. Both audio channels must hold at least `length` samples, as the
// copy does not check.
util::Result<Stereo> render(LabPlugin& plugin, const signals::Probe& probe) {
  plugin.reset();
  Stereo out{std::vector<float>(probe.length, 0.0F), std::vector<float>(probe.length, 0.0F)};
  std::vector<dsp::MidiEvent> events;
  for (std::uint64_t b = 0; b < probe.length; b += k_block) {
    const std::uint64_t n = std::min(k_block, probe.length - b);
    if (probe.audio) {
      std::copy_n(probe.audio->first.begin() + static_cast<std::ptrdiff_t>(b), n,
                  out.first.begin() + static_cast<std::ptrdiff_t>(b));
      std::copy_n(probe.audio->second.begin() + static_cast<std::ptrdiff_t>(b), n,
                  out.second.begin() + static_cast<std::ptrdiff_t>(b));
    }
    events.clear();
    for (const signals::ProbeNote& note : probe.notes) {
      // Offsets count from the block's start: a note at frame 700 is skipped in the first block
      // and gets offset 188 in the second.
      if (note.at < b || note.at >= b + n) continue;
      dsp::MidiEvent e;
      e.offset = static_cast<std::uint32_t>(note.at - b);
      // Velocity 0 marks a release and is sent as a note-off.
      e.data[0] = note.velocity > 0 ? 0x90 : 0x80;
      e.data[1] = note.key;
      e.data[2] = note.velocity;
      events.push_back(e);
    }
    if (auto done =
            plugin.process(std::span(out.first).subspan(b, n), std::span(out.second).subspan(b, n), events);
        !done)
      return util::fail(done.error());
    if ((b + n) % k_trouble_every == 0) {
      if (auto trouble = plugin.trouble()) return util::fail(*trouble);
    }
  }
  for (const std::vector<float>* ch : {&out.first, &out.second}) {
    // Invalid samples are stopped here, before they can spread through the sums of the analysis.
    if (std::any_of(ch->begin(), ch->end(), [](float v) { return !std::isfinite(v); }))
      return util::fail("the plugin produced invalid samples");
  }
  return out;
}

util::Result<descriptors::Desc> hear(LabPlugin& plugin, double sample_rate) {
  const std::vector<signals::Probe> probes =
      plugin.is_instrument() ? signals::instrument_probes(sample_rate) : signals::effect_probes(sample_rate);
  std::vector<descriptors::Desc> wet, dry;
  const auto sr = static_cast<float>(sample_rate);
  for (const signals::Probe& p : probes) {
    auto out = render(plugin, p);
    if (!out) return util::fail(out.error());
    // The frame where the input ends: the last audible input sample for audio, the latest release
    // for notes. It stays empty when notes are never released.
    std::optional<std::size_t> mark;
    if (p.audio) {
      std::size_t last = 0;
      for (std::size_t i = 0; i < p.audio->first.size(); ++i) {
        if (std::fabs(p.audio->first[i]) > 1e-6F) last = i;
      }
      mark = last;
    } else {
      for (const signals::ProbeNote& n : p.notes) {
        if (n.velocity == 0) mark = std::max<std::size_t>(mark.value_or(0), n.at);
      }
    }
    wet.push_back(descriptors::analyze(out->first, out->second, mark, sr));
    if (p.audio) dry.push_back(descriptors::analyze(p.audio->first, p.audio->second, mark, sr));
  }
  descriptors::Desc d = descriptors::combine(wet);
  if (!dry.empty()) {
    float movement = 0.0F;
    // Only movement the plugin adds counts, so a negative surplus is cut to 0 per probe: wet 0.5
    // and 0.2 against dry 0.3 and 0.4 give (0.2 + 0) / 2 = 0.1. This needs a dry entry for each
    // wet one, so the probes must all carry audio or none may.
    for (std::size_t i = 0; i < wet.size(); ++i)
      movement += std::max(wet[i].movement - dry[i].movement, 0.0F);
    d.movement = std::clamp(movement / static_cast<float>(wet.size()), 0.0F, 1.0F);
    d.noisiness = std::clamp(2.0F * (wet.back().noisiness - dry.back().noisiness), 0.0F, 1.0F);
  }
  return d;
}

util::Result<std::vector<float>> sound_print(LabPlugin& plugin, double sample_rate) {
  signals::Probe probe;
  if (plugin.is_instrument()) {
    probe = signals::verify_probe_instrument(sample_rate);
  } else {
    probe.name = "drums";
    probe.audio = signals::drum_loop(sample_rate, 1.0);
    probe.length = probe.audio->first.size();
  }
  auto out = render(plugin, probe);
  if (!out) return util::fail(out.error());
  return descriptors::fingerprint(out->first, out->second, static_cast<float>(sample_rate));
}

float print_difference(std::span<const float> p, std::span<const float> q) {
  const std::size_t n = std::min(p.size(), q.size());
  if (n == 0) return 0.0F;
  // Silence at minus infinity in both prints would otherwise subtract to NaN; floored, it gives 0,
  // and against -40 dB it gives 60.
  auto floor = [](float v) { return std::isnan(v) ? -100.0F : std::max(v, -100.0F); };
  float sum = 0.0F;
  for (std::size_t i = 0; i < n; ++i) sum += std::fabs(floor(p[i]) - floor(q[i]));
  return sum / static_cast<float>(n);
}

// Returns the first trial that passes, else the verdict of the last one tried. An error result
// means that the baseline could not be taken or the plugin got into trouble; a trial that merely
// fails to load becomes a negative verdict.
util::Result<store::Check> check_preset(LabPlugin& plugin, const std::vector<Trial>& trials, bool stop_early,
                                        double sample_rate) {
  auto saved = plugin.get_state();
  if (!saved) return util::fail(saved.error());
  auto baseline = plugin.param_values();
  if (!baseline) return util::fail(baseline.error());
  auto a = sound_print(plugin, sample_rate);
  if (!a) return util::fail(a.error());
  // Two prints of the same state show how much the plugin varies by itself, which raises the
  // threshold below.
  auto b = sound_print(plugin, sample_rate);
  if (!b) return util::fail(b.error());
  const float noise = print_difference(*a, *b);
  store::Check verdict{false, "nothing to try", "", 0, 0.0F, 0.0F, noise, unix_now()};
  for (const Trial& trial : trials) {
    std::optional<std::string> failure;
    store::Check measured;
    bool differs = false;
    bool moved_none = true;
    if (const auto* state = std::get_if<std::vector<std::uint8_t>>(&trial.load)) {
      if (auto r = plugin.set_state(*state); !r) failure = r.error();
    } else if (const auto* program = std::get_if<Trial::Program>(&trial.load)) {
      if (auto r = plugin.set_program(program->index); !r) failure = r.error();
    } else {
      const auto& values = std::get<std::vector<float>>(trial.load);
      for (std::size_t i = 0; i < values.size(); ++i)
        plugin.set_param(static_cast<std::uint32_t>(i), std::clamp(values[i], 0.0F, 1.0F));
    }
    if (!failure) {
      const std::vector<float> after = settle(plugin, *baseline, settle_max());
      // Any exact difference counts here, because it decides whether the restore needs a wait; the
      // verdict uses the coarser 0.001 step.
      differs = lab_differs(after, *baseline);
      std::vector<float> moved;
      for (std::size_t i = 0; i < std::min(after.size(), baseline->size()); ++i) {
        const float d = std::fabs(after[i] - (*baseline)[i]);
        if (d > 0.001F) moved.push_back(d);
      }
      moved_none = moved.empty();
      bool state_changed = false;
      // A plugin without parameters cannot show movement, so a change of its state bytes stands in
      // for it.
      if (baseline->empty()) {
        if (auto now = plugin.get_state()) state_changed = *now != *saved;
      }
      auto c = sound_print(plugin, sample_rate);
      if (!c) {
        failure = c.error();
      } else {
        const float audio = print_difference(*c, *a);
        // Noise of 0.1 dB gives 0.55 and so the minimum of 0.75; noise of 0.5 dB gives 1.75.
        const float threshold = std::max(3.0F * noise + 0.25F, 0.75F);
        float mean = 0.0F;
        for (float m : moved) mean += m;
        if (!moved.empty()) mean /= static_cast<float>(moved.size());
        const bool changed = !moved.empty() || state_changed;
        measured = store::Check{
            changed && audio > threshold, "", trial.name, moved.size(), mean, audio, noise, unix_now()};
        if (changed && audio > threshold) {
          measured.detail =
              fmt::format("'{}' changed {} parameters and the sound by {:.1f} dB (noise {:.2f} dB)",
                          trial.name, moved.size(), audio, noise);
        } else if (changed) {
          measured.detail =
              fmt::format("'{}' moved {} parameters but the sound only by {:.2f} dB (needs {:.2f})",
                          trial.name, moved.size(), audio, threshold);
        } else {
          measured.detail = "'" + trial.name + "' left every parameter where it was";
        }
      }
    }
    // Read before the restore, so that settle can see the values leave the trial's.
    const std::vector<float> now = t_params(plugin);
    (void)plugin.set_state(*saved);
    // Without a difference nothing would move back, and the wait would run to its full length.
    if (differs) (void)settle(plugin, now, settle_max());
    if (auto trouble = plugin.trouble()) return util::fail(*trouble);
    if (failure) {
      verdict = store::Check{false,     "'" + trial.name + "': " + *failure, trial.name, 0, 0.0F, 0.0F, noise,
                             unix_now()};
      continue;
    }
    if (measured.ok) return measured;
    verdict = measured;
    const bool is_state = std::holds_alternative<std::vector<std::uint8_t>>(trial.load);
    // When the first state moved no parameter, the remaining trials are skipped if the caller
    // asked for that.
    if (stop_early && trials.size() > 1 && is_state && moved_none && trial.name == trials.front().name) break;
  }
  return verdict;
}

}  // namespace presets::lab
