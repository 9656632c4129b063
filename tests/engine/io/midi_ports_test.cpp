// The io thread's MIDI inputs against a real JACK server of the test's own (dummy backend) and
// a keyboard that is a JACK client the test stops and starts under the same name.

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/io/io_thread.h"
#include "engine/midi_route/route.h"
#include "tests/engine/io/fixture.h"
#include "tests/engine/io_driver/jack_server.h"

namespace iotest {
namespace {

using nlohmann::json;

std::unique_ptr<RtMidiOut> plug_in() {
  auto keyboard = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keyboard->openVirtualPort("out");
  return keyboard;
}

// Plays a note now and then until the live-MIDI ring holds one from the keyboard's port.
bool heard_within(RtMidiOut& keyboard, io::Shared& shared, std::chrono::milliseconds wait) {
  const std::vector<unsigned char> note_on{0x90, 60, 100};
  const std::uint8_t port = midi_route::port_id("keys:out");
  const auto deadline = test::Clock::now() + wait;
  while (test::Clock::now() < deadline) {
    keyboard.sendMessage(&note_on);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(shared.midi_rx.mutex);
    while (auto m = shared.midi_rx.value.pop())
      if (m->port == port && m->msg == std::array<std::uint8_t, 3>{0x90, 60, 100}) return true;
  }
  return false;
}

void forget_heard(io::Shared& shared) {
  std::lock_guard lock(shared.midi_rx.mutex);
  while (shared.midi_rx.value.pop()) {
  }
}

TEST(MidiPorts, AKeyboardPluggedInAgainIsHeardAgainAndAMissingOneIsSaid) {
  if (!test::jack_tests_wanted()) GTEST_SKIP() << test::kJackOptIn;
  test::JackServer server("tembrix-ports-" + std::to_string(getpid()));
  if (!server.start()) GTEST_SKIP() << "jackd is not installed or could not start here";

  auto keyboard = plug_in();
  auto engine = make_engine();
  edit_project(*engine, [](model::Project& p) { p.tracks.push_back(synth_track("keys", "keys:out")); });
  const json keys = json::array({"keys:out"});
  json answer = io::midi_devices(*engine);
  EXPECT_EQ(answer["connected"], keys);
  EXPECT_EQ(answer["inputs"], keys);
  EXPECT_EQ(answer["missing"], json::array());
  ASSERT_TRUE(heard_within(*keyboard, engine->shared(), std::chrono::seconds(2)));

  // Unplugged and plugged in again before anyone asked: the old connection went with the old
  // client, and the listing must not call it connected.
  keyboard.reset();
  keyboard = plug_in();
  forget_heard(engine->shared());
  answer = io::midi_devices(*engine);
  EXPECT_EQ(answer["connected"], keys);
  EXPECT_TRUE(heard_within(*keyboard, engine->shared(), std::chrono::milliseconds(500)))
      << "the replugged keyboard is connected again by name";

  keyboard.reset();
  answer = io::midi_devices(*engine);
  EXPECT_EQ(answer["connected"], json::array());
  EXPECT_EQ(answer["inputs"], json::array());
  EXPECT_EQ(answer["missing"], keys) << "the track's input is missing, not connected";

  // Back again, and nobody asks: the io thread notices on its own, once it has settled into
  // its quiet looks.
  std::this_thread::sleep_for(io::k_tick_period + std::chrono::milliseconds(500));
  keyboard = plug_in();
  forget_heard(engine->shared());
  EXPECT_TRUE(heard_within(*keyboard, engine->shared(), 2 * io::k_tick_period + std::chrono::seconds(1)));

  engine->io().stop();
}

}  // namespace
}  // namespace iotest
