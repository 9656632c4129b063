// The A/B monitor's realtime side against a shared state and players built by
// sync_playback: untouched blocks without a reference, the 12 ms smoothstep crossfade, the
// declick after a jump, offsets and sections, level matching and its limits, the meters, and
// no allocation in the block.
#include "engine/reference/monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/model/project.h"
#include "tests/engine/reference/ref_signals.h"
#include "tests/support/alloc_counter.h"

namespace {

using reftest::k_rate;

// A project with one reference on asset "ast_ref" and its decoded audio.
struct Rig {
  model::Project project = model::Project::new_("Test", k_rate);
  graph::AudioTable audio;
  reference::MonitorShared shared;
  reference::MonitorRt rt;
  std::int64_t position = 0;

  void add(std::vector<float> left, std::vector<float> right, double lufs = -20.0) {
    auto a = std::make_shared<graph::AudioSource>();
    a->sample_rate = k_rate;
    a->channels = {std::move(left)};
    if (!right.empty()) a->channels.push_back(std::move(right));
    audio["ast_ref"] = a;
    reference::Reference r;
    r.id = "ref_aaaaaa";
    r.name = "Ref";
    r.asset = "ast_ref";
    r.analysis = reference::silent_profile(1.0);
    r.analysis->integrated_lufs = lufs;
    project.references.push_back(r);
    sync();
  }
  void sync() { reference::sync_playback(project, k_rate, audio, shared); }

  // One block of a constant mix; returns the output left channel.
  std::vector<float> block(std::size_t n, float mix, bool playing = true) {
    std::vector<float> l(n, mix), r(n, mix);
    rt.process(shared, position, playing, l, r, k_rate);
    if (playing) position += static_cast<std::int64_t>(n);
    return l;
  }
};

std::vector<float> ramp(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i) / static_cast<float>(n);
  return x;
}

TEST(ReferenceMonitor, WithoutAReferenceTheBlockPassesUntouched) {
  Rig rig;
  const auto noise = reftest::pink(0.1);
  std::vector<float> l(noise), r(noise);
  rig.rt.process(rig.shared, 0, true, l, r, k_rate);
  EXPECT_EQ(l, noise);
  EXPECT_EQ(r, noise);
  EXPECT_EQ(rig.shared.position.load(), -1);
  EXPECT_TRUE(rig.shared.installed == nullptr);
}

TEST(ReferenceMonitor, SwitchingCrossfadesWithASmoothstepOf12Ms) {
  Rig rig;
  rig.add(std::vector<float>(48000 * 4, 0.5f), {});
  rig.shared.match_mode.store(0);  // played as it is
  rig.block(4800, 0.0f);           // long enough for the new player's declick to die away
  rig.shared.listening.store(true);
  std::vector<float> out;
  for (int i = 0; i < 8; ++i) {
    const auto b = rig.block(128, 0.0f);
    out.insert(out.end(), b.begin(), b.end());
  }
  // 576 frames of fade at 48 kHz; the steepest step of a smoothstep is 1.5 times the mean.
  const float limit = 0.5f * 1.5f / 576.0f * 1.01f;
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i] - out[i - 1]), limit) << i;
  EXPECT_NEAR(out[287], 0.5f * 0.5f, 0.01f);  // half way: w = 0.5
  EXPECT_FLOAT_EQ(out[600], 0.5f);
  EXPECT_FLOAT_EQ(rig.shared.heard.load(), 1.0f);
  // And back to the mix, just as smoothly.
  rig.shared.listening.store(false);
  out.clear();
  for (int i = 0; i < 8; ++i) {
    const auto b = rig.block(128, 0.25f);
    out.insert(out.end(), b.begin(), b.end());
  }
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i] - out[i - 1]), limit) << i;
  EXPECT_FLOAT_EQ(out.back(), 0.25f);
}

TEST(ReferenceMonitor, JumpsAreDeclickedAndOffsetsAndSectionsMapTime) {
  Rig rig;
  rig.add(ramp(48000 * 2), {});
  rig.shared.match_mode.store(0);
  rig.shared.listening.store(true);
  for (int i = 0; i < 10; ++i) rig.block(128, 0.0f);
  // Locate back to the start: the output continues from its last value and decays (3 ms).
  const float before = rig.block(1, 0.0f)[0];
  rig.position = 0;
  const auto after = rig.block(480, 0.0f);
  EXPECT_NEAR(after[0], before, 0.001f);
  EXPECT_NEAR(after[144], before * std::exp(-1.0f), 0.01f);
  EXPECT_LT(std::fabs(after[479]), 0.01f);
  EXPECT_EQ(rig.shared.position.load(), 479);

  // Offset 10 s: timeline second t plays reference second t + 10; -10 s is silent first.
  Rig off;
  off.add(ramp(48000 * 20), {});
  off.project.references[0].offset = 10.0;
  off.sync();
  off.shared.match_mode.store(0);
  off.shared.listening.store(true);
  off.position = 48000;
  for (int i = 0; i < 10; ++i) off.block(128, 0.0f);
  EXPECT_EQ(off.shared.position.load(), 11 * 48000 + 1279);

  // A section loops round; one of 64 frames or less plays the whole file.
  Rig loop;
  loop.add(ramp(48000), {});
  loop.project.references[0].loop_enabled = true;
  loop.project.references[0].loop_start = 0.5;
  loop.project.references[0].loop_end = 0.6;
  loop.sync();
  ASSERT_TRUE(loop.shared.installed->section.has_value());
  EXPECT_EQ(loop.shared.installed->section->first, 24000u);
  EXPECT_EQ(loop.shared.installed->section->second, 28800u);
  loop.shared.listening.store(true);
  loop.block(4800 + 10, 0.0f);
  EXPECT_EQ(loop.shared.position.load(), 24000 + 9);
  loop.project.references[0].loop_end = 0.5 + 64.0 / 48000.0;
  loop.sync();
  EXPECT_FALSE(loop.shared.installed->section.has_value());

  // Times far outside the file (a hand-edited project) land on its bounds: the section runs
  // to the file's end, and a huge offset plays silence far past the end (or before the
  // start), never a frame that wrapped round.
  loop.project.references[0].loop_end = 1e20;
  loop.sync();
  ASSERT_TRUE(loop.shared.installed->section.has_value());
  EXPECT_EQ(loop.shared.installed->section->first, 24000u);
  EXPECT_EQ(loop.shared.installed->section->second, 48000u);
  loop.project.references[0].loop_enabled = false;
  for (const double offset : {1e20, -1e20}) {
    loop.project.references[0].offset = offset;
    loop.sync();
    const auto heard = loop.block(4800, 0.0f);
    EXPECT_EQ(loop.shared.position.load() > (std::int64_t{1} << 61), offset > 0) << offset;
    EXPECT_LT(std::fabs(heard.back()), 1e-6f) << offset;
  }
}

TEST(ReferenceMonitor, LevelMatchingAndItsLimits) {
  struct Case {
    const char* what;
    float ref_lufs, mix_lufs, trim;
    std::uint8_t mode;
    float gain_db;
  };
  const Case cases[] = {
      {"integrated: the reference 6 dB louder is turned down", -8.0f, -14.0f, 0.0f, 1, -6.0f},
      {"trim on top", -8.0f, -14.0f, 2.0f, 1, -4.0f},
      {"never above +24 dB", -60.0f, -6.0f, 12.0f, 1, 24.0f},
      {"never below -36 dB", -1.0f, -45.0f, -12.0f, 1, -36.0f},
      {"a silent reference leaves the gain", -120.0f, -14.0f, 0.0f, 1, 0.0f},
      {"off plays it as mastered", -8.0f, -14.0f, 0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.add(std::vector<float>(48000, 0.1f), {}, c.ref_lufs);
    rig.shared.mix_lufs.store(c.mix_lufs);
    rig.shared.trim_db.store(c.trim);
    rig.shared.match_mode.store(c.mode);
    rig.shared.listening.store(true);
    for (int i = 0; i < 40; ++i) rig.block(256, 0.0f);
    EXPECT_NEAR(rig.shared.reference_gain_db.load(), c.gain_db, 0.05f);
  }
}

TEST(ReferenceMonitor, MetersRunWhilePlayingAndBlocksDoNotAllocate) {
  Rig rig;
  const auto noise = reftest::pink(2.0);
  rig.add(noise, noise);
  rig.shared.mix_lufs.store(NAN);
  const auto mix = reftest::pink(2.0, 9);
  std::size_t allocations = 0;
  for (std::size_t at = 0; at + 512 <= mix.size(); at += 512) {
    std::vector<float> l(mix.begin() + static_cast<std::ptrdiff_t>(at),
                         mix.begin() + static_cast<std::ptrdiff_t>(at + 512));
    std::vector<float> r(l);
    test::AllocScope scope;
    rig.rt.process(rig.shared, static_cast<std::int64_t>(at), true, l, r, k_rate);
    allocations += scope.count();
  }
  EXPECT_EQ(allocations, 0u);
  const nlohmann::json j = reference::monitor_json(rig.shared, 48000);
  // Pink noise at about -20 dBFS RMS in both channels.
  ASSERT_TRUE(j["mix_short_term_lufs"].is_number());
  EXPECT_NEAR(j["mix_short_term_lufs"].get<double>(), j["reference_short_term_lufs"].get<double>(), 0.5);
  EXPECT_EQ(
      j["mix_lufs_source"],
      "live estimate while playing (reference_compare or reference_ab measure=true measures it exactly)");
  EXPECT_EQ(j["listening"], "mix");
  EXPECT_EQ(j["match"], "integrated");
  EXPECT_EQ(j["reference"], "ref_aaaaaa");
  EXPECT_TRUE(j["mix_lufs"].is_null());
  // Stopped, the meters hold and the position reads none.
  const float held = rig.shared.mix_short_term.load();
  rig.block(4800, 0.0f, false);
  EXPECT_EQ(rig.shared.mix_short_term.load(), held);
  EXPECT_TRUE(reference::monitor_json(rig.shared, 48000)["reference_position"].is_null());
}

TEST(ReferenceMonitor, SyncFollowsTheProjectsReferences) {
  Rig rig;
  rig.add(std::vector<float>(48000, 0.1f), {});
  ASSERT_TRUE(rig.shared.installed != nullptr);
  const auto* first = rig.shared.installed.get();
  rig.sync();
  EXPECT_EQ(rig.shared.installed.get(), first);  // the same player stays
  rig.shared.listening.store(true);
  rig.project.references.clear();
  rig.sync();
  EXPECT_TRUE(rig.shared.installed == nullptr);
  EXPECT_FALSE(rig.shared.listening.load());
  EXPECT_FALSE(rig.shared.selected.has_value());
  EXPECT_EQ(rig.shared.retired.size(), 1u);
}

}  // namespace
