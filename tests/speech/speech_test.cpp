// Speech recognised on this computer: recordings spoken by espeak-ng are heard as roughly the
// words that were said (compared by word overlap, as synthetic voices are not read exactly),
// silence as nothing, and a file that is not audio as an error.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "engine/media/load.h"
#include "engine/media/wav_writer.h"
#include "engine/speech/recognizer.h"
#include "tests/platform/test_env.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// The share of the said words that were heard.
double overlap(const std::string& said, const std::string& heard) {
  const auto a = words_of(said), b = words_of(heard);
  std::size_t both = 0;
  for (const auto& w : a) both += b.count(w);
  return a.empty() ? 0 : static_cast<double>(both) / static_cast<double>(a.size());
}

struct Speech : ::testing::Test {
  platform_test::TempDir dir{"speech-test"};
  void SetUp() override {
    if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  }
  fs::path spoken(const std::string& name, const std::string& words) {
    if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) return {};
    const fs::path wav = dir / (name + ".wav");
    // The Klatt voice of espeak-ng is the one the recogniser's model hears best.
    const std::string cmd = "espeak-ng -v en-us+klatt -s 120 -w '" + wav.string() + "' '" + words + "'";
    return std::system(cmd.c_str()) == 0 ? wav : fs::path();
  }
};

TEST_F(Speech, SpokenRequestsAreHeard) {
  const char* cases[] = {"set the volume to minus six", "turn it down a little", "add reverb to the vocal"};
  for (const std::string said : cases) {
    const fs::path wav = spoken("said", said);
    if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
    auto heard = speech::recognise_file(wav);
    ASSERT_TRUE(heard) << heard.error();
    EXPECT_GE(overlap(said, *heard), 0.4) << said << " was heard as: " << *heard;
  }
}

TEST_F(Speech, SilenceIsNothingAndJunkIsAnError) {
  const std::vector<float> quiet(16000, 0.0f);
  const std::span<const float> chans[] = {quiet};
  const fs::path silence = dir / "silence.wav";
  ASSERT_TRUE(assets::write_wav(silence, chans, 16, 16000).ok());
  auto heard = speech::recognise_file(silence);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(*heard, "");

  const fs::path junk = dir / "junk.wav";
  std::ofstream(junk) << "not audio";
  EXPECT_FALSE(speech::recognise_file(junk));
}

TEST_F(Speech, AListenerHearsSamplesAsTheyArrive) {
  const fs::path wav = spoken("stream", "set the volume to minus six");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
  auto loaded = assets::load(wav, speech::k_sample_rate);
  ASSERT_TRUE(loaded) << loaded.error();
  const std::vector<float> mono = loaded->audio->mono(0, loaded->audio->frames());
  auto listener = speech::Listener::start();
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_EQ((*listener)->partial(), "");
  for (std::size_t at = 0; at < mono.size(); at += 1024)
    (*listener)->feed(
        std::span<const float>(mono).subspan(at, std::min<std::size_t>(1024, mono.size() - at)));
  EXPECT_FALSE((*listener)->partial().empty());
  const std::string heard = (*listener)->finish();
  EXPECT_GE(overlap("set the volume to minus six", heard), 0.4) << heard;
  EXPECT_EQ((*listener)->finish(), "");  // done after the end
}

}  // namespace
