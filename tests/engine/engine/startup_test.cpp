// Engine start-up: its threads, headless audio, the recorder loop and the end of the engine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/state.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_requests.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/recorder.h"
#include "engine/io_driver/io_fail.h"

namespace enginetest {
namespace {

// How many threads of this process carry each name.
std::map<std::string, int> thread_names() {
  std::map<std::string, int> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

// The engine's thread names as the kernel shows them (at most 15 bytes).
const char* const k_engine_threads[] = {"tembrix-io", "tembrix-rec", "tembrix-pdc", "tembrix-automat",
                                        "tembrix-midi-ct"};

bool wait_until_gone(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const auto names = thread_names();
    bool any = false;
    for (const char* name : k_engine_threads) any = any || names.count(name) != 0;
    if (!any) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs in a fresh process, so that only these two engines' threads are counted. Each engine
// has every thread of its own, the MIDI control thread included.
int threads_start_and_stop() {
  int faults = 0;
  auto first = engine::Engine::create();
  auto second = engine::Engine::create();
  const auto expected_count = [](const std::string&) { return 2; };
  // A new thread names itself as it starts: give them a moment.
  std::map<std::string, int> names;
  for (int tries = 0; tries < 100; ++tries) {
    names = thread_names();
    bool all = true;
    for (const char* name : k_engine_threads) all = all && names[name] == expected_count(name);
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const char* name : k_engine_threads) {
    const int expected = expected_count(name);
    if (names[name] != expected) {
      std::fprintf(stderr, "%s: %d threads, expected %d\n", name, names[name], expected);
      ++faults;
    }
  }
  first.reset();
  second.reset();
  if (!wait_until_gone(std::chrono::seconds(2))) {
    for (const auto& [name, count] : thread_names()) std::fprintf(stderr, "left running: %s\n", name.c_str());
    ++faults;
  }
  return faults;
}

TEST(EngineStartup, ThreadsRunWhileTheEngineLivesAndEndWithIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(threads_start_and_stop()), testing::ExitedWithCode(0), "");
}

TEST(EngineStartup, HeadlessStartReportsTheMissingAudioOnce) {
  testing::internal::CaptureStderr();
  auto engine = engine::Engine::create(48000, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      err,
      "tembrix: audio not started: No audio output device was found. Plug in headphones or speakers, or "
      "turn one on in the system's sound settings, then press Try again.\n");
  EXPECT_EQ(engine->project().name, "Untitled");
  EXPECT_EQ(engine->project().sample_rate, 48000.0);
  EXPECT_TRUE(engine->shared().plan.published()->tracks.empty());
  EXPECT_FALSE(engine->shared().output_open.load());

  testing::internal::CaptureStderr();
  auto quiet = engine::Engine::create();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// An output that opens at 44.1 kHz whatever was asked.
class FortyFourOne final : public io::Server {
 public:
  bool serve(io::Request& request) override {
    if (std::holds_alternative<io::Stop>(request.message)) return false;
    if (auto* c = std::get_if<io::Configure>(&request.message))
      c->reply.set_value(nlohmann::json{{"output", "Test Out"}, {"sample_rate", 44100}});
    return true;
  }
};

// The device's rate at start-up becomes the engine's and its project's before the first plan.
TEST(EngineStartup, TheEngineTakesTheRateTheDeviceOpenedAt) {
  engine::EngineServices services;
  services.io_server = [](engine::Engine&) -> io::ServerFactory {
    return [] { return std::make_unique<FortyFourOne>(); };
  };
  auto opened = engine::Engine::create(48000, true, services);
  EXPECT_EQ(opened->read_state()->sample_rate, 44100.0);
  EXPECT_EQ(opened->project().sample_rate, 44100.0);
  auto closed = engine::Engine::create(48000, false, services);
  EXPECT_EQ(closed->read_state()->sample_rate, 48000.0);
}

// Every engine, a private one made without the program's setup included, registers with the
// kit library as it starts and leaves it as it ends; an installed kit that one of its Breakers
// asks for brings a new plan.
TEST(EngineStartup, EveryEngineIsAKitUserWhileItLives) {
  const std::size_t before = dsp::breaker::library::install_listener_count();
  auto engine = engine::Engine::create();
  EXPECT_EQ(dsp::breaker::library::install_listener_count(), before + 1);
  std::uint64_t plans = 0;
  {
    auto state = engine->lock_state();
    dsp::breaker::state::State kit;
    kit.kit_id = "startup-room";
    model::Track track = model::Track::new_(model::TrackKind::instrument, "Drums", 0);
    track.instrument = model::Plugin{};
    track.instrument->id = "fx_drums";
    track.instrument->type = "breaker";
    track.instrument->state = kit.encode();
    state->project.tracks.push_back(std::move(track));
    plans = state->plans;
  }
  dsp::breaker::library::notify_installed("another-room");
  EXPECT_EQ(engine->lock_state()->plans, plans);
  dsp::breaker::library::notify_installed("startup-room");
  EXPECT_GT(engine->lock_state()->plans, plans);
  engine.reset();
  EXPECT_EQ(dsp::breaker::library::install_listener_count(), before);
}

TEST(EngineStartup, TheIoThreadStopsWithTheEngine) {
  auto engine = engine::Engine::create();
  const io::RequestSender io = engine->io();
  EXPECT_EQ(io::configure(io, {}).error(), io_driver::io_fail::k_no_output_device);
  engine.reset();
  // Once the io thread has served the stop request, nothing can be sent to it any more.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  commands::CmdResult answer = io::configure(io, {});
  while (answer.error() != "sending on a closed channel" && std::chrono::steady_clock::now() < until) {
    answer = io::configure(io, {});
  }
  EXPECT_EQ(answer.error(), "sending on a closed channel");
}

// A server that counts what it answers and tells when the io thread drops it.
class Counting final : public io::Server {
 public:
  Counting(std::shared_ptr<std::atomic<int>> served, std::shared_ptr<std::atomic<bool>> dropped)
      : served_(std::move(served)), dropped_(std::move(dropped)) {}
  ~Counting() override { dropped_->store(true); }
  bool serve(io::Request& request) override {
    if (std::holds_alternative<io::Stop>(request.message)) return false;
    if (auto* c = std::get_if<io::Configure>(&request.message)) c->reply.set_value(nlohmann::json::object());
    ++*served_;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<int>> served_;
  std::shared_ptr<std::atomic<bool>> dropped_;
};

// Without a stop request the thread still ends, closing its devices, once the last sending
// end is gone; what was sent before that is answered first.
TEST(EngineStartup, TheIoThreadEndsWhenNoSenderIsLeft) {
  auto served = std::make_shared<std::atomic<int>>(0);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  {
    auto sender = io::spawn(io::Shared::create(48000),
                            [served, dropped] { return std::make_unique<Counting>(served, dropped); });
    ASSERT_TRUE(sender.ok());
    const io::RequestSender copy = *sender;
    EXPECT_TRUE(io::configure(copy, {}).ok());
    std::promise<commands::CmdResult> unheard;
    EXPECT_TRUE(copy.send(io::Request{io::Configure{{}, std::move(unheard)}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(dropped->load());  // both sending ends are still held
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!dropped->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(dropped->load());
  EXPECT_EQ(served->load(), 2);
}

TEST(EngineStartup, RecorderKeepsOnlyWhatArrivesWhileRecording) {
  auto shared = io::Shared::create(48000);
  auto [tx, rx] = util::make_ring<float>(64);
  shared->rec_rx.value = rx;
  engine::RecorderSlot slot;

  for (float s : {1.0f, 2.0f, 3.0f}) tx.push(s);
  shared->rec_midi_tx.value.push(io::RecMidi{10, 0, {0x90, 60, 100}});
  shared->wrap_tx.value.push(480);
  engine::drain_recorder(slot, *shared);  // nothing records: all dropped

  slot.rec.emplace();
  slot.rec->channels = 2;
  slot.rec->input.resize(2);
  for (float s : {4.0f, 5.0f, 6.0f, 7.0f}) tx.push(s);
  shared->rec_midi_tx.value.push(io::RecMidi{20, 1, {0x80, 60, 0}});
  shared->wrap_tx.value.push(960);
  engine::drain_recorder(slot, *shared);
  engine::drain_recorder(slot, *shared);  // an empty cycle adds nothing

  // Frames are split into the channels' lists as they arrive.
  EXPECT_EQ(slot.rec->input, (std::vector<std::vector<float>>{{4.0f, 6.0f}, {5.0f, 7.0f}}));
  ASSERT_EQ(slot.rec->midi.size(), 1u);
  EXPECT_EQ(slot.rec->midi[0].position, 20u);
  EXPECT_EQ(slot.rec->midi[0].port, 1);
  EXPECT_EQ(slot.rec->midi[0].msg[0], 0x80);
  EXPECT_EQ(slot.rec->wraps, (std::vector<std::uint64_t>{960}));

  shared->rec_rx.value.reset();  // no input opened: the record ring is not drained
  tx.push(8.0f);
  tx.push(9.0f);
  engine::drain_recorder(slot, *shared);
  EXPECT_EQ(slot.rec->input[0].size(), 2u);
}

// With nothing to record the recorder sleeps for seconds at a time; a recording put into
// the slot wakes it at once, and it drains at its usual pace from then on.
TEST(EngineStartup, AnIdleRecorderWakesWhenARecordingStarts) {
  auto shared = io::Shared::create(48000);
  auto [tx, rx] = util::make_ring<float>(64);
  shared->rec_rx.value = rx;
  auto slot = std::make_shared<engine::RecorderSlot>();
  auto alive = std::make_shared<std::atomic<bool>>(true);
  ASSERT_TRUE(engine::spawn_recorder(alive, shared, slot, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has found the slot empty

  engine::Rec rec;
  rec.channels = 1;
  rec.input.resize(1);
  slot->put(std::move(rec));
  for (float s : {1.0f, 2.0f}) tx.push(s);
  // Well inside the idle sleep: only the wake-up can have brought these in.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<float> got;
  while (got.size() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(slot->mutex);
    got = slot->rec->input[0];
  }
  EXPECT_EQ(got, (std::vector<float>{1.0f, 2.0f}));

  alive->store(false);
  slot->wake_recorder();
}

}  // namespace
}  // namespace enginetest
