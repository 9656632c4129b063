/*
 * Writes the hits found in a known loop as a kit on disk and checks it from both ends: the files
 * and the report, and the sound a Breaker makes when it plays the kit. Stems and hits are computed
 * once for the suite, and each test writes below its own temporary root. The kit is built in a
 * hidden work folder beside its final place, so the failing cases check that no half-made kit
 * shows and that an older one survives. The last tests need no kit: they cover the words for the
 * play modes and scores that JSON cannot hold.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/content/extract/align.h"
#include "engine/content/extract/kit_writer.h"
#include "engine/content/extract/plan.h"
#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/sampler.h"
#include "engine/media/decode.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;
namespace hx = content::extract::hits;
namespace fs = std::filesystem;
using nlohmann::json;

// Finding the hits is the slow part, so it is done once. Tests pass the shared loop and hits on to
// the writer and must leave them as they are; only root is new for each test.
struct KitFromLoop : ::testing::Test {
  static inline extract_test::Loop* loop = nullptr;
  static inline std::vector<hx::Hit>* hits = nullptr;
  static void SetUpTestSuite() {
    loop = new extract_test::Loop(extract_test::make_loop(4));
    hits = new std::vector<hx::Hit>(hx::find_hits(loop->stems, loop->mix));
  }
  static void TearDownTestSuite() {
    delete loop;
    delete hits;
  }
  test_support::TempDir root{"extract-kits"};
};

// What a Breaker playing `dir` renders for one note at full velocity, 0.5 s at 48 kHz.
std::vector<float> play(const fs::path& dir, uint8_t note) {
  dsp::breaker::sampler::Breaker dev;
  dev.prepare(48000, 512);
  dev.set_params({{"level_db", 0.0}});
  dev.set_offline(true);
  dev.set_state(json{{"kit", dir.string()}}.dump());
  std::vector<float> out;
  // Block 0 runs without a note and its output is dropped. The note-on comes at offset 0 of block
  // 1, so the first sample returned is the moment of the stroke. The 46 blocks kept are 23552
  // samples, about 0.49 s, of the left channel.
  for (int b = 0; b < 47; ++b) {
    std::vector<float> l(512), r(512);
    dsp::BlockCtx ctx;
    std::vector<dsp::MidiEvent> ev;
    if (b == 1) ev.push_back({0, {0x90, note, 127}, 3});
    ctx.events = ev;
    dev.process(l, r, ctx);
    if (b >= 1) out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

// Normalised over the shorter of the two: 1 means the same shape at any positive gain, so level
// differences do not matter. Nothing is shifted to find a better match, so a late start lowers the
// result. The tiny constant makes silence give 0 instead of a division by zero.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb + 1e-30);
}

TEST_F(KitFromLoop, WritesANamedKitThatBreakerPlays) {
  auto report = hx::write_kit_as(root.path(), "My Kit!", "Funky Loop", loop->stems, *hits, hx::Plays{});
  ASSERT_TRUE(report) << report.error();
  const fs::path dir = root / "user/my-kit";
  EXPECT_EQ(report->kit, "my-kit");  // the slug, which is also its folder and its id
  EXPECT_EQ(report->dir, dir.string());
  // The work folder must be gone once the kit stands under its final name.
  EXPECT_FALSE(fs::exists(root / "user/.extracting-my-kit"));
  std::vector<std::string> pads;
  for (const auto& p : report->pads) pads.push_back(std::to_string(p.note) + " " + p.name);
  // Only classes with hits become pads, here three of the six.
  EXPECT_EQ(pads, (std::vector<std::string>{"36 Kick", "38 Snare", "42 Closed Hat"}));
  // All six classes are listed, those without hits as 0. Four bars with two kicks, two snares and
  // four hats each give 8, 8 and 16.
  EXPECT_EQ(report->hits_found,
            (std::map<std::string, uint64_t>{
                {"cymbal", 0}, {"hat", 16}, {"kick", 8}, {"perc", 0}, {"snare", 8}, {"tom", 0}}));
  const json result = hx::result_json(*report);
  EXPECT_EQ(result["pads"][0].size(), 9u);
  EXPECT_EQ(result["pads"][2]["class"], "hat");

  // kit.json in the writer's order and with the extraction's fields.
  std::ifstream f(dir / "kit.json");
  // Read as ordered_json, since plain json would sort the keys and the order could not be checked.
  const auto kit = nlohmann::ordered_json::parse(f);
  std::vector<std::string> keys;
  for (const auto& [k, v] : kit.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "id", "name", "category", "tags", "about", "license",
                                            "credit", "source", "mics", "pads"}));
  EXPECT_EQ(kit["name"], "My Kit!");
  EXPECT_EQ(kit["about"], "Pulled out of Funky Loop by Breaker.");
  EXPECT_EQ(kit["tags"], nlohmann::ordered_json::array({"extracted"}));
  EXPECT_EQ(kit["pads"][2]["choke"], 1);
  // A pad without a choke group has the key with a null value; the key is not left out.
  EXPECT_TRUE(kit["pads"][0]["choke"].is_null());
  EXPECT_EQ(kit["pads"][0]["group"], "kick");

  // Every sample is a 24-bit 48 kHz FLAC; a Breaker on the kit plays the cut hits.
  auto manifest = dsp::breaker::kit::Manifest::read(dir);
  ASSERT_TRUE(manifest) << manifest.error();
  for (const auto& pad : manifest->pads) {
    ASSERT_FALSE(pad.layers.empty());
    std::vector<std::vector<float>> files;
    for (const auto& layer : pad.layers)
      for (const auto& rr : layer.rr) {
        // The files of a round robin are keyed by mic, and an extracted kit has its audio under
        // "main"; at() throws if that is missing.
        const std::string rel = rr.files.at("main");
        EXPECT_EQ(rel.rfind("samples/" + std::to_string(pad.note) + "-", 0), 0u) << rel;
        // flac -t decodes the whole file and checks it against its stored checksum, so a file that
        // was cut short fails here. The test needs the flac command on the path.
        const std::string check = "flac -t -s '" + (dir / rel).string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << rel;
        auto audio = media::decode(dir / rel);
        ASSERT_TRUE(audio) << audio.error();
        EXPECT_EQ(audio->sample_rate, 48000.0);
        EXPECT_EQ(audio->channels.size(), 2u);
        files.push_back(audio->channels[0]);
        // The gain that evens out the hits of a pad stays within 6 dB either way.
        EXPECT_GE(rr.gain_db, -6.0f);
        EXPECT_LE(rr.gain_db, 6.0f);
      }
    // What Breaker plays is one of the pad's files, and that is the stroke as it stands in the
    // source's stem (the first 0.4 s, before the next stroke of the class).
    std::vector<float> heard = play(dir, pad.note);
    // Breaker plays one of the pad's samples and the test does not know which, so the best match
    // among all of them counts.
    double best = 0;
    for (const auto& file : files) best = std::max(best, correlation(heard, file));
    EXPECT_GT(best, 0.95) << pad.name;
    // 19200 samples at 48 kHz are 0.4 s, the same span as the 17640 samples at 44.1 kHz cut from
    // the stem below.
    heard.resize(19200);
    double source = 0;
    for (const auto& report_pad : report->pads)
      if (report_pad.note == pad.note)
        for (const auto& pick : report_pad.picks) {
          // pick.start counts samples of the 44.1 kHz stem. Reading 0.4 s from there stays inside
          // it: the last stroke, a hat, is placed at 8.0 s and the loop is 9 s long.
          const auto& stem = loop->stems[pick.cls][0];
          const std::vector<std::vector<float>> slice{
              std::vector<float>(stem.begin() + static_cast<std::ptrdiff_t>(pick.start),
                                 stem.begin() + static_cast<std::ptrdiff_t>(pick.start + 17640))};
          // The slice is brought to the rate of the rendered audio before comparing, since the
          // correlation goes sample by sample.
          source = std::max(source, correlation(heard, ex::align::resample_exact(slice, 44100, 48000)[0]));
        }
    EXPECT_GT(source, 0.95) << pad.name;
  }
}

TEST_F(KitFromLoop, PlayModesAndReplacingAnOlderKit) {
  auto first = hx::write_kit_as(root.path(), "Loop", "A", loop->stems, *hits, hx::Plays{hx::Plays::One});
  ASSERT_TRUE(first) << first.error();
  const auto manifest = dsp::breaker::kit::Manifest::read(root / "user/loop");
  ASSERT_TRUE(manifest);
  for (std::size_t i = 0; i < first->pads.size(); ++i) {
    const auto& p = first->pads[i];
    // Playing one chosen hit needs a choice: a pad with fewer than two round robins falls back to
    // "cycle" even though One was asked for.
    EXPECT_EQ(p.plays, p.round_robins >= 2 ? "one" : "cycle") << p.name;
    // The manifest lists its pads in the order of the report, and the "hit" setting is there only
    // for pads that play one.
    EXPECT_EQ(manifest->pads[i].settings.contains("hit"), p.plays == "one");
  }
  // A file the writer knows nothing about. Its absence afterwards shows that the old folder was
  // replaced as a whole and not written over.
  std::ofstream(root / "user/loop/marker") << "old";
  auto second = hx::write_kit_as(root.path(), "Loop", "B", loop->stems, *hits, hx::Plays{hx::Plays::Cycle});
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(fs::exists(root / "user/loop/marker"));
  for (const auto& p : second->pads) EXPECT_EQ(p.plays, "cycle");
}

TEST_F(KitFromLoop, RefusesWithoutANameOrHits) {
  // Nothing in this name survives into a slug, so there would be no folder to write to.
  EXPECT_EQ(hx::write_kit_as(root.path(), " !!! ", "A", loop->stems, *hits, {}).error(),
            "give the kit a name");
  EXPECT_EQ(hx::write_kit_as(root.path(), "Empty", "A", loop->stems, {}, {}).error(),
            "no drum hits clean enough to sample were found");
  // Both refusals come before anything is created on disk.
  EXPECT_FALSE(fs::exists(root / "user"));
  // A kits folder that cannot be made.
  std::ofstream(root / "blocker") << "x";
  // "blocker" is a regular file, so no folder can be made below it.
  const auto blocked = hx::write_kit_as(root / "blocker", "Kit", "A", loop->stems, *hits, {});
  ASSERT_FALSE(blocked);
  // The message names the kit's work folder, not the samples folder inside it.
  EXPECT_EQ(blocked.error().rfind(
                "cannot create " + (root / "blocker" / "user" / ".extracting-kit").string() + ": ", 0),
            0u)
      << blocked.error();
  // A name that is not UTF-8 cannot go into kit.json: an error, and no kit under its slug.
  const auto unwritable = hx::write_kit_as(root.path(), "Kit \xff", "A", loop->stems, *hits, {});
  ASSERT_FALSE(unwritable);
  EXPECT_FALSE(unwritable.error().empty());
  EXPECT_FALSE(fs::exists(root / "user/kit"));
}

// A full disk, as a file size limit: the writer's message, and the kit that was there before
// stays as it was.
TEST_F(KitFromLoop, AFullDiskKeepsTheOlderKit) {
  ASSERT_TRUE(hx::write_kit_as(root.path(), "Loop", "A", loop->stems, *hits, {}));
  // The whole text is kept, so the comparison at the end would notice any rewrite of the file.
  const std::string before = [&] {
    std::ifstream f(root / "user/loop/kit.json");
    return std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }();
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error as on a full disk. It must be ignored before the limit is lowered.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit goes down, to 4096 bytes. The hard limit stays, so the process may raise
  // the soft one again without privileges.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const auto full = hx::write_kit_as(root.path(), "Loop", "B", loop->stems, *hits, {});
  // The limit holds for the whole process, so it is lifted before any check can return early, and
  // before the signal gets its old handler back.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().rfind("FLAC encoding failed: ", 0), 0u) << full.error();
  std::ifstream f(root / "user/loop/kit.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), before);
  // The failed attempt may not show up as a kit of its own: the library lists the older one and
  // nothing else.
  const auto listed = dsp::breaker::library::installed(root.path());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "loop");
}

TEST(PlaysWords, ParseAsTheyRead) {
  const std::vector<std::pair<std::string, std::optional<hx::Plays::Mode>>> cases{
      {"", hx::Plays::Auto},          {"AUTO", hx::Plays::Auto},           {" best ", hx::Plays::One},
      {"programmed", hx::Plays::One}, {" Round_Robin ", hx::Plays::Cycle}, {"natural", hx::Plays::Cycle},
      {"sometimes", std::nullopt}};
  // Letter case and surrounding spaces do not matter, and an empty word means Auto. " Round_Robin
  // " reads as Cycle, while an unknown word is an error, written here as nullopt.
  for (const auto& [word, want] : cases) {
    const auto got = hx::Plays::parse(word);
    EXPECT_EQ(got ? std::optional<hx::Plays::Mode>(got->mode) : std::nullopt, want) << word;
  }
}

TEST(PadReportJson, AScoreThatIsNotANumberReadsNull) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  // Each row gives the two scores and then what they must read as. JSON has no NaN or infinity, so
  // those become null, each score on its own: a bad one leaves the other's number in place.
  const std::vector<std::tuple<double, double, json, json>> cases{{0.75, 0.5, 0.75, 0.5},
                                                                  {nan, 0.5, nullptr, 0.5},
                                                                  {0.75, inf, 0.75, nullptr},
                                                                  {-inf, nan, nullptr, nullptr}};
  for (const auto& [clean, alike, want_clean, want_alike] : cases) {
    hx::PadReport pad;
    pad.clean = clean;
    pad.alike = alike;
    const json got = hx::pad_json(pad);
    EXPECT_EQ(got["clean"], want_clean) << clean;
    EXPECT_EQ(got["alike"], want_alike) << alike;
  }
}

}  // namespace
