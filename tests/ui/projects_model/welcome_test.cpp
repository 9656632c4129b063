// The welcome screen's cards, the project pictures and the template card rows without a
// window: texts for the output and beat states, button fitting, and picture geometry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ui/projects_model/library_entry.h"
#include "ui/projects_model/thumbnail.h"
#include "ui/projects_model/welcome_model.h"

namespace {

using app::audio_settings::OutputStatus;
using app::projects_ui::BeatState;
using nlohmann::json;

TEST(WelcomeCards, StripParenSuffix) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Device busy (error -16)", "Device busy"},
      {"a (b) (c)", "a (b)"},
      {" (only)", " (only)"},  // the only " (" stands at the very start
      {"No output (yet", "No output (yet"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::firstrun::strip_paren_suffix(c.in), c.out) << c.in;
}

TEST(WelcomeCards, SoundCardFollowsTheOutput) {
  const BeatState idle;
  OutputStatus out;
  auto cards = app::projects_ui::welcome_cards(out, idle);
  EXPECT_EQ(cards[0].title, "Check your sound");
  EXPECT_EQ(cards[0].description, "Looking for your audio output\u2026");
  ASSERT_EQ(cards[0].buttons.size(), 2u);
  EXPECT_EQ(cards[0].buttons[0].id, "tone");
  EXPECT_FALSE(app::projects_ui::welcome_button_enabled("tone", out, false, idle));

  out = {OutputStatus::State::ok, "USB Audio", 44100, {}};
  cards = app::projects_ui::welcome_cards(out, idle);
  EXPECT_EQ(cards[0].description,
            "Sound goes to USB Audio at 44.1 kHz. Play the test sound: you should hear three soft notes.");
  EXPECT_TRUE(app::projects_ui::welcome_button_enabled("tone", out, false, idle));
  EXPECT_EQ(cards[0].buttons[1].style, 3);  // Audio settings… is a ghost button here

  out = {OutputStatus::State::problem, {}, 0, "The device is busy (ALSA: -16)"};
  cards = app::projects_ui::welcome_cards(out, idle);
  EXPECT_EQ(cards[0].description, "The device is busy");
  EXPECT_EQ(cards[0].buttons[0].id, "retry");
  EXPECT_EQ(cards[0].buttons[0].style, 0);
  EXPECT_TRUE(app::projects_ui::welcome_button_enabled("retry", out, false, idle));
  EXPECT_FALSE(app::projects_ui::welcome_button_enabled("retry", out, true, idle));
}

TEST(WelcomeCards, BeatCardWaitsForItsKit) {
  const OutputStatus out;
  struct Case {
    BeatState beat;
    const char* label;
  };
  const Case cases[] = {
      {{false, std::nullopt, false}, "Make a beat"},
      {{false, std::nullopt, true}, "Making your beat\u2026"},
      {{true, std::nullopt, false}, "Getting the kit\u2026"},
      {{true, 42u, false}, "Getting the kit\u2026 42%"},
  };
  for (const Case& c : cases) {
    const auto cards = app::projects_ui::welcome_cards(out, c.beat);
    EXPECT_EQ(cards[1].buttons[0].label, c.label);
    EXPECT_EQ(app::projects_ui::welcome_button_enabled("beat", out, false, c.beat), !c.beat.busy());
    EXPECT_EQ(app::projects_ui::welcome_button_enabled("sample", out, false, c.beat), !c.beat.busy());
    EXPECT_TRUE(app::projects_ui::welcome_button_enabled("new", out, false, c.beat));
  }
  EXPECT_EQ(app::projects_ui::welcome_cards(out, {true, 42u, false})[1].description,
            "Getting the drum kit. Your beat opens as soon as it is here.");
}

TEST(WelcomeCards, NarrowCardsUseShortLabelsAndLeaveOutWhatDoesNotFit) {
  const auto cards = app::projects_ui::welcome_cards({}, {});
  // Seven points per character.
  const auto measure = [](std::string_view s) { return 7.0f * static_cast<float>(s.size()); };
  // Wide: both long labels, 8 apart.
  auto placed = app::projects_ui::place_card_buttons(cards[2], 0, 400, measure);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].left, 16);
  EXPECT_EQ(placed[0].width, 7 * 11 + 20);  // "New Project"
  EXPECT_FALSE(placed[0].short_label);
  EXPECT_EQ(placed[1].left, 16 + 97 + 8);
  // Narrow: room 100 takes "New Project" (97); the second has 100 - 105 < 40 left: left out.
  placed = app::projects_ui::place_card_buttons(cards[2], 0, 128, measure);
  ASSERT_EQ(placed.size(), 1u);
  // Narrower: "New Project" does not fit 80, "New" does.
  placed = app::projects_ui::place_card_buttons(cards[2], 0, 108, measure);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_TRUE(placed[0].short_label);
  EXPECT_EQ(placed[0].width, 7 * 3 + 20);
  // No room for 40: nothing.
  EXPECT_TRUE(app::projects_ui::place_card_buttons(cards[2], 0, 60, measure).empty());
}

json lane(const char* color, json clips) { return {{"color", color}, {"clips", std::move(clips)}}; }

TEST(ProjectPicture, EmptyAndMalformedPictures) {
  using app::projects_ui::read_thumbnail;
  using app::projects_ui::thumbnail_picture;
  EXPECT_EQ(read_thumbnail(json("nope")), nullptr);
  const panels::Rect box{0, 0, 148, 40};
  EXPECT_TRUE(thumbnail_picture(*read_thumbnail(json::object()), box, false).empty);
  EXPECT_TRUE(thumbnail_picture(
                  *read_thumbnail({{"length", 10}, {"lanes", {lane("#ff0000", json::array())}}}), box, false)
                  .empty);
  EXPECT_TRUE(
      thumbnail_picture(
          *read_thumbnail({{"length", 0}, {"lanes", {lane("#ff0000", {{{"s", 0}, {"l", 1}}})}}}), box, false)
          .empty);
  // The entry reads its picture from the projects_list object.
  const auto entry = app::projects_ui::read_project_entry(
      {{"name", "A"}, {"thumbnail", {{"length", 4}, {"lanes", {lane("#00ff00", {{{"s", 0}, {"l", 4}}})}}}}});
  ASSERT_NE(entry.thumbnail, nullptr);
  EXPECT_EQ(entry.thumbnail->lanes.at(0).color, panels::theme::rgb(0, 0xff, 0));
}

TEST(ProjectPicture, LanesClipsPeaksAndNotes) {
  using app::projects_ui::read_thumbnail;
  using app::projects_ui::thumbnail_picture;
  // 40 lanes in a 40-point inner box: 1-point lanes without gaps.
  json lanes = json::array();
  for (int i = 0; i < 40; ++i) lanes.push_back(lane("#808080", {{{"s", 0}, {"l", 1}}}));
  auto pic = thumbnail_picture(*read_thumbnail({{"length", 1}, {"lanes", lanes}}), {0, 0, 112, 52}, false);
  ASSERT_FALSE(pic.empty);
  ASSERT_EQ(pic.marks.size(), 80u);  // a body and a band per clip
  EXPECT_FLOAT_EQ(pic.marks[0].rect.top, 6);
  EXPECT_FLOAT_EQ(pic.marks[0].rect.bottom - pic.marks[0].rect.top, 1);
  EXPECT_FLOAT_EQ(pic.marks[2].rect.top, 7);

  // One lane 15 high centred in a 40-high inner box (inner 100 wide over 10 s); a tiny clip is
  // 1.5 wide, one running past the end is cut at the right edge, and one starting at or past
  // the end is left out.
  pic = thumbnail_picture(*read_thumbnail({{"length", 10},
                                           {"lanes",
                                            {lane("#ff0000", {{{"s", 1}, {"l", 0.01}},
                                                              {{"s", 8}, {"l", 5}},
                                                              {{"s", 10}, {"l", 1}},
                                                              {{"s", 12}, {"l", 1}}})}}}),
                          {0, 0, 112, 52}, false);
  ASSERT_EQ(pic.marks.size(), 4u);
  EXPECT_FLOAT_EQ(pic.marks[0].rect.top, 6 + 12);
  EXPECT_FLOAT_EQ(pic.marks[0].rect.left, 16);
  EXPECT_FLOAT_EQ(pic.marks[0].rect.right, 17.5f);
  EXPECT_FLOAT_EQ(pic.marks[2].rect.right, 106);
  EXPECT_EQ(pic.marks[0].color, panels::theme::rgb(0xff, 0, 0, 51));
  EXPECT_EQ(pic.marks[1].color, panels::theme::rgb(0xff, 0, 0, 140));

  // Peaks: one mark per point of width, the loudest of its range; silence is 1 high.
  pic = thumbnail_picture(
      *read_thumbnail(
          {{"length", 4}, {"lanes", {lane("#0000ff", {{{"s", 0}, {"l", 0.16}, {"p", {255, 0, 0, 0}}}})}}}),
      {0, 0, 112, 52}, false);
  ASSERT_EQ(pic.marks.size(), 5u);  // body + 4 columns
  EXPECT_FLOAT_EQ(pic.marks[1].rect.bottom - pic.marks[1].rect.top, 15);
  EXPECT_FLOAT_EQ(pic.marks[2].rect.bottom - pic.marks[2].rect.top, 1);

  // Notes of one pitch lie on the lowest line; dimmed colours move toward the button grey.
  pic = thumbnail_picture(
      *read_thumbnail(
          {{"length", 4},
           {"lanes", {lane("#ffffff", {{{"s", 0}, {"l", 4}, {"n", {{0, 1, 60}, {2, 1, 60}}}}})}}}),
      {0, 0, 112, 52}, true);
  ASSERT_EQ(pic.marks.size(), 3u);
  EXPECT_FLOAT_EQ(pic.marks[1].rect.bottom, pic.marks[2].rect.bottom);
  EXPECT_FLOAT_EQ(pic.marks[1].rect.bottom, 6 + 12 + 15 - 1.5f);
  EXPECT_EQ(pic.marks[1].color, panels::theme::rgb(0x7f, 0x82, 0x85, 242));
}

}  // namespace

#include "ui/projects_model/home_model.h"

namespace {

TEST(HomeOrder, NameLessComparesLowerCasedNames) {
  app::projects_ui::LibraryEntry a, b;
  a.name = "beat";
  b.name = "Beat 2";
  EXPECT_TRUE(app::firstrun::name_less(a, b));  // a shorter prefix first
  EXPECT_FALSE(app::firstrun::name_less(b, a));
  a.name = "Zoo";
  b.name = "apple";
  EXPECT_TRUE(app::firstrun::name_less(b, a));
}

}  // namespace
