// The shared audio state: a fresh state, its rings and the offline suspend protocol.

#include "engine/engine/io_shared.h"

#include <gtest/gtest.h>

namespace {

TEST(IoShared, FreshStatePlaysSilence) {
  auto shared = io::Shared::create(44100.0f);
  EXPECT_EQ(shared->sample_rate.load(), 44100u);
  EXPECT_EQ(shared->seek.load(), -1);
  EXPECT_EQ(shared->position.load(), 0u);
  EXPECT_FALSE(shared->playing.load());
  const graph::Plan& plan = shared->plan.acquire();
  EXPECT_TRUE(plan.tracks.empty());
  EXPECT_EQ(plan.rate, 44100.0f);
  EXPECT_FALSE(shared->input_rx.value.has_value());
}

TEST(IoShared, FullRingsDropTheNewest) {
  auto shared = io::Shared::create(48000.0f);
  std::size_t pushed = 0;
  // Nothing pops during the loop, so the ring fills up and the last ten pushes return false,
  // adding nothing to the count.
  for (std::size_t i = 0; i < io::Shared::k_live_midi + 10; ++i) {
    io::LiveMidi m;
    // The mask keeps the note number within MIDI's seven data bits, and numbering the messages
    // shows which end lost some.
    m.msg = {0x90, static_cast<std::uint8_t>(i & 127), 1};
    pushed += shared->midi_tx.value.push(m);
  }
  EXPECT_EQ(pushed, io::Shared::k_live_midi);
  auto first = shared->midi_rx.value.pop();
  ASSERT_TRUE(first.has_value());
  // Had the ring overwritten its oldest ten entries instead, the front would now hold note 10.
  EXPECT_EQ(first->msg[1], 0);
  std::size_t popped = 1;
  while (shared->midi_rx.value.pop()) ++popped;
  EXPECT_EQ(popped, io::Shared::k_live_midi);
}

TEST(IoShared, OfflineSuspendStopsAndRequestsAReset) {
  auto shared = io::Shared::create(48000.0f);
  // A fresh state is already stopped, so without this the check inside the scope would prove
  // nothing.
  shared->playing = true;
  {
    io::OfflineSuspend quiet(*shared);
    EXPECT_TRUE(shared->suspended.load());
    EXPECT_FALSE(shared->playing.load());
  }
  EXPECT_FALSE(shared->suspended.load());
  EXPECT_TRUE(shared->reset.load());
  // Leaving the scope lifts the suspension but does not restore the earlier playing flag.
  EXPECT_FALSE(shared->playing.load());
}

}  // namespace
