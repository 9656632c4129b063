// The rig record, its chain and cabinets: starting rigs, the stored form read and written,
// chain lookups, cabinet and microphone curves, minimum-phase responses and convolution.

#include "engine/dsp/tonecast/rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/chain.h"
#include "engine/model/project.h"

namespace {

using tonecast::Instrument;
using tonecast::Rig;
namespace chain = tonecast::chain;
namespace cab = tonecast::cab;

// Works on the stored text parsed again, so a test can ask which keys were written. The parse
// throws on invalid text, so a broken writer fails the calling test.
nlohmann::json rig_json(const Rig& r) { return nlohmann::json::parse(r.to_state()); }

TEST(TonecastRig, StartersFollowTheirVoicingRow) {
  const Rig crunch = Rig::starter(Instrument::guitar, "crunch");
  EXPECT_EQ(crunch.name, "Crunch guitar");
  EXPECT_EQ(crunch.gain_db, 30);
  EXPECT_EQ(crunch.tight_hz, 95);
  EXPECT_EQ(crunch.push_db, 5);
  EXPECT_EQ(crunch.sag, 0.3);
  EXPECT_EQ(crunch.low_clean, 0);
  EXPECT_EQ(crunch.level_db, -4);
  ASSERT_EQ(crunch.cab_db.size(), 60u);
  const nlohmann::json stored = rig_json(crunch);
  // Unset optional parts and a chain still at its defaults leave no key behind, whereas low_clean
  // is written even though it is 0 here.
  for (const char* key : {"chain", "report", "target", "learned", "nam"})
    EXPECT_FALSE(stored.contains(key)) << key;
  EXPECT_TRUE(stored.contains("low_clean"));
  EXPECT_TRUE(stored.contains("target_rms"));

  // A key with a capital letter is no key: the instrument's third row.
  const Rig bass = Rig::starter(Instrument::bass, "Clean");
  EXPECT_EQ(bass.name, "Driven bass");
  EXPECT_EQ(bass.voicing, "driven");
  EXPECT_EQ(bass.low_clean, 0.5);
  EXPECT_EQ(bass.level_db, -4);

  const Rig linear = Rig::starter(Instrument::guitar, "linear");
  EXPECT_EQ(linear.name, "EQ only guitar");
  EXPECT_EQ(linear.voicing, "linear");
  EXPECT_EQ(linear.gain_db, 40);
  EXPECT_EQ(linear.tight_hz, 60);
  EXPECT_EQ(linear.sag, 0.1);

  // Order counts as well as number: high gain guitar sits at index 3 and driven bass comes last,
  // so a row inserted ahead of them moves both.
  const auto all = tonecast::factory();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[3].name, "High gain guitar");
  EXPECT_EQ(all[7].name, "Driven bass");
}

// Outer spaces and case are ignored, but the whole phrase has to be a known one: "electric bass"
// fails although it contains "bass".
TEST(TonecastRig, InstrumentWords) {
  EXPECT_EQ(tonecast::parse_instrument("  Electric Guitar "), Instrument::guitar);
  EXPECT_EQ(tonecast::parse_instrument("GTR"), Instrument::guitar);
  EXPECT_EQ(tonecast::parse_instrument("bass guitar"), Instrument::bass);
  EXPECT_EQ(tonecast::parse_instrument("electric bass"), std::nullopt);
}

TEST(TonecastRig, StoredFormReadsBackAndRefusesBrokenText) {
  Rig rig = Rig::starter(Instrument::bass, "grit");
  rig.target = "asset_1";
  rig.chain.mic_pos = 0.5;
  // The values are id, kind, on and the knob map. The slot is switched off so that the round trip
  // carries something other than the default of on.
  rig.chain.pre.push_back({1, "overdrive", false, {{"drive", 3}}});
  const std::string text = rig.to_state();
  const auto back = Rig::parse(text);
  ASSERT_TRUE(back);
  // Equal text shows that reading and writing again is stable. A field the writer dropped would go
  // unnoticed here, hence the direct comparisons of chain and curve below.
  EXPECT_EQ(back->to_state(), text);
  EXPECT_EQ(back->chain, rig.chain);
  EXPECT_EQ(back->cab_db, rig.cab_db);

  const nlohmann::json good = nlohmann::json::parse(text);
  // Each case starts from a new copy of the good record and makes one change, so a refusal can be
  // put down to that change alone.
  const auto edited = [&good](auto change) {
    nlohmann::json j = good;
    change(j);
    return Rig::parse(j.dump());
  };
  // The curve must have exactly 60 points: 59 and 61 are both refused.
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["cab_db"].erase(0); }));
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["cab_db"].push_back(0); }));
  EXPECT_FALSE(edited([](nlohmann::json& j) { j.erase("sag"); }));
  EXPECT_FALSE(edited([](nlohmann::json& j) { j.erase("level_db"); }));
  // The stored word is matched exactly, unlike parse_instrument, which ignores case.
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["instrument"] = "Guitar"; }));
  // The format number must be whole and not negative.
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["format"] = 1.5; }));
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["format"] = -1; }));
  EXPECT_FALSE(edited([](nlohmann::json& j) { j["gain_db"] = nullptr; }));
  EXPECT_FALSE(Rig::parse(std::string("{}")));
  EXPECT_FALSE(Rig::parse(std::nullopt));
  // Only white space may follow the record; one further character spoils it, as does text cut off
  // halfway.
  EXPECT_FALSE(Rig::parse(text + "x"));
  EXPECT_FALSE(Rig::parse(text.substr(0, text.size() / 2)));
  // Dropping the first character removes the opening brace, so the added key joins the record that
  // already holds one of the same name.
  EXPECT_FALSE(Rig::parse("{\"format\":1," + text.substr(1)));  // a key twice
  EXPECT_TRUE(Rig::parse(text + " \n"));
  // In a slot's knob map a key given twice keeps its last value; in the slot record it fails.
  const auto replaced = [&text](std::string_view from, std::string_view to) {
    // Works on the text because a json object cannot hold a key twice. The searched text must
    // match the writer's spelling exactly, 3.0 and no spaces included: if it is not found, replace
    // throws on the npos position.
    std::string t = text;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return Rig::parse(t.replace(at, from.size(), to));
  };
  const auto knob_twice = replaced(R"("v":{"drive":3.0})", R"("v":{"drive":1.0,"drive":3.0})");
  // The first value, 1.0, would give a different chain, so equality with the original proves that
  // the last one won.
  ASSERT_TRUE(knob_twice);
  EXPECT_EQ(knob_twice->chain, rig.chain);
  EXPECT_FALSE(replaced(R"("kind":"overdrive")", R"("kind":"fuzz","kind":"overdrive")"));
  EXPECT_FALSE(replaced(R"("mic":"dynamic")", R"("mic":"ribbon","mic":"dynamic")"));

  const auto lean = edited([](nlohmann::json& j) {
    // low_clean, target_rms and chain may be missing, null stands for an absent optional part, and
    // unknown keys are passed over. The instrument may also be an object with its word as the key
    // and null as the value.
    j.erase("low_clean");
    j.erase("target_rms");
    j.erase("chain");
    j["report"] = nullptr;
    j["learned"] = nullptr;
    j["nam"] = nullptr;
    j["target"] = nullptr;
    j["unknown"] = {{"deep", 1}};
    j["instrument"] = {{"bass", nullptr}};
  });
  ASSERT_TRUE(lean);
  EXPECT_EQ(lean->low_clean, 0);
  EXPECT_EQ(lean->target_rms, 0);
  EXPECT_TRUE(lean->chain.is_empty());
  EXPECT_FALSE(lean->target);
  EXPECT_EQ(lean->instrument, Instrument::bass);

  // A slot without `on` is on; a record may be an array of its values in field order.
  const auto slots = edited([](nlohmann::json& j) {
    // A brace list becomes an object only if every item is a pair starting with a string. So pre
    // holds one object, and post one array read as id 5, kind "hall", on false, with the knob map
    // left off.
    j["chain"] = {{"pre", {{{"id", 4}, {"kind", "fuzz"}}}}, {"post", {{5, "hall", false}}}};
  });
  ASSERT_TRUE(slots);
  EXPECT_TRUE(slots->chain.pre[0].on);
  EXPECT_TRUE(slots->chain.pre[0].v.empty());
  EXPECT_FALSE(slots->chain.post[0].on);
  EXPECT_EQ(slots->chain.post[0].kind, "hall");

  // A chain as an array holds its fields in record order: the microphone before the cabinet.
  const auto listed = edited([](nlohmann::json& j) {
    // The explicit array() calls are needed for the two empty slot lists, since empty braces would
    // make null.
    j["chain"] = nlohmann::json::array(
        {nlohmann::json::array(), nlohmann::json::array(), "ribbon", "4x12_closed", 0.5, 6});
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->chain.mic, "ribbon");
  EXPECT_EQ(listed->chain.cab, "4x12_closed");
  EXPECT_EQ(listed->chain.mic_pos, 0.5);
  EXPECT_EQ(listed->chain.mic_dist, 6);
}

TEST(TonecastRig, DefaultChainIsLeftOutAndAnyDifferenceIsWritten) {
  Rig rig = Rig::starter(Instrument::guitar, "edge");
  EXPECT_FALSE(rig_json(rig).contains("chain"));
  rig.chain.mic_dist = 5;
  const nlohmann::json j = rig_json(rig);
  ASSERT_TRUE(j.contains("chain"));
  // Once one field differs, the microphone fields at their defaults are written too, while the
  // empty slot lists and the cabinet stay out. The library sorts the keys, and 5 appears as 5.0
  // because it is held as a double.
  EXPECT_EQ(j["chain"].dump(), R"({"mic":"dynamic","mic_dist":5.0,"mic_pos":0.3})");
}

TEST(TonecastRig, MarkAssetsKeepsEveryTargetOnce) {
  model::Project project;
  Rig rig = Rig::starter(Instrument::guitar, "crunch");
  rig.target = "asset_t";
  model::Track track;
  // Two plugins share one target, so the list under that asset must gain one entry for each
  // plugin.
  for (int i = 0; i < 2; ++i) {
    model::Plugin p;
    p.type = "tonecast";
    p.state = rig.to_state();
    track.chain.push_back(p);
  }
  // A state that does not parse adds no mark and raises no error.
  model::Plugin broken;
  broken.type = "tonecast";
  broken.state = "not a rig";
  track.chain.push_back(broken);
  project.tracks.push_back(track);
  std::map<std::string, std::vector<std::string>, std::less<>> marks;
  tonecast::mark_assets(project, marks);
  // The size is checked first because marks[...] below would itself insert a missing key.
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks["asset_t"],
            (std::vector<std::string>{"a captured rig's target section", "a captured rig's target section"}));
}

TEST(TonecastChain, KnobsKindsAndIds) {
  // A known knob is held to its range when read, so 14 gives 10; knobs not stored give their
  // defaults.
  const chain::Slot od{1, "overdrive", true, {{"drive", 14}}};
  EXPECT_EQ(od.get("drive"), 10);
  EXPECT_EQ(od.get("tone"), 5);
  EXPECT_EQ(od.get("level"), 2);
  // An unknown kind has no range or defaults: a stored knob comes back as it is and a missing one
  // as 0.
  const chain::Slot odd{2, "theremin", true, {{"x", 3}}};
  EXPECT_EQ(odd.get("x"), 3);
  EXPECT_EQ(odd.get("y"), 0);
  // The lookup tolerates case and hyphens, but the slot keeps the spelling it was given.
  const chain::Slot gate{3, "Noise-Gate", true, {}};
  EXPECT_EQ(gate.get("threshold"), -55);
  EXPECT_EQ(gate.kind, "Noise-Gate");

  for (const auto& [name, key] : std::vector<std::pair<std::string, std::string>>{{"od", "overdrive"},
                                                                                  {"Boost", "overdrive"},
                                                                                  {"eq", "graphic_eq"},
                                                                                  {"comp", "squeeze"},
                                                                                  {"trem", "tremolo"},
                                                                                  {" noise gate ", "gate"},
                                                                                  {"delay", "echo"},
                                                                                  {"reverb", "hall"}}) {
    const chain::SlotKind* k = chain::kind(name);
    ASSERT_NE(k, nullptr) << name;
    EXPECT_EQ(k->key, key) << name;
  }
  EXPECT_EQ(chain::kind("wah"), nullptr);

  // Spaces and hyphens are interchangeable and case is ignored; "B410" is a further short name for
  // the same model.
  for (const char* name : {"bass 4x10", "Bass-4x10", "B410"}) {
    ASSERT_NE(chain::cab_model(name), nullptr) << name;
    EXPECT_EQ(chain::cab_model(name)->key, "4x10_bass");
  }
  EXPECT_EQ(chain::cab_model("4x12 closed")->key, "4x12_closed");
  EXPECT_EQ(chain::cab_model("own"), nullptr);

  chain::Chain c;
  EXPECT_EQ(c.next_id(), 1u);
  EXPECT_TRUE(c.is_empty());
  c.pre.push_back({2, "fuzz", true, {}});
  c.post.push_back({7, "echo", true, {}});
  // One above the largest id in either list: max(2, 7) + 1 = 8.
  EXPECT_EQ(c.next_id(), 8u);
  // A stored slot at the largest id: new slots take the smallest free id, never a repeat.
  chain::Chain full;
  // This is the largest 32-bit value, so adding one would wrap to 0. Id 1 is taken in the other
  // list, which makes 2 the smallest free id, then 3 once 2 is used.
  full.pre.push_back({4294967295u, "fuzz", true, {}});
  full.post.push_back({1, "echo", true, {}});
  EXPECT_EQ(full.next_id(), 2u);
  full.pre.push_back({full.next_id(), "gate", true, {}});
  EXPECT_EQ(full.next_id(), 3u);

  const chain::Preset& blues = chain::presets()[1];
  ASSERT_EQ(blues.name, "Blues crunch");
  const chain::Chain bc = blues.chain();
  ASSERT_EQ(bc.pre.size(), 1u);
  ASSERT_EQ(bc.post.size(), 2u);
  // A preset's slots are numbered from 1 straight through pre and then post, so ids are unique
  // across both lists.
  EXPECT_EQ(bc.pre[0].id, 1u);
  EXPECT_EQ(bc.post[0].id, 2u);
  EXPECT_EQ(bc.post[1].id, 3u);
  EXPECT_EQ(bc.post[1].v, (std::map<std::string, double>{{"mix", 12}}));
  EXPECT_EQ(Rig::preset(blues).name, "Blues crunch");
  EXPECT_EQ(Rig::preset(blues).voicing, "edge");
}

TEST(TonecastCab, ModelCurvesAtTheirSpotValues) {
  // Levels in dB, given to one decimal. Rounding accounts for up to 0.05 of the tolerance below,
  // and the extra 0.001 leaves room for float error.
  struct Spot {
    const char* model;
    float at25, at100, at800, at3200, at12800;
  };
  for (const Spot& s : {Spot{"1x12_open", -25.7f, -3.6f, -0.7f, 2.6f, -25.4f},
                        Spot{"4x12_closed", -19.2f, 5.1f, -1.3f, 1.3f, -32.9f},
                        Spot{"8x10_bass", -5.1f, 1.9f, -0.3f, -4.1f, -45.5f}}) {
    // Points lie a sixth of an octave apart from 25 Hz, so point i is at 25 * 2^(i/6): point 12 is
    // two octaves up, at 100 Hz.
    const std::vector<float> curve = chain::cab_model(s.model)->curve();
    // 25 Hz is point 0, 100 Hz point 12, 800 Hz point 30, 3200 Hz point 42, 12800 Hz point 54.
    EXPECT_NEAR(curve[0], s.at25, 0.051) << s.model;
    EXPECT_NEAR(curve[12], s.at100, 0.051) << s.model;
    EXPECT_NEAR(curve[30], s.at800, 0.051) << s.model;
    EXPECT_NEAR(curve[42], s.at3200, 0.051) << s.model;
    EXPECT_NEAR(curve[54], s.at12800, 0.051) << s.model;
  }
  EXPECT_EQ(chain::cab_model("8x10_bass")->curve()[59], -60.0f);
}

TEST(TonecastCab, MicrophonePositionAndDistance) {
  const auto diff_at = [](const std::vector<float>& a, const std::vector<float>& b, double f) {
    return tonecast::curve_at(a, f) - tonecast::curve_at(b, f);
  };
  // Moving close lifts the lows, by about 6 dB at 25 Hz between distances 1 and 30. Distance stops
  // counting at 30, so 100 gives the identical curve.
  const auto near = chain::mic_curve("dynamic", false, 0.3, 1);
  const auto far = chain::mic_curve("dynamic", false, 0.3, 30);
  const auto beyond = chain::mic_curve("dynamic", false, 0.3, 100);
  EXPECT_NEAR(diff_at(near, far, 25), 6.0, 0.3);
  EXPECT_EQ(far, beyond);
  // Position runs from 0 at the centre to 1 at the edge. The edge loses about 9 dB at 20 kHz but
  // under 1 dB at 500 Hz.
  const auto centre = chain::mic_curve("dynamic", false, 0, 4);
  const auto edge = chain::mic_curve("dynamic", false, 1, 4);
  EXPECT_NEAR(diff_at(centre, edge, 20000), 9.0, 0.5);
  EXPECT_LT(diff_at(centre, edge, 500), 1.0);
  const auto bass_edge = chain::mic_curve("dynamic", true, 1, 4);
  const auto bass_centre = chain::mic_curve("dynamic", true, 0, 4);
  // With the bass flag set the edge loses more at 1500 Hz.
  EXPECT_GT(diff_at(bass_centre, bass_edge, 1500), diff_at(centre, edge, 1500));

  chain::Chain c;
  c.cab = "2X12 open";
  const std::vector<float> own(60, 3.0f);
  const auto played = c.cab_db(own);
  EXPECT_NE(played, own);
  for (const float v : played) {
    EXPECT_GE(v, -60.0f);
    EXPECT_LE(v, 12.0f);
  }
  // "own" names no cabinet model, so the curve passed in comes back unchanged.
  c.cab = "own";
  EXPECT_EQ(c.cab_db(own), own);
}

TEST(TonecastCab, MinimumPhaseResponses) {
  const std::vector<float> flat(60, 0.0f), loud(60, 6.0f);
  const auto ir = cab::min_phase(flat, 1024, 48000);
  ASSERT_EQ(ir.size(), 1024u);
  // A flat 0 dB curve has a single unit tap as its minimum-phase response; a later tap above the
  // tolerance would mean delay or ringing.
  EXPECT_NEAR(ir[0], 1.0f, 1e-3);
  for (std::size_t i = 1; i < ir.size(); ++i) ASSERT_NEAR(ir[i], 0.0f, 1e-3) << i;
  // 6 dB is a factor of 10^(6/20) = 1.995.
  EXPECT_NEAR(cab::min_phase(loud, 1024, 48000)[0], 1.995f, 5e-3);
  // The length in time is kept across rates: 1024 * 44100 / 48000 = 940.8, rounded to 941, and the
  // bass's 2048 doubles at 96 kHz.
  EXPECT_EQ(cab::cab_taps(Instrument::guitar, 44100), 941u);
  EXPECT_EQ(cab::cab_taps(Instrument::bass, 96000), 4096u);
  EXPECT_EQ(cab::cab_taps(Instrument::guitar, 48000), 1024u);
  EXPECT_EQ(cab::cab_taps(Instrument::bass, 48000), 2048u);

  // The response's magnitude follows the curve it was made from.
  const Rig rig = Rig::starter(Instrument::guitar, "crunch");
  const auto h = cab::min_phase(rig.cab_db, 1024, 48000);
  for (const double f : {200.0, 1000.0, 2700.0}) {
    // Sums the Fourier transform at this one frequency. The result is a power, hence 10 * log10
    // rather than 20.
    double re = 0, im = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      re += h[i] * std::cos(2 * M_PI * f * double(i) / 48000);
      im -= h[i] * std::sin(2 * M_PI * f * double(i) / 48000);
    }
    EXPECT_NEAR(10 * std::log10(re * re + im * im), tonecast::curve_at(rig.cab_db, f), 1.0) << f;
  }
}

TEST(TonecastCab, ConvolutionKeepsTheSignalLength) {
  std::vector<float> x(10000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01f * float(i));
  const auto same = cab::convolve(x, std::vector<float>{1.0f});
  ASSERT_EQ(same.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(same[i], x[i], 1e-5);
  const std::vector<float> h(1000, 0.001f);
  // A full convolution would have 10 + 1000 - 1 = 1009 samples; the tail past the input's end is
  // cut.
  EXPECT_EQ(cab::convolve(std::vector<float>(10, 1.0f), h).size(), 10u);
  EXPECT_TRUE(cab::convolve({}, h).empty());
  // The only non-zero tap is at index 2, so output 500 is half of input 498.
  const auto delayed = cab::convolve(x, std::vector<float>{0, 0, 0.5f});
  EXPECT_NEAR(delayed[500], 0.5f * x[498], 1e-5);
}

}  // namespace

namespace {

TEST(TonecastReport, RequiredKeysDefaultsAndRoundTrip) {
  // The twelve keys set here are enough for a report to parse, and a whole-number score is
  // accepted as a double.
  const nlohmann::json least = {{"score", 87},          {"confidence", 0.5},     {"env_err_db", 1.0},
                                {"dyn_err_db", 2.0},    {"density_err_db", 3.0}, {"eq_only_loss", 4.0},
                                {"loss", 5.0},          {"isolation", "centre"}, {"fitted_with", "di"},
                                {"used_seconds", 12.5}, {"source", "song.wav"},  {"fit_seconds", 3.2}};
  const auto r = tonecast::Report::parse(least.dump());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->score, 87.0);
  EXPECT_TRUE(r->scored);
  EXPECT_TRUE(r->target_env.empty());
  EXPECT_TRUE(r->limits.empty());
  EXPECT_EQ(r->learn_steps, 0u);
  // Writing leaves nothing out: the fifteen keys that took defaults are stored as well.
  EXPECT_EQ(nlohmann::json::parse(r->to_text()).size(), 27u);
  EXPECT_EQ(tonecast::Report::parse(r->to_text()), r);

  const auto with = [&least](const char* key, nlohmann::json value) {
    nlohmann::json j = least;
    j[key] = std::move(value);
    return tonecast::Report::parse(j.dump());
  };
  // A missing key takes its default of true, but an explicit null is refused.
  EXPECT_FALSE(with("scored", nullptr));
  EXPECT_FALSE(with("scored", false)->scored);
  EXPECT_FALSE(with("learn_steps", 2.5));
  EXPECT_FALSE(with("learn_steps", -1));
  EXPECT_FALSE(with("source", nullptr));
  EXPECT_TRUE(with("mystery", {{"a", 1}}));
  // Unlike the cabinet curve, this list has no fixed length.
  EXPECT_EQ(with("target_env", std::vector<float>(7, 1.5f))->target_env.size(), 7u);
  nlohmann::json no_score = least;
  no_score.erase("score");
  EXPECT_FALSE(tonecast::Report::parse(no_score.dump()));

  // Inside a rig: a broken report fails the rig.
  Rig rig = Rig::starter(Instrument::guitar, "crunch");
  rig.report = *r;
  nlohmann::json stored = nlohmann::json::parse(rig.to_state());
  EXPECT_EQ(Rig::parse(stored.dump())->report, r);
  stored["report"].erase("loss");
  EXPECT_FALSE(Rig::parse(stored.dump()));

  // A figure that is not finite is written as null and reads back as 0, so the rig still reads.
  rig.report->loss = std::numeric_limits<double>::quiet_NaN();
  rig.report->score = std::numeric_limits<double>::infinity();
  rig.report->target_env = {1.5f, std::numeric_limits<float>::quiet_NaN()};
  const auto reread = Rig::parse(rig.to_state());
  // The fields are compared one by one because the report in memory holds NaN, which never equals
  // itself. Reading null as 0 applies to report figures; a null gain_db in the rig record is
  // refused.
  ASSERT_TRUE(reread && reread->report);
  EXPECT_EQ(reread->report->loss, 0.0);
  EXPECT_EQ(reread->report->score, 0.0);
  EXPECT_EQ(reread->report->target_env, (std::vector<float>{1.5f, 0.0f}));
  EXPECT_EQ(tonecast::match_score(0, 1), 100);
  // Both arguments at 0 is a case of its own: it gives 55, not the 100 that 0 against 1 earns.
  EXPECT_EQ(tonecast::match_score(0, 0), 55);
}

}  // namespace
