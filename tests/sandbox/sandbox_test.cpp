// The sandbox through its public surface: each test module gives its documented result, audio
// runs through a plugin in chunks, and a runaway call is stopped within its time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/module.h"
#include "tests/support/alloc_counter.h"

namespace {

std::vector<std::uint8_t> module_bytes(const std::string& name) {
  std::ifstream in(std::string(TEMBRIX_TEST_WASM_DIR) + "/" + name + ".wasm", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

util::Result<std::unique_ptr<sandbox::Instance>> start(const std::string& name,
                                                       std::uint32_t max_block = 64) {
  auto module = sandbox::Module::compile(module_bytes(name));
  if (!module) return util::fail(module.error());
  return (*module)->instantiate(max_block, 48000.0f);
}

TEST(Sandbox, EachModuleGivesItsResult) {
  struct Case {
    const char* module;
    const char* error;  // empty: it starts; else the start of the error text
  };
  const Case cases[] = {
      {"gain", ""},
      {"instrument", ""},
      {"abi_2", "plugin ABI 2, this host runs ABI 1"},
      {"abi_minus_1", "plugin ABI -1, this host runs ABI 1"},
      {"imports", "plugin imports `env.log`: plugins may import nothing"},
      {"no_memory_export", "no memory export"},
      {"missing_reset", "export tmb_reset: failed to find function export `tmb_reset`"},
      {"process_returns_i32", "export tmb_process: failed to convert function `tmb_process` to given type"},
      {"params_256", ""},
      {"params_257", "more than 256 parameters"},
      {"desc_at_end", ""},
      {"desc_past_end", "description out of bounds"},
      {"desc_no_name", "description: missing field `name`"},
      {"desc_twice", "description: duplicate field `name`"},
      {"desc_zero_byte", "description: syntax error"},
      {"desc_line_feed", ""},
      {"desc_fraction", "description: invalid value for `abi`"},
      {"desc_array", "description: invalid type: string, expected a number for `min`"},
      {"desc_array_ok", ""},
      {"buf_misaligned", "audio buffers out of bounds"},
      {"buf_at_end", ""},
      {"buf_past_end", "audio buffers out of bounds"},
      {"too_much_memory", "instantiate: memory of 4097 pages"},
      {"five_tables", "instantiate: the module has 5 tables, more than 4"},
      {"process_loop", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    auto started = start(c.module);
    if (*c.error == 0) {
      ASSERT_TRUE(started) << started.error();
    } else {
      ASSERT_FALSE(started);
      EXPECT_TRUE(started.error().starts_with(c.error)) << started.error();
    }
  }
  EXPECT_EQ(start("params_256").value()->desc().params.size(), 256u);
}

TEST(Sandbox, NotAModuleIsRefusedWithTheRuntimesReason) {
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'w', 'a', 's', 'm'};
  auto module = sandbox::Module::compile(junk);
  ASSERT_FALSE(module);
  EXPECT_TRUE(module.error().starts_with("not a valid module: ")) << module.error();
}

TEST(Sandbox, DescriptionIsReadFromMemory) {
  auto gain = start("gain");
  ASSERT_TRUE(gain) << gain.error();
  const sandbox::Desc& d = (*gain)->desc();
  EXPECT_EQ(d.name, "Test Gain");
  EXPECT_EQ(d.kind, "effect");
  EXPECT_EQ(d.latency, 0u);
  ASSERT_EQ(d.params.size(), 2u);
  EXPECT_EQ(d.params[0].help, "Linear gain");
  EXPECT_EQ(d.params[0].unit, "");
  EXPECT_EQ(d.params[1].unit, "dB");
  EXPECT_EQ(d.params[1].min, -24);

  auto listed = start("desc_array_ok");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)->desc().latency, 7u);
  EXPECT_EQ((*listed)->desc().params.at(0).default_value, 0.5);
  EXPECT_EQ((*listed)->desc().params.at(0).unit, "Hz");
}

TEST(Sandbox, GainProcessesInPlaceAndLeavesTheLongerSlicesRest) {
  auto gain = start("gain");
  ASSERT_TRUE(gain) << gain.error();
  sandbox::Instance& plugin = **gain;
  plugin.set_param(0, 0.5f);
  std::vector<float> left(100, 1.0f), right(80, -2.0f);
  plugin.process(left, right);
  for (std::size_t i = 0; i < 80; ++i) {
    ASSERT_FLOAT_EQ(left[i], 0.5f) << i;
    ASSERT_FLOAT_EQ(right[i], -1.0f) << i;
  }
  for (std::size_t i = 80; i < 100; ++i) ASSERT_EQ(left[i], 1.0f) << i;
  EXPECT_FALSE(plugin.failed());
}

TEST(Sandbox, BlockIsSplitIntoChunksAfterParametersAndMidi) {
  auto probe = start("probe");
  ASSERT_TRUE(probe) << probe.error();
  sandbox::Instance& plugin = **probe;
  plugin.set_param(0, 1.0f);
  plugin.set_param(1, 0.0f);
  plugin.midi(150, 0x90, 60, 100);
  std::vector<float> left(200, 0.0f), right(200, 0.0f);
  plugin.process(left, right);
  // Each chunk starts with the chunk's number and frame count (left) and the parameter and
  // MIDI calls seen so far (right).
  const std::size_t starts[] = {0, 64, 128, 192};
  const float frames[] = {4, 4, 4, 0.5f};  // frame counts / 16, within the output clamp
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(left[starts[k]], float(k + 1));
    EXPECT_EQ(left[starts[k] + 1], frames[k]);
    EXPECT_EQ(right[starts[k]], 2.0f);
    EXPECT_EQ(right[starts[k] + 1], 1.0f);
  }
}

TEST(Sandbox, OutputsAreCleaned) {
  auto wild = start("outputs_wild");
  ASSERT_TRUE(wild) << wild.error();
  std::vector<float> left(10, 0.25f), right(10, 0.25f);
  (*wild)->process(left, right);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(left[i], 0.0f);                        // not a number
    EXPECT_EQ(right[i], i % 2 == 0 ? 8.0f : -8.0f);  // 12.5 and -9
  }
}

TEST(Sandbox, MemoryGrowsUpToItsBoundOnly) {
  auto grow = start("grow");
  ASSERT_TRUE(grow) << grow.error();
  std::vector<float> left(4, 0.0f), right(4, 0.0f);
  (*grow)->process(left, right);
  EXPECT_EQ(left[0], -1.0f);  // two pages plus 4096 would pass 256 MiB
  EXPECT_EQ(right[0], 2.0f);  // the old size in pages
  (*grow)->process(left, right);
  EXPECT_EQ(right[0], 3.0f);  // the grown memory is read through its new buffer
  EXPECT_FALSE((*grow)->failed());
}

TEST(Sandbox, TrapSilencesAndStopsCalling) {
  auto trap = start("process_trap");
  ASSERT_TRUE(trap) << trap.error();
  std::vector<float> left(130, 1.0f), right(130, 1.0f);
  (*trap)->process(left, right);
  EXPECT_TRUE((*trap)->failed());
  for (std::size_t i = 0; i < 130; ++i) ASSERT_EQ(left[i] + right[i], 0.0f) << i;
}

TEST(Sandbox, EndlessProcessCallIsStoppedWithinItsDeadline) {
  auto spin = start("process_loop");
  ASSERT_TRUE(spin) << spin.error();
  std::vector<float> left(128, 1.0f), right(128, 1.0f);
  const auto t0 = std::chrono::steady_clock::now();
  (*spin)->process(left, right);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(seconds, 0.7);
  EXPECT_LE(seconds, 1.3);
  EXPECT_TRUE((*spin)->failed());
  for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(left[i] + right[i], 0.0f) << i;
  // Failed is final: the next block is silence at once.
  std::fill(left.begin(), left.end(), 1.0f);
  const auto t1 = std::chrono::steady_clock::now();
  (*spin)->process(left, right);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 0.1);
  EXPECT_EQ(left[0], 0.0f);
}

TEST(Sandbox, EndlessStartFunctionFailsInstantiation) {
  auto module = sandbox::Module::compile(module_bytes("start_loop"));
  ASSERT_TRUE(module) << module.error();
  const auto t0 = std::chrono::steady_clock::now();
  auto instance = (*module)->instantiate(64, 48000.0f);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_FALSE(instance);
  EXPECT_TRUE(instance.error().starts_with("instantiate: ")) << instance.error();
  EXPECT_GE(seconds, 0.7);
  EXPECT_LE(seconds, 1.3);
}

// An instance made on one thread plays on another and back, as a plugin made by a command
// thread plays on the audio thread and is reset by a command thread.
TEST(Sandbox, InstanceMovesBetweenThreads) {
  auto gain = start("gain");
  ASSERT_TRUE(gain) << gain.error();
  std::vector<float> left(64, 1.0f), right(64, 1.0f);
  std::thread([&] {
    (*gain)->set_param(0, 0.5f);
    (*gain)->process(left, right);
  }).join();
  EXPECT_EQ(left[0], 0.5f);
  (*gain)->process(left, right);
  EXPECT_EQ(left[0], 0.25f);
  std::thread([&] { (*gain)->reset(); }).join();
  EXPECT_FALSE((*gain)->failed());
}

TEST(Sandbox, OneModuleMakesIndependentInstances) {
  auto module = sandbox::Module::compile(module_bytes("gain"));
  ASSERT_TRUE(module) << module.error();
  auto a = (*module)->instantiate(16, 44100.0f);
  auto b = (*module)->instantiate(16, 44100.0f);
  ASSERT_TRUE(a && b);
  (*a)->set_param(0, 2.0f);
  std::vector<float> l(16, 1.0f), r(16, 1.0f), l2(16, 1.0f), r2(16, 1.0f);
  (*a)->process(l, r);
  (*b)->process(l2, r2);
  EXPECT_EQ(l[0], 2.0f);
  EXPECT_EQ(l2[0], 1.0f);
}

// Entering an isolate costs V8 one small allocation (its entry record), and its heap's
// young-generation collections, which the number arguments of calls cause now and then, post
// a task: a block's calls share one entry, so the cost stays about one small allocation per
// block however many calls the block makes.
TEST(Sandbox, OneEntryPerBlockBoundsTheRuntimesAllocations) {
  auto gain = start("gain", 64);
  ASSERT_TRUE(gain) << gain.error();
  struct Block {
    sandbox::Instance* plugin;
    std::vector<float> left = std::vector<float>(256, 0.5f), right = std::vector<float>(256, 0.5f);
    int calls = 0;
  } block{gain->get()};
  auto run = [](void* context) {
    auto& b = *static_cast<Block*>(context);
    for (int i = 0; i < b.calls; ++i) b.plugin->set_param(0, 1.0f), b.plugin->midi(0, 0x90, 60, 100);
    b.plugin->process(b.left, b.right);
  };
  block.plugin->with_entry(run, &block);
  auto count = [&](int calls) {
    block.calls = calls;
    test::AllocScope scope;
    for (int i = 0; i < 20; ++i) block.plugin->with_entry(run, &block);
    return scope.count();
  };
  EXPECT_LE(count(0), 20u * 2u);
  EXPECT_LE(count(20), 20u * 2u);
}

}  // namespace
