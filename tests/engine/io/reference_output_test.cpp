// The reference A/B monitor at the live output: the reference replaces the finished master
// block with a clickless crossfade, in time with the transport, and an offline render never
// hears it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graph/audio_source.h"
#include "engine/io/output_state.h"
#include "tests/engine/io/fixture.h"

namespace iotest {
namespace {

TEST(ReferenceOutput, SwitchingToTheReferenceIsASmoothCrossfadeAtTheOutput) {
  auto engine = make_engine();
  io::Shared& sh = engine->shared();
  auto audio = std::make_shared<graph::AudioSource>();
  audio->sample_rate = 48000;
  audio->channels = {std::vector<float>(48000 * 4, 0.5f), std::vector<float>(48000 * 4, -0.25f)};
  engine->put_audio("ast_ref", audio);
  edit_project(*engine, [](model::Project& p) {
    reference::Reference r;
    r.id = "ref_aaaaaa";
    r.name = "Ref";
    r.asset = "ast_ref";
    p.references.push_back(r);
  });
  ASSERT_EQ(engine->reference_monitor()["reference"], "ref_aaaaaa");
  sh.monitor.match_mode.store(0);
  sh.playing = true;

  auto out = io::OutputState::create(engine->shared_ptr(), 2);
  std::vector<float> buf(2 * 4800);
  out->fill(buf.data(), buf.size());
  EXPECT_EQ(peak(buf), 0.0f);  // the mix (silence) while the mix is heard

  sh.monitor.listening.store(true);
  std::vector<float> heard;
  for (int i = 0; i < 8; ++i) {
    std::vector<float> b(2 * 128);
    out->fill(b.data(), b.size());
    heard.insert(heard.end(), b.begin(), b.end());
  }
  const float limit = 0.5f * 1.5f / 576.0f * 1.01f;  // the steepest step of a 12 ms smoothstep
  for (std::size_t f = 1; f < heard.size() / 2; ++f)
    ASSERT_LE(std::fabs(heard[2 * f] - heard[2 * f - 2]), limit) << f;
  EXPECT_NEAR(heard[2 * 700], 0.5f, 1e-4f);
  EXPECT_NEAR(heard[2 * 700 + 1], -0.25f, 1e-4f);
  EXPECT_NEAR(engine->reference_monitor()["reference_position"].get<double>(), (4800 + 1024 - 1) / 48000.0,
              0.01);

  // The render of the mix never goes through the monitor.
  auto bounce = engine->bounce(std::nullopt, 0.0, 0.1);
  ASSERT_TRUE(bounce.ok());
  for (float v : bounce->left) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace iotest
