// audio_reverse and audio_denoise through Engine::command: the clip plays new rendered audio,
// keeps its first source for clip_revert, and every refusal leaves the project alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/signals.h"

namespace {

using clip_audio_test::Channels;
using clip_audio_test::ClipAudio;
using clip_audio_test::Json;
using clip_audio_test::with_clip;
using test_support::k_rate;

// Sample i is i / n, rising from 0 to just under 1. No two samples are equal at the lengths used
// here, so a window that is off by one frame or not turned round cannot compare equal.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(i) / static_cast<float>(n);
  return out;
}

// Mean power over [from_s, to_s) in decibels: 10 · log10 of the mean square, which equals 20 ·
// log10 of the RMS. The span must be non-empty and lie inside x, as nothing here checks it; pure
// silence gives minus infinity.
double rms_db(const std::vector<float>& x, double from_s, double to_s) {
  const auto a = static_cast<std::size_t>(from_s * k_rate);
  const auto b = static_cast<std::size_t>(to_s * k_rate);
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += double(x[i]) * x[i];
  return 10 * std::log10(sum / double(b - a));
}

struct ReverseDenoise : ClipAudio {
  // Steady hiss over 3 s with a 1 kHz tone from 1 s to 2 s, in both channels.
  void place_hiss_and_tone() {
    std::vector<float> x = test_signals::noise(std::size_t(3 * k_rate), 0.02, 7);
    const std::vector<float> tone = test_signals::sine(1000, k_rate, 1.0, 0.3);
    // Index k_rate is the frame at 1 s, so the first second stays hiss alone and can be measured
    // without the tone.
    for (std::size_t i = 0; i < tone.size(); ++i) x[std::size_t(k_rate) + i] += tone[i];
    // Both channels get the same samples, which lets a test demand identical output from the two.
    place("clip_hiss", "ast_hiss", {x, x});
  }
};

TEST_F(ReverseDenoise, ReverseTurnsTheAudibleWindowAroundSampleExact) {
  const std::vector<float> left = ramp(48000);
  std::vector<float> right = left;
  // The right channel is the left negated, so swapped or mixed channels fail the sample
  // comparison.
  for (float& v : right) v = -v;
  // Start 4 s, offset 0.25 s, length 0.5 s: the clip skips 12000 frames of the ramp and plays the
  // next 24000.
  place("clip_r", "ast_ramp", {left, right}, 4.0, 0.25, 0.5);

  const Json r = changes("audio_reverse", {{"clip", "clip_r"}});
  EXPECT_EQ(r, (Json{{"ok", true}}));
  const model::Clip once = clip("clip_r");
  ASSERT_TRUE(once.asset);
  EXPECT_NE(*once.asset, "ast_ramp");
  // The rendered asset is played from its first frame. Keeping the old 0.25 s offset would skip
  // half of the reversed window.
  EXPECT_EQ(once.offset, 0.0);
  EXPECT_EQ(once.start, 4.0);
  EXPECT_EQ(once.length, 0.5);
  EXPECT_EQ(once.original_asset, "ast_ramp");
  EXPECT_EQ(once.original_offset, 0.25);
  const Channels played = heard("clip_r");
  ASSERT_EQ(played.size(), 2u);
  ASSERT_EQ(played[0].size(), 24000u);
  // The window is frames 12000 … 35999: the reversed clip starts with its last frame.
  for (std::size_t i = 0; i < 24000; ++i) {
    // i = 0 pairs with source frame 35999 and i = 23999 with frame 12000. ASSERT stops at the
    // first mismatch instead of printing thousands.
    ASSERT_EQ(played[0][i], left[35999 - i]) << i;
    ASSERT_EQ(played[1][i], right[35999 - i]) << i;
  }
  {
    // The asset reference points into the live project, so it is used only while the lock is held;
    // the braces release the lock before the next command runs.
    auto state = engine->lock_state();
    const model::Asset& asset = state->project.assets.at(*once.asset);
    EXPECT_EQ(asset.name, "Take reversed");
    EXPECT_TRUE(std::filesystem::exists(asset.path));
    EXPECT_EQ(std::filesystem::path(asset.path).parent_path(), dir.path() / "audio");
  }

  // Twice round gives the first window again, as a third asset; the first source is kept.
  changes("audio_reverse", {{"clip", "clip_r"}});
  const model::Clip twice = clip("clip_r");
  EXPECT_NE(twice.asset, once.asset);
  EXPECT_NE(twice.asset, "ast_ramp");
  // The second reversal must not record the first one's asset as the original, or clip_revert
  // would only step back to the reversed audio.
  EXPECT_EQ(twice.original_asset, "ast_ramp");
  EXPECT_EQ(twice.original_offset, 0.25);
  const Channels again = heard("clip_r");
  EXPECT_EQ(again[0], std::vector<float>(left.begin() + 12000, left.begin() + 36000));

  // One clip_revert goes back to the source window.
  changes("clip_revert", {{"clip", "clip_r"}});
  const model::Clip back = clip("clip_r");
  EXPECT_EQ(back.asset, "ast_ramp");
  EXPECT_EQ(back.offset, 0.25);
  EXPECT_FALSE(back.original_asset);
}

TEST_F(ReverseDenoise, ATakeGroupIsFlattenedFirst) {
  place("clip_a", "ast_a", {ramp(24000)}, 1.0);
  place("clip_b", "ast_b", {std::vector<float>(24000, 0.25f)}, 1.0);
  const Json group = ok("takes_from_clips", {{"clips", {"clip_a", "clip_b"}}});
  const std::string id = group["clip"].get<std::string>();
  // The comp has to be captured before the reversal, because afterwards the clip plays the
  // reversed audio. It is the reference for both the kept original and the backwards result.
  const Channels comp = heard(id);
  changes("audio_reverse", {{"clip", id}});
  const model::Clip c = clip(id);
  ASSERT_TRUE(c.takes);
  EXPECT_TRUE(c.takes->flat_at);
  // What it had before is the flattened comp, so clip_revert gives back what was heard.
  ASSERT_TRUE(c.original_asset);
  EXPECT_EQ(asset_audio(*c.original_asset), comp);
  std::vector<float> backwards = comp[0];
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(heard(id)[0], backwards);
}

TEST_F(ReverseDenoise, DenoiseLowersTheHissAndKeepsTheTone) {
  place_hiss_and_tone();
  const Channels before = heard("clip_hiss");
  const Json r = changes("audio_denoise", {{"clip", "clip_hiss"}});
  EXPECT_EQ(r["undo_with"], "clip_revert");
  const double reduced = r["noise_floor_reduced_db"].get<double>();
  EXPECT_GT(reduced, 6.0);
  // The reported figure is already rounded to two decimals, so rounding it again must change
  // nothing: 7.24 stays 7.24.
  EXPECT_EQ(reduced, std::round(reduced * 100) / 100);
  // The two keys read above are the whole answer.
  EXPECT_EQ(r.size(), 2u);

  const model::Clip c = clip("clip_hiss");
  EXPECT_EQ(c.original_asset, "ast_hiss");
  EXPECT_EQ(engine->project().assets.at(*c.asset).name, "Take denoised");
  const Channels after = heard("clip_hiss");
  ASSERT_EQ(after.size(), 2u);
  ASSERT_EQ(after[0].size(), before[0].size());
  EXPECT_EQ(after[0], after[1]);
  // Hiss alone drops by about the reported amount; the tone stays within a decibel.
  EXPECT_LT(rms_db(after[0], 0.2, 0.8), rms_db(before[0], 0.2, 0.8) - 6.0);
  // The measured span keeps 0.2 s away from the tone's start and end, so the edges do not count.
  EXPECT_NEAR(rms_db(after[0], 1.2, 1.8), rms_db(before[0], 1.2, 1.8), 1.0);

  changes("clip_revert", {{"clip", "clip_hiss"}});
  EXPECT_EQ(heard("clip_hiss"), before);
}

TEST_F(ReverseDenoise, DenoiseAmountIsClampedNotEchoed) {
  place_hiss_and_tone();
  // The undo puts the untouched hiss back after each run. Without it the next amount would work on
  // audio that is already denoised, and the answers could not be compared.
  const auto reduction = [&](Json amount) {
    Json r = ok("audio_denoise", {{"clip", "clip_hiss"}, {"amount", amount}});
    undo();
    return r;
  };
  const Json top = reduction(1);
  EXPECT_EQ(reduction(5), top);
  // 1e40 is finite as a double but too large for a float, so it has to end at the upper limit like
  // 5 does, not as infinity or an error.
  EXPECT_EQ(reduction(1e40), top);  // past the float range
  EXPECT_EQ(reduction(-1), reduction(0));
  EXPECT_EQ(reduction(-1e40), reduction(0));
  // An amount that is not a number is not refused; it gives the same answer as 0.5.
  EXPECT_EQ(reduction("loud"), reduction(0.5));
  EXPECT_GT(top["noise_floor_reduced_db"].get<double>(),
            reduction(0)["noise_floor_reduced_db"].get<double>());
}

TEST_F(ReverseDenoise, Refusals) {
  place("clip_short", "ast_short", {test_signals::noise(4000, 0.1)});
  place("clip_zero", "ast_zero", {std::vector<float>(48000, 0.0f)});
  place("clip_gone", "ast_gone", {std::vector<float>(100, 0.1f)});
  // This clip names an asset that was never loaded, while clip_bare below names none at all. The
  // two cases have different error texts.
  with_clip(*engine, "clip_gone", [](model::Clip& c) { c.asset = "ast_never_loaded"; });
  place("clip_bare", "ast_bare", {std::vector<float>(100, 0.1f)});
  with_clip(*engine, "clip_bare", [](model::Clip& c) { c.asset.reset(); });
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const std::string no_noise = "clip is too short or has no measurable steady noise to remove";
  // A clip argument of the wrong type counts as missing, while a string that matches no clip is
  // quoted back in the error. The MIDI clip is not placed in this test; it comes with the fixture.
  const Case cases[] = {
      {"audio_reverse", Json::object(), "missing 'clip'"},
      {"audio_reverse", {{"clip", 3}}, "missing 'clip'"},
      {"audio_reverse", {{"clip", "nope"}}, "no clip 'nope'"},
      {"audio_reverse", {{"clip", "clip_midi"}}, "that is a MIDI clip; this needs an audio clip"},
      {"audio_reverse", {{"clip", "clip_bare"}}, "clip has no audio"},
      {"audio_reverse", {{"clip", "clip_gone"}}, "audio for this clip is not loaded"},
      {"audio_denoise", Json::object(), "missing 'clip'"},
      {"audio_denoise", {{"clip", "nope"}}, "no clip 'nope'"},
      {"audio_denoise", {{"clip", "clip_midi"}}, "that is a MIDI clip; this needs an audio clip"},
      {"audio_denoise", {{"clip", "clip_bare"}}, "clip has no audio"},
      {"audio_denoise", {{"clip", "clip_gone"}}, "audio for this clip is not loaded"},
      {"audio_denoise", {{"clip", "clip_short"}}, no_noise},
      {"audio_denoise", {{"clip", "clip_zero"}, {"amount", 1}}, no_noise},
  };
  for (const Case& c : cases) fails(c.command, c.args, c.error);
}

}  // namespace
