/*
 * Runs whole kit-making jobs in the background and watches them through their status until they
 * finish. A job takes audio, a slot that holds the current job, and a kits folder, and reports its
 * stage, its progress and either a kit or an error. The fixture generates the splitter models and
 * the drum loop once for the suite, while each test gets its own slot and empty kits folder. The
 * model is chosen by an environment variable, and whatever was loaded must be forgotten after each
 * change of it. The last test checks the rounding of the status figures without a job.
 */
#include "engine/content/extract/job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/content/extract/model.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;
namespace fs = std::filesystem;
using nlohmann::json;

// The models and the loop are slow to make, so they are shared by the suite and must not be
// changed by a test. The members of one test are destroyed in reverse order: the slot goes before
// the folder its jobs write to.
struct ExtractJob : ::testing::Test {
  static inline test_support::TempDir* models = nullptr;
  static inline extract_test::Loop* loop = nullptr;
  static void SetUpTestSuite() {
    models = new test_support::TempDir("job-models");
    ASSERT_TRUE(extract_test::write_models(models->path()));
    loop = new extract_test::Loop(extract_test::make_loop(4));
  }
  static void TearDownTestSuite() {
    delete models;
    delete loop;
  }
  test_support::TempDir kits{"job-kits"};
  ex::Slot slot;
  // Each test starts from the working model, whatever the test before it had selected.
  ExtractJob() { use_model("router.bin"); }
  ~ExtractJob() override {
    unsetenv("TEMBRIX_BREAKER_MODEL");
    ex::model::forget();
  }
  static void use_model(const std::string& name) {
    // The variable is set before forget(), so the next job looks up the new path instead of going
    // on with a model that is already loaded.
    setenv("TEMBRIX_BREAKER_MODEL", (models->path() / name).c_str(), 1);
    ex::model::forget();
  }
  ex::JobRef run(std::vector<std::vector<float>> audio, double rate = 44100,
                 std::vector<std::string>* stages = nullptr) {
    auto job = ex::start(slot, std::move(audio), "Test Kit", "loop", std::nullopt, {}, kits.path(), rate);
    // EXPECT and an explicit return, because the ASSERT macros return void and cannot be used in a
    // function with a result.
    EXPECT_TRUE(job) << (job ? "" : job.error());
    if (!job) return nullptr;
    while (!(*job)->finished.load()) {
      // Notes a stage only when it differs from the last one seen. A stage shorter than the 200 µs
      // between two looks can be missed, so callers may rely on the order of the list but not on
      // its being complete.
      if (stages) {
        const std::string s = (*job)->stage();
        if (stages->empty() || stages->back() != s) stages->push_back(s);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return *job;
  }
  std::string error_of(std::vector<std::vector<float>> audio) {
    const auto job = run(std::move(audio));
    const json st = job->json();
    // A job that fails still ends in the stage "done"; the error key and the absent kit are what
    // tell it from a success.
    EXPECT_FALSE(st.contains("kit"));
    EXPECT_EQ(st["stage"], "done");
    return st.value("error", std::string("(no error)"));
  }
};

TEST_F(ExtractJob, MakesAKitThroughItsStages) {
  // Three channels at 48 kHz: the first two are kept and brought to 44.1 kHz.
  auto audio = media::resample(loop->mix, 44100, 48000);
  // The third channel repeats the first. It is there only to be dropped.
  audio.push_back(audio[0]);
  std::vector<std::string> stages;
  const auto job = run(audio, 48000, &stages);
  const json st = job->json();
  ASSERT_FALSE(st.contains("error")) << st.dump();
  std::vector<std::string> keys;
  for (const auto& [k, v] : st.items()) keys.push_back(k);
  // json sorts its keys, so this list is alphabetical whatever order the job fills them in. A
  // finished job without an error has no "error" key at all.
  EXPECT_EQ(keys, (std::vector<std::string>{"finished", "id", "kit", "name", "progress", "seconds", "source",
                                            "stage"}));
  EXPECT_EQ(st["id"].get<std::string>().rfind("extract-", 0), 0u);
  EXPECT_EQ(st["stage"], "done");
  EXPECT_EQ(st["kit"]["kit"], "test-kit");
  EXPECT_FALSE(st["kit"]["pads"].empty());
  EXPECT_TRUE(fs::exists(kits / "user/test-kit/kit.json"));
  // The stages seen are in the job's order.
  const std::vector<std::string> order{"starting",         "getting the drum splitter", "splitting the drums",
                                       "finding the hits", "writing the kit",           "done"};
  // The position only moves forward, so skipped stages are fine but a step back is not:
  // "starting", "writing the kit", "done" gives 0, 4, 5, while "starting" after "done" would run
  // to 6 and fail.
  std::size_t at = 0;
  for (const auto& s : stages) {
    while (at < order.size() && order[at] != s) ++at;
    EXPECT_LT(at, order.size()) << s;
  }
  EXPECT_GE(stages.size(), 2u);
  EXPECT_EQ(ex::current(slot), job);
}

TEST_F(ExtractJob, OneAtATimeAndCancelLeavesNothing) {
  // 15 bars make 31 s of audio, enough work for the first job to be still running when the second
  // is tried.
  auto long_loop = extract_test::make_loop(15);
  auto first = ex::start(slot, long_loop.mix, "Long", "the long loop", std::nullopt, {}, kits.path(), 44100);
  ASSERT_TRUE(first) << first.error();
  auto second = ex::start(slot, loop->mix, "Other", "other", std::nullopt, {}, kits.path(), 44100);
  ASSERT_FALSE(second);
  // The refusal names the source of the running job, "the long loop", and not its kit name "Long".
  EXPECT_EQ(second.error(),
            "Breaker is already making a kit from the long loop (breaker_extract_status shows it; "
            "breaker_extract_cancel stops it)");
  const json running = (*first)->json();
  // While a job runs its status has neither key, so a reader must go by "finished" before looking
  // for a result.
  EXPECT_FALSE(running.contains("error"));
  EXPECT_FALSE(running.contains("kit"));
  EXPECT_EQ(running["finished"], false);
  (*first)->cancel = true;
  while (!(*first)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ((*first)->json()["error"], "cancelled");
  // Not even the parent folder may be left behind by a cancelled job.
  EXPECT_FALSE(fs::exists(kits / "user"));
  // A finished job makes way for the next.
  auto third = ex::start(slot, {{}}, "Next", "next", std::nullopt, {}, kits.path(), 44100);
  ASSERT_TRUE(third);
  // The slot points to the new job as soon as start returns, whether or not that job will succeed.
  // Its one channel is empty, which start itself does not refuse.
  EXPECT_EQ(ex::current(slot), *third);
  while (!(*third)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ExtractJob, BadInputEndsWithItsMessageAndWritesNothing) {
  const std::string no_hits = "no drum hits clean enough to sample were found";
  EXPECT_EQ(error_of({}), "the audio is empty");
  // Four seconds of silence and of a steady tone: the splitter takes them in two overlapping
  // blocks, as it takes any longer take.
  EXPECT_EQ(error_of({std::vector<float>(176400, 0.0f), std::vector<float>(176400, 0.0f)}), no_hits);
  EXPECT_EQ(error_of({std::vector<float>(2000, 0.3f)}), no_hits);  // very short
  std::vector<float> tone(176400);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2 * M_PI * 220.0 * i / 44100.0);
  EXPECT_EQ(error_of({tone, tone}), no_hits);  // no strokes in a steady tone
  // The folder belongs to this test alone, so one look here covers all the failed jobs above.
  EXPECT_FALSE(fs::exists(kits / "user"));

  // A missing file and a damaged one fail differently. The first message goes on with details
  // after the prefix, so only its start is compared; the second is compared whole.
  use_model("absent.bin");
  EXPECT_EQ(error_of(loop->mix).rfind("cannot read the splitter model ", 0), 0u);
  use_model("broken-data.bin");
  EXPECT_EQ(error_of(loop->mix), "truncated model data");
  EXPECT_FALSE(fs::exists(kits / "user"));

  // Back to the working model, so that the results below depend on the audio alone.
  use_model("router.bin");
  // Samples that are not numbers read as silence.
  std::vector<std::vector<float>> odd{std::vector<float>(44100, std::nanf("")),
                                      std::vector<float>(44100, INFINITY)};
  EXPECT_EQ(error_of(odd), no_hits);
  // A mono recording makes a kit of mono samples.
  const auto mono = run({ex::hits::mono(loop->mix)});
  EXPECT_FALSE(mono->json().contains("error")) << mono->json().dump();
}

TEST(ExtractJobStatus, RoundsProgressAndSeconds) {
  // The argument counts thousandths and the result has two decimals: 537 is 0.537 and reads 0.54.
  EXPECT_EQ(ex::progress_value(537), 0.54);
  EXPECT_EQ(ex::progress_value(1000), 1.0);
  EXPECT_EQ(ex::progress_value(5), 0.01);  // halves away from zero
  EXPECT_EQ(ex::progress_value(0), 0.0);
  // One decimal here. 0.25 is exact in binary and so a true tie, which goes up to 0.3; a negative
  // time reads as 0.
  EXPECT_EQ(ex::seconds_value(12.34), 12.3);
  EXPECT_EQ(ex::seconds_value(0.25), 0.3);
  EXPECT_EQ(ex::seconds_value(-1.0), 0.0);
}

}  // namespace
