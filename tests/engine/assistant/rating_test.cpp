// Rating a reply (each change posts the record again, a note only when it holds words) and the
// configuration Plugin Studio requests run with.
#include "engine/assistant/rating.h"

#include <gtest/gtest.h>

#include <cctype>

#include "engine/analytics/queue.h"
#include "engine/assistant/request.h"
#include "engine/cloud/modes.h"

namespace {

using Rating = assistant::TurnRecord::Rating;

// A turn that has not been rated and has no note, so the first rating in a test counts as a
// change.
assistant::TurnRecord finished_turn() {
  assistant::TurnRecord r;
  r.id = "turn-1";
  r.engine = "Best";
  r.model = "model-a";
  r.request = "make the drums punchier";
  r.say = "Done.\n\nThe drums hit harder.";
  // The explicit `array` calls keep a command as a pair of name and arguments; nlohmann would turn
  // a plain braced list of such pairs into an object keyed by name.
  r.commands = nlohmann::json::array({nlohmann::json::array({"fx_add", {{"type", "compressor"}}})});
  r.steps = 2;
  return r;
}

// `rate_turn` stores the rating in the record and returns the JSON to post, or nothing when the
// rating is the same as before. Up, up, down therefore gives a post, none, and a post.
TEST(Rating, EachChangeOfTheRatingPostsTheWholeRecordOnce) {
  assistant::TurnRecord r = finished_turn();
  const auto good = assistant::rate_turn(r, Rating::up);
  ASSERT_TRUE(good);
  // Compares the whole object, so a field added to the post has to be added here.
  EXPECT_EQ(*good, (nlohmann::json{{"id", "turn-1"},
                                   {"rating", "up"},
                                   {"engine", "Best"},
                                   {"model", "model-a"},
                                   {"request", "make the drums punchier"},
                                   {"say", "Done.\n\nThe drums hit harder."},
                                   {"commands", r.commands},
                                   {"steps", 2},
                                   {"note", ""},
                                   {"app_version", std::string(analytics::build_version())},
                                   {"os", "linux"}}));
  EXPECT_FALSE(assistant::rate_turn(r, Rating::up)) << "Good twice posts once";
  const auto bad = assistant::rate_turn(r, Rating::down);
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)["rating"], "down");
  EXPECT_EQ(r.rating, Rating::down);
}

TEST(Rating, ANoteIsSentTrimmedAndOnlyWithWords) {
  assistant::TurnRecord r = finished_turn();
  (void)assistant::rate_turn(r, Rating::up);
  // Blank by Unicode rules, not only ASCII ones: a no-break space, an ideographic space and an em
  // space hold no words either. Such a note gives no post and leaves `sent` unset.
  for (const char* blank : {"   \n ", "\u00a0\u3000 ", "\u2003"}) {
    r.note = blank;
    EXPECT_FALSE(assistant::send_note(r)) << blank;
    EXPECT_FALSE(r.sent) << blank;
  }
  r.note = "\u00a0 the kick is right\u2003";
  const auto post = assistant::send_note(r);
  ASSERT_TRUE(post);
  EXPECT_EQ((*post)["note"], "the kick is right");
  EXPECT_EQ((*post)["rating"], "up");
  EXPECT_TRUE(r.sent);
  // `sent` records that a note went out but does not block the next one.
  EXPECT_TRUE(assistant::send_note(r)) << "another note posts again";
}

TEST(ModeNotes, PricedModesAddTheirFirstModelsPriceAndTheOthersTheirDescription) {
  for (const char* plain : {"auto", "mix1"}) {
    EXPECT_EQ(assistant::mode_note(plain, std::nullopt), cloud::mode(plain).description) << plain;
    EXPECT_EQ(assistant::mode_price(plain, std::nullopt), "") << plain;
  }
  for (const char* priced : {"quick", "standard", "best"}) {
    // Ends with the space between description and price, so `note[lead.size()]` below is the first
    // letter of the price.
    const std::string lead = std::string(cloud::mode(priced).description) + " ";
    const std::string note = assistant::mode_note(priced, std::nullopt);
    ASSERT_TRUE(note.starts_with(lead)) << note;
    EXPECT_TRUE(note.ends_with(" a request.")) << note;
    // The cast is needed because `isupper` is undefined for negative values, which a plain char
    // can hold.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(note[lead.size()]))) << note;
    EXPECT_EQ(note, lead + assistant::mode_price(priced, std::nullopt) + ".");
  }
}

TEST(StudioRequests, RunOnTheBestModeWithTheStudiosLimitsAndNeedCredentials) {
  assistant::Startup s;
  // No connection is set yet, so there are no credentials and no configuration comes back.
  EXPECT_FALSE(assistant::studio_request_config(s));
  s.connection = cloud::ApiKey{"key"};
  // The chosen mode must be ignored in favour of "best", while the region on the next line is
  // carried over.
  s.settings.config.mode = "quick";
  s.settings.config.region = "eu-west-1";
  const auto best = cloud::resolve_mode("best", "", std::nullopt).first.front();
  const auto c = assistant::studio_request_config(s);
  ASSERT_TRUE(c);
  EXPECT_TRUE(std::holds_alternative<cloud::ApiKey>(c->credentials));
  EXPECT_EQ(c->config.model, best.model);
  EXPECT_EQ(c->config.effort, best.effort);
  EXPECT_EQ(c->config.max_tokens, 32000u);
  EXPECT_EQ(c->config.max_steps, 60u);
  EXPECT_EQ(c->config.region, "eu-west-1");
  // Only the models the key can use count.
  const auto all = cloud::resolve_mode("best", "", std::nullopt).first;
  // Needs a second model to choose: with only that one available, the first of the list is skipped
  // and the second is used.
  if (all.size() > 1) {
    s.settings.available_models = std::vector<std::string>{all[1].model};
    EXPECT_EQ(assistant::studio_request_config(s)->config.model, all[1].model);
  }
}

}  // namespace
