/*
 * Checks how the text of a NAM capture file becomes a Capture, and what that Capture then reports
 * about itself. Capture::parse takes the file's text and a path, and gives back either a capture
 * or the message of its refusal. The tests of parsing go through it with whole JSON texts, most of
 * the accepted ones built by linear_file so that a single key differs from a file known to build.
 * The tests of decode_weights, about and has_cab instead fill the fields of an empty Capture by
 * hand, so they don't depend on parsing.
 */
#include "engine/nam/capture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/engine/dsp/tonecast/nam_fixture.h"

namespace {

using nlohmann::json;
using tonecast::nam::Capture;

// A Linear capture of two taps and a bias that builds, with `extra` keys at the top.
std::string linear_file(const json& extra = json::object()) {
  // The weight count must agree with the config: receptive_field 2 plus one for the bias makes 3.
  // With another count parse would refuse the file, and the tests that vary only `extra` would
  // fail for the wrong reason.
  return nam_test::file_text("Linear", {{"receptive_field", 2}, {"bias", true}}, {0.5f, 0.25f, 0.0f}, extra);
}

TEST(NamCapture, RefusesFilesThatAreNotCaptures) {
  struct Case {
    std::string text;
    // An empty message means that only the fixed start of the JSON refusal is compared, since the
    // rest is the parser's own wording.
    std::string message;
  };
  // The cases also pin the order of the checks: architecture, then config, then weights. A null
  // config counts as present, so a Linear file with a null config and no weights is refused for
  // its weights.
  const std::vector<Case> cases = {
      {"[1, 2]", "not a NAM capture: no \"architecture\""},
      {R"({"architecture": 3, "config": {}, "weights": []})", "not a NAM capture: no \"architecture\""},
      {R"({"architecture": "Linear", "weights": []})", "not a NAM capture: no \"config\""},
      {R"({"architecture": "Linear", "config": null})", "not a NAM capture: no \"weights\""},
      {R"({"architecture": "Linear", "config": null, "weights": {}})", "not a NAM capture: no \"weights\""},
      {R"({"architecture": "Linear", "config": null, "weights": [1, "2", 3]})",
       "not a NAM capture: weights are not numbers"},
      {R"({"architecture": "Linear", "config": {"receptive_field": 1, "bias": false}, "weights": []})",
       "this capture's Linear model does not match its weights"},
      {R"({"architecture": "ConvNet", "config": {}, "weights": [1]})",
       "this is a NAM ConvNet capture; Tonecast plays WaveNet, LSTM and Linear captures (nearly every "
       "capture is a "
       "WaveNet)"},
      {R"({"architecture": "wavenet", "config": {}, "weights": [1]})",
       "this capture's architecture (wavenet) is not one Tonecast can play yet"},
      // A long name is quoted in part.
      {R"({"architecture": ")" + std::string(100'000, 'x') + R"(", "config": {}, "weights": [1]})",
       "this capture's architecture (" + std::string(40, 'x') + "\u2026) is not one Tonecast can play yet"},
      {R"({"architecture": "LSTM", "config": {"num_layers": 1, "input_size": 1, "hidden_size": 1},
           "weights": [NaN]})",
       ""},  // NaN is not JSON: the JSON message below
      {R"({"architecture": "Linear", "config": null, "weights": [], "metadata": )" +
           std::string(100'000, '[') + std::string(100'000, ']') + "}",
       "not a NAM capture (the file is not valid JSON: nested deeper than 127 levels)"},
      // A number beyond a double is the library's other kind of refusal, not a syntax error.
      {R"({"architecture": "Linear", "config": null, "weights": [1e999]})",
       "not a NAM capture (the file is not valid JSON: number overflow parsing '1e999')"},
  };
  for (const auto& c : cases) {
    const auto got = Capture::parse(c.text, "x.nam");
    // Stops the test if the file was accepted, because the lines below read error(), which only a
    // refusal has.
    ASSERT_FALSE(got) << c.text;
    if (c.message.empty())
      EXPECT_TRUE(got.error().starts_with("not a NAM capture (the file is not valid JSON: ")) << got.error();
    else
      EXPECT_EQ(got.error(), c.message) << c.text;
  }
  // An empty file, one cut off in the middle of a key, and 200 nested arrays. The last is
  // well-formed JSON, so what refuses it is the depth limit: 200 is more than 127 levels.
  for (const std::string& bad : {std::string(), std::string("{\"architecture\": \"Linear\", \"con"),
                                 std::string(200, '[') + std::string(200, ']')}) {
    const auto got = Capture::parse(bad, "x.nam");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("not a NAM capture (the file is not valid JSON: ")) << got.error();
    // The parser's reason sits inside parentheses, so the message has to end with the closing one.
    EXPECT_EQ(got.error().back(), ')');
  }
}

TEST(NamCapture, KeepsSampleRatesInRange) {
  // Both ends of the range, 8000 and 384000, are kept, and so is a fractional rate. One step
  // outside, or a rate given as text, falls back to 48000 without refusing the file.
  const std::vector<std::pair<json, double>> cases = {
      {44100, 44100}, {8000, 8000},    {384000, 384000}, {44100.5, 44100.5},
      {7999, 48000},  {384001, 48000}, {"44100", 48000},
  };
  for (const auto& [rate, want] : cases) {
    const auto got = Capture::parse(linear_file({{"sample_rate", rate}}), "a.nam");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->sample_rate, want) << rate.dump();
  }
  // A missing rate gets the same fallback as an unusable one.
  EXPECT_EQ(Capture::parse(linear_file(), "a.nam")->sample_rate, 48000);
}

// The name comes from the trimmed metadata name, else from the path without its extension, else it
// is "NAM capture". The name and the file are judged apart: "amp.\xff" is not valid UTF-8 as a
// whole, so file is empty, yet its stem "amp" still serves as the name.
TEST(NamCapture, NamesFromPathAndMetadata) {
  struct Case {
    std::string path;
    json meta;
    std::string name, file;
  };
  const std::vector<Case> cases = {
      {"/captures/My Amp.nam", json(), "My Amp", "My Amp.nam"},
      {"dir/.nam", json(), ".nam", ".nam"},
      {"noext", json(), "noext", "noext"},
      {"a.b.nam", json(), "a.b", "a.b.nam"},
      {"/", json(), "NAM capture", ""},
      {"", json(), "NAM capture", ""},
      {"x/..", json(), "NAM capture", ""},
      {"bad\xff.nam", json(), "NAM capture", ""},
      {"amp.\xff", json(), "amp", ""},
      {"amp.nam", {{"name", "   "}}, "amp", "amp.nam"},
      {"amp.nam", {{"name", "\xe2\x80\x83 Plexi \t"}}, "Plexi", "amp.nam"},
      {"amp.nam", {{"name", 5}}, "amp", "amp.nam"},
  };
  for (const auto& c : cases) {
    json extra = json::object();
    // A null meta stands for a file without the metadata key, not for one whose metadata is null.
    if (!c.meta.is_null()) extra["metadata"] = c.meta;
    const auto got = Capture::parse(linear_file(extra), c.path);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->name, c.name) << c.path;
    EXPECT_EQ(got->file, c.file) << c.path;
  }
}

TEST(NamCapture, ReadsMetadata) {
  // The gear is make and model, each trimmed and joined by one space: " Make " and "Model 7" give
  // "Make Model 7". The version is kept as written, leading space included.
  const auto full = Capture::parse(linear_file({{"version", " 0.5.4"},
                                                {"metadata",
                                                 {{"gear_make", " Make "},
                                                  {"gear_model", "Model 7"},
                                                  {"gear_type", " amp "},
                                                  {"tone_type", "crunch"},
                                                  {"modeled_by", "Someone"},
                                                  {"loudness", -18.5}}}}),
                                   "a.nam");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->gear, "Make Model 7");
  EXPECT_EQ(full->gear_type, "amp");
  EXPECT_EQ(full->tone_type, "crunch");
  EXPECT_EQ(full->modeled_by, "Someone");
  EXPECT_EQ(full->version, " 0.5.4");
  EXPECT_EQ(full->loudness, -18.5);
  EXPECT_EQ(full->architecture, "Linear");
  // The config is kept as JSON text written anew. nlohmann::json sorts object keys, so bias comes
  // first although the fixture lists receptive_field first.
  EXPECT_EQ(full->config, R"({"bias":true,"receptive_field":2})");

  // With the make absent, no joining space may be left in front of the model.
  EXPECT_EQ(Capture::parse(linear_file({{"metadata", {{"gear_model", "  Model 7 "}}}}), "a.nam")->gear,
            "Model 7");
  // Here metadata is a string that happens to spell a key. It must read as having no fields, and a
  // numeric version as empty, while the file still parses.
  const auto as_text = Capture::parse(linear_file({{"metadata", "gear_type"}, {"version", 5}}), "a.nam");
  ASSERT_TRUE(as_text);
  EXPECT_EQ(as_text->gear_type, "");
  EXPECT_EQ(as_text->version, "");
  EXPECT_FALSE(as_text->loudness);
  EXPECT_EQ(as_text->name, "a");
  EXPECT_FALSE(Capture::parse(linear_file({{"metadata", {{"loudness", "loud"}}}}), "a.nam")->loudness);
}

TEST(NamCapture, WeightsRoundTripThroughTheirText) {
  const auto got = Capture::parse(
      nam_test::file_text("Linear", {{"receptive_field", 2}, {"bias", true}}, {0.1f, -3.0f, 1e-30f}),
      "a.nam");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->weights.find('='), std::string::npos);
  const auto back = got->decode_weights();
  ASSERT_TRUE(back);
  // Compared exactly, without a tolerance: the stored text has to carry each 32-bit float
  // unchanged, even one as small as 1e-30.
  EXPECT_EQ(*back, (std::vector<float>{0.1f, -3.0f, 1e-30f}));

  // Integers and doubles both become the nearest 32-bit float.
  const auto ints = Capture::parse(R"({"architecture":"Linear","config":{"receptive_field":2,"bias":true},
                                       "weights":[1, 0.1, 2]})",
                                   "a.nam");
  ASSERT_TRUE(ints);
  EXPECT_EQ(*ints->decode_weights(), (std::vector<float>{1.0f, 0.1f, 2.0f}));
}

// Each character carries 6 bits. Eleven make 66 bits, which is eight bytes and two spare bits that
// must be zero, so a final B in place of A is refused. Thirteen leave one character over, too few
// bits for a byte. Fourteen make ten bytes, and the two that don't fill a float are dropped.
// Padding is optional.
TEST(NamCapture, DecodesWeightText) {
  Capture c;
  // "AACAPwAAAEA" is 1.0f, 2.0f (eight bytes).
  const std::vector<std::pair<std::string, std::optional<std::vector<float>>>> cases = {
      {"AACAPwAAAEA", std::vector<float>{1.0f, 2.0f}},
      {"AACAPwAAAEA=", std::vector<float>{1.0f, 2.0f}},
      {"AACAPwAAAEA==", std::vector<float>{1.0f, 2.0f}},
      {"AACAPwAAAEAAAA", std::vector<float>{1.0f, 2.0f}},  // ten bytes: two floats
      {"", std::vector<float>{}},
      {"AACAP!AAAEA", std::nullopt},
      {"AACAPwAAAEA\n", std::nullopt},
      {"AACAPwAAAEAAA", std::nullopt},  // one character over
      {"AACAPwAAAEB", std::nullopt},    // unused bits set
  };
  for (const auto& [text, want] : cases) {
    c.weights = text;
    EXPECT_EQ(c.decode_weights(), want) << text;
  }
}

TEST(NamCapture, SummarisesItsArchitecture) {
  // The config is dumped to text because Capture holds it that way, and about() has to read it
  // back.
  const auto about = [](std::string arch, json config) {
    Capture c;
    c.architecture = std::move(arch);
    c.config = config.dump();
    return c.about();
  };
  const json ten = json::array({1, 2, 4, 8, 16, 32, 64, 128, 256, 512});
  // Channels come from the first layer array, 16 and not 8, while the layer counts are the lengths
  // of each array's dilations.
  EXPECT_EQ(
      about("WaveNet",
            {{"layers", {{{"channels", 16}, {"dilations", ten}}, {{"channels", 8}, {"dilations", ten}}}}}),
      "WaveNet (standard), 16 channels, 10 + 10 layers");
  // Dilations that are not a list count as 0 layers, and 3 channels match no named size.
  EXPECT_EQ(about("WaveNet", {{"layers", {{{"channels", 3}, {"dilations", {1, 2}}}, {{"dilations", 4}}}}}),
            "WaveNet, 3 channels, 2 + 0 layers");
  EXPECT_EQ(about("WaveNet", {{"layers", {{{"channels", 4}, {"dilations", {1}}}}}}),
            "WaveNet (nano), 4 channels, 1 layers");
  EXPECT_EQ(about("WaveNet", json::object()), "WaveNet, 0 channels,  layers");
  EXPECT_EQ(about("LSTM", {{"num_layers", 1}, {"hidden_size", 16}}), "LSTM, 1 x 16 hidden");
  // A negative or fractional size reads as 0.
  EXPECT_EQ(about("LSTM", {{"num_layers", -1}, {"hidden_size", 2.5}}), "LSTM, 0 x 0 hidden");
  EXPECT_EQ(about("Linear", {{"receptive_field", 32}}), "Linear, 32 taps");
  EXPECT_EQ(about("Linear", nullptr), "Linear, 0 taps");
  // An architecture without a summary of its own is given by name alone.
  EXPECT_EQ(about("ConvNet", json::object()), "ConvNet");
}

TEST(NamCapture, KnowsWhenTheGearIncludesACabinet) {
  // Letter case doesn't matter, and several parts in one type are not enough: "pedal_amp" has no
  // cabinet, "full_rig" does.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"amp_cab", true}, {"AMP_PEDAL_CAB", true}, {"Studio", true}, {"full_rig", true},
      {"amp", false},    {"pedal_amp", false},    {"", false},
  };
  for (const auto& [type, want] : cases) {
    Capture c;
    c.gear_type = type;
    EXPECT_EQ(c.has_cab(), want) << type;
  }
}

}  // namespace
