// Speed of whole exports in multiples of real time on one core: a three-minute project of
// 64 tracks (56 audio tracks playing looped clips, 8 tracks of the built-in synth) rendered
// and written as WAV 24-bit, FLAC 24-bit and MP3 320 kbit/s; and mastering the rendered mix
// to a -14 LUFS target (gain search, file written, read back and measured).
//
// Registers into the export benchmark program, whose main is in export_bench.cpp.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/export/job.h"
#include "engine/export/mastering.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/render.h"

namespace {

// Builds one synthetic project, renders it through the export code and reports how many seconds of
// song are handled per second of wall time. The project is made once and shared, through
// context(), by the export benchmarks and the mastering one. The exports time render and encoding
// together, while mastering renders its mix ahead of the timed loop and times only
// master_to_target. Both paths create the scratch directory before they run and delete it
// afterwards.
constexpr double kMixRate = 48000.0;
constexpr double kSongSeconds = 180.0;
constexpr double kLoopSeconds = 10.0;
constexpr int kAudioTracks = 56;
constexpr int kSynthTracks = 8;
constexpr int kAssets = 8;

// The process id keeps two runs on one machine apart. Within a run the benchmarks share this path
// and each removes it at its end, so each has to create it again first.
std::filesystem::path bench_dir() {
  return std::filesystem::temp_directory_path() / ("tembrix_export_job_bench_" + std::to_string(::getpid()));
}

// Eight ten-second loops of tones and noise, played end to end by every audio track.
const export_::ExportContext& context() {
  static const export_::ExportContext ctx = [] {
    export_::ExportContext c;
    c.sample_rate = kMixRate;
    c.project = model::Project::new_("Bench", kMixRate);
    const auto frames = static_cast<std::size_t>(kLoopSeconds * kMixRate);
    unsigned seed = 7;
    for (int a = 0; a < kAssets; ++a) {
      auto audio = std::make_shared<graph::AudioSource>();
      audio->sample_rate = kMixRate;
      audio->channels.assign(2, std::vector<float>(frames));
      // Each asset sits a semitone above the last: asset 0 is 110 Hz, asset 7 about 164.8 Hz.
      const double f = 110.0 * std::pow(2.0, a / 12.0);
      for (std::size_t i = 0; i < frames; ++i) {
        // Unsigned wrap-around is part of the generator. The fixed starting seed repeats the same
        // noise in every run, and carrying it from asset to asset gives each loop different noise.
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps the top 24 bits, so the quotient lies in [0, 1) and the noise in [-1,
        // 1).
        const double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
        const double t = static_cast<double>(i) / kMixRate;
        const double v =
            0.1 * std::sin(2 * M_PI * f * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)) + 0.01 * noise;
        audio->channels[0][i] = static_cast<float>(v);
        audio->channels[1][i] = static_cast<float>(v * 0.9);
      }
      c.audio["ast_" + std::to_string(a)] = std::move(audio);
    }
    for (int t = 0; t < kAudioTracks; ++t) {
      model::Track track = model::Track::new_(model::TrackKind::audio, "Audio " + std::to_string(t), t);
      track.volume_db = -12.0;
      // Pans run from -1 to 1 in seven steps: track 0 gets -1, track 3 gets 0, track 6 gets 1. As
      // 7 and 8 share no factor, the 56 tracks cover each pairing of pan and loop once.
      track.pan = (t % 7 - 3) / 3.0;
      for (double at = 0; at < kSongSeconds; at += kLoopSeconds) {
        // The id must match a key of c.audio. Track 9, for example, plays ast_1, and each loop
        // serves seven tracks.
        track.clips.push_back(
            model::Clip::audio("loop", "ast_" + std::to_string(t % kAssets), at, kLoopSeconds));
      }
      c.project.tracks.push_back(std::move(track));
    }
    for (int t = 0; t < kSynthTracks; ++t) {
      model::Track track = model::Track::new_(model::TrackKind::instrument, "Synth " + std::to_string(t), t);
      track.volume_db = -12.0;
      model::Plugin synth;
      synth.id = "fx_synth_" + std::to_string(t);
      synth.type = "synth";
      synth.name = "Synth";
      synth.params = dsp::default_params("synth");
      track.instrument = synth;
      std::vector<model::Note> notes;
      // Eighth notes over three minutes at 120 BPM.
      for (double beat = 0; beat < kSongSeconds * 2; beat += 0.5) {
        // The cast drops the half beat, so beats 0 and 0.5 share a pitch. Pitches span 48 (track
        // 0) to 73 (track 7: 48 + 21 + 4).
        notes.push_back(
            {static_cast<std::uint8_t>(48 + t * 3 + static_cast<int>(beat) % 5), 90, beat, 0.4, {}});
      }
      track.clips.push_back(model::Clip::midi("notes", std::move(notes), 0.0, kSongSeconds));
      c.project.tracks.push_back(std::move(track));
    }
    return c;
  }();
  return ctx;
}

// Must be called after the timed loop, when iterations() holds the final count. Two iterations
// taking 18 s together give 2 * 180 / 18 = 20.
void set_mix_realtime_counter(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void export_mix(benchmark::State& state, export_::Format format) {
  if (format == export_::Format::Mp3 && !export_::mp3_available()) {
    state.SkipWithError("the MP3 encoder library is not installed");
    return;
  }
  std::filesystem::create_directories(bench_dir());
  export_::Request request;
  request.start = 0.0;
  // The range has to equal the length used by set_mix_realtime_counter, or the reported speed is
  // off.
  request.end = kSongSeconds;
  request.tail = export_::TailNone{};
  export_::MixKind mix;
  mix.encoding.format = format;
  mix.encoding.bit_depth = 24;
  mix.path = (bench_dir() / (std::string("mix.") + std::string(export_::format_name(format)))).string();
  request.kind = mix;
  std::uint64_t number = 0;
  for (auto _ : state) {
    export_::Job job("mix", ++number);
    auto result = export_::run(job, context(), request);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  set_mix_realtime_counter(state);
  std::filesystem::remove_all(bench_dir());
}

void BM_ExportMix64TracksWav24(benchmark::State& state) { export_mix(state, export_::Format::Wav); }
void BM_ExportMix64TracksFlac24(benchmark::State& state) { export_mix(state, export_::Format::Flac); }
// Neither bit rate nor mode is set in export_mix, so the figure depends on the defaults of
// Encoding.
void BM_ExportMix64TracksMp3Cbr320(benchmark::State& state) { export_mix(state, export_::Format::Mp3); }
BENCHMARK(BM_ExportMix64TracksWav24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportMix64TracksFlac24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportMix64TracksMp3Cbr320)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A peak limiter standing in for the built-in one when this build has none: smoothed gain
// reduction toward the ceiling behind a 5 ms look-ahead, about the work of a real limiter.
class StandInLimiter final : public export_::Limiter {
 public:
  // Has to run before process(), as the rings are empty until then. At 48 kHz the delay is 240
  // samples; a rate below 200 Hz would make it zero, which the modulus in process() can't take.
  // The release factor shrinks the remaining gain reduction to 1/e in 50 ms.
  void prepare(double sample_rate, int) override {
    delay_ = static_cast<std::size_t>(0.005 * sample_rate);
    ring_[0].assign(delay_, 0.0f);
    ring_[1].assign(delay_, 0.0f);
    release_ = static_cast<float>(std::exp(-1.0 / (0.05 * sample_rate)));
  }
  // Turns decibels into linear factors, so a ceiling of -1 dB becomes about 0.891. Both keys are
  // read without a fallback.
  void set_params(const dsp::ParamMap& p) override {
    gain_ = static_cast<float>(std::pow(10.0, p.at("gain_db") / 20));
    ceiling_ = static_cast<float>(std::pow(10.0, p.at("ceiling_db") / 20));
  }
  int latency() const override { return static_cast<int>(delay_); }
  void process(float* l, float* r, int n, std::int64_t) override {
    for (int i = 0; i < n; ++i) {
      const float a = l[i] * gain_, b = r[i] * gain_;
      const float peak = std::max(std::fabs(a), std::fabs(b));
      // One gain from the louder channel serves both, which keeps the stereo balance. A peak of
      // 2.0 under a ceiling of 0.891 wants about 0.446.
      const float want = peak > ceiling_ ? ceiling_ / peak : 1.0f;
      // Gain drops at once but recovers gradually.
      env_ = want < env_ ? want : want + (env_ - want) * release_;
      // The slot at pos_ holds the sample from delay_ steps ago, so it must be read before it is
      // overwritten.
      const float dl = ring_[0][pos_], dr = ring_[1][pos_];
      ring_[0][pos_] = a;
      ring_[1][pos_] = b;
      pos_ = (pos_ + 1) % delay_;
      // The clamp catches what release lets through. After that 2.0 peak and 240 quiet samples,
      // env_ has risen to about 0.498 when the peak emerges, giving 0.997, still over 0.891.
      l[i] = std::clamp(dl * env_, -ceiling_, ceiling_);
      r[i] = std::clamp(dr * env_, -ceiling_, ceiling_);
    }
  }

 private:
  std::size_t delay_ = 1, pos_ = 0;
  std::vector<float> ring_[2];
  float gain_ = 1, ceiling_ = 1, env_ = 1, release_ = 0.999f;
};

void BM_MasterToMinus14Lufs(benchmark::State& state) {
  std::filesystem::create_directories(bench_dir());
  // Rendered once and outside the loop, so the render isn't part of the measured time.
  static const export_::StereoBuffers mix = [] {
    export_::ExportSession session;
    session.audio = context().audio;
    session.sample_rate = kMixRate;
    export_::Job job("mix", 1);
    export_::RenderSpan span;
    span.range_frames = static_cast<std::uint64_t>(kSongSeconds * kMixRate);
    return std::move(export_::render_pass(session, context().project, 0, span, job, 0, 1).value());
  }();
  export_::Target target;
  target.name = "streaming";
  target.lufs = -14.0;
  target.ceiling_db = -1.0;
  std::atomic<bool> cancel{false};
  // A null result means this build has no limiter of that name; the label then shows which one was
  // measured, since the two speeds aren't comparable.
  const bool builtin = dsp::create("limiter") != nullptr;
  state.SetLabel(builtin ? "built-in limiter" : "stand-in limiter (no built-in limiter in this build)");
  for (auto _ : state) {
    export_::MasteringContext ctx;
    ctx.folder = bench_dir();
    ctx.base_name = "Bench";
    ctx.mix = mix;
    ctx.sample_rate = kMixRate;
    // Only a pointer is handed over, so the flag is declared outside the loop to outlive each
    // context.
    ctx.job.cancel = &cancel;
    ctx.job.set_progress = [](float) {};
    ctx.job.record_file = [](const std::string&) {};
    ctx.limiter_params = builtin ? dsp::default_params("limiter") : dsp::ParamMap{};
    ctx.make_limiter = builtin ? export_::LimiterMaker(export_::make_builtin_limiter)
                               : export_::LimiterMaker([] { return std::make_unique<StandInLimiter>(); });
    ctx.total = 1;
    auto report = export_::master_to_target(ctx, target);
    if (!report) state.SkipWithError(report.error().c_str());
    state.counters["passes"] = report ? (*report)["passes"].get<double>() : 0.0;
    benchmark::DoNotOptimize(report);
  }
  set_mix_realtime_counter(state);
  std::filesystem::remove_all(bench_dir());
}
BENCHMARK(BM_MasterToMinus14Lufs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
