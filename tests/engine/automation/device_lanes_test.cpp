// What a device's automation sends it, call by call: each value once until it changes, every
// value again when forced, a hosted plugin's values again at least every 64th call, also
// where its lanes hold still.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/graph/automation_rt.h"

namespace {

using graph::automation_rt::CPt;

// Counts the values it is sent, and keeps the last.
class Recorder : public dsp::Processor {
 public:
  int sent = 0;
  double value = 0;

  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void set_param_index(std::uint32_t, double v) noexcept override { take(v); }
  bool set_param_real(std::uint32_t, double v) noexcept override {
    take(v);
    return true;
  }
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}

 private:
  void take(double v) {
    ++sent;
    value = v;
  }
};

// One lane: 2 held from sample 0, a straight ramp from 2 at 1000 to 5 at 1100, then 5.
graph::automation_rt::FxAuto device(bool builtin, double offset) {
  graph::automation_rt::FxAuto fx;
  fx.builtin = builtin;
  fx.offset = offset;
  graph::automation_rt::FxLane lane;
  lane.points = {CPt{0, 1.0 / 1000, 2, 0, 0, true}, CPt{1000, 1.0 / 100, 2, 0, 0, false},
                 CPt{1100, 0, 5, 0, 0, true}};
  fx.lanes.push_back(lane);
  return fx;
}

TEST(DeviceLanes, EachValueIsSentOnceUntilItChangesAndAgainWhenForced) {
  struct Step {
    double time;
    bool force;
    int sent;  // values sent by this call
    double value;
  };
  // With the device's offset of 100, block time 100 is lane time 0.
  const std::vector<Step> steps = {
      {100, false, 1, 2},     // a fresh lane is always sent
      {164, false, 0, 2},     // held
      {1099, false, 0, 2},    // the last sample of the hold
      {1099, true, 1, 2},     // forced: sent though unchanged
      {1150, false, 1, 3.5},  // halfway up the ramp
      {1150, false, 0, 3.5},  // the same sample again
      {2000, false, 1, 5},    // past the ramp
      {9000, false, 0, 5},    // after the last point its value holds
      {164, false, 1, 2},     // back into the hold
      {500, true, 1, 2},      // forced inside the hold
      {600, false, 0, 2},     // and held after it
  };
  const graph::automation_rt::FxAuto fx = device(true, 100);
  Recorder proc;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int before = proc.sent;
    fx.apply(proc, steps[i].force, steps[i].time);
    EXPECT_EQ(proc.sent - before, steps[i].sent) << "step " << i;
    EXPECT_DOUBLE_EQ(proc.value, steps[i].value) << "step " << i;
  }
}

TEST(DeviceLanes, AHostedPluginHearsItsHeldValuesEvery64thCall) {
  const graph::automation_rt::FxAuto fx = device(false, 0);
  Recorder proc;
  std::vector<int> calls;
  for (int call = 1; call <= 200; ++call) {
    const int before = proc.sent;
    fx.apply(proc, false, static_cast<double>(call));  // all inside the hold
    if (proc.sent != before) calls.push_back(call);
  }
  EXPECT_EQ(calls, (std::vector<int>{1, 64, 128, 192}));
}

}  // namespace
