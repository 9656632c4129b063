#include "engine/nam/net.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/nam/capture.h"
#include "engine/nam/matvec.h"
#include "engine/nam/wavenet.h"
#include "tests/engine/dsp/tonecast/nam_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using nlohmann::json;
using tonecast::nam::Capture;
using tonecast::nam::Net;

std::string build_error(const std::string& arch, const json& config, std::size_t weights) {
  Capture c;
  c.architecture = arch;
  c.config = config.dump();
  auto text = nam_test::file_text(arch, config, nam_test::random_weights(weights, 0.3f));
  auto parsed = Capture::parse(text, "x.nam");
  return parsed ? std::string() : parsed.error();
}

json small_wavenet(json first = nam_test::wavenet_array(1, 2, 1, 3, {1, 2})) {
  return {{"layers", json::array({std::move(first)})}, {"head", nullptr}};
}

TEST(NamNet, RefusesWaveNetLayoutsItCannotPlay) {
  struct Case {
    std::function<void(json&)> change;
    int extra_weights;
    std::string message;
  };
  const std::string unusable = "this capture's WaveNet has an unusable size";
  const std::string newer = "this capture uses a newer NAM WaveNet layout Tonecast can't play yet";
  auto first = [](auto f) { return [f](json& c) { f(c["layers"][0]); }; };
  const std::vector<Case> cases = {
      {[](json& c) {
         c["head"] = {{"kernel_size", 16}};
       },
       0, "this capture uses a WaveNet head Tonecast can't play yet (a newer NAM format)"},
      {[](json& c) { c.erase("layers"); }, 0, "this capture's WaveNet has no layers"},
      {[](json& c) { c["layers"] = 5; }, 0, "this capture's WaveNet has no layers"},
      {[](json& c) { c = json::array(); }, 0, "this capture's WaveNet has no layers"},
      {[](json& c) { c["layers"] = json::array(); }, 0, "this capture's WaveNet is not mono in, mono out"},
      {first([](json& a) { a["head"] = nullptr; }), 0, newer},
      {first([](json& a) { a["film"] = true; }), 0, newer},
      {first([](json& a) { a["gating_mode"] = "blended"; }), 0, newer},
      {first([](json& a) { a["gating_mode"] = 1; }), 0, newer},
      {first([](json& a) { a["channels"] = 2.0; }), 0,
       "this capture's layout is missing \"channels\" (a newer or unknown NAM format)"},
      {first([](json& a) { a.erase("kernel_size"); }), 0,
       "this capture's layout is missing \"kernel_size\" (a newer or unknown NAM format)"},
      {first([](json& a) { a["condition_size"] = 2; }), 0,
       "this capture takes extra control inputs (a parametric model); Tonecast plays single-input captures"},
      {first([](json& a) { a.erase("dilations"); }), 0, "WaveNet layer without dilations"},
      {first([](json& a) { a["dilations"] = "1"; }), 0, "WaveNet layer without dilations"},
      {first([](json& a) {
         a["dilations"] = {1, 2.0};
       }),
       0, unusable},
      {first([](json& a) { a["dilations"] = {-1}; }), 0, unusable},
      {first([](json& a) { a["dilations"] = {65537}; }), 0, unusable},
      {first([](json& a) { a["dilations"] = {65536}; }), 0, ""},  // the largest dilation plays
      // Sizes each within bounds that together ask for a gigabyte of history, or for a warm-up
      // of some 5e10 multiply-adds.
      {first([](json& a) {
         a["channels"] = 64;
         a["kernel_size"] = 64;
         a["dilations"] = {65536};
       }),
       0, unusable},
      {first([](json& a) {
         a["channels"] = 32;
         a["kernel_size"] = 2;
         a["dilations"] = std::vector<int>(15, 65536);
       }),
       0, unusable},
      {first([](json& a) { a["dilations"] = json::array(); }), 0, unusable},
      {first([](json& a) { a["channels"] = 0; }), 0, unusable},
      {first([](json& a) { a["channels"] = 257; }), 0, unusable},
      {first([](json& a) { a["kernel_size"] = 65; }), 0, unusable},
      {first([](json& a) { a["activation"] = "Swish"; }), 0,
       "this capture uses an activation Tonecast can't play yet (\"Swish\")"},
      {first([](json& a) { a.erase("activation"); }), 0,
       "this capture uses an activation Tonecast can't play yet (null)"},
      {first([](json& a) {
         a["activation"] = {{"type", "ReLU"}, {"negative_slope", 0.1}};
       }),
       0,
       "this capture uses an activation Tonecast can't play yet "
       "({\"negative_slope\":0.1,\"type\":\"ReLU\"})"},
      {first([](json& a) {
         a["activation"] = {{"name", "GELU"}};
       }),
       0, "this capture uses an activation Tonecast can't play yet (\"GELU\")"},
      {first([](json& a) { a["input_size"] = 2; }), 0, "this capture's WaveNet is not mono in, mono out"},
      {first([](json& a) { a["head_size"] = 2; }), 0, "this capture's WaveNet is not mono in, mono out"},
      {[](json& c) { c["layers"].push_back(nam_test::wavenet_array(2, 3, 1, 2, {1})); }, 0,
       "this capture's WaveNet arrays don't fit together"},
      {[](json&) {}, -1, "the capture has fewer weights than its architecture needs"},
      {[](json&) {}, -2,
       "the capture has fewer weights than its architecture needs (a damaged or unsupported file)"},
      {[](json&) {}, 1,
       "the capture has more weights than its architecture uses (a damaged or unsupported file)"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    json config = small_wavenet();
    cases[i].change(config);
    std::size_t count = 40;
    try {
      count = nam_test::wavenet_weight_count(config.at("layers"));
    } catch (const json::exception&) {
    }
    EXPECT_EQ(build_error("WaveNet", config, count + cases[i].extra_weights), cases[i].message)
        << "case " << i;
  }
  EXPECT_EQ(
      build_error("WaveNet", small_wavenet(), nam_test::wavenet_weight_count(small_wavenet()["layers"])), "");
}

TEST(NamNet, RefusesLstmAndLinearSizesItCannotPlay) {
  const auto lstm = [](int layers, int input, int hidden) {
    return json{{"num_layers", layers}, {"input_size", input}, {"hidden_size", hidden}};
  };
  EXPECT_EQ(
      build_error("LSTM", lstm(9, 2, 4), 10),
      "this capture takes extra control inputs (a parametric model); Tonecast plays single-input captures");
  EXPECT_EQ(build_error("LSTM", lstm(9, 1, 4), 10), "this capture's LSTM has an unusable size");
  EXPECT_EQ(build_error("LSTM", lstm(1, 1, 513), 10), "this capture's LSTM has an unusable size");
  EXPECT_EQ(build_error("LSTM", lstm(0, 1, 4), 10), "this capture's LSTM has an unusable size");
  EXPECT_EQ(build_error("LSTM", {{"input_size", 1}, {"hidden_size", 4}}, 10),
            "this capture's layout is missing \"num_layers\" (a newer or unknown NAM format)");
  // One layer of H = 2: 8 × 3 gate weights, 8 biases, 2 + 2 initial states, 2 head weights, 1 head bias.
  EXPECT_EQ(build_error("LSTM", lstm(1, 1, 2), 39), "");
  EXPECT_EQ(build_error("LSTM", lstm(1, 1, 2), 38),
            "the capture has fewer weights than its architecture needs");
  EXPECT_EQ(build_error("LSTM", lstm(1, 1, 2), 40),
            "the capture has more weights than its architecture uses (a damaged or unsupported file)");

  const std::string mismatch = "this capture's Linear model does not match its weights";
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 4}, {"bias", true}}, 5), "");
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 4}, {"bias", true}}, 4), mismatch);
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 4}, {"bias", true}}, 6), mismatch);
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 4}}, 4), "");
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 0}}, 0), mismatch);
  EXPECT_EQ(build_error("Linear", {{"receptive_field", 65537}}, 65537), mismatch);
  EXPECT_EQ(build_error("Linear", json::object(), 4),
            "this capture's layout is missing \"receptive_field\" (a newer or unknown NAM format)");

  Capture damaged;
  damaged.architecture = "Linear";
  damaged.config = R"({"receptive_field":1})";
  damaged.weights = "AAC!";
  EXPECT_EQ(Net::build(damaged).error(), "the capture's weights are damaged");
}

TEST(NamNet, LinearImpulseResponseIsItsWeights) {
  Net net = nam_test::build(
      nam_test::file_text("Linear", {{"receptive_field", 4}, {"bias", true}}, {1, 2, 3, 4, 0.5f}));
  const auto out = nam_test::run(*net.network, {1, 0, 0, 0, 0, 0}, 1);
  EXPECT_EQ(out, (std::vector<float>{4.5f, 3.5f, 2.5f, 1.5f, 0.5f, 0.5f}));
}

TEST(NamNet, NonFiniteResultsComeOutAsZero) {
  Net net = nam_test::build(nam_test::file_text("Linear", {{"receptive_field", 1}}, {3e38f}));
  const float big = 3e38f, small = 1e-3f;
  EXPECT_EQ(nam_test::run(*net.network, {10.0f, small}, 2), (std::vector<float>{0.0f, big * small}));
}

// The response to an impulse less the response to silence: what the input reaches.
std::vector<float> reach(const std::string& text, std::size_t n) {
  Net a = nam_test::build(text);
  Net b = nam_test::build(text);
  std::vector<float> impulse(n, 0.0f);
  impulse[0] = 1.0f;
  auto out = nam_test::run(*a.network, impulse, n);
  const auto rest = nam_test::run(*b.network, std::vector<float>(n, 0.0f), n);
  for (std::size_t i = 0; i < n; ++i) out[i] -= rest[i];
  return out;
}

TEST(NamNet, WaveNetReachesItsReceptiveField) {
  struct Case {
    int kernel;
    std::vector<int> dilations;
    std::size_t field;
  };
  for (const Case& c : std::vector<Case>{{3, {1, 2, 4}, 15}, {1, {1, 8}, 1}, {2, {3, 5}, 9}}) {
    const json config = small_wavenet(nam_test::wavenet_array(1, 3, 1, c.kernel, c.dilations));
    const auto text = nam_test::file_text(
        "WaveNet", config, nam_test::random_weights(nam_test::wavenet_weight_count(config["layers"]), 0.5f));
    Net net = nam_test::build(text);
    EXPECT_EQ(net.network->warm_up(48000), c.field);
    const auto r = reach(text, 40);
    EXPECT_NE(r[c.field - 1], 0.0f) << c.field;
    for (std::size_t i = c.field; i < r.size(); ++i) EXPECT_EQ(r[i], 0.0f) << c.field << " at " << i;
  }
}

TEST(NamNet, WaveNetHeadScalesTheLastArray) {
  const json config = {{"layers",
                        {nam_test::wavenet_array(1, 3, 2, 2, {1, 2}, false, true),
                         nam_test::wavenet_array(5, 2, 1, 2, {4}, true, true)}}};
  auto w = nam_test::random_weights(nam_test::wavenet_weight_count(config["layers"]), 0.4f);
  const auto signal = nam_test::random_weights(300, 0.8f, 3);
  Net one = nam_test::build(nam_test::file_text("WaveNet", config, w));
  w.back() *= 2.0f;
  Net two = nam_test::build(nam_test::file_text("WaveNet", config, w));
  const auto a = nam_test::run(*one.network, signal, 64);
  const auto b = nam_test::run(*two.network, signal, 64);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(b[i], 2.0f * a[i]) << i;
  EXPECT_NE(a[100], 0.0f);
}

TEST(NamNet, EquivalentSpellingsPlayAlike) {
  const auto play = [](const std::function<void(json&)>& change) {
    json array = nam_test::wavenet_array(1, 3, 1, 3, {1, 3});
    change(array);
    const json config = small_wavenet(array);
    const json sized = small_wavenet(nam_test::wavenet_array(
        1, 3, 1, 3, {1, 3}, array.value("gated", false) || array.value("gating_mode", "") == "gated"));
    Net net = nam_test::build(nam_test::file_text(
        "WaveNet", config, nam_test::random_weights(nam_test::wavenet_weight_count(sized["layers"]), 0.5f)));
    return nam_test::run(*net.network, nam_test::random_weights(200, 1.0f, 5), 200);
  };
  EXPECT_EQ(play([](json& a) {
              a["activation"] = {{"type", "ReLU"}};
            }),
            play([](json& a) { a["activation"] = "ReLU"; }));
  EXPECT_EQ(play([](json& a) {
              a["activation"] = {{"name", "PReLU"}};
            }),
            play([](json& a) { a["activation"] = "LeakyReLU"; }));
  const auto gated = play([](json& a) { a["gated"] = true; });
  EXPECT_EQ(play([](json& a) { a["gating_mode"] = "gated"; }), gated);
  EXPECT_EQ(play([](json& a) {
              a["gating_mode"] = "none";
              a["gated"] = true;
            }),
            gated);
}

std::vector<std::string> synthetic_nets() {
  const json wavenet = {{"layers",
                         {nam_test::wavenet_array(1, 4, 3, 3, {1, 2, 4, 8}, true, false, "SiLU"),
                          nam_test::wavenet_array(4, 3, 1, 2, {16, 1}, false, true, "LeakyHardtanh")}}};
  // The shortest rings: a one-tap layer's holds a single chunk, which every chunk wraps.
  const json short_rings = {{"layers",
                             {nam_test::wavenet_array(1, 3, 2, 1, {1, 1}),
                              nam_test::wavenet_array(2, 2, 1, 2, {64, 1}, false, true)}}};
  // The second array reads 4 rows of a 4-channel input: 4 + ... (fits by its own input_size).
  const json lstm = {{"num_layers", 2}, {"input_size", 1}, {"hidden_size", 5}};
  const std::size_t lstm_weights = (20 * 6 + 20 + 10) + (20 * 10 + 20 + 10) + 5 + 1;
  return {
      nam_test::file_text("WaveNet", wavenet,
                          nam_test::random_weights(nam_test::wavenet_weight_count(wavenet["layers"]), 0.5f)),
      nam_test::file_text(
          "WaveNet", short_rings,
          nam_test::random_weights(nam_test::wavenet_weight_count(short_rings["layers"]), 0.5f)),
      nam_test::file_text("LSTM", lstm, nam_test::random_weights(lstm_weights, 0.5f)),
      nam_test::file_text("Linear", {{"receptive_field", 37}, {"bias", true}},
                          nam_test::random_weights(38, 0.3f))};
}

TEST(NamNet, BlockSizeDoesNotChangeTheOutput) {
  const auto signal = nam_test::random_weights(3000, 0.9f, 11);
  for (const auto& text : synthetic_nets()) {
    Net net = nam_test::build(text);
    const auto whole = nam_test::run(*net.network, signal, 1);
    for (const std::size_t block : {17, 64, 1024}) {
      net.network->restore(*net.settled);
      const auto cut = nam_test::run(*net.network, signal, block);
      for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR(cut[i], whole[i], 1e-6) << block << " at " << i;
    }
  }
}

TEST(NamNet, WideAndBaselineKernelsGiveTheSameBits) {
  tonecast::nam::use_wide_kernels(true);
  if (!tonecast::nam::wide_kernels())
    GTEST_SKIP() << "this processor has no AVX2: only the baseline kernels run";
  // Row counts of the unrolled products (8, 12, 16, 24, 32) and others (3, 5), every
  // activation, and a far dilation; the real captures when the folder has them.
  struct Array {
    int channels;
    bool gated;
    const char* activation;
  };
  const Array arrays[] = {{4, true, "Sigmoid"}, {6, true, "Tanh"},       {5, false, "Hardtanh"},
                          {8, false, "ReLU"},   {3, false, "LeakyReLU"}, {16, true, "LeakyHardtanh"},
                          {16, false, "SiLU"},  {12, false, "Fasttanh"}};
  std::vector<std::pair<std::string, std::string>> nets;
  for (const Array& a : arrays) {
    const json config =
        small_wavenet(nam_test::wavenet_array(1, a.channels, 1, 3, {1, 5, 300}, a.gated, true, a.activation));
    nets.emplace_back(a.activation,
                      nam_test::file_text(
                          "WaveNet", config,
                          nam_test::random_weights(nam_test::wavenet_weight_count(config["layers"]), 0.6f)));
  }
  for (const auto& text : synthetic_nets()) nets.emplace_back("synthetic", text);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(nam_test::model_folder(), ec))
    if (e.path().extension() == ".nam") nets.emplace_back(e.path().filename(), nam_test::read_text(e.path()));
  // Quiet, then loud enough to reach every activation's clamps.
  auto signal = nam_test::random_weights(4000, 0.9f, 29);
  for (std::size_t i = 2000; i < 3000; ++i) signal[i] *= 40.0f;
  for (const auto& [name, text] : nets) {
    // The folder also holds captures this player refuses.
    const auto capture = tonecast::nam::Capture::parse(text, name);
    if (!capture) continue;
    auto built = Net::build(*capture);
    if (!built) continue;
    for (const std::size_t block : {64, 37}) {
      built->network->restore(*built->settled);
      tonecast::nam::use_wide_kernels(true);
      const auto a = nam_test::run(*built->network, signal, block);
      built->network->restore(*built->settled);
      tonecast::nam::use_wide_kernels(false);
      const auto b = nam_test::run(*built->network, signal, block);
      for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]))
            << name << " in blocks of " << block << " at " << i;
    }
  }
  tonecast::nam::use_wide_kernels(true);
}

// Every row count, the ones kept in registers (1, 4, 6, 8, …, 64) and the general loop's,
// adds each output's terms in column order from its bias: the same bits as the plain sum, on
// either kernel width, for any number of frames.
TEST(NamNet, ProductsAddTheirColumnsInOrderForEveryRowCount) {
  const std::size_t cols = 5, n = 11;
  for (const std::size_t rows : {1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 32, 40, 48, 64}) {
    const auto m = nam_test::random_weights(rows * cols, 0.7f, 3);
    const auto b = nam_test::random_weights(cols * n, 0.9f, 5);
    const auto bias = nam_test::random_weights(rows, 0.5f, 7);
    std::vector<float> want(rows * n);
    for (std::size_t t = 0; t < n; ++t)
      for (std::size_t r = 0; r < rows; ++r) {
        float sum = bias[r];
        for (std::size_t j = 0; j < cols; ++j) sum += m[j * rows + r] * b[t * cols + j];
        want[t * rows + r] = sum;
      }
    for (const bool wide : {false, true}) {
      tonecast::nam::use_wide_kernels(wide);
      const tonecast::nam::Operand op{m.data(), cols, b.data(), cols};
      std::vector<float> got(rows * n, 99.0f);
      tonecast::nam::matmul_sum(got.data(), bias.data(), rows, {&op, 1}, n);
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << rows << " rows, wide " << wide << ", at " << i;
    }
  }
  tonecast::nam::use_wide_kernels(true);
}

TEST(NamNet, RestoreFromTheSettledCopyActsAsANewBuild) {
  const auto signal = nam_test::random_weights(500, 0.9f, 13);
  for (const auto& text : synthetic_nets()) {
    Net fresh = nam_test::build(text);
    Net used = nam_test::build(text);
    const auto want = nam_test::run(*fresh.network, signal, 64);
    nam_test::run(*used.network, nam_test::random_weights(777, 1.0f, 17), 5);
    const auto copy = used.network->clone();
    used.network->restore(*used.settled);
    EXPECT_EQ(nam_test::run(*used.network, signal, 64), want);
    copy->restore(*used.settled);
    EXPECT_EQ(nam_test::run(*copy, signal, 64), want);
  }
}

TEST(NamNet, RunsWithoutAllocating) {
  const auto signal = nam_test::random_weights(1024, 0.9f, 19);
  std::vector<float> out(signal.size());
  for (const auto& text : synthetic_nets()) {
    Net net = nam_test::build(text);
    test::AllocScope scope;
    for (const std::size_t block : {1, 17, 64, 1024}) net.network->process(signal.data(), out.data(), block);
    net.network->restore(*net.settled);
    net.network->tick(0.5f);
    EXPECT_EQ(scope.count(), 0u);
  }
}

}  // namespace

namespace {

TEST(NamNet, LaterArrayReadsAsManyInputsAsBothSidesHave) {
  // The second array takes 2 inputs from 4 channels, then 6 from 4: neither reads past either side.
  for (const int inputs : {2, 6}) {
    const json config = {{"layers",
                          {nam_test::wavenet_array(1, 4, 3, 2, {1, 2}),
                           nam_test::wavenet_array(inputs, 3, 1, 2, {4}, false, true)}}};
    Net net = nam_test::build(nam_test::file_text(
        "WaveNet", config, nam_test::random_weights(nam_test::wavenet_weight_count(config["layers"]), 0.5f)));
    const auto out = nam_test::run(*net.network, nam_test::random_weights(100, 1.0f, 23), 100);
    for (const float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(out[50], out[51]);
  }
}

}  // namespace
