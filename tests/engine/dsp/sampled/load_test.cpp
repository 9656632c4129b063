#include "engine/dsp/sampled/load.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/dsp/sampled/voice.h"
#include "tests/engine/dsp/sampled/test_instrument.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace load = dsp::sampled::load;
using namespace sampled_corpus;

load::InstRef ready(const fs::path& dir, double rate = 48000) {
  const load::LoadSpec spec{dir, rate};
  (void)load::request(spec);
  const auto st = load::wait(spec.key(), 20);
  const auto* r = std::get_if<load::Ready>(&st);
  return r != nullptr ? r->inst : nullptr;
}

TEST(SampledLoad, BuildsTheInstrumentAndReportsProblems) {
  test_support::TempDir root("sampled-load");
  const fs::path dir = write_test_instrument(root.path());
  // One more articulation whose only sample is broken, and a sample trimmed to nothing.
  write_text(dir / "samples" / "bad.wav", "not audio");
  auto text = [&] {
    std::ifstream in(dir / "instrument.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  text.insert(text.rfind("]}"),
              R"(,{"id":"broken","kind":"sustain","keyswitch":22,"zones":[{"root":60,"layers":[
      {"vel":[1,127],"rr":[{"files":{"main":"samples/bad.wav"}},{"files":{"main":"samples/a.wav"},"end":0}]}]}]})");
  write_text(dir / "instrument.json", text);
  const auto inst = ready(dir);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->arts.size(), 4u);
  EXPECT_EQ(inst->playable, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(inst->arts[3].zones.empty());
  EXPECT_EQ(inst->release_for[0], std::vector<std::size_t>{2});
  EXPECT_TRUE(inst->release_for[1].empty());
  EXPECT_EQ(inst->keyswitch[20], 0);
  EXPECT_EQ(inst->keyswitch[21], 1);
  EXPECT_EQ(inst->keyswitch[22], -1);  // not playable: no zones left
  ASSERT_EQ(inst->problems.size(), 1u);
  EXPECT_EQ(inst->problems[0].rfind("samples/bad.wav: ", 0), 0u);
  EXPECT_TRUE(inst->arts[0].zones[1].layers[0].smps[0].looped);
  EXPECT_GT(inst->bytes, 6u * 4800 * 2);
  EXPECT_EQ(inst->layers, 5u);
  // Zones: inside the range wins; 13 semitones from every root and outside every range: none.
  EXPECT_EQ(inst->zone_for(0, 55, 255, -1), 0u);
  EXPECT_EQ(inst->zone_for(0, 56, 255, -1), 1u);
  EXPECT_EQ(inst->zone_for(0, 20, 255, -1), std::nullopt);
  EXPECT_EQ(inst->zone_for(9, 60, 255, -1), std::nullopt);
  EXPECT_EQ(inst->art_index("SHOT"), 1u);
  EXPECT_EQ(inst->art_index("Sustain release"), 2u);
}

// A load thread the system refuses: the caller gets the system's reason, the table keeps it
// behind the loader's own words. Run in a child whose address space has no room for another
// thread's stack; death tests run first, so no stack of a finished thread is cached for reuse.
TEST(SampledLoadDeathTest, RefusedThreadKeepsTheSystemsReason) {
  auto run = [] {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 20);
    const rlimit cap{room, room};
    if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) return 2;
    const load::LoadSpec spec{"/nonexistent/refused-instrument", 48000};
    const load::Status answer = load::request(spec);
    const load::Status kept = load::status(spec.key());
    const auto* failed = std::get_if<load::Failed>(&answer);
    const auto* stored = std::get_if<load::Failed>(&kept);
    if (failed == nullptr || stored == nullptr) return 3;
    std::fprintf(stderr, "answer: %s\nkept: %s\n", failed->message.c_str(), stored->message.c_str());
    const bool ok = !failed->message.empty() && failed->message != "no thread could be started" &&
                    stored->message == "could not start the instrument loader: " + failed->message;
    return ok ? 0 : 1;
  };
  ::testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(std::_Exit(run()), testing::ExitedWithCode(0), "");
}

TEST(SampledLoad, TableKeysFailuresWaitsAndEviction) {
  test_support::TempDir root("sampled-load");
  const fs::path dir = write_test_instrument(root.path());
  EXPECT_NE((load::LoadSpec{dir, 48000}.key()), (load::LoadSpec{dir, 44100}.key()));
  // A trailing separator or a "." names the same folder, so it shares the load.
  for (const fs::path& same : {fs::path(dir.string() + "/"), dir.parent_path() / "." / dir.filename()})
    EXPECT_EQ((load::LoadSpec{same, 48000}.key()), (load::LoadSpec{dir, 48000}.key())) << same;
  EXPECT_TRUE(std::holds_alternative<load::Missing>(load::wait(12345, 0)));

  write_text(root / "broken" / "instrument.json", "{");
  const load::LoadSpec broken{root / "broken", 48000};
  (void)load::request(broken);
  const auto failed = load::wait(broken.key(), 20);
  ASSERT_TRUE(std::holds_alternative<load::Failed>(failed));
  EXPECT_NE(std::get<load::Failed>(failed).message.find("is not a valid instrument"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<load::Failed>(load::request(broken)));

  // Three unused instruments: a new load keeps the two most recently used.
  std::vector<std::uint64_t> keys;
  for (const char* id : {"one", "two", "three"}) {
    const fs::path d = write_test_instrument(root.path(), id);
    EXPECT_TRUE(ready(d));
    keys.push_back(load::LoadSpec{d, 48000}.key());
  }
  EXPECT_TRUE(ready(write_test_instrument(root.path(), "four")));
  EXPECT_TRUE(std::holds_alternative<load::Missing>(load::status(keys[0])));
  EXPECT_TRUE(std::holds_alternative<load::Ready>(load::status(keys[1])));
  EXPECT_TRUE(std::holds_alternative<load::Ready>(load::status(keys[2])));
  EXPECT_TRUE(std::holds_alternative<load::Missing>(load::status(broken.key())));
}

TEST(SampledVoices, VelocityCrossfadeRoundRobinAndStealing) {
  test_support::TempDir root("sampled-voices");
  const auto inst = ready(write_test_instrument(root.path()));
  ASSERT_TRUE(inst);
  dsp::sampled::voice::Voices pool;
  auto start = [&](float velocity, std::size_t zone = 0) {
    dsp::sampled::voice::StartReq req;
    req.zone = zone;
    req.velocity = velocity;
    req.note = 48;
    req.owner = 48;
    return *pool.start(*inst, req);
  };
  struct Case {
    float velocity;
    std::uint16_t primary;
    std::uint8_t count;
    float second_gain;
  };
  // Layers 1-64 and 65-127: 58 alone; 64 mixes in the upper layer at t = 5.5/12; 65 the reverse.
  for (const Case& c :
       {Case{58, 0, 1, 0}, Case{64, 0, 2, std::sqrt(5.5f / 12)}, Case{65, 1, 2, std::sqrt(5.5f / 12)},
        Case{71, 1, 1, 0}, Case{0, 0, 1, 0}, Case{127, 1, 1, 0}}) {
    const auto& v = pool.voices[start(c.velocity)];
    EXPECT_EQ(v.layer[0], c.primary) << c.velocity;
    EXPECT_EQ(v.layer_count, c.count) << c.velocity;
    EXPECT_NEAR(v.layer_gain[1], c.second_gain, 1e-6) << c.velocity;
  }
  pool = {};
  std::vector<std::uint16_t> picks;
  for (int i = 0; i < 4; ++i) picks.push_back(pool.voices[start(120)].pick[0]);
  EXPECT_EQ(picks, (std::vector<std::uint16_t>{0, 1, 0, 1}));
  pool.clear_rr();
  EXPECT_EQ(pool.voices[start(120)].pick[0], 0);

  pool = {};
  for (int i = 0; i < 61; ++i) (void)start(30);
  for (auto& v : pool.voices) v.level = 0.5f;
  (void)start(30);  // 61 active, 3 free before this start: one more voice fades
  std::size_t fading = 0;
  for (const auto& v : pool.voices) fading += v.active && v.fade_step > 0 ? 1 : 0;
  EXPECT_EQ(fading, 1u);
  for (int i = 0; i < 2; ++i) (void)start(30);
  pool.voices[40].fade_step = 0;
  pool.voices[40].level = 0.9f;
  pool.release(40, 100);
  for (auto& v : pool.voices) v.fade_step = 0;
  EXPECT_EQ(start(30), 40u);  // the released voice is stolen even though it is the loudest
}

}  // namespace

namespace {

// The voice's fast steady-state reading gives what the sample store's own interpolation gives.
TEST(SampledVoices, SteadyReadingMatchesTheSampleStore) {
  test_support::TempDir root("sampled-voices");
  const auto inst = ready(write_test_instrument(root.path()));
  ASSERT_TRUE(inst);
  dsp::sampled::voice::Voices pool;
  dsp::sampled::voice::StartReq req;
  req.velocity = 30;
  req.gain = 0.8f;
  req.note = 50;  // two semitones above the root: fractional positions
  const std::size_t i = *pool.start(*inst, req);
  const auto& v = pool.voices[i];
  const auto& smp = inst->arts[0].zones[0].layers[0].smps[0];
  double pos = v.pos;
  const double step = v.step;
  std::vector<float> l(2048), r(2048);
  pool.render(i, *inst, {1, 0}, l, r);
  for (std::size_t k = 0; k < l.size(); ++k) {
    const float want = smp.pcm[0]->sample_at(0, pos) * smp.gain * 0.8f;
    ASSERT_NEAR(l[k], want, 1e-6) << k;
    ASSERT_EQ(l[k], r[k]);
    pos += step;
  }
}

}  // namespace
