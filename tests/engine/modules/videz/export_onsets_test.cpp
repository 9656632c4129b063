// Videz's arpeggiator heard from outside: a chord in a MIDI clip, the mix exported as a float
// WAV, the WAV decoded again, and the notes' onsets and pitches checked on the tempo grid.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/media/decode.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/dsp/videz/player.h"
#include "tests/support/command_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

using test_support::ok;

TEST(VidezExport, ArpeggiatorOnsetsAndOrderOnTheTempoGrid) {
  test_support::TempDir dir("videz-export");
  auto engine = setup::new_engine(48000);
  const std::string id = ok(*engine, "track_add", {{"kind", "instrument"}, {"name", "Arp"}})["id"];
  (void)ok(*engine, "videz_patch",
           {{"track", id},
            {"params",
             {{"arp_on", 1},
              {"arp_rate", "1/16"},
              {"arp_gate", 0.5},
              {"aenv_attack_ms", 0},
              {"aenv_release_ms", 3},
              {"osc1_wave", "triangle"},
              {"mix_osc2", 0},
              {"mod1_amount", 0},
              {"cutoff", 8000},
              {"env_amount", 0},
              {"age", 0}}}});
  json notes = json::array();
  for (int pitch : {67, 60, 64})
    notes.push_back({{"pitch", pitch}, {"start", 0}, {"length", 4}, {"velocity", 100}});
  (void)ok(*engine, "midi_clip_create", {{"track", id}, {"start", 0}, {"length", 2}, {"notes", notes}});
  const std::string path = (dir / "arp.wav").string();
  (void)ok(*engine, "export_mix",
           {{"path", path}, {"start", 0}, {"end", 1}, {"bit_depth", 32}, {"tail", "none"}});
  auto decoded = media::decode(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const std::vector<float>& x = decoded.value().channels[0];
  ASSERT_GE(x.size(), 47000u);
  // Onsets: the first sample above -40 dBFS after 300 quiet samples.
  std::vector<std::size_t> onsets;
  std::size_t quiet = 300;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > 0.01f) {
      if (quiet >= 300) onsets.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  ASSERT_GE(onsets.size(), 6u);
  // 1/16 at 120 BPM is 6000 samples; up order over C4 E4 G4.
  const double expected_hz[3] = {261.63, 329.63, 392.0};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(double(onsets[k]), 6000.0 * double(k), 60) << k;
    EXPECT_NEAR(videz_test::frequency(x, onsets[k] + 200, onsets[k] + 2800), expected_hz[k % 3], 4) << k;
  }
}

}  // namespace
