// The names the Tide panel gives parameters and modulation sources, against the engine's
// parameter table, and the preset names it reads from sound list entries.
#include "app/features/inspector/panels/tide_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/tide_fxpic.h"
#include "app/features/inspector/panels/tide_panel.h"
#include "engine/dsp/tide/parameters.h"

namespace {

namespace tn = app::inspector::tide::names;
namespace mv = app::inspector::tide::modview;

TEST(TideNames, ParametersReadAsTheirGroupAndName) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"osc1_pos", {"Osc 1", "Wavetable position"}},
      {"osc2_semi", {"Osc 2", "Semitones"}},
      {"osc3_warp_amt", {"Osc 3", "Warp amount"}},
      {"env1_attack_ms", {"Amp Env", "Attack"}},
      {"env3_release_curve", {"Env 3", "Release curve"}},
      {"lfo4_rate", {"LFO 4", "Rate"}},
      {"lfo1_s16", {"LFO 1", "S16"}},
      {"filter2_res", {"Filter 2", "Resonance"}},
      {"filter_balance", {"Voice", "Filter balance"}},
      {"sub_octave", {"Sub", "Octave"}},
      {"noise_color", {"Noise", "Color"}},
      {"level_db", {"Voice", "Level"}},
      {"glide_ms", {"Voice", "Glide"}},
      {"fine", {"Voice", "Fine tune"}},
      {"pitch", {"Voice", "Pitch"}},
      {"mono_below", {"Voice", "Mono below"}},
      {"fx_eq_low_hz", {"EQ", "Low freq"}},
      {"fx_eq_low_db", {"EQ", "Low gain"}},
      {"fx_eq_mid_q", {"EQ", "Mid q"}},
      {"fx_dist_drive_db", {"Distortion", "Drive"}},
      {"fx_dist_tone_hz", {"Distortion", "Tone"}},
      {"fx_reverb_predelay_ms", {"Reverb", "Pre-delay"}},
      {"fx_delay_low_cut", {"Delay", "Low cut"}},
      {"fx_shimmer_decay_s", {"Shimmer", "Decay"}},
      {"fx_tape_stop", {"Tape Stop", "Stop"}},
      {"fx_wah_res", {"Auto Wah", "Resonance"}},
      {"fx_shifter_hz", {"Shifter", "Hz"}},
  };
  for (const auto& [name, want] : cases) {
    const auto row = dsp::tide::index(name);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(tn::param_labels(*row), (std::pair<std::string, std::string>{want.first, want.second})) << name;
  }
  EXPECT_EQ(tn::param_display_name(*dsp::tide::index("lfo2_rate")), "LFO 2 \u00b7 Rate");
  // A row past the table is refused rather than read out of bounds.
  EXPECT_THROW(tn::param_labels(dsp::tide::kRows), std::out_of_range);
  EXPECT_THROW(tn::param_display_name(dsp::tide::kRows + 40), std::out_of_range);
}

TEST(TideNames, EveryRowHasAGroupAndAName) {
  for (std::size_t row = 0; row < dsp::tide::kRows; ++row) {
    const auto [group, name] = tn::param_labels(row);
    EXPECT_FALSE(group.empty()) << dsp::tide::PARAMS[row].name;
    EXPECT_FALSE(name.empty()) << dsp::tide::PARAMS[row].name;
    EXPECT_NE(group, "Effect") << dsp::tide::PARAMS[row].name;
  }
  const auto dest = dsp::tide::destinations();
  ASSERT_EQ(dest.size(), 146u);
  EXPECT_EQ(dsp::tide::PARAMS[dest.front()].name, "osc1_pos");
  EXPECT_EQ(dsp::tide::PARAMS[dest.back()].name, "fx_pump_mix");
}

TEST(TideNames, SourcesHaveLabelsTabsAndGroups) {
  EXPECT_EQ(mv::source_label(1), "Amp Env");
  EXPECT_EQ(mv::source_label(2), "Env 2");
  EXPECT_EQ(mv::source_label(11), "Aftertouch");
  EXPECT_EQ(mv::source_tab_label(11), "TOUCH");
  EXPECT_EQ(mv::source_tab_label(0), "NONE");
  EXPECT_EQ(mv::source_tab_label(40), "NOTE_SLIDE");
  EXPECT_EQ(mv::source_label(40), "note_slide");
  std::size_t seen = 0;
  for (const auto& g : mv::source_groups()) seen += g.sources.size();
  EXPECT_EQ(seen, dsp::tide::kSources - 1);  // every source but "none", once
}

// A macro's short caption counts characters, not bytes: a cut never splits a letter.
TEST(TideNames, MacroCaptionsTakeEightCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Brightness", "BRIGHTNE"}, {"Air", "AIR"}, {"Vélocités", "VÉLOCITÉ"}, {"Grüße", "GRÜSSE"}};
  for (const auto& [label, want] : cases) EXPECT_EQ(tn::macro_caption(label, 0), want) << label;
  EXPECT_EQ(tn::macro_caption("", 0), "M1");
  EXPECT_EQ(tn::macro_caption("", 3), "M4");
}

// The effect pictures in a 100 x 100 square, so a unit point (x, y) lands at (100 x, 100 - 100 y).
namespace tp = app::inspector::tide;

tp::Picture unit_picture_of(std::size_t kind, std::map<std::size_t, float> values, bool small) {
  tp::Picture out;
  tp::effect_picture(
      out, kind, {0, 0, 100, 100},
      [&](std::size_t k) {
        const auto it = values.find(k);
        return it != values.end() ? it->second : 0.0f;
      },
      tp::pal::teal, small);
  return out;
}

TEST(TideEffectPictures, DriveShapesFollowTheirFormulas) {
  struct Case {
    int type;
    float drive, x, want;
  };
  const Case cases[] = {
      {2, 12, 0.5f, 1.0f},                                // hard clip is flat beyond its knee
      {2, 12, -0.2f, -0.2f * std::pow(10.0f, 0.6f)},      // and linear before it
      {5, 0, 0.3f, std::round(0.3f * 256) / 256},         // bitcrush at 0 dB: 256 steps
      {5, 36, 0.3f, 1 / std::pow(2.0f, 1.5f)},            // at 36 dB: 2.83 steps
      {4, 0, 0.5f, 0.5f},                                 // fold below the fold is the input
      {4, 0, 1.5f, 0.5f},                                 // and turns back past it
      {8, 0, 0.1f, (std::floor(0.1f * 24) + 0.5f) / 24},  // downsample steps hold the middle
      {12, 0, 0.5f, std::tanh(0.5f)},                     // unknown types are soft
  };
  for (const Case& c : cases)
    EXPECT_NEAR(tp::drive_shape(c.type, c.drive, c.x), c.want, 1e-5) << c.type << " " << c.x;
}

TEST(TideEffectPictures, CurvesLandWhereTheirSettingsPutThem) {
  // Distortion with no wet signal is the identity line; hard clip at 12 dB is flat at the top.
  {
    const auto pic = unit_picture_of(0, {{3, 12}, {5, 0}}, true);
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_NEAR(pic[0].points.front().x, 5, 1e-3);
    EXPECT_NEAR(pic[0].points.front().y, 95, 1e-3);
    EXPECT_NEAR(pic[0].points.back().y, 5, 1e-3);
  }
  {
    const auto pic = unit_picture_of(0, {{2, 2}, {3, 12}, {5, 1}}, false);
    const auto& curve = pic.back().points;  // guides and glow first, the curve last
    ASSERT_EQ(curve.size(), 221u);
    EXPECT_NEAR(curve[165].y, 5, 1e-3);  // x = 0.5
    EXPECT_NEAR(curve[55].y, 95, 1e-3);  // x = -0.5
  }
  // The rack filter, low-pass at 2 kHz with no resonance: -4.44 dB at its cutoff (u = 2/3).
  for (float type : {0.0f, 7.0f}) {
    const auto pic = unit_picture_of(1, {{2, type}, {3, 2000}, {4, 0}, {5, 1}}, true);
    EXPECT_NEAR(pic.back().points[32].y, 100 - 100 * (20 * std::log10(0.6f) / 48 + 0.5f), 0.05) << type;
  }
  // An EQ with every gain at 0 is flat at the middle.
  const auto eq = unit_picture_of(5, {{2, 120}, {4, 1000}, {6, 0.8f}, {7, 7000}}, false).back().points;
  for (const auto& pt : eq) EXPECT_NEAR(pt.y, 50, 1e-3);
  // Tape stop at full stop reaches the middle line from u = 0.714 on.
  const auto tape = unit_picture_of(14, {{2, 1}}, true).back().points;
  for (std::size_t i = 35; i < tape.size(); ++i) EXPECT_NEAR(tape[i].y, 50, 1e-3) << i;
  // A gate without depth stays open: every level 0.92.
  const auto gate = unit_picture_of(13, {{3, 4}, {4, 0}}, true).back().points;
  for (const auto& pt : gate) EXPECT_NEAR(pt.y, 8, 1e-3);
  // A reverb's pre-delay of 200 ms starts the tail at x = 0.22.
  EXPECT_NEAR(unit_picture_of(8, {{2, 0}, {4, 200}, {7, 0.5f}}, true).back().points.front().x, 22, 1e-3);
}

TEST(TideEffectPictures, GuidesSitOnOnePixelInsideThePicture) {
  // The response guides: the 0 dB line, then 100 Hz, 1 kHz and 10 kHz on pixel centres.
  const auto eq = unit_picture_of(5, {{2, 120}, {4, 1000}, {6, 0.8f}, {7, 7000}}, false);
  ASSERT_GE(eq.size(), 4u);
  EXPECT_FLOAT_EQ(eq[0].points[0].y, 50.5f);
  EXPECT_FLOAT_EQ(eq[0].points[1].y, 50.5f);
  const float columns[3] = {23.5f, 57.5f, 90.5f};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(eq[1 + i].points[0].x, columns[i]) << i;
    EXPECT_FLOAT_EQ(eq[1 + i].points[1].x, columns[i]) << i;
  }
  // The delay's baseline on the bottom edge stays on the picture's last pixel row.
  const auto delay = unit_picture_of(7, {{2, 350}, {8, 1}}, true);
  ASSERT_FALSE(delay.empty());
  EXPECT_FLOAT_EQ(delay[0].points[0].y, 99.5f);
}

TEST(TideEffectPictures, MarksAreCountedByTheirSettings) {
  const std::uint32_t teal = tp::tcol(tp::pal::teal);
  auto in_colour = [&](const tp::Picture& pic) {
    std::size_t n = 0;
    for (const auto& s : pic) n += s.colour == teal ? 1 : 0;
    return n;
  };
  // Delay synced to 1/4 with no feedback: the baseline, the dry bar and one echo at x = 0.163.
  const auto delay = unit_picture_of(7, {{2, 350}, {3, 7}, {4, 0}, {8, 1}}, true);
  ASSERT_EQ(delay.size(), 3u);
  const auto& echo = delay.back().points;
  float cx = 0, top = 100;
  for (const auto& pt : echo) {
    cx += pt.x / static_cast<float>(echo.size());
    top = std::min(top, pt.y);
  }
  EXPECT_NEAR(cx, 100 * (500.0f / 3500 + 0.02f), 1e-3);
  // Its corners are rounded by 1 point: no point of the bar lies in a corner of its box.
  for (const auto& pt : echo)
    EXPECT_FALSE((pt.x < cx - 0.5f || pt.x > cx + 0.5f) && (pt.y < top + 0.1f || pt.y > 99.9f))
        << pt.x << " " << pt.y;
  // With feedback the echoes repeat until they fade, at most 39.
  EXPECT_GT(unit_picture_of(7, {{2, 30}, {4, 0.9f}, {8, 1}}, true).size(), 10u);
  // The shifter at -300 Hz drops the first partial below 20 Hz; ring mode draws both sidebands.
  EXPECT_EQ(in_colour(unit_picture_of(11, {{2, -300}, {6, 1}}, true)), 5u);
  EXPECT_EQ(in_colour(unit_picture_of(11, {{2, -300}, {3, 1}, {6, 1}}, true)), 11u);
  // Kinds past the rack draw nothing.
  EXPECT_TRUE(unit_picture_of(17, {}, false).empty());
}

}  // namespace

TEST(TideNames, PresetNamesComeFromTideSoundIds) {
  using nlohmann::json;
  const std::pair<json, std::optional<std::string>> cases[] = {
      {{{"id", "preset:tide:Glass Pad"}}, "Glass Pad"},
      {{{"id", "preset:tide:"}}, ""},
      {{{"id", "preset:tid"}}, std::nullopt},
      {{{"id", "preset:videz:Glass Pad"}}, std::nullopt},
      {{{"id", 7}}, std::nullopt},
      {json::object(), std::nullopt},
      {json::array({"preset:tide:Glass Pad"}), std::nullopt},
  };
  for (const auto& [entry, name] : cases) {
    EXPECT_EQ(app::inspector::tide::preset_name_of_id(entry), name) << entry.dump();
  }
}

// A recent-presets file gives at most 30 names, the newest first; anything but an array of
// strings gives none.
TEST(TideNames, RecentPresetsFileKeepsItsFirstThirtyNames) {
  std::vector<std::string> many;
  for (int i = 0; i < 31; ++i) many.push_back("P" + std::to_string(i));
  const std::vector<std::string> first_thirty(many.begin(), many.begin() + 30);
  const std::pair<std::string, std::optional<std::vector<std::string>>> cases[] = {
      {nlohmann::json(many).dump(), first_thirty},
      {nlohmann::json(first_thirty).dump(), first_thirty},
      {R"(["Glass Pad","Init Bass"])", std::vector<std::string>{"Glass Pad", "Init Bass"}},
      {"[]", std::vector<std::string>{}},
      {R"(["Glass Pad",7])", std::nullopt},
      {R"({"recent":["Glass Pad"]})", std::nullopt},
      {"[\"Glass", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, recent] : cases)
    EXPECT_EQ(app::inspector::tide::recent_from_text(text), recent) << text;
}

namespace {
namespace td = app::inspector::tide;
}  // namespace

TEST(TideChain, CardsShareTheStripUpToTheirWidestAndAddEffectFollows) {
  struct Case {
    float left, right;
    std::size_t items;
    bool compact;
    float width, add_left;
  };
  const Case cases[] = {
      {20, 1380, 0, false, 0, 66},         // empty: ADD EFFECT at the start of the card area
      {20, 1380, 2, false, 196, 482},      // two cards at their widest
      {20, 1380, 20, false, 46.2f, 1230},  // many: they shrink, the button ends the area
      {0, 600, 3, true, 150, 500},         // compact sizes
  };
  for (const Case& c : cases) {
    const td::ChainRow row = td::chain_row(c.left, c.right, c.items, c.compact);
    EXPECT_NEAR(row.width, c.width, 1e-3) << c.items;
    EXPECT_NEAR(row.add_left, c.add_left, 1e-3) << c.items;
    EXPECT_NEAR(row.left_of(1) - row.left_of(0), c.width + (c.compact ? 6 : 12), 1e-3);
  }
  const std::vector<float> centres = {100, 300};
  EXPECT_EQ(td::drop_place(centres, 50), 0u);
  EXPECT_EQ(td::drop_place(centres, 200), 1u);
  EXPECT_EQ(td::drop_place(centres, 400), 2u);
}

TEST(TideChain, TheChainIsWhatIsOnOrKeptInRackOrder) {
  td::RackOrder order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(16 - i);  // pump first
  td::UnitsOn on{};
  on[1] = on[16] = true;                       // filter, pump
  const std::vector<std::uint8_t> kept = {5};  // EQ, bypassed
  EXPECT_EQ(td::collect_slots_where(order, on, kept), (std::vector<std::uint8_t>{16, 5, 1}));
  EXPECT_TRUE(td::in_chain(on, kept, 5));
  EXPECT_FALSE(td::in_chain(on, kept, 0));
  EXPECT_FALSE(td::in_chain(on, kept, 17));
  const std::vector<std::string> names = td::order_names({1, 0}, order);
  ASSERT_EQ(names.size(), dsp::tide::kRackUnits);
  EXPECT_EQ(names[0], "filter");
  EXPECT_EQ(names[1], "dist");
  EXPECT_EQ(names[2], "pump");  // then the rest in rack order
  EXPECT_EQ(names[16], "chorus");
}

TEST(TideBrowser, KeysMoveTheSelectionWithinTheList) {
  struct Case {
    std::optional<std::size_t> from;
    long by;
    std::size_t rows;
    std::optional<std::size_t> to;
  };
  const Case cases[] = {
      {std::nullopt, 1, 5, 0}, {std::nullopt, -1, 5, 0}, {std::nullopt, 10, 5, 0},
      {2, 10, 5, 4},           {2, -10, 5, 0},           {2, 1, 5, 3},
      {3, 1, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(td::moved_selection(c.from, c.by, c.rows), c.to) << c.by;
}

TEST(TideBrowser, TheListScrollsToTheSelectionAndDrawsWhatShows) {
  // Rows of 44 in a list 856 tall.
  EXPECT_EQ(td::scroll_to_row(0, 10, 44, 856), 0.0f);
  EXPECT_EQ(td::scroll_to_row(0, 30, 44, 856), 30 * 44 + 44 - 856.0f);
  EXPECT_EQ(td::scroll_to_row(500, 5, 44, 856), 220.0f);
  using Rows = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(td::visible_rows(0, 44, 856, 332), (Rows{0, 20}));
  EXPECT_EQ(td::visible_rows(100, 44, 856, 332), (Rows{2, 22}));
  EXPECT_EQ(td::visible_rows(0, 44, 856, 5), (Rows{0, 5}));
  EXPECT_FALSE(td::scroll_thumb(0, 44, 856, 5));
  const auto top = td::scroll_thumb(0, 44, 856, 332), end = td::scroll_thumb(332 * 44 - 856, 44, 856, 332);
  ASSERT_TRUE(top && end);
  EXPECT_NEAR(top->second, 856.0f * 856 / (332 * 44), 1e-3);
  EXPECT_EQ(top->first, 0.0f);
  EXPECT_NEAR(end->first + end->second, 856, 1e-3);
  EXPECT_EQ(td::scroll_thumb(0, 44, 100, 30)->second, 24.0f);  // never thinner than 24
}

TEST(TideBrowser, TabsCategoriesAndWordsNarrowTheList) {
  auto item = [](std::string name, std::string category, bool user) {
    td::PresetItem it;
    it.name = std::move(name);
    it.category = std::move(category);
    it.user = user;
    it.search = it.name + " " + it.category;
    for (char& ch : it.search) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return it;
  };
  const std::vector<td::PresetItem> items = {item("Warm Pads", "pad", false), item("Sub Bass", "bass", false),
                                             item("Warm Keys", "keys", false), item("Sub Bass", "user", true),
                                             item("Night Keys", "user", true)};
  const std::vector<std::string> favourites = {"Sub Bass", "Gone"},
                                 recent = {"Night Keys", "Gone", "Sub Bass"};
  using List = std::vector<std::size_t>;
  EXPECT_EQ(td::filtered_items(items, "", 0, favourites, recent), (List{0, 1, 2, 3, 4}));
  EXPECT_EQ(td::filtered_items(items, "Warm  PAD", 0, favourites, recent), (List{0}));
  EXPECT_EQ(td::filtered_items(items, "", 1, favourites, recent), (List{1, 3}));
  // Recent: newest first, names no item has skipped, the factory preset for a shared name.
  EXPECT_EQ(td::filtered_items(items, "", 2, favourites, recent), (List{4, 1}));
  EXPECT_EQ(td::filtered_items(items, "", 3, favourites, recent), (List{3, 4}));
  EXPECT_EQ(td::filtered_items(items, "", 4 + 0, favourites, recent), (List{1}));  // "bass": factory only
  EXPECT_EQ(td::filtered_items(items, "warm", 4 + 4, favourites, recent), (List{2}));
  EXPECT_EQ(td::filter_count(items, 0, favourites, recent), 5u);
  EXPECT_EQ(td::filter_count(items, 1, favourites, recent), 2u);  // names no item has count
  EXPECT_EQ(td::filter_count(items, 2, favourites, recent), 3u);
  EXPECT_EQ(td::filter_count(items, 3, favourites, recent), 2u);
  EXPECT_EQ(td::filter_count(items, 4 + 5, favourites, recent), 1u);  // "pad"
  EXPECT_EQ(td::browser_categories().size(), 23u);
  EXPECT_EQ(td::browser_categories()[22], "synthwave");
}

TEST(TideBrowser, ATagChipAddsItsTagAfterOneSpace) {
  const struct {
    const char* search;
    const char* want;
  } cases[] = {
      {"", "warm"},
      {" \t", " \twarm"},
      {"\u00a0\u3000", "\u00a0\u3000warm"},  // white space beyond ASCII is blank too
      {"pad", "pad warm"},
      {"pad ", "pad  warm"},
  };
  for (const auto& c : cases) EXPECT_EQ(td::search_with_tag(c.search, "warm"), c.want) << c.search;
}

namespace {

namespace td = app::inspector::tide;

// Group labels and name labels of what the destination picker offers, with the units of
// `on_units` at `on` and the others at 0.
std::vector<std::pair<std::string, std::vector<std::string>>> offered(
    const std::vector<std::size_t>& on_units, std::string_view search, double on = 1) {
  const auto unit_on = [&](std::size_t u) {
    return std::find(on_units.begin(), on_units.end(), u) != on_units.end() ? on : 0.0;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& [group, rows] : td::destination_groups(unit_on, search)) {
    out.push_back({group, {}});
    for (std::uint16_t row : rows) out.back().second.push_back(tn::param_labels(row).second);
  }
  return out;
}

TEST(TideDestinations, SectionsInListOrderAndOnlyTheEffectsThatAreOn) {
  std::vector<std::string> groups;
  for (const auto& g : offered({}, "")) groups.push_back(g.first);
  EXPECT_EQ(groups, (std::vector<std::string>{"Osc 1", "Osc 2", "Osc 3", "Sub", "Noise", "Filter 1",
                                              "Filter 2", "Voice", "Amp Env", "Env 2", "Env 3", "Env 4",
                                              "LFO 1", "LFO 2", "LFO 3", "LFO 4"}));
  // The reverb switched on offers its mix, after the sections.
  const auto with_reverb = offered({8}, "");
  ASSERT_EQ(with_reverb.size(), groups.size() + 1);
  EXPECT_EQ(with_reverb.back(), (std::pair<std::string, std::vector<std::string>>{"Reverb", {"Mix"}}));
  // A switch is off only below one half.
  EXPECT_EQ(offered({8}, "", 0.5).size(), groups.size() + 1);
  EXPECT_EQ(offered({8}, "", 0.49).size(), groups.size());
}

TEST(TideDestinations, SearchMatchesTheDisplayNameInAnyCase) {
  using Offer = std::vector<std::pair<std::string, std::vector<std::string>>>;
  const Offer cut = {{"Filter 1", {"Cutoff"}}, {"Filter 2", {"Cutoff"}}};
  EXPECT_EQ(offered({}, "cut"), cut);
  EXPECT_EQ(offered({}, "CUT"), cut);
  // With the delay on its two cut filters match too.
  const Offer with_delay = {
      {"Filter 1", {"Cutoff"}}, {"Filter 2", {"Cutoff"}}, {"Delay", {"Low cut", "High cut"}}};
  EXPECT_EQ(offered({7}, "cut"), with_delay);
  // The separator is part of the searched text.
  const Offer osc1 = offered({}, "osc 1 \u00b7");
  ASSERT_EQ(osc1.size(), 1u);
  EXPECT_EQ(osc1[0].first, "Osc 1");
  EXPECT_EQ(osc1[0].second.size(), 9u);
  EXPECT_TRUE(offered({}, "xyz").empty());
}

}  // namespace

namespace {

TEST(TideBrowser, SearchWordsSplitAndFoldByUnicode) {
  td::PresetItem it;
  it.name = "\u00c9lan Pad";
  it.search = "\u00e9lan pad pad";
  const std::vector<td::PresetItem> items = {it};
  using List = std::vector<std::size_t>;
  // Upper-case accented letters fold, and a no-break space separates words as a space does.
  EXPECT_EQ(td::filtered_items(items, "\u00c9LAN", 0, {}, {}), (List{0}));
  EXPECT_EQ(td::filtered_items(items, "pad\u00a0\u00c9lan", 0, {}, {}), (List{0}));
  EXPECT_TRUE(td::filtered_items(items, "pad\u00a0xyz", 0, {}, {}).empty());
}

}  // namespace
