#pragma once
// Captures made in the test: a file's text from an architecture, a config and weights, and
// the net it builds.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/nam/capture.h"
#include "engine/nam/net.h"

namespace nam_test {

inline std::string file_text(const std::string& architecture, const nlohmann::json& config,
                             const std::vector<float>& weights,
                             const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json doc = extra;
  doc["architecture"] = architecture;
  doc["config"] = config;
  doc["weights"] = weights;
  return doc.dump();
}

inline std::vector<float> random_weights(std::size_t n, float spread, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-spread, spread);
  std::vector<float> w(n);
  for (float& v : w) v = dist(rng);
  return w;
}

// One WaveNet layer array's config.
inline nlohmann::json wavenet_array(int input, int channels, int head, int kernel, std::vector<int> dilations,
                                    bool gated = false, bool head_bias = false,
                                    nlohmann::json activation = "Tanh") {
  return {{"input_size", input},      {"condition_size", 1},   {"head_size", head},
          {"channels", channels},     {"kernel_size", kernel}, {"dilations", dilations},
          {"activation", activation}, {"gated", gated},        {"head_bias", head_bias}};
}

// The weights a WaveNet of these arrays needs, head scale included.
inline std::size_t wavenet_weight_count(const nlohmann::json& layers) {
  std::size_t n = 1;
  for (const auto& a : layers) {
    const std::size_t c = a.at("channels"), in = a.at("input_size"), hs = a.at("head_size"),
                      k = a.at("kernel_size");
    const std::size_t out = a.value("gated", false) ? 2 * c : c;
    n += c * in + hs * c + (a.value("head_bias", false) ? hs : 0);
    n += a.at("dilations").size() * (out * c * k + 2 * out + c * c + c);
  }
  return n;
}

inline tonecast::nam::Net build(const std::string& text) {
  auto capture = tonecast::nam::Capture::parse(text, "test.nam");
  if (!capture) throw std::runtime_error(capture.error());
  auto net = tonecast::nam::Net::build(*capture);
  if (!net) throw std::runtime_error(net.error());
  return std::move(net.value());
}

inline std::vector<float> run(tonecast::nam::Network& net, const std::vector<float>& in, std::size_t block) {
  std::vector<float> out(in.size());
  for (std::size_t i = 0; i < in.size(); i += block)
    net.process(in.data() + i, out.data() + i, std::min(block, in.size() - i));
  return out;
}

// The folder of the real captures: TEMBRIX_NAM_DATA from the environment, else the build's.
inline std::filesystem::path model_folder() {
  if (const char* env = std::getenv("TEMBRIX_NAM_DATA")) return env;
  return TEMBRIX_NAM_DATA;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The level without the signal's mean: some captures carry a constant offset, which the rig's
// DC blocker takes out and which is not the loudness of what they play.
inline double ac_level_db(std::span<const float> x) {
  double mean = 0;
  for (const float v : x) mean += v;
  mean /= double(x.size());
  double sum = 0;
  for (const float v : x) sum += (v - mean) * (v - mean);
  return 10 * std::log10(std::max(sum / double(x.size()), 1e-30));
}

}  // namespace nam_test
