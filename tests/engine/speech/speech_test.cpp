// Speech recognised on this computer: recordings spoken by espeak-ng are heard as roughly the
// words that were said (compared by word overlap, as synthetic voices are not read exactly),
// silence as nothing, and a file that is not audio as an error.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/media/load.h"
#include "engine/media/wav_writer.h"
#include "engine/speech/pronounce.h"
#include "engine/speech/recognizer.h"
#include "engine/speech/talk_session.h"
#include "tests/engine/platform/test_env.h"

namespace {

namespace fs = std::filesystem;

// Splits on white space alone, so case and punctuation stay part of a word, and a repeated word
// counts once.
std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// The share of the said words that were heard.
double overlap(const std::string& said, const std::string& heard) {
  // Only words that were said are counted, so extra heard words cost nothing. For the six words of
  // "set the volume to minus six", hearing "set the volume to six" gives 5/6; a limit of 0.4 asks
  // for three of the six, as two give only 0.33.
  const auto a = words_of(said), b = words_of(heard);
  std::size_t both = 0;
  for (const auto& w : a) both += b.count(w);
  return a.empty() ? 0 : static_cast<double>(both) / static_cast<double>(a.size());
}

// Gives each test a temporary directory and skips it where the recogniser cannot run. The skip is
// in SetUp, so a test body can count on the recogniser being there.
struct Speech : ::testing::Test {
  platform_test::TempDir dir{"speech-test"};
  void SetUp() override {
    if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  }
  // Returns an empty path when espeak-ng is absent or fails, and callers must check for that
  // before using it. Both arguments end up inside single quotes in a shell command, so neither may
  // hold an apostrophe.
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

// A project's word the dictionary lacks ("Videz") is added with espeak-ng's pronunciation, so a
// request that says it is heard with it; words the dictionary has are left alone.
TEST_F(Speech, TheProjectsWordsTheDictionaryLacksAreAddedAndHeard) {
  // This asks whether the build can work out pronunciations, while spoken() needs the espeak-ng
  // command. Either can be there without the other, so the test checks both.
  if (!speech::pronunciation("videz")) GTEST_SKIP() << "espeak-ng is not part of this build";
  const std::vector<std::string> words = {"Videz Lead", "Lead Vox", "Videz"};
  auto listener = speech::Listener::start(words);
  ASSERT_TRUE(listener) << listener.error();
  // "Videz" occurs in two of the names but is added once, in lower case; "lead" and "vox" are not
  // added.
  EXPECT_EQ((*listener)->added_words(), std::vector<std::string>{"videz"});
  const fs::path wav = spoken("word", "solo videz");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
  auto with = speech::recognise_file(wav, words);
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(*with, "solo videz");
  // The same recording without the word list must not give "videz", which shows that the added
  // word made the difference and not the audio.
  auto without = speech::recognise_file(wav);
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->find("videz"), std::string::npos) << *without;
}

TEST_F(Speech, SilenceIsNothingAndJunkIsAnError) {
  // One second of zeros at 16 kHz.
  const std::vector<float> quiet(16000, 0.0f);
  const std::span<const float> chans[] = {quiet};
  const fs::path silence = dir / "silence.wav";
  ASSERT_TRUE(media::write_wav(silence, chans, 16, 16000).ok());
  auto heard = speech::recognise_file(silence);
  ASSERT_TRUE(heard) << heard.error();
  // Hearing nothing is a success with empty text, which callers can tell apart from an error.
  EXPECT_EQ(*heard, "");

  const fs::path junk = dir / "junk.wav";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is read.
  std::ofstream(junk) << "not audio";
  EXPECT_FALSE(speech::recognise_file(junk));
}

TEST_F(Speech, AListenerHearsSamplesAsTheyArrive) {
  const fs::path wav = spoken("stream", "set the volume to minus six");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
  // Loaded at the recogniser's own rate, because feed() is given bare samples with no rate beside
  // them.
  auto loaded = media::load(wav, speech::k_sample_rate);
  ASSERT_TRUE(loaded) << loaded.error();
  const std::vector<float> mono = loaded->audio->mono(0, loaded->audio->frames());
  auto listener = speech::Listener::start();
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_EQ((*listener)->partial(), "");
  // The last block is cut to what is left: 2500 samples would go in as 1024, 1024 and 452. A
  // full-sized subspan there would run past the end.
  for (std::size_t at = 0; at < mono.size(); at += 1024)
    ASSERT_TRUE((*listener)->feed(
        std::span<const float>(mono).subspan(at, std::min<std::size_t>(1024, mono.size() - at))));
  EXPECT_FALSE((*listener)->partial().empty());
  const std::string heard = (*listener)->finish();
  EXPECT_GE(overlap("set the volume to minus six", heard), 0.4) << heard;
  EXPECT_EQ((*listener)->finish(), "");  // done after the end
}

}  // namespace

namespace {

// A recording handed over in microphone-sized blocks from a thread of its own.
class RecordingSource final : public speech::Source {
 public:
  explicit RecordingSource(std::vector<float> samples) : samples_(std::move(samples)) {}
  // Returns at once while the thread hands over blocks as fast as the sink takes them, not at the
  // speed of speech. The thread uses this object's members, so it has to be joined before they go.
  util::Status start(Sink sink) override {
    thread_ = std::thread([this, sink = std::move(sink)] {
      for (std::size_t at = 0; at < samples_.size() && !stopped_; at += 1024)
        sink(std::span<const float>(samples_).subspan(at, std::min<std::size_t>(1024, samples_.size() - at)));
      // Also set when stop() cuts the loop short, so it means that feeding has ended, not that
      // every sample was handed over.
      fed_ = true;
    });
    return {};
  }
  // The flag is set before the join, or the join would wait for the whole recording. The
  // joinable() check lets the destructor call this again after an earlier stop.
  void stop() override {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Destroying a std::thread that is still joinable ends the program, so the join must happen here
  // at the latest.
  ~RecordingSource() override { stop(); }
  std::atomic<bool> fed_{false};

 private:
  std::vector<float> samples_;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// Polls for something another thread brings about. The condition is tried before the first sleep,
// so one that already holds costs no time; one that never holds gives false after at least 10 s
// (1000 tries, 10 ms apart).
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A source that is slow to let go: its end is marked only after a pause.
class SlowSource final : public speech::Source {
 public:
  explicit SlowSource(std::shared_ptr<std::atomic<bool>> gone) : gone_(std::move(gone)) {}
  util::Status start(Sink) override { return {}; }
  void stop() override {}
  // The pause comes before the flag, so an owner that returned without waiting for the source to
  // go would find the flag still false.
  ~SlowSource() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    *gone_ = true;
  }

 private:
  // Shared with the test, which reads it after this source has been destroyed.
  std::shared_ptr<std::atomic<bool>> gone_;
};

// Covers a session let go while running and one already told to finish. It does not use the Speech
// fixture, so it also runs where the recogniser is unavailable.
TEST(TalkSessionLife, TheSessionsThreadHasEndedWhenItsOwnerLetsGo) {
  for (const bool finished : {false, true}) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    auto session = speech::TalkSession::start(std::make_unique<SlowSource>(gone), {});
    if (finished) session->finish();
    session.reset();
    EXPECT_TRUE(*gone) << (finished ? "finished" : "running") << ": the thread still held its source";
  }
}

// A microphone that cannot open; it notes the name of the thread that tried.
class NamingSource final : public speech::Source {
 public:
  explicit NamingSource(std::shared_ptr<std::string> name) : name_(std::move(name)) {}
  util::Status start(Sink) override {
    // Linux limits a thread's name to 16 bytes with its terminator; "tembrix-talk" needs 13.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    *name_ = buffer;
    return util::fail("no microphone");
  }
  void stop() override {}

 private:
  std::shared_ptr<std::string> name_;
};

TEST(TalkSessionLife, TheSessionListensOnTheTalkThread) {
  auto name = std::make_shared<std::string>();
  auto session = speech::TalkSession::start(std::make_unique<NamingSource>(name), {});
  // The name is a plain string written on the session's thread, so it is read only after the
  // session reports that it is done.
  ASSERT_TRUE(eventually([&] { return session->state().done; }));
  EXPECT_EQ(session->state().error, "no microphone");
  EXPECT_EQ(*name, "tembrix-talk");
}

TEST_F(Speech, ATalkSessionHearsUntilFinishedOrCancelled) {
  const fs::path wav = spoken("session", "set the volume to minus six");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
  auto loaded = media::load(wav, speech::k_sample_rate);
  ASSERT_TRUE(loaded) << loaded.error();
  const std::vector<float> mono = loaded->audio->mono(0, loaded->audio->frames());

  auto source = std::make_unique<RecordingSource>(mono);
  // Ownership moves into the session below, and this pointer is good only while the session keeps
  // the source.
  RecordingSource* fed = source.get();
  // Atomic because the callback may run on the session's thread. It is declared before the
  // session, so it is destroyed after it and the captured reference stays valid.
  std::atomic<int> wakes{0};
  auto session = speech::TalkSession::start(std::move(source), [&] { ++wakes; });
  // Waits for both: finishing before feeding has ended could cut the sentence short, and a partial
  // text shows that words arrive before the end.
  ASSERT_TRUE(eventually([&] { return fed->fed_.load() && !session->state().partial.empty(); }));
  EXPECT_GT(session->state().level, 0.0f);
  session->finish();
  // finish() only asks for the end; the final text is read once done is set.
  ASSERT_TRUE(eventually([&] { return session->state().done; }));
  const speech::TalkState finished = session->state();
  ASSERT_TRUE(finished.final_text);
  EXPECT_GE(overlap("set the volume to minus six", *finished.final_text), 0.4) << *finished.final_text;
  EXPECT_GT(wakes.load(), 0);

  // Cancelled straight after starting. The session still reaches done, but final_text stays unset,
  // unlike a session that finished and heard something.
  auto cancelled = speech::TalkSession::start(std::make_unique<RecordingSource>(mono), {});
  cancelled->cancel();
  ASSERT_TRUE(eventually([&] { return cancelled->state().done; }));
  EXPECT_FALSE(cancelled->state().final_text);
}

TEST_F(Speech, ATalkSessionExpectsTheWordsItIsGiven) {
  if (!speech::pronunciation("videz")) GTEST_SKIP() << "espeak-ng is not part of this build";
  const fs::path wav = spoken("videz", "solo videz");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng is not installed";
  auto loaded = media::load(wav, speech::k_sample_rate);
  ASSERT_TRUE(loaded) << loaded.error();
  auto source = std::make_unique<RecordingSource>(loaded->audio->mono(0, loaded->audio->frames()));
  RecordingSource* fed = source.get();
  // The third argument carries the expected words. The recording says "solo videz", and the whole
  // text must match exactly, not by overlap, so the listed word has to reach the recogniser.
  auto session = speech::TalkSession::start(std::move(source), {}, {"Videz"});
  ASSERT_TRUE(eventually([&] { return fed->fed_.load(); }));
  session->finish();
  ASSERT_TRUE(eventually([&] { return session->state().done; }));
  ASSERT_TRUE(session->state().final_text);
  EXPECT_EQ(*session->state().final_text, "solo videz");
}

}  // namespace
