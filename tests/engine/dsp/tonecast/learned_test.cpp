// Learned amps: the stored record's checks, the two network kinds one sample at a time with
// their silence offset removed, reset and the player inside the rig device.

#include "engine/dsp/tonecast/learned.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/base64/base64.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/tonecast.h"
#include "tests/support/alloc_counter.h"

namespace {

using tonecast::Learned;
using tonecast::neural::Model;
using tonecast::neural::infer::Rt;

std::string learned_text(const std::vector<float>& w) {
  std::vector<std::uint8_t> bytes(w.size() * 4);
  std::memcpy(bytes.data(), w.data(), bytes.size());
  return base64::encode_unpadded(bytes);
}

// A learned record of the shape with random weights and a 16-tap cabinet.
Learned learned_of(const std::string& kind, std::size_t width, std::size_t kernel,
                   std::vector<std::uint64_t> dilations, bool solo, unsigned seed = 3) {
  Learned l;
  l.kind = kind;
  l.inputs = solo ? 1 : 2;
  l.width = width;
  l.kernel = kernel;
  l.dilations = std::move(dilations);
  l.in_gain.assign(l.inputs, 1.0f);
  l.cab_taps = 16;
  l.solo = solo;
  Model shape;
  shape.arch.kind = kind == "gru" ? tonecast::neural::net::Kind::gru : tonecast::neural::net::Kind::tcn;
  shape.arch.inputs = l.inputs;
  shape.arch.width = width;
  shape.arch.kernel = kernel;
  shape.arch.dilations.assign(l.dilations.begin(), l.dilations.end());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.4f, 0.4f);
  std::vector<float> w(shape.network_weights() + l.cab_taps);
  for (float& v : w) v = d(rng);
  for (std::size_t i = shape.network_weights(); i < w.size(); ++i)
    w[i] = i == shape.network_weights() ? 1.0f : 0.0f;
  l.weights = learned_text(w);
  return l;
}

std::vector<float> learned_run(Rt& rt, const std::vector<float>& x) {
  std::vector<float> y;
  for (const float v : x) y.push_back(rt.step(&v, 1));
  return y;
}

TEST(LearnedAmp, UnpackRefusesWhatCannotPlay) {
  const Learned good = learned_of("tcn", 4, 3, {1, 2, 4}, true);
  ASSERT_TRUE(Model::unpack(good));
  EXPECT_EQ(Model::unpack(good)->weights.size(), 4u * (1 + 3 * (3 * 4 + 2) + 1) + 1 + 16);
  const auto refused = [&good](auto change) {
    Learned l = good;
    change(l);
    return !Model::unpack(l).has_value();
  };
  EXPECT_TRUE(refused([](Learned& l) { l.width = 0; }));
  EXPECT_TRUE(refused([](Learned& l) { l.width = 65; }));
  EXPECT_TRUE(refused([](Learned& l) { l.in_gain.push_back(1); }));
  EXPECT_TRUE(refused([](Learned& l) { l.kernel = 9; }));
  EXPECT_TRUE(refused([](Learned& l) { l.dilations = {}; }));
  EXPECT_TRUE(refused([](Learned& l) { l.dilations = {4097}; }));
  EXPECT_TRUE(refused([](Learned& l) { l.cab_taps = 15; }));
  EXPECT_TRUE(refused([](Learned& l) { l.weights = l.weights.substr(0, l.weights.size() - 8); }));
  EXPECT_TRUE(refused([](Learned& l) { l.weights = "not base64!"; }));
  // 772 bytes end in two characters; the last one's four spare bits must stay clear.
  ASSERT_EQ(good.weights.size() % 4, 2u);
  EXPECT_TRUE(refused([](Learned& l) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    l.weights.back() = alphabet[alphabet.find(l.weights.back()) ^ 1];
  }));
  EXPECT_TRUE(Model::unpack([&good] {
    Learned l = good;
    l.weights += "==";
    return l;
  }()));
  EXPECT_TRUE(refused([](Learned& l) {
    auto all = Model::unpack(l)->weights;
    all[3] = std::nanf("");
    l.weights = learned_text(all);
  }));
  EXPECT_TRUE(Model::unpack(learned_of("gru", 8, 0, {}, false)));
}

// A rig stores its learned amp as one compact object, its fields in their order and solo only
// when true; its stored size is that text's length.
TEST(LearnedAmp, StoredFormAndItsSize) {
  for (const bool solo : {true, false}) {
    tonecast::Rig rig = tonecast::Rig::starter(tonecast::Instrument::guitar, "crunch");
    rig.learned = learned_of("tcn", 4, 3, {1, 2}, solo);
    const auto stored = nlohmann::ordered_json::parse(rig.to_state())["learned"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    std::vector<std::string> order{"arch", "in_gain", "cab_taps", "weights"};
    if (solo) order.emplace_back("solo");
    EXPECT_EQ(keys, order);
    EXPECT_EQ(rig.learned->stored_bytes(), stored.dump().size());
  }
}

// Stored floats are little-endian from the start of each chunk; a stride under 4 is refused.
// The network's inputs carry the gains; each kind is written back under its own word.
TEST(LearnedAmp, StoredFloatsInputsAndKind) {
  const std::vector<std::uint8_t> bytes = {0, 0, 128, 63, 1, 2, 3, 4,
                                           0, 0, 0,   64, 5, 6, 7, 8};  // 1.0 … 2.0 …
  EXPECT_EQ(Model::stored_floats(bytes, 8), (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(Model::stored_floats(bytes, 4), (std::vector<float>{1.0f, std::bit_cast<float>(0x04030201u), 2.0f,
                                                                std::bit_cast<float>(0x08070605u)}));
  EXPECT_EQ(Model::stored_floats(std::span(bytes).first(12), 8), std::vector<float>{1.0f});  // whole chunks
  EXPECT_EQ(Model::stored_floats(bytes, 3), std::nullopt);

  Model m;
  m.in_gain = {6.0f, 0.5f};
  const std::vector<float> p = {1, -2}, q = {4, 8};
  const auto [c0, c1] = m.input_channels(p, q);
  EXPECT_EQ(c0, (std::vector<float>{6, -12}));
  EXPECT_EQ(c1, (std::vector<float>{2, 4}));
  // Into buffers that already hold a longer window: the same values, the same storage.
  std::vector<float> b0(8, 9.0f), b1(8, 9.0f);
  const float* const held = b0.data();
  m.input_channels(p, q, b0, b1);
  EXPECT_EQ(b0, c0);
  EXPECT_EQ(b1, c1);
  EXPECT_EQ(b0.data(), held);
  m.in_gain = {3.0f};  // a single gain leaves the second input as it is
  EXPECT_EQ(m.input_channels(p, q)[1], q);

  for (const char* kind : {"tcn", "gru"}) {
    const auto back = Model::unpack(learned_of(kind, 4, 3, {1, 2}, false));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pack().kind, kind);
  }
}

TEST(LearnedAmp, SilenceGivesSilenceAndResetGoesBack) {
  for (const Learned& l : {learned_of("tcn", 6, 3, {1, 2, 8}, true), learned_of("gru", 8, 0, {}, true)}) {
    SCOPED_TRACE(l.kind);
    const auto model = Model::unpack(l);
    ASSERT_TRUE(model);
    const auto rt = Rt::make(*model);
    const float zero = 0;
    EXPECT_NEAR(rt->step(&zero, 1), 0.0f, 1e-5);
    rt->reset();
    std::vector<float> x(500);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * std::sin(0.05f * float(i));
    const auto first = learned_run(*rt, x);
    rt->reset();
    EXPECT_EQ(learned_run(*rt, x), first);
    const auto fresh = Rt::make(*model);
    EXPECT_EQ(learned_run(*fresh, x), first);
  }
}

TEST(LearnedAmp, KernelOneHearsOnlyThePresentSample) {
  const auto model = Model::unpack(learned_of("tcn", 4, 1, {1, 1}, true));
  ASSERT_TRUE(model);
  const auto a = Rt::make(*model);
  const auto b = Rt::make(*model);
  (void)learned_run(*a, {0.9f, -0.3f, 0.2f});
  (void)learned_run(*b, {-0.7f, 0.1f});
  const float x = 0.4f;
  EXPECT_EQ(a->step(&x, 1), b->step(&x, 1));
}

TEST(LearnedAmp, PlaysInTheDeviceWithoutAllocating) {
  for (const float rate : {48000.0f, 44100.0f}) {
    for (const bool solo : {true, false}) {
      tonecast::Rig rig = tonecast::Rig::starter(tonecast::Instrument::guitar, "crunch");
      rig.learned = solo ? learned_of("tcn", 6, 3, {1, 2, 4}, true) : learned_of("gru", 6, 0, {}, false);
      tonecast::rig::Tonecast dev;
      dev.prepare(rate, 256);
      dev.set_state(rig.to_state());
      EXPECT_EQ(dev.latency() > 0, rate != 48000.0f);
      std::vector<float> l(256), r(256);
      dsp::BlockCtx ctx;
      test::AllocScope scope;
      for (int b = 0; b < 60; ++b) {
        for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.3f * std::sin(0.03f * float(b * 256 + i));
        dev.process(l, r, ctx);
        for (const float v : l) ASSERT_TRUE(std::isfinite(v));
      }
      EXPECT_EQ(scope.count(), 0u);
      EXPECT_TRUE(dev.has_player());
    }
  }
}

// Only a cabinet model in the chain replaces the cabinet learned with the network: a chain
// cabinet of "own" or of a name that is no model plays the learned one.
TEST(LearnedAmp, OnlyAChainCabinetModelReplacesTheLearnedCabinet) {
  const auto play = [](std::optional<std::string> cab) {
    tonecast::Rig rig = tonecast::Rig::starter(tonecast::Instrument::guitar, "crunch");
    rig.learned = learned_of("tcn", 6, 3, {1, 2, 4}, true);
    rig.chain.cab = std::move(cab);
    tonecast::rig::Tonecast dev;
    dev.prepare(48000, 256);
    dev.set_state(rig.to_state());
    std::vector<float> out;
    std::vector<float> l(256), r(256);
    dsp::BlockCtx ctx;
    for (int b = 0; b < 8; ++b) {
      for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.3f * std::sin(0.03f * float(b * 256 + i));
      dev.process(l, r, ctx);
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  };
  const std::vector<float> learned = play(std::nullopt);
  EXPECT_EQ(play("own"), learned);
  EXPECT_EQ(play("no such cabinet"), learned);
  EXPECT_NE(play("4x12"), learned);
}

}  // namespace
