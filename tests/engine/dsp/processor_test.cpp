/*
 * Checks what a device inherits when it defines only the required operations, then the two helpers
 * that copy parameters, assign_params and ParamBuf. Allocation scopes wrap just the calls under
 * test, because building the expected maps may allocate. Buffers and names are therefore set up
 * before a scope opens.
 */
#include "engine/dsp/processor.h"

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"

namespace {

// A device that defines only the operations every device must define.
class Bare final : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
};

dsp::MidiEvent note_on(std::uint32_t offset, std::uint8_t pitch) {
  return dsp::MidiEvent{offset, {0x90, pitch, 100}, 3};
}

TEST(Processor, OptionalOperationsHaveTheirDefaults) {
  Bare device;
  device.set_state("{\"x\":1}");
  device.set_state(std::nullopt);
  device.set_param_index(3, 0.5);
  device.set_offline(true);
  EXPECT_EQ(device.latency(), 0u);
  EXPECT_EQ(device.tap(), nullptr);
  EXPECT_FALSE(device.set_param_real(0, 1.0));
  EXPECT_FALSE(device.install_prebuilt(dsp::Prebuilt{}));
}

TEST(Processor, DefaultMidiPassesBlockEventsThenLiveEventsWhileThereIsRoom) {
  Bare device;
  const std::vector<dsp::MidiEvent> block = {note_on(0, 60), note_on(5, 61), note_on(9, 62)};
  const std::vector<dsp::MidiEvent> live = {note_on(0, 70), note_on(1, 71)};
  dsp::BlockCtx ctx;
  ctx.events = block;
  std::vector<dsp::MidiEvent> out;
  out.reserve(4);
  // reserve may grant more than asked. With room for a fifth event the last live note would also
  // fit, and the size check below would fail.
  ASSERT_EQ(out.capacity(), 4u);
  test::AllocScope scope;
  // Three block events take the first places and one live event the last; pitch 71 is dropped
  // instead of growing the vector. Being bypassed does not stop the events.
  device.process_midi(16, ctx, live, /*bypassed=*/true, out);
  EXPECT_EQ(scope.count(), 0u);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].data[1], 60);
  EXPECT_EQ(out[2].data[1], 62);
  EXPECT_EQ(out[3].data[1], 70);
}

TEST(AssignParams, RewritesInPlaceOrReplaces) {
  const dsp::ParamMap src = {{"a", 1}, {"b", 2}};
  dsp::ParamMap same = {{"a", 5}, {"b", 6}};
  {
    test::AllocScope scope;
    dsp::assign_params(same, src);
    EXPECT_EQ(scope.count(), 0u);
  }
  EXPECT_EQ(same, src);

  // Both maps have two entries, so equal size is not enough to rewrite in place: c has to go and b
  // has to appear.
  dsp::ParamMap other = {{"a", 5}, {"c", 6}};
  dsp::assign_params(other, src);
  EXPECT_EQ(other, src);

  dsp::ParamMap full = {{"a", 5}};
  dsp::assign_params(full, dsp::ParamMap{});
  EXPECT_TRUE(full.empty());
}

TEST(ParamBuf, FillsInPlaceOnceTheNamesAreSettled) {
  dsp::ParamBuf buf;
  buf.fill({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
  {
    test::AllocScope scope;
    // The names come in reverse order, so values must be matched by name and not by position.
    buf.fill({{"e", 50}, {"d", 40}, {"c", 30}, {"b", 20}, {"a", 10}});
    EXPECT_EQ(scope.count(), 0u);
  }
  EXPECT_EQ(buf.map(), (dsp::ParamMap{{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}, {"e", 50}}));

  buf.fill({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}});
  EXPECT_EQ(buf.map().size(), 6u);

  // The later of two equal names wins here, unlike in a ParamMap list, which keeps the first.
  buf.fill({{"x", 1}, {"x", 2}});
  EXPECT_EQ(buf.map(), (dsp::ParamMap{{"x", 2}}));

  // As many pairs as entries, but a name repeated: the entry no pair names goes.
  buf.fill({{"a", 1}, {"b", 2}, {"c", 3}});
  buf.fill({{"a", 4}, {"b", 5}, {"a", 6}});
  EXPECT_EQ(buf.map(), (dsp::ParamMap{{"a", 6}, {"b", 5}}));
}

}  // namespace
