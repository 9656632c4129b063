// The real captures in the shared data folder: each loads or is refused with its reason, and
// each that loads plays the test signal at a sane level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/media/decode.h"
#include "engine/nam/capture.h"
#include "engine/nam/net.h"
#include "tests/engine/dsp/tonecast/nam_fixture.h"

namespace {

namespace fs = std::filesystem;
using tonecast::nam::Capture;
using tonecast::nam::Net;

using nam_test::model_folder;
using nam_test::read_text;

std::vector<fs::path> model_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(model_folder(), ec))
    if (e.path().extension() == ".nam") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

using nam_test::ac_level_db;

const std::string k_container =
    "this capture's architecture (SlimmableContainer) is not one Tonecast can play yet";

const std::string k_parametric =
    "this capture takes extra control inputs (a parametric model); Tonecast plays single-input captures";

// What each file gives: empty for a capture that plays, else the refusal.
const std::map<std::string, std::string> k_expected = {
    {"A2.nam", k_container},
    {"lstm.nam", ""},
    {"my_model.nam", ""},
    {"slimmable_container.nam", k_container},
    {"slimmable_wavenet.nam", ""},
    {"ui_ac10.nam", ""},
    {"ui_ampeg.nam", ""},
    {"ui_ampeg_fliptop_a2.nam", k_container},
    {"ui_deluxe.nam", ""},
    {"ui_dumble.nam", ""},
    {"ui_jc.nam", ""},
    {"ui_jcm.nam", ""},
    {"ui_mesa_rectifier_a2.nam", k_container},
    {"wavenet.nam", ""},
    {"wavenet_a1_standard.nam", ""},
    {"wavenet_a2_max.nam", k_parametric},
    {"wavenet_condition_dsp.nam", k_parametric},
};

class NamModels : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = model_files();
    if (files_.empty()) GTEST_SKIP() << "no .nam files in " << model_folder() << " (set TEMBRIX_NAM_DATA)";
  }
  std::vector<fs::path> files_;
};

TEST_F(NamModels, EachLoadsOrIsRefusedWithItsReason) {
  for (const auto& path : files_) {
    const std::string name = path.filename().string();
    const auto capture = Capture::parse(read_text(path), path.string());
    const auto want = k_expected.find(name);
    ASSERT_NE(want, k_expected.end())
        << name << " gives: " << (capture ? std::string("plays") : capture.error());
    EXPECT_EQ(capture ? std::string() : capture.error(), want->second) << name;
  }
}

TEST_F(NamModels, PlayTheTestSignalAtASaneLevel) {
  const auto input = media::decode(model_folder() / "input.wav");
  ASSERT_TRUE(input) << input.error();
  ASSERT_EQ(input->sample_rate, 48000);
  const std::vector<float>& signal = input->channels.front();
  const double in_db = ac_level_db(signal);
  int played = 0;
  for (const auto& path : files_) {
    const auto capture = Capture::parse(read_text(path), path.string());
    if (!capture) continue;
    Net a = Net::build(*capture).value();
    Net b = Net::build(*capture).value();
    const auto out = nam_test::run(*a.network, signal, 64);
    for (const float v : out) ASSERT_TRUE(std::isfinite(v)) << path;
    const double out_db = ac_level_db(out);
    EXPECT_LE(std::abs(out_db - in_db), 24.0) << path.filename() << ": " << out_db << " dB against " << in_db;
    EXPECT_EQ(nam_test::run(*b.network, signal, 64), out) << path.filename();
    ++played;
  }
  EXPECT_GT(played, 0);
}

TEST_F(NamModels, BlockSizeDoesNotChangeTheOutput) {
  const auto input = media::decode(model_folder() / "input.wav");
  ASSERT_TRUE(input) << input.error();
  const std::vector<float> signal(input->channels.front().begin(), input->channels.front().begin() + 24000);
  for (const char* name : {"wavenet_a1_standard.nam", "lstm.nam", "ui_dumble.nam"}) {
    const auto capture = Capture::parse(read_text(model_folder() / name), name);
    ASSERT_TRUE(capture) << name << ": " << capture.error();
    Net net = Net::build(*capture).value();
    const auto whole = nam_test::run(*net.network, signal, 1);
    for (const std::size_t block : {17, 64, 1024}) {
      net.network->restore(*net.settled);
      const auto cut = nam_test::run(*net.network, signal, block);
      for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR(cut[i], whole[i], 1e-6) << name << " " << block << " at " << i;
    }
  }
}

}  // namespace
