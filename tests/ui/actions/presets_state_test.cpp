// The shared presets record and the presets panel's texts: the list cache's fetch rule, the
// indexer's run memory, the progress texts, badges, search, counts and reply texts.
#include "ui/actions/presets_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/actions/preset_rules.h"

namespace {

namespace pu = app::presets_ui;
using Json = nlohmann::json;
using namespace std::chrono_literals;

TEST(PresetsState, ListsAreFetchedOnceAndAgainAfterTwentySeconds) {
  // The record is shared by the whole process, so the test clears it before and after. Without
  // this, lists or notes left by another test would change the answers.
  pu::reset_presets_state();
  // Every call gets its time as an argument, so twenty seconds pass by adding to t0 and nothing
  // has to wait.
  const auto t0 = pu::Clock::now();
  // The question has a side effect: answering false also marks the list as requested, which is why
  // the same call on the next line answers true. Ask only when a fetch will really follow.
  EXPECT_FALSE(pu::should_skip_list_fetch("p1", t0));  // ask
  EXPECT_TRUE(pu::should_skip_list_fetch("p1", t0));   // in flight: no second request
  EXPECT_FALSE(pu::should_skip_list_fetch("p2", t0));  // another plugin asks on its own
  pu::store_list("p1", Json{{"presets", Json::array()}}, t0);
  EXPECT_TRUE(pu::should_skip_list_fetch("p1", t0 + 19s));
  EXPECT_TRUE(pu::should_skip_list_fetch("p1", t0 - 5s));  // a clock that reads earlier
  // A time before the store gives an age of zero, not a negative one, so the list counts as fresh.
  EXPECT_EQ(pu::list_age("p1", t0 - 5s), pu::Clock::duration::zero());
  EXPECT_EQ(pu::list_age("p1", t0 + 3s), pu::Clock::duration(3s));
  // The limit itself is already stale: 19 s skips the fetch and exactly 20 s asks again.
  EXPECT_FALSE(pu::should_skip_list_fetch("p1", t0 + 20s));
  // A failure is cached like a success, as {"error": text}.
  pu::store_list("p2", util::fail("unknown command"), t0);
  // Keeping the failure also holds back the next request, so a plugin that cannot be listed is not
  // asked again at every redraw.
  EXPECT_EQ(pu::cached_list("p2"), (Json{{"error", "unknown command"}}));
  EXPECT_TRUE(pu::should_skip_list_fetch("p2", t0 + 1s));
  // Dropping forgets both the content and its time, so the next question is let through although
  // only one second has passed.
  pu::drop_list("p2");
  EXPECT_FALSE(pu::cached_list("p2"));
  EXPECT_FALSE(pu::should_skip_list_fetch("p2", t0 + 1s));

  // The function remembers the last running flag and reports only the change from running to
  // stopped. The calls true, false, false therefore give false, true, false, and the end of a run
  // is announced once. The result depends on the reset at the top and on the order of these lines.
  EXPECT_FALSE(pu::index_run_ended(true));
  EXPECT_TRUE(pu::index_run_ended(false));
  EXPECT_FALSE(pu::index_run_ended(false));

  pu::set_previewing("a");
  EXPECT_TRUE(pu::is_previewing("a"));
  EXPECT_FALSE(pu::is_previewing("b"));
  pu::clear_previewing();
  EXPECT_FALSE(pu::previewing());
  pu::set_browse_note("p1", "x");
  EXPECT_EQ(pu::browse_note("p1"), "x");
  pu::remove_browse_note("p1");
  EXPECT_FALSE(pu::browse_note("p1"));
  pu::toggle_panel("p1");
  EXPECT_TRUE(pu::panel_open("p1"));
  pu::toggle_panel("p1");
  EXPECT_FALSE(pu::panel_open("p1"));
  pu::reset_presets_state();
}

TEST(PresetsState, ProgressTexts) {
  // No value means that no line is shown, which differs from an empty text. Pausing outranks the
  // counts. A pace of 1240 ms is shown as 1.2 s and left out when absent, and a total of 0 gives
  // "Checking" instead of "0 of 0".
  const std::vector<std::pair<Json, std::optional<std::string>>> index{
      {Json{{"running", false}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json{{"running", true}, {"paused", true}, {"phase", "listening"}, {"plugin", "Lead"}},
       "Describing sounds: paused while the song plays (Lead)"},
      {Json{{"running", true},
            {"phase", "listening"},
            {"plugin", "Lead"},
            {"presets_done", 3},
            {"presets_total", 40},
            {"ms_per_preset", 1240}},
       "Listening to Lead: 3 of 40 \u00b7 1.2 s each"},
      {Json{{"running", true},
            {"phase", "listening"},
            {"plugin", "Lead"},
            {"presets_done", 3},
            {"presets_total", 40}},
       "Listening to Lead: 3 of 40"},
      {Json{{"running", true}, {"phase", "listening"}, {"plugin", "Lead"}, {"presets_total", 0}},
       "Checking Lead\u2026"},
  };
  for (const auto& [status, want] : index) EXPECT_EQ(pu::index_progress_text(status), want) << status.dump();
  // Pages are counted from 0 in the state and from 1 on screen, and missing numbers read as 0. The
  // word "loading" is removed from the front as often as it occurs, so "loading loading Pad"
  // leaves "Pad". Without a known activity, even for a null state, the general line is used.
  const std::vector<std::pair<Json, std::string>> browse{
      {Json{{"doing", "reading"}, {"names", 120}, {"page", 0}, {"seconds", 7}},
       "Reading its browser: 120 names \u00b7 page 1 \u00b7 7 s"},
      {Json{{"doing", "reading"}}, "Reading its browser: 0 names \u00b7 page 1 \u00b7 0 s"},
      {Json{{"doing", "opening"}}, "Opening its window out of sight\u2026"},
      {Json{{"doing", "loading Warm Keys"}}, "Trying Warm Keys"},
      {Json{{"doing", "loading loading Pad"}}, "Trying Pad"},
      {Json{{"seconds", 4}}, "Looking in its browser\u2026 4 s"},
      {Json(nullptr), "Looking in its browser\u2026 0 s"},
  };
  for (const auto& [state, want] : browse) EXPECT_EQ(pu::browse_progress_text(state), want) << state.dump();
}

TEST(PresetRules, BadgesSearchCountsAndReplyTexts) {
  // A known source has a fixed badge. For "other" the file type is put in upper case and cut to
  // six characters, so "patchbank" gives "PATCHB". The last row counts characters, not bytes: its
  // accented letters take two bytes each, and a cut after six bytes would lose text.
  const std::vector<std::tuple<const char*, const char*, const char*>> badges{
      {"fxb", "", "FXP"},        {"nksf", "", "NKS"},
      {"program", "", "PROG"},   {"browser", "", "BROWSER"},
      {"aupreset", "", "AU"},    {"snapshot", "", "MINE"},
      {"vstpreset", "", "VST3"}, {"other", "patchbank", "PATCHB"},
      {"other", "h2p", "H2P"},   {"other", "\xc3\xa9t\xc3\xa9xyzw", "\xc3\x89T\xc3\x89XYZ"},
  };
  for (const auto& [source, type, want] : badges)
    EXPECT_EQ(pu::preset_badge_text(source, type), want) << source;

  // The three presets differ in what can be found and counted: one has a `sounds` text, one is
  // tagged and has a null `verified`, and one can be told only by its source.
  const Json list{
      {"presets",
       {{{"id", "1"}, {"name", "Warm Keys"}, {"folder", "Keys"}, {"verified", true}, {"sounds", "warm soft"}},
        {{"id", "2"}, {"name", "Lead"}, {"tags", {"bright"}}, {"verified", nullptr}},
        {{"id", "3"}, {"name", "Pad"}, {"source", "program"}, {"verified", false}}}}};
  using V = std::vector<std::size_t>;
  EXPECT_EQ(pu::filtered_presets(list, "   "), (V{0, 1, 2}));  // blanks only: everything
  // The results are indices into the "presets" array, not ids. Case is ignored, and the next two
  // searches match through the tags and through the source.
  EXPECT_EQ(pu::filtered_presets(list, "warm KEYS"), (V{0}));
  EXPECT_EQ(pu::filtered_presets(list, "bright"), (V{1}));
  EXPECT_EQ(pu::filtered_presets(list, "program"), (V{2}));
  EXPECT_TRUE(pu::filtered_presets(Json{{"error", "x"}}, "").empty());
  const pu::PresetCounts c = pu::preset_counts(list);
  EXPECT_EQ(c.total, 3u);
  // The `sounds` text is what makes the first preset count as described. Only the null `verified`
  // counts as unchecked, because false is already the result of a check.
  EXPECT_EQ(c.described, 1u);
  EXPECT_EQ(c.unchecked, 1u);
  EXPECT_EQ(pu::preset_footer_text(c), "3 presets \u00b7 1 described by sound \u00b7 1 not checked yet");
  // The last part is left out when nothing is unchecked, and a total of 0 replaces the whole line
  // with a sentence.
  EXPECT_EQ(pu::preset_footer_text({2, 0, 0}), "2 presets \u00b7 0 described by sound");
  EXPECT_EQ(pu::preset_footer_text({}), "No preset files or programs for this plugin.");

  EXPECT_EQ(pu::loaded_text(Json{{"loaded", "Warm Keys"}}), "Warm Keys loaded. Ctrl+Z takes it back.");
  EXPECT_EQ(pu::loaded_text(Json::object()), "Preset loaded. Ctrl+Z takes it back.");
  EXPECT_EQ(pu::saved_text(Json{{"saved", "Mine 1"}}), "Saved \u201cMine 1\u201d to your presets");
  // The number tried is the length of `candidates`, and 4.6 seconds are rounded to 5.
  EXPECT_EQ(pu::browse_result_text(Json{{"loaded", "Pad"}, {"candidates", {1, 2, 3}}, {"seconds", 4.6}}),
            "Pad loaded (3 tried in 5 s). Ctrl+Z takes it back.");
  EXPECT_EQ(pu::browse_result_text(Json{{"count", 120}, {"seconds", 7}}),
            "Read 120 names from its browser in 7 s");
  // A reply with neither a loaded preset nor a count of names is still an answer, and means that
  // the search found nothing.
  EXPECT_EQ(pu::browse_result_text(Json::object()), "Nothing found");
  EXPECT_EQ(pu::preview_result_text(Json{{"silent", true}}), "That preset made no sound with a plain note.");
  EXPECT_EQ(pu::preview_result_text(Json{{"previewing", "Pad"}}), "Playing Pad");
  EXPECT_EQ(
      pu::browse_note_text("browse: could not find a preset list"),
      "Tembrix could not find a preset list in this plugin's window. Ask the assistant to look at it (it can "
      "see the window and mark where the list is).");
  // The same phrase without the "browse: " in front is passed on word for word, so the phrase
  // alone does not bring the longer advice.
  EXPECT_EQ(pu::browse_note_text("could not find a preset list: can't see the window"),
            "could not find a preset list: can't see the window");
}

}  // namespace
