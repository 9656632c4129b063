/*
 * Sends fixture content to the engine as commands and writes generated audio to disk. Both clip
 * placers go through run_step, whose empty result lets them carry on with the next span. The audio
 * writers evaluate a formula of time for each sample in render, then pass the finished buffer to
 * write_fixture_wav. Order matters to callers: an audio file has to be written before place_audio
 * imports it, and a file has to be aged after its last write, since writing renews the
 * modification time.
 */
#include "program/capture/fixture_steps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/util/utf8.h"
#include "headless/demo/keys_notes.h"

namespace fs = std::filesystem;

namespace app::capture {
namespace {

constexpr float k_rate = 48000.0f;
// 60 / 92, the length of one beat in seconds.
constexpr double k_seconds_per_beat_at_92 = 0.6521739130434783;

// Fixture files hold samples clamped to ±1 times 32,000, truncated; a file that cannot be
// written is skipped.
void write_fixture_wav(const fs::path& path, const std::vector<float>& samples) {
  // A failure to create the folder needs no check here, as the write below then fails and is
  // ignored too.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  // One span in the array makes the file mono.
  const std::span<const float> channels[] = {samples};
  (void)assets::write_wav_truncated16(path, channels, 32000.0, k_rate);
}

float frac(float v) { return v - std::trunc(v); }

// The drum recording's noise: xorshift32 from a fixed seed, in -1..1.
class Noise {
 public:
  // The shifts never turn a non-zero state into zero, so the non-zero seed keeps the sequence from
  // sticking at a constant -1.
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) * (1.0f / 4294967296.0f) * 2.0f - 1.0f;
  }

 private:
  std::uint32_t state_ = 0x9E3779B9u;
};

// Calls the formula once per sample in ascending time order; the drum formula relies on this
// because each call advances its noise.
template <class Formula>
std::vector<float> render(std::size_t n, Formula formula) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = formula(static_cast<float>(i) / k_rate);
  return out;
}

}  // namespace

std::optional<nlohmann::json> run_step(engine::Engine& engine, std::string_view name,
                                       const nlohmann::json& args) {
  commands::CmdResult result = engine.command(name, args);
  if (!result) {
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    std::fprintf(stderr, "tembrix: fixture %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 result.error().c_str());
    return std::nullopt;
  }
  return std::move(*result);
}

void place_audio(engine::Engine& engine, std::string_view track, const fs::path& file,
                 std::span<const Span> spans) {
  const std::string path = util::mended_utf8(file.string());
  for (const Span& s : spans) {
    auto clip = run_step(engine, "clip_import", {{"track", track}, {"path", path}, {"start", s.start}});
    if (!clip) continue;
    // The import sets no length, so the span's length needs this second command; a reply without
    // an id leaves the clip as imported.
    if (auto id = ::app::demo::result_id(*clip))
      run_step(engine, "clip_set", {{"clip", *id}, {"length", s.length}});
  }
}

void pattern_clips(engine::Engine& engine, std::string_view track, std::span<const Span> spans,
                   std::span<const PatternNote> pattern) {
  for (const Span& s : spans) {
    // Clip start and length go out in seconds, note times in beats. A span of about 3.26 s gives 5
    // beats: the pattern is laid at 0 and 4, and the second pass keeps just the notes before its
    // beat 1.
    const double beats = s.length / k_seconds_per_beat_at_92;
    nlohmann::json notes = nlohmann::json::array();
    for (double bar = 0; bar < beats; bar += 4) {
      for (const PatternNote& n : pattern) {
        const double t = bar + n.beat;
        if (t < beats)
          notes.push_back({{"pitch", int{n.pitch}}, {"start", t}, {"length", n.length}, {"velocity", 96}});
      }
    }
    run_step(engine, "midi_clip_create",
             {{"track", track}, {"start", s.start}, {"length", s.length}, {"notes", std::move(notes)}});
  }
}

bool set_file_age(const fs::path& file, double seconds_ago) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto when = std::chrono::duration_cast<std::chrono::nanoseconds>(now) -
                    std::chrono::nanoseconds(static_cast<std::int64_t>(seconds_ago * 1e9));
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(when.count() / 1000000000);
  times[1].tv_nsec = static_cast<long>(when.count() % 1000000000);
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder, which
  // utimensat rejects. For example, -1.5 s splits into -1 s and -500000000 ns, and becomes -2 s
  // and 500000000 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    times[1].tv_sec -= 1;
  }
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

// The two files are aged independently, so a project without a thumbnail still gets its
// project.json aged.
void age_project(const fs::path& folder, double hours) {
  (void)set_file_age(folder / "project.json", hours * 3600.0);
  (void)set_file_age(folder / ".tembrix" / "thumbnail.json", hours * 3600.0);
}

void write_source_stems(const fs::path& folder) {
  constexpr std::size_t k_eight_seconds = 384000;
  Noise noise;
  // The noise is captured by reference so that its state carries on from sample to sample.
  write_fixture_wav(folder / "drums.wav", render(k_eight_seconds, [&noise](float t) {
                      const float b = 2.0f * t;  // beats at 120 bpm
                      const float f = frac(b);
                      float s = 0.0f;
                      // Noise burst on beats 1, 3, 5 and so on, counted from 0. These samples draw
                      // noise twice, here and for h, so reordering the draws changes the
                      // recording.
                      if (static_cast<std::int64_t>(b) % 2 == 1)
                        s = std::exp(-13.0f * f) * noise.next() * 0.55f;
                      // f is a fraction of a beat and a beat lasts 0.5 s, so 0.5 * f is the time
                      // in seconds since the beat.
                      const float k = std::exp(-9.0f * f) * std::sin(326.72565f * 0.5f * f);  // a 52 Hz thump
                      const float h = std::exp(-24.0f * frac(2.0f * b)) * noise.next() * 0.18f;
                      return 0.9f * k + s + h;
                    }));
  write_fixture_wav(folder / "bass.wav", render(k_eight_seconds, [](float t) {
                      constexpr float k_notes[] = {55.0f, 55.0f, 65.4f, 49.0f};
                      // One note per second, so the four-note line plays twice in the eight
                      // seconds.
                      const float f = k_notes[static_cast<std::size_t>(t) % 4];
                      return std::sin(6.2831855f * f * t) * std::exp(-2.6f * frac(2.0f * t)) * 0.75f;
                    }));
  write_fixture_wav(folder / "keys.wav", render(k_eight_seconds, [](float t) {
                      // An A major triad under a 0.25 Hz swell.
                      return (std::sin(1382.3008f * t) + std::sin(1741.6991f * t) + std::sin(2070.938f * t)) *
                             (0.45f * std::sin(1.5707964f * t) + 0.55f) * 0.2f;
                    }));
  write_fixture_wav(folder / "guitar.wav", render(k_eight_seconds, [](float t) {
                      // A G major chord struck every half second.
                      return (std::sin(1231.5044f * t) + std::sin(1551.3185f * t) + std::sin(1845.3717f * t) +
                              std::sin(2463.0088f * t)) *
                             std::exp(-3.2f * frac(2.0f * t)) * 0.2f;
                    }));
  // 576,000 samples are 12 s, three whole phrases.
  write_fixture_wav(folder / "vocal.wav", render(576000, [](float t) {
                      const float p = t - 4.0f * std::trunc(t / 4.0f);  // within a 4 s phrase
                      if (!(p > 0.25f && p < 3.1f)) return 0.0f;
                      // Fades in over 1/6 s and out over 0.2 s, so the phrase's edges don't click:
                      // p = 0.35 gives 0.6, and full level holds from about 0.42 to 2.9.
                      const float e = std::clamp(6.0f * (p - 0.25f), 0.0f, 1.0f) *
                                      std::clamp(5.0f * (3.1f - p), 0.0f, 1.0f);
                      const float w = 6.2831855f * (330.0f + 46.0f * std::sin(3.7699115f * t));
                      return e * (0.65f * std::fabs(std::sin(10.681416f * t)) + 0.35f) *
                             (0.5f * std::sin(w * t) + 0.14f * std::sin(2.0f * w * t));
                    }));
}

void write_tone(const fs::path& path, float seconds, float frequency) {
  // Converting a negative float to an unsigned size is undefined, so a negative duration is raised
  // to zero and gives no samples.
  const auto n = static_cast<std::size_t>(std::max(seconds * 48000.0f, 0.0f));
  write_fixture_wav(path, render(n, [frequency](float t) {
                      return std::sin(6.2831855f * frequency * t) * 0.4f *
                             (0.5f * std::sin(1.8849558f * t) + 0.5f);
                    }));
}

}  // namespace app::capture
