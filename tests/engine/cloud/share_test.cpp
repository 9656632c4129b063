/*
 * Checks which file names can be shared, how the newest bounce is found, how samples become
 * waveform bars, and the share itself, which asks the server about the blobs and then posts a
 * link. In the fixture the upload route reports that no blob is needed, and the links route
 * refuses as many posts as its counter says. The share test reuses one request and changes a few
 * fields between steps, so a later step depends on the earlier ones.
 */
#include "engine/cloud/share.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/cloud/sigv4.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
namespace tc = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;

TEST(ShareHelpers, TellShareableFiles) {
  // The ending is matched without regard to case, after the last dot, and a trailing slash on the
  // path does no harm.
  for (const char* yes : {"mix.WAV", "a.b.flac", "take.AIFF", "bounces/mix.wav/", "x.ogg", "x.m4a"})
    EXPECT_TRUE(tc::shareable(yes)) << yes;
  // A name that is nothing but ".wav" has no ending, just as a leading dot marks a hidden file.
  for (const char* no : {".wav", "mix.", "mix", "mix.wave", "mix.mp4", "bounces/..", "/"})
    EXPECT_FALSE(tc::shareable(no)) << no;
}

TEST(ShareHelpers, FindsTheNewestBounceTwoLevelsDown) {
  platform_test::TempDir dir("cloud-share");
  EXPECT_EQ(tc::newest_bounce(dir.path()), std::nullopt);
  const auto b = dir / "bounces";
  std::filesystem::create_directories(b / "old" / "older");
  // The decoys would win on time if they counted: the .part file keeps its fresh write time, and
  // d.wav gets the latest set time but lies one folder too deep.
  for (const char* f :
       {"a.wav", "b.wav", "._mix.wav", "mix.wav.part", "old/c.wav", "old/older/d.wav", "notes.txt"})
    platform_test::write_file(b / f, "x");
  // The two times differ only in their nanoseconds, so they tie. Directory order is not fixed, so
  // either name is accepted.
  platform_test::set_mtime(b / "a.wav", 1000, 200000000);
  platform_test::set_mtime(b / "b.wav", 1000, 900000000);
  platform_test::set_mtime(b / "._mix.wav", 5000);
  platform_test::set_mtime(b / "notes.txt", 5000);
  platform_test::set_mtime(b / "old/c.wav", 900);
  platform_test::set_mtime(b / "old/older/d.wav", 9000);
  const auto first = tc::newest_bounce(dir.path());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->filename() == "a.wav" || first->filename() == "b.wav")
      << *first;  // equal seconds: the first listed
  platform_test::set_mtime(b / "old/c.wav", 2000);
  EXPECT_EQ(tc::newest_bounce(dir.path()), b / "old/c.wav");
}

TEST(ShareHelpers, ReducesAudioToAWaveform) {
  const std::vector<float> ramp = [] {
    std::vector<float> v(1000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) / 1000.0f;
    return v;
  }();
  const auto six = tc::peaks(ramp, {}, 600);
  ASSERT_EQ(six.size(), 600u);
  // Bar 599 starts at frame 599 * 1000 / 600 = 998. That frame gives 254.49, so 254, while the
  // louder frame 999 would give 255.
  EXPECT_EQ(six[599], static_cast<uint8_t>(std::lround(998 / 1000.0 * 255)));  // the first frame of its range
  EXPECT_EQ(tc::peaks(ramp, {}, 2000).size(), 1000u);
  EXPECT_TRUE(tc::peaks(ramp, {}, 0).empty());
  EXPECT_TRUE(tc::peaks({}, {}, 10).empty());
  // 0.5 * 255 is 127.5, which rounds to 128.
  EXPECT_EQ(tc::peaks({0.5f}, {}, 1), std::vector<uint8_t>{128});  // quiet files are not raised
  EXPECT_EQ(tc::peaks({1.0f}, {0.0f, 2.0f}, 2), (std::vector<uint8_t>{128, 255}));
  // NaN beside 0.25 counts for nothing, leaving 63.75, so 64. The infinities below leave their bar
  // at 0 and do not change the scale of the next.
  EXPECT_EQ(tc::peaks({std::nanf("")}, {0.25f}, 1), std::vector<uint8_t>{64});
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(tc::peaks({inf, 0.0f, 0.5f, 0.0f, 0.0f}, {-inf}, 2), (std::vector<uint8_t>{0, 128}));
}

struct ShareFixture : CloudFixture {
  tc::Progress progress;
  int links_409 = 0;
  void SetUp() override {
    CloudFixture::SetUp();
    // An empty need list says the cloud has the blobs, so the share goes straight on to the link.
    answer("/v1/cloud/upload", 200, R"({"need":[]})");
    fake.post("/v1/cloud/links", [this](const httplib::Request&, httplib::Response& res) {
      // The counter keeps falling below zero on accepted posts, so a test sets it afresh before
      // each run that should be refused.
      if (links_409-- > 0) {
        res.status = 409;
        res.set_content(R"({"message":"Upload the file first."})", "application/json");
        return;
      }
      res.set_content(R"({"id":"L1","url":"https://share/L1"})", "application/json");
    });
  }
  tc::Client client() {
    return tc::Client(fake.base(), [](bool) -> ta::Sent<std::string> { return std::string("tok"); });
  }
};

TEST_F(ShareFixture, SharesAFileByLink) {
  platform_test::write_file(dir / "mix.wav", "MIX");
  platform_test::write_file(dir / "copy.mp3", "MIX");
  // The title and sender are trimmed. The project id with a capital letter is left out of the link
  // without an error, while the lower-case one further down is sent.
  tc::ShareRequest req{"  My mix ",      dir / "mix.wav",         {0, 255}, std::string(" me "),
                       dir / "copy.mp3", std::string("Abc12345"), 12.5,     true};
  auto got = tc::share(client(), req, progress);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ((*got)["id"], "L1");
  const std::string sha = ta::sha256_hex("MIX");
  EXPECT_EQ(json::parse(fake.seen("/v1/cloud/upload").at(0).body)["files"].size(),
            1u);  // equal contents: one blob
  EXPECT_EQ(json::parse(fake.seen("/v1/cloud/links").at(0).body),
            json({{"by", "me"},
                  {"download", true},
                  {"file", {{"name", "mix.wav"}, {"sha", sha}, {"size", 3}}},
                  {"peaks", {0, 255}},
                  {"seconds", 12.5},
                  {"stream", {{"sha", sha}, {"size", 3}}},
                  {"title", "My mix"}}));

  req.project = "abc12345";
  req.stream.reset();
  req.seconds = std::nan("");
  // One 409 makes the share upload and post once more: one upload from the first share plus two
  // here gives three. With two refusals the second is returned.
  links_409 = 1;
  ASSERT_TRUE(tc::share(client(), req, progress).ok());
  const json second = json::parse(fake.seen("/v1/cloud/links").back().body);
  EXPECT_EQ(second["project"], "abc12345");
  EXPECT_TRUE(second["seconds"].is_null());
  EXPECT_EQ(fake.seen("/v1/cloud/upload").size(), 3u);  // one more upload pass after the 409
  links_409 = 2;
  EXPECT_EQ(tc::share(client(), req, progress).error(),
            (ta::SendError{"Upload the file first.", 409, false}));

  { std::ofstream big(dir / "big.wav"); }
  // Grows the empty file to one byte over the limit without writing 5 GB.
  std::filesystem::resize_file(dir / "big.wav", tc::k_max_backup_file + 1);
  req.file = dir / "big.wav";
  const auto before = fake.seen().size();
  EXPECT_EQ(tc::share(client(), req, progress).error().message,
            "That file is over 5 GB, which is more than a share link can carry.");
  EXPECT_EQ(fake.seen().size(), before);
}

}  // namespace
