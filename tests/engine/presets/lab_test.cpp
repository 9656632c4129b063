// Probe signals, renders through a lab instance, hearing, and the check of whether presets of
// one kind reach a plugin.
#include "engine/presets/lab.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/presets/signals.h"
#include "tests/engine/presets/fake_lab.h"

namespace {

namespace signals = presets::signals;
namespace lab = presets::lab;

TEST(ProbeSignals, LengthsEventsAndSilence) {
  const std::vector<signals::Probe> inst = signals::instrument_probes(48000);
  ASSERT_EQ(inst.size(), 3U);
  EXPECT_EQ(inst[0].length, 67200U);
  EXPECT_EQ(inst[0].notes[1].at, 44160U);
  ASSERT_EQ(inst[1].notes.size(), 8U);
  EXPECT_EQ(inst[1].notes[3].key, 67);
  EXPECT_EQ(inst[1].notes[4].velocity, 0);
  EXPECT_EQ(signals::instrument_probes(44100)[0].length, 61739U);
  EXPECT_EQ(signals::verify_probe_instrument(48000).length, 43200U);

  const auto drums = signals::drum_loop(48000, 1.0);
  EXPECT_EQ(drums, signals::drum_loop(48000, 1.0));
  ASSERT_EQ(drums.first.size(), 48000U);
  for (std::size_t i = 16800; i < 24000; ++i) ASSERT_EQ(drums.first[i], 0.0F) << i;
  EXPECT_FLOAT_EQ(drums.second[36000 + 10] / drums.first[36000 + 10], 1.6F / 0.39999998F);  // a hi-hat alone
  const auto voice = signals::voice_phrase(48000, 1.5);
  EXPECT_EQ(voice.first, voice.second);
  for (std::size_t i : {0, 2399, 19200, 21599}) EXPECT_EQ(voice.first[i], 0.0F) << i;
  EXPECT_NE(voice.first[2500], 0.0F);
  const std::vector<signals::Probe> fx = signals::effect_probes(48000);
  EXPECT_EQ(fx[0].length, 76800U);
  EXPECT_EQ(fx[1].length, 96000U);
  EXPECT_EQ(fx[0].audio->first.back(), 0.0F);
}

TEST(LabHearing, RenderHearAndPrint) {
  fake_lab::ToyPlugin synth(true);
  auto out = lab::render(synth, signals::verify_probe_instrument(48000));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->first[100], 0.0F);    // before the note at 20 ms
  EXPECT_NE(out->first[20000], 0.0F);  // while it is held
  auto heard = lab::hear(synth, 48000);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_GT(heard->pitched, 0.9F);
  EXPECT_LT(heard->brightness, 0.32F);
  EXPECT_NEAR(heard->tail_s, 0.0F, 0.01F);

  // An effect that passes its input adds no movement and no grit.
  fake_lab::ToyPlugin pass(false);
  pass.level_ = 1.0F;
  auto passed = lab::hear(pass, 48000);
  ASSERT_TRUE(passed);
  EXPECT_FLOAT_EQ(passed->movement, 0.0F);
  EXPECT_FLOAT_EQ(passed->noisiness, 0.0F);

  synth.nan_output = true;
  EXPECT_EQ(lab::render(synth, signals::verify_probe_instrument(48000)).error(),
            "the plugin produced invalid samples");
  synth.nan_output = false;
  // Trouble is asked every 16384 frames, so a shorter probe never sees it.
  synth.trouble_text = "it opened a window by itself, most likely a licence or activation prompt";
  signals::Probe shorter;
  shorter.length = 16000;
  EXPECT_TRUE(lab::render(synth, shorter));
  EXPECT_EQ(lab::render(synth, signals::verify_probe_instrument(48000)).error(), *synth.trouble_text);
}

TEST(LabHearing, SettleMaximumFromTheEnvironment) {
  const std::pair<const char*, long> cases[] = {
      {"+250", 250}, {"250ms", 3000},
      {"-5", 3000},  {"+", 3000},
      {"", 3000},    {"99999999999999999999", 3000},
      {"0", 0},      {"18446744073709551615", std::chrono::milliseconds::max().count()}};
  for (const auto& [text, ms] : cases) {
    ::setenv("TEMBRIX_PRESET_SETTLE_MS", text, 1);
    EXPECT_EQ(presets::settle_max().count(), ms) << text;
  }
  ::unsetenv("TEMBRIX_PRESET_SETTLE_MS");
  EXPECT_EQ(presets::settle_max().count(), 3000);

  // The longest maximum still waits for a load that shows late.
  int reads = 0;
  const std::vector<float> after =
      presets::settle([&reads] { return std::vector<float>{++reads < 3 ? 0.0F : 1.0F}; }, {0.0F},
                      std::chrono::milliseconds::max());
  EXPECT_EQ(after, std::vector<float>{1.0F});

  // Values that keep moving end the wait once more than the maximum has passed, even by less
  // than a millisecond: the first 60 ms step past a 60 ms maximum is the last.
  int moving = 0;
  presets::settle([&moving] { return std::vector<float>{static_cast<float>(++moving)}; }, {0.0F},
                  std::chrono::milliseconds(60));
  EXPECT_EQ(moving, 2);
}

TEST(LabHearing, CheckingWhetherPresetsReachThePlugin) {
  ::setenv("TEMBRIX_PRESET_SETTLE_MS", "0", 1);
  fake_lab::ToyPlugin synth(true);
  auto none = lab::check_preset(synth, {}, false, 48000);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->detail, "nothing to try");
  EXPECT_FALSE(none->ok);

  // A program the plugin refuses, then parameters it keeps as they are, then a louder state:
  // the state decides, and the plugin ends as it began.
  const std::vector<lab::Trial> trials = {
      {"Init", lab::Trial::Program{3}},
      {"Same", std::vector<float>{128.0F / 255.0F}},
      {"Loud", std::vector<std::uint8_t>{255}},
      {"Never", std::vector<std::uint8_t>{1}},
  };
  auto verdict = lab::check_preset(synth, trials, false, 48000);
  ASSERT_TRUE(verdict) << verdict.error();
  EXPECT_TRUE(verdict->ok);
  EXPECT_EQ(verdict->tried, "Loud");
  EXPECT_EQ(verdict->params_changed, 1U);
  EXPECT_EQ(verdict->detail.rfind("'Loud' changed 1 parameters and the sound by", 0), 0U) << verdict->detail;
  EXPECT_FLOAT_EQ(synth.level_, 128.0F / 255.0F);

  auto failed = lab::check_preset(synth, {trials[0], trials[1]}, false, 48000);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->detail, "'Same' left every parameter where it was");
  auto refused = lab::check_preset(synth, {trials[0]}, false, 48000);
  EXPECT_EQ(refused->detail, "'Init': no programs");

  synth.trouble_text = "it crashed: its process ended";
  EXPECT_EQ(lab::check_preset(synth, {trials[1]}, false, 48000).error(), "it crashed: its process ended");
  ::unsetenv("TEMBRIX_PRESET_SETTLE_MS");
}

}  // namespace
