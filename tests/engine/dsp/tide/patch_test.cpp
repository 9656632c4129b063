// Patch state, user wavetables, display texts, programs and catalogues of the Tide, through
// their public functions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/catalogues.h"
#include "engine/dsp/tide/describe.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/dsp/tide/tide.h"
#include "engine/dsp/tide/user_tables.h"
#include "tests/engine/dsp/tide/rows.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dsp::tide;
using nlohmann::json;
using recipes::UserTable;

using tide_test::row_of;

// One spectrum with harmonic 1 at full level and the other bins silent. Bin n holds harmonic n,
// and sine phase shows as a value of -i, which is what the tests below look for.
tables::Spectrum sine() {
  tables::Spectrum s(tables::kBins);
  tables::add_amp(s, 1, 1.0f);
  return s;
}

TEST(TideUserTables, PackUnpackAndBadData) {
  const std::vector<tables::Spectrum> one = {sine()};
  // The last argument is the number of harmonics kept per frame. A harmonic packs into 4 bytes, so
  // 1 frame of 4 harmonics is 16 bytes, or 24 base64 characters with two of padding.
  const UserTable t = UserTable::from_spectra_harm("Sine", "test", one, 4);
  EXPECT_EQ(t.frames, 1u);
  EXPECT_EQ(t.harm, 4u);
  // Harmonic 1 at the peak in sine phase (three quarters of a turn), the rest silent.
  EXPECT_EQ(t.data, "//8AwAAAAAAAAAAAAAAAAA==");
  const auto back = t.spectra();
  ASSERT_EQ(back.size(), 1u);
  // Packing rounds level and phase, so the values that come back are compared with a tolerance
  // instead of exactly.
  EXPECT_NEAR(back[0][1].real(), 0, 1e-4);
  EXPECT_NEAR(back[0][1].imag(), -1, 1e-4);
  // 40 spectra keep 32 frames, but a louder harmonic in the 35th still sets the peak.
  std::vector<tables::Spectrum> many(40, sine());
  many[34][1] *= 2.0f;
  const auto cut = UserTable::from_spectra_harm("x", "", many, 8).spectra();
  // Levels are stored relative to the peak over all the spectra given, cut ones included, so
  // harmonic 1 of the first frame comes back as 1 / 2 = 0.5.
  EXPECT_EQ(cut.size(), 32u);
  EXPECT_NEAR(std::abs(cut[0][1]), 0.5, 1e-4);
  // Frame counts and harmonic counts out of range, and data that is not base64.
  UserTable odd = t;
  // spectra() brings a bad count into range instead of failing: 0 frames read as one, and 5000
  // harmonics still give a spectrum of kBins bins.
  odd.frames = 0;
  EXPECT_EQ(odd.spectra().size(), 1u);
  odd.harm = 5000;
  EXPECT_EQ(odd.spectra()[0].size(), tables::kBins);
  odd.data = "//8AwAAAAAAAAAAAAAAAAA";  // padding missing
  // Data that cannot be decoded gives silence rather than an error, so a damaged record still
  // yields frames of the right shape.
  const auto silent = odd.spectra();
  EXPECT_EQ(std::abs(silent[0][1]), 0.0f);
  // No spectra at all still makes one frame, so a table never has zero frames to play.
  EXPECT_EQ(UserTable::from_spectra_harm("e", "", {}, 10).frames, 1u);
  // A silent user table still plays (as a sine).
  const auto table = tables::get_user(odd);
  // odd still carries 0 frames, 5000 harmonics and the undecodable data here, so this covers the
  // bad counts on the way to playback as well.
  ASSERT_TRUE(table);
  EXPECT_EQ(table->frames, 1u);
}

TEST(TideUserTables, PartialsAndResynthesis) {
  // One list of 300 equal partials, asked for as two frames: the list serves both, and partials
  // above 256 are dropped, so bin 256 is full and bin 257 empty.
  const std::vector<std::vector<float>> one = {std::vector<float>(300, 1.0f)};
  const auto s = recipes::partial_spectra(one, 2);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[0][256].imag(), -1, 1e-6);
  EXPECT_EQ(std::abs(s[0][257]), 0.0f);
  // Three key lists spread over five frames are (3 - 1) / (5 - 1) = 0.5 keys apart. Frame 1 lies
  // halfway between level 1 and level 0 and gets 0.5, frame 2 is the silent key itself, and frame
  // 4 is the last key.
  const std::vector<std::vector<float>> keys = {{1.0f}, {0.0f}, {1.0f}};
  const auto k = recipes::partial_spectra(keys, 5);  // key positions 0, 0.5, 1, 1.5, 2
  EXPECT_NEAR(std::abs(k[1][1]), 0.5, 1e-6);
  EXPECT_NEAR(std::abs(k[2][1]), 0.0, 1e-6);
  EXPECT_NEAR(std::abs(k[4][1]), 1.0, 1e-6);

  // A steady 220 Hz saw-like tone resynthesises into frames whose fundamental sits in sine phase.
  const float rate = 48000;
  std::vector<float> audio(48000);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const double ph = 2 * M_PI * 220.0 * double(i) / rate;
    audio[i] = float(std::sin(ph) + 0.5 * std::sin(2 * ph));
  }
  // The pitch track has one point for 256 samples of audio, and that hop is the third argument
  // below. The next two are the frames wanted and the harmonics kept.
  std::vector<float> pitch(audio.size() / 256, 220.0f);
  const auto frames = recipes::resynth_spectra_harm(audio, pitch, 256, 4, 256, rate);
  ASSERT_TRUE(frames.ok()) << frames.error();
  ASSERT_EQ(frames.value().size(), 4u);
  const auto& f = frames.value()[0];
  // Harmonic 2 was mixed in at half the level of harmonic 1. The ratio is tested because the
  // overall level of a frame may be scaled.
  EXPECT_NEAR(std::abs(f[2]) / std::abs(f[1]), 0.5, 0.02);
  EXPECT_NEAR(std::arg(f[1]), -M_PI / 2, 0.05);
  // Six frames over 151 voiced points take points 15, 39, 63, 87, 111 and 135; point 63
  // alone is at 1 kHz, so the third frame keeps only 21 harmonics (a neighbour would keep 216).
  std::vector<float> marked(151, 100.0f);
  // The chosen points run from 15, a tenth of the last index 150, to 135, nine tenths of it, in
  // steps of (135 - 15) / 5 = 24. The harmonic limit is 21.6 kHz: 21 harmonics fit below it at 1
  // kHz and 216 at 100 Hz.
  marked[63] = 1000.0f;
  std::vector<float> buzz(marked.size() * 256);
  for (std::size_t i = 0; i < buzz.size(); ++i)
    for (int h = 1; h <= 30; ++h) buzz[i] += float(std::sin(2 * M_PI * 100.0 * h * double(i) / rate) / h);
  const auto picked = recipes::resynth_spectra_harm(buzz, marked, 256, 6, 256, rate);
  ASSERT_TRUE(picked.ok()) << picked.error();
  ASSERT_EQ(picked.value().size(), 6u);
  // Bin 25 tells the two pitches apart: the buzz has 30 harmonics, so a frame cut at 100 Hz has
  // something there, while one cut at 1 kHz ends at harmonic 21. A choice that is off by one point
  // would fill this bin.
  EXPECT_EQ(std::abs(picked.value()[2][25]), 0.0f);
  EXPECT_GT(std::abs(picked.value()[1][25]), 0.0f);
  // Zero marks an unvoiced point. The three voiced ones are too few to count as a steady pitch,
  // while the four in early below pass that check and fail on length instead.
  const std::vector<float> three = {0, 220, 220, 220, 0};
  EXPECT_EQ(recipes::resynth_spectra_harm(audio, three, 256, 4, 256, rate).error(),
            "no steady pitch found: this needs a sung or played note (one voice, not a chord or drums)");
  const std::vector<float> edge = {30, 2000, 30, 2000, 30};
  EXPECT_FALSE(recipes::resynth_spectra_harm(audio, edge, 256, 4, 256, rate).ok());
  // Voiced points at the very start: no window fits.
  const std::vector<float> early = {220, 220, 220, 220};
  // With a hop of 1 the four points sit at samples 0 to 3, but one period at 220 Hz is about 218
  // samples, so there is no room before them for a window.
  EXPECT_EQ(recipes::resynth_spectra_harm(audio, early, 1, 4, 256, rate).error(),
            "the pitched part of this audio is too short to cut into periods");
}

TEST(TidePatchState, ParseEncodeAndSlots) {
  // A state with no preset and no tables encodes to nothing, so an untouched device has no state
  // text to store.
  EXPECT_FALSE(patch::State{}.encode());
  const UserTable t = UserTable::from_spectra_harm("Sine", "test", std::vector<tables::Spectrum>{sine()}, 2);
  patch::State s;
  // Slots go by position, so an empty slot before a filled one must be written as null; dropping
  // it would move the table from slot 2 to slot 1.
  s.user = {std::nullopt, t, std::nullopt};
  EXPECT_EQ(*s.encode(),
            "{\"preset\":null,\"user\":[null,{\"name\":\"Sine\",\"about\":\"test\",\"frames\":1,\"harm\":2,"
            "\"data\":\"//8AwAAAAAA=\"},null]}");
  const patch::State back = patch::State::parse(*s.encode());
  EXPECT_FALSE(back.preset);
  ASSERT_EQ(back.user.size(), 3u);
  EXPECT_EQ(back.user[1], t);
  // Five entries are cut to three; a state without slots has three empty ones.
  json five = {{"preset", "Big Saw"}, {"user", json::array()}};
  for (int i = 0; i < 5; ++i) five["user"].push_back(json::parse(recipes::to_json(t).dump()));
  // user_tables always gives three slots to index, whatever the text holds. Text that is not JSON
  // gives empty slots, not an exception.
  const auto slots = patch::user_tables(five.dump());
  EXPECT_TRUE(slots[0] && slots[1] && slots[2]);
  EXPECT_EQ(patch::State::parse(five.dump()).preset, "Big Saw");
  const auto none = patch::user_tables(std::string("{\"preset\":\"x\"}"));
  EXPECT_FALSE(none[0] || none[1] || none[2]);
  EXPECT_FALSE(patch::user_tables(std::string("not json"))[0]);
  // Reader errors of one record.
  json missing = json::parse(recipes::to_json(t).dump());
  // from_json, unlike State::parse, says what is wrong, so this is where the name of a missing
  // field can be seen.
  missing.erase("harm");
  EXPECT_EQ(recipes::from_json(missing).error(), "missing field `harm`");
}

// The records as the project file keeps them: a fault anywhere gives the empty state rather
// than a half-read one; a table may also be written as its five values in order.
TEST(TidePatchState, StrictRecords) {
  const std::string table = "{\"name\":\"A\",\"about\":\"\",\"frames\":2,\"harm\":3,\"data\":\"\"}";
  struct Case {
    std::string text;
    // True when the parsed state has neither preset nor slots. That is the outcome of a fault, but
    // also of the second case, which is valid and simply holds nothing.
    bool empty;
  };
  // A key given twice is a fault in the state and in a table record, even when the state does not
  // know the key, as with other. Text after the closing brace, a negative count and a wrong type
  // are faults too.
  const Case cases[] = {
      {"{\"preset\":\"P\",\"user\":[null," + table + "]}", false},
      {"  {\"preset\":null,\"other\":[1,2]}  ", true},
      {"{\"preset\":\"P\",\"preset\":\"Q\"}", true},
      {"{\"preset\":3}", true},
      {"{\"preset\":\"P\",\"user\":{}}", true},
      {"{\"preset\":\"P\",\"user\":[7]}", true},
      {"{\"preset\":\"P\",\"user\":[{\"name\":\"A\",\"name\":\"B\",\"about\":\"\",\"frames\":1,"
       "\"harm\":1,\"data\":\"\"}]}",
       true},
      {"{\"preset\":\"P\",\"user\":[{\"name\":\"A\",\"about\":\"\",\"frames\":-1,\"harm\":1,"
       "\"data\":\"\"}]}",
       true},
      {"{\"preset\":\"P\"} x", true},
      {"{\"preset\":\"P\",\"other\":1,\"other\":2}", true},
      // A value the state does not know is skipped unread, also when it names a key twice.
      {"{\"preset\":\"P\",\"other\":{\"k\":1,\"k\":2},\"more\":[{\"k\":1,\"k\":2}]}", false},
      {"{\"preset\":\"P\",\"user\":[{\"name\":\"A\",\"about\":\"\",\"frames\":1,\"harm\":1,"
       "\"data\":\"\",\"x\":[{\"k\":1,\"k\":2}]}]}",
       false},
  };
  for (const Case& c : cases) {
    const patch::State s = patch::State::parse(c.text);
    EXPECT_EQ(!s.preset && s.user.empty(), c.empty) << c.text;
  }
  // The five values stand in the order name, about, frames, harm, data; with no names in the text,
  // the order alone decides what they mean.
  const patch::State ok = patch::State::parse("{\"user\":[[\"A\",\"b\",2,3,\"\"]]}");
  ASSERT_EQ(ok.user.size(), 1u);
  EXPECT_EQ(ok.user[0]->name, "A");
  EXPECT_EQ(ok.user[0]->harm, 3u);
  // Counts past 32 bits read and are written back as they stand; playback clamps them.
  const std::string big =
      "{\"preset\":null,\"user\":[{\"name\":\"A\",\"about\":\"\",\"frames\":5000000000,"
      "\"harm\":18446744073709551615,\"data\":\"\"}]}";
  // 5000000000 is above the 32-bit limit of 4294967295, and the other count is the largest
  // unsigned 64-bit number. Clamping while parsing would change the text written back below, so
  // the clamp to 32 frames waits for spectra().
  const patch::State wide = patch::State::parse(big);
  ASSERT_EQ(wide.user.size(), 1u);
  EXPECT_EQ(wide.user[0]->frames, 5000000000u);
  EXPECT_EQ(wide.user[0]->spectra().size(), 32u);
  EXPECT_EQ(wide.encode(), big);
}

TEST(TidePatchText, ValuesDepthsAndLabels) {
  struct Case {
    const char* row;
    double value;
    const char* text;
  };
  // Frequencies turn to kHz and times to seconds once they are large enough. Choices round to the
  // nearest name, 6.4 to fm, and a value past the last name, such as 170 among 163 tables, prints
  // as a question mark. Rounding keeps the sign, hence -0.
  const Case cases[] = {{"filter1_cutoff", 1234.5, "1.23 kHz"},
                        {"filter1_cutoff", 440, "440 Hz"},
                        {"env1_release_ms", 1500, "1.5 s"},
                        {"env1_release_ms", 120, "120 ms"},
                        {"osc1_pan", -0.25, "-0.25"},
                        {"osc1_on", 0.6, "on"},
                        {"osc1_warp", 6.4, "fm"},
                        {"osc1_table", 170, "?"},
                        {"fx_shimmer_decay_s", 6, "6"},
                        {"osc1_pan", -0.0004, "-0"}};
  for (const Case& c : cases)
    EXPECT_EQ(patch::text(row_of(c.row), c.value), c.text) << c.row << " " << c.value;
  // Depth is a share of the whole range. The cutoff spans log2(20000 / 20), about 9.97 octaves, so
  // half of it is 4.98; pitch gives 12 semitones for a quarter, and a row without a fitting unit
  // falls back to percent.
  EXPECT_EQ(patch::depth_text(row_of("filter1_cutoff"), 0.5), "+4.98 oct");
  EXPECT_EQ(patch::depth_text(row_of("env1_decay_ms"), -0.35), "-35% of range");
  EXPECT_EQ(patch::depth_text(row_of("pitch"), 0.25), "+12 st");
  EXPECT_EQ(patch::depth_text(row_of("fine"), -0.1), "-20 ct");
  // Labels drop the module number, so filter1_cutoff and filter2_cutoff both read cutoff, and a
  // few rows have a word of their own, such as wave for osc1_pos.
  for (auto [name, label] : std::vector<std::pair<const char*, const char*>>{{"osc1_pos", "wave"},
                                                                             {"filter1_res", "resonance"},
                                                                             {"filter2_cutoff", "cutoff"},
                                                                             {"fx_reverb_mix", "reverb"},
                                                                             {"osc2_level", "osc2"},
                                                                             {"env2_attack_ms", "attack"},
                                                                             {"fx_dist_drive_db", "drive"},
                                                                             {"pitch", "pitch"},
                                                                             {"glide_ms", "ms"}})
    EXPECT_EQ(patch::dest_label(name), label);
  EXPECT_EQ(patch::display_round(0.12345), 0.123);
  EXPECT_EQ(patch::display_round(150.6), 151);
  // Shortest digits, never with an exponent.
  const std::pair<double, const char*> numbers[] = {{3, "3"},
                                                    {0.5, "0.5"},
                                                    {-0.0, "-0"},
                                                    {1e-7, "0.0000001"},
                                                    {-2.5e-9, "-0.0000000025"},
                                                    {1e21, "1000000000000000000000"}};
  for (const auto& [v, printed] : numbers) EXPECT_EQ(patch::number(v), printed) << v;
  dsp::ParamMap m;
  ASSERT_TRUE(set_mod(m, "macro1", "filter1_cutoff", std::nullopt, 0.3).ok());
  ASSERT_TRUE(set_mod(m, "macro1", "filter1_drive", std::nullopt, 0.3).ok());
  ASSERT_TRUE(set_mod(m, "macro1", "osc1_pos", std::nullopt, 0.3).ok());
  ASSERT_TRUE(set_mod(m, "lfo1", "pitch", "macro2", 0.3).ok());
  // Three routings leave macro1, but the label names just the first two. macro2 takes part as a
  // via alone, and that does not count as a destination, so its label is empty.
  EXPECT_EQ(patch::macro_label(m, 0), "cutoff + drive");
  EXPECT_EQ(patch::macro_label(m, 1), "");
}

TEST(TidePatchDescribe, InitPatchAndParts) {
  // With an empty map the summary comes from the defaults. Parts that are off, such as osc2 or the
  // filters, get no line, while an empty rack is still stated as none.
  const json init = patch::describe({}, std::nullopt);
  EXPECT_EQ(init["summary"],
            "poly 12 voices, level -6 dB\nosc1: Basic Shapes pos 0, level 0.7 -> filter1\n"
            "env1 (amp): A 2 ms D 300 ms S 1 R 120 ms, velocity->level 0.6\nfx: none");
  EXPECT_EQ(init["mods"], json::array());
  EXPECT_EQ(init["free_mod_slots"], 32);
  EXPECT_TRUE(init["preset"].is_null());

  // The map is filled directly, so odd values stay as written: osc1_on at exactly 0.5 counts as
  // off, whereas 0.6 printed as on in the text test. A glide of 0 ms is left out of the summary
  // even with glide_legato set.
  dsp::ParamMap m = {{"mode", 1},         {"glide_ms", 0},     {"glide_legato", 1},
                     {"osc1_on", 0.5},    {"osc2_on", 1},      {"osc2_octave", 1},
                     {"osc2_fine", -3.5}, {"osc2_warp", 1},    {"osc2_warp_amt", 0.5},
                     {"osc3_on", 1},      {"osc3_warp", 6},    {"osc3_warp_amt", 0.5},
                     {"filter1_on", 1},   {"filter1_type", 8}, {"filter2_on", 1},
                     {"fx_chorus_on", 1}, {"fx_reverb_on", 1}, {"fx_reverb_pos", 1},
                     {"fx_dist_on", 1},   {"fx_filter_on", 1}, {"fx_dist_pos", 5},
                     {"fx_filter_pos", 5}};
  ASSERT_TRUE(set_mod(m, "macro2", "osc2_pos", "lfo3", 0.5).ok());
  ASSERT_TRUE(set_mod(m, "lfo1", "pitch", "macro1", 0.25).ok());
  const json d = patch::describe(m, "Big Saw");
  const std::string s = d["summary"];
  EXPECT_EQ(s.rfind("\"Big Saw\": mono, level -6 dB\n", 0), 0u) << s;
  EXPECT_EQ(s.find("osc1:"), std::string::npos);
  EXPECT_NE(s.find(", +1 oct, -3.5 ct"), std::string::npos) << s;
  EXPECT_NE(s.find("warp sync 0.5, level"), std::string::npos) << s;
  EXPECT_NE(s.find("warp fm 0.5 from "), std::string::npos) << s;
  // A comb filter shows its morph value, while filter2, left at its default type lp12, shows none.
  EXPECT_NE(s.find("filter1: comb 20 kHz res 0.1 morph 0"), std::string::npos) << s;
  EXPECT_NE(s.find("filter2: lp12 20 kHz res 0.1\n"), std::string::npos) << s;
  // lfo3 is no source here but the via of the first routing, and that is enough to give it a line.
  EXPECT_NE(s.find("\nlfo3: "), std::string::npos) << s;
  EXPECT_NE(s.find("mods: macro2 -> osc2_pos +0.5 via lfo3; lfo1 -> pitch +12 st via macro1"),
            std::string::npos)
      << s;
  // macro1 appears because it is a via, though its label is empty; macro2 drives osc2_pos and so
  // reads wave.
  EXPECT_NE(s.find("macros: macro1 = 0 (), macro2 = 0 (wave)"), std::string::npos) << s;
  EXPECT_NE(s.find("fx: reverb size 0.6 mix 0.2 > chorus 0.6 Hz depth 3 ms mix 0.4 > dist "),
            std::string::npos)
      << s;
  // dist and filter both have position 5, and the tie goes to the unit that comes first in the
  // table. reverb at 1 and chorus at its default 3 stand before them.
  EXPECT_LT(s.find("> dist "), s.find("> filter "));
  // Slots are numbered from 1 for the reader, so the entry at index 1 is slot 2. Two routings
  // leave 32 - 2 = 30 slots free.
  EXPECT_EQ(d["mods"][1],
            (json{{"slot", 2}, {"from", "lfo1"}, {"to", "pitch"}, {"amount", 0.25}, {"via", "macro1"}}));
  EXPECT_EQ(d["free_mod_slots"], 30);
}

TEST(TidePatchApply, ProgramsAndErrors) {
  // The init key clears the map before the params are applied; otherwise pitch would still be
  // there in the comparison below.
  dsp::ParamMap m = {{"pitch", 3}};
  ASSERT_TRUE(
      patch::apply(m, {{"init", true}, {"params", {{"osc2_on", "on"}, {"filter1_type", "ladder"}}}}).ok());
  EXPECT_EQ(m, (dsp::ParamMap{{"osc2_on", 1}, {"filter1_type", 7}}));
  struct Case {
    json program;
    std::string error;
  };
  const std::string units =
      "dist, filter, chorus, phaser, flanger, eq, comp, delay, reverb, shimmer, dimension, shifter, "
      "resonator, "
      "gate, tape, wah, pump";
  const Case cases[] = {
      {{{"params", {{"bogus", "on"}}}}, "Tide has no parameter 'bogus'"},
      {{{"params", {{"pitch", nullptr}}}}, "pitch must be a number or a name"},
      {{{"params", 3}}, "'params' must be an object of parameter name to number or name"},
      {{{"mods", json::array({1})}},
       "each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)"},
      {{{"mods", json::array({{{"from", "lfo1"}}})}},
       "each mod needs \"to\" (a parameter name such as filter1_cutoff)"},
      {{{"mods", json::array({{{"from", "lfo1"}, {"to", "pitch"}, {"amount", "x"}}})}},
       "each mod needs a numeric \"amount\" (-1 to 1; 0 removes it)"},
      {{{"fx_order", json::array({"verb"})}}, "unknown effects unit 'verb'. Units: " + units},
      {{{"fx_order", json::array({1})}}, "fx_order takes unit names"},
      {{{"fx_order", "dist"}}, "'fx_order' must be an array of unit names"},
      {{{"category", "techno"}},
       "unknown category 'techno'. Categories: bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, "
       "arp, fx, "
       "drums, vocal, texture, huge, funk, house, electro, dubstep, dnb, drone, edm, synthwave"},
      {{{"category", "bass"}, {"preset", "glass"}},
       "no 'bass' preset matches 'glass' (synth_presets category=bass lists them)"},
  };
  // A fresh map for each program keeps what one of them wrote before failing out of the next.
  for (const Case& c : cases) {
    dsp::ParamMap scratch;
    const auto r = patch::apply(scratch, c.program);
    ASSERT_FALSE(r.ok()) << c.program.dump();
    EXPECT_EQ(r.error(), c.error) << c.program.dump();
  }
  dsp::ParamMap bad;
  // A number goes a different way from a name: with the text "on" the message ends after 'bogus',
  // while with 1 it may go on with suggestions, so here just its start is compared.
  const auto numeric = patch::apply(bad, {{"params", {{"bogus", 1}}}});
  ASSERT_FALSE(numeric.ok());
  EXPECT_EQ(numeric.error().rfind("Tide has no parameter 'bogus'", 0), 0u);

  // Modulations: add, change, remove; the amount is clamped.
  dsp::ParamMap mods;
  const json add = {{"mods", json::array({{{"from", "lfo1"}, {"to", "cutoff"}, {"amount", 0.3}}})}};
  ASSERT_TRUE(patch::apply(mods, add).ok());
  // Source lfo1 is choice 5 and the destination cutoff is choice 33, placed in the first free
  // slot. mod1_via is at its default and so is not stored.
  EXPECT_EQ(mods, (dsp::ParamMap{{"mod1_src", 5}, {"mod1_dst", 33}, {"mod1_amt", 0.3}}));
  // src, dst and depth are accepted in place of from, to and amount. A routing with the same
  // source and destination is changed in place, not added as a second one, and 1.7 is clamped to
  // 1.
  ASSERT_TRUE(
      patch::apply(mods, {{"mods", json::array({{{"src", "lfo1"}, {"dst", "cutoff"}, {"depth", 1.7}}})}})
          .ok());
  EXPECT_EQ(mods.at("mod1_amt"), 1);
  ASSERT_TRUE(
      patch::apply(mods, {{"mods", json::array({{{"from", "lfo1"}, {"to", "cutoff"}, {"amount", 0}}})}})
          .ok());
  // An amount of 0 has to take source and destination away as well; leaving them would keep the
  // slot occupied.
  EXPECT_TRUE(mods.empty());
  EXPECT_FALSE(set_mod(mods, "lfo1", "pitch", std::nullopt, NAN).ok());

  // The effect order: named units first, the rest in their current order.
  dsp::ParamMap order;
  // Unit names match in either case and with or without the fx_ prefix.
  ASSERT_TRUE(patch::apply(order, {{"fx_order", json::array({"reverb", "FX_Dist"})}}).ok());
  EXPECT_EQ(order.at("fx_reverb_pos"), 1);
  EXPECT_EQ(order.at("fx_dist_pos"), 2);
  EXPECT_EQ(order.at("fx_filter_pos"), 3);
  // pump comes last before and after, so its position is the default 17 and need not be in the
  // map; value reads it either way, where at() would throw.
  EXPECT_EQ(value(order, row_of("fx_pump_pos")), 17);

  // A category alone loads its first preset; a preset replaces the whole map.
  dsp::ParamMap p = {{"pitch", 5}};
  const auto loaded = patch::apply(p, {{"category", "Bass"}});
  // Two checks in one: the program succeeded, and it reports which preset it loaded. The second is
  // needed before the pointer is followed below.
  ASSERT_TRUE(loaded.ok() && loaded.value());
  EXPECT_EQ(loaded.value()->name, "Sub Sine");
  // Equal to the preset's own map, so the earlier pitch of 5 is gone and not merged in.
  EXPECT_EQ(p, loaded.value()->params);
}

TEST(TidePatchApply, MakeTable) {
  const auto fm = patch::make_table({{"generator", "FM"}, {"params", {{"a", 2}}}});
  ASSERT_TRUE(fm.ok()) << fm.error();
  // The description repeats the generator as typed and fills the parameters that were not given
  // with 0. Whole numbers get a decimal here, 2.0, unlike the plain 3 of patch::number.
  EXPECT_EQ(fm.value().about, "FM [2.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
  // Each parameter in its shortest digits, never with an exponent.
  const auto small =
      patch::make_table({{"generator", "fm"}, {"params", {{"a", 0.5}, {"b", 1e-7}, {"c", -3}}}});
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small.value().about, "fm [0.5, 0.0000001, -3.0, 0.0, 0.0, 0.0]");
  EXPECT_EQ(fm.value().name, "User table");
  EXPECT_EQ(fm.value().frames, 32u);
  EXPECT_EQ(fm.value().harm, 256u);
  struct Case {
    json request;
    std::string error;
  };
  const Case cases[] = {
      {json::object(),
       "give a generator (with params a-f), partials (one list of harmonic amplitudes, or one list per "
       "frame), or a "
       "clip to resynthesise"},
      {{{"generator", "fm"}, {"params", {{"g", 1}}}}, "generator params are named a to f, not 'g'"},
      {{{"generator", "fm"}, {"params", {{"a", "x"}}}}, "generator params are numbers"},
      {{{"generator", "Wobble"}},
       "unknown generator 'Wobble'. Generators: additive, fm, vocal, sync, fold, pd, morph, comb, crush, "
       "walk, chip, "
       "metal, organ, band, growl"},
      {{{"partials", {0, 0}}}, "partials are all zero"},
  };
  for (const Case& c : cases) EXPECT_EQ(patch::make_table(c.request).error(), c.error) << c.request.dump();
  // A flat list of numbers is a single frame. A list of lists is a set of keys spread over the
  // frames asked for, 32 when the request names no count.
  EXPECT_EQ(patch::make_table({{"partials", {1, 0.5, 0.25}}}).value().frames, 1u);
  const json three = json::array({{1}, {0, 1}, {0, 0, 1}});
  EXPECT_EQ(patch::make_table({{"partials", three}, {"frames", 8}}).value().frames, 8u);
  EXPECT_EQ(patch::make_table({{"partials", three}}).value().frames, 32u);
  EXPECT_EQ(patch::make_table({{"partials", three}, {"name", "Keys"}}).value().about, "from partial lists");
}

TEST(TideCatalogues, PresetsAndTables) {
  const json all = patch::presets_json(std::nullopt, std::nullopt).value();
  EXPECT_EQ(all["count"], 332);
  EXPECT_EQ(all["presets"].size(), 23u);
  EXPECT_EQ(all["presets"]["bass"][0],
            (json{{"name", "Sub Sine"},
                  {"about", "Pure sine sub with a soft click; sits under anything"},
                  {"tags", "sub clean deep 808 simple"}}));
  EXPECT_EQ(patch::presets_json("Bass", std::nullopt).value()["count"], 20);
  // Case is ignored for a category, but a trailing space is not trimmed and makes the name
  // unknown. A search text of blanks, by contrast, filters nothing.
  EXPECT_EQ(patch::presets_json("Bass ", std::nullopt).error(),
            "unknown category 'Bass '. Categories: bass, lead, supersaw, pluck, keys, pad, strings, brass, "
            "bell, arp, "
            "fx, drums, vocal, texture, huge, funk, house, electro, dubstep, dnb, drone, edm, synthwave");
  EXPECT_EQ(patch::presets_json(std::nullopt, "   ").value()["count"], 332);
  EXPECT_EQ(patch::presets_json(std::nullopt, "?!").value()["count"], 332);  // no words: everything
  const json none = patch::presets_json("bell", "reese").value();
  EXPECT_EQ(none["count"], 0);
  // Without a match the value is still an object, so a reader can walk it without testing for
  // null.
  EXPECT_EQ(none["presets"], json::object());
  const json reese = patch::presets_json(std::nullopt, "reese").value();
  EXPECT_EQ(reese["presets"]["bass"][0]["name"], "Reese");

  const json tables = patch::tables_json(std::nullopt);
  // The count leaves out the user slots, which have a list of their own. The twelve group sizes
  // below add up to the same 160.
  EXPECT_EQ(tables["count"], 160);
  EXPECT_EQ(tables["tables"].size(), 12u);
  // Every built-in table sits in its group: a table filed under the wrong one moves a count.
  const std::pair<const char*, std::size_t> group_sizes[] = {
      {"analog", 17}, {"sync", 10},  {"digital", 19},  {"spectral", 22}, {"evolving", 13}, {"vocal", 17},
      {"fm", 19},     {"growl", 14}, {"metallic", 13}, {"organ", 7},     {"noise", 5},     {"chiptune", 4}};
  for (const auto& [group, size] : group_sizes) EXPECT_EQ(tables["tables"][group].size(), size) << group;
  EXPECT_EQ(tables["user_slots"], json::array({"User 1", "User 2", "User 3"}));
  EXPECT_EQ(tables["generators"].size(), 15u);
  EXPECT_EQ(tables["generators"][0]["generator"], "additive");
  const json vocal = patch::tables_json("VOCAL");
  EXPECT_EQ(vocal["tables"]["vocal"].size(), 17u);
  // The query also looks beyond group names, so tables of other groups may match and the total is
  // just a lower bound.
  EXPECT_GE(vocal["count"].get<int>(), 17);
  EXPECT_EQ(patch::tables_json("no such table")["count"], 0);
  // The query is lowered as Unicode: the Kelvin sign finds what "k" finds.
  EXPECT_GT(patch::tables_json("k")["count"].get<int>(), 0);
  EXPECT_EQ(patch::tables_json("\xE2\x84\xAA")["count"], patch::tables_json("k")["count"]);
}

// The sound library's list: every factory preset, then the Tide user presets under "user".
TEST(TideCatalogues, AllPresetsWithUserPresets) {
  test_support::TempDir dir{"tembrix-tide-presets"};
  // The settings directory is redirected before the first preset call, so the user presets of the
  // machine are neither listed nor added to. With the directory still empty, the list must equal
  // the factory one.
  setenv("TEMBRIX_SETTINGS_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(patch::all_presets_json(), patch::presets_json(std::nullopt, std::nullopt).value());
  fx_presets::UserPreset mine;
  mine.name = "Night Bass";
  mine.type = "tide";
  mine.category = "bass";
  mine.about = "round";
  mine.tags = {"dark", "sub"};
  ASSERT_TRUE(fx_presets::save(mine).ok());
  const json all = patch::all_presets_json();
  unsetenv("TEMBRIX_SETTINGS_DIR");
  // The 332 factory presets plus the one saved. Tags are saved as a list but shown as one text
  // joined by spaces, in the form the factory entries use.
  EXPECT_EQ(all["count"], 333);
  EXPECT_EQ(all["presets"]["user"], json::array({{{"name", "Night Bass"},
                                                  {"about", "round"},
                                                  {"tags", "dark sub"},
                                                  {"category", "bass"},
                                                  {"user", true}}}));
}

TEST(TideBakedTables, FifteenTablesPlayInTheirPresets) {
  for (const auto& p : presets::all()) {
    for (const auto& key : p.tables) {
      const auto t = presets::baked_table(key);
      ASSERT_TRUE(t) << p.name << " " << key;
      EXPECT_EQ(t->frames, 32u);
      EXPECT_EQ(t->harm, 512u);
      // 32 frames of 512 harmonics at 4 bytes are 65536 bytes; base64 turns each started group of
      // 3 into 4 characters, so 21846 * 4 = 87384.
      EXPECT_EQ(t->data.size(), 87384u);
      EXPECT_EQ(t->about, "resampled for the " + t->name + " preset");
    }
  }
  std::size_t with_tables = 0;
  for (const auto& p : presets::all()) with_tables += p.tables.empty() ? 0 : 1;
  EXPECT_EQ(with_tables, 15u);
  // Keys are matched with case, and the underscore of the key is a space in the table's name.
  EXPECT_EQ(presets::baked_table("Rivet_Gun")->name, "Rivet Gun");
  EXPECT_FALSE(presets::baked_table("rivet_gun"));
}

// A user table in the state reaches the oscillator: the device plays the table of slot 1,
// not the built-in basic shapes, and a round trip through the state text keeps it.
TEST(TideUserTables, DeviceStatePlaysTheSlot) {
  // Odd harmonics at 1/n with silent even ones make a square wave, well apart from what the device
  // plays without the slot.
  const std::vector<std::vector<float>> square = {{1, 0, 0.333f, 0, 0.2f, 0, 0.143f, 0, 0.111f}};
  const UserTable t = UserTable::from_spectra_harm("Square", "", recipes::partial_spectra(square, 1), 256);
  patch::State s;
  s.user = {t};
  const std::string text = *s.encode();
  EXPECT_EQ(patch::State::parse(text).user[0], t);
  // Builds a new device for each state, so neither render inherits voices or tables from the
  // other.
  auto render = [&](std::optional<std::string> state) {
    synth::Tide tide;
    tide.prepare(48000, 256);
    tide.set_state(state);
    // Choice 160 is the first one after the 160 built-in tables, which makes it the first user
    // slot.
    tide.set_params({{"osc1_table", 160}});
    std::vector<float> l(256), r(256), out;
    for (int b = 0; b < 20; ++b) {
      dsp::BlockCtx ctx;
      // A note-on for note 57 at velocity 100, sent with the first block only. The span points at
      // this local, which lives until process has returned. Twenty blocks of 256 samples give
      // about 107 ms of sound.
      const dsp::MidiEvent on{0, {0x90, 57, 100}, 3};
      if (b == 0) ctx.events = std::span<const dsp::MidiEvent>(&on, 1);
      tide.process(l, r, ctx);
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  };
  const auto with = render(text), without = render(std::nullopt);
  double diff = 0, energy = 0;
  for (std::size_t i = 0; i < with.size(); ++i) {
    diff += std::abs(with[i] - without[i]);
    energy += std::abs(with[i]);
  }
  // Tells silence apart from sameness: two silent renders fail here, and two equal ones fail on
  // the next line.
  EXPECT_GT(energy, 1.0);
  // The summed difference must exceed a tenth of the summed level, so a tiny numeric deviation
  // does not pass for another waveform.
  EXPECT_GT(diff, 0.1 * energy);
}

}  // namespace
