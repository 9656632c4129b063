/*
 * Runs account sign-in, token renewal and account posts against the fixture's fake server, then
 * checks both the returned values and the requests the server recorded. An access token fetched by
 * one call stays cached for the next, so the order of calls decides whether a renewal request is
 * seen. Tests that need an out-of-date token first call the helper that caches one, and set their
 * own refresh answer after it, because the helper sets that route too.
 */
#include "engine/cloud/session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;

// Shares its refresh token with expire_cached_token, so the stale token in the cache belongs to
// this account.
const ta::Stored k_account = ta::Credits{"refresh-1", "me@x.org"};

// Leaves the token cache holding a token that is already out of date.
void expire_cached_token(CloudFixture& f) {
  // A lifetime of 0 is taken at its word, so the token is out of date on arrival and the next call
  // that needs one must renew.
  f.answer("/auth/refresh", 200, R"({"access_token":"stale","expires_in":0})");
  ASSERT_TRUE(ta::refresh_session("refresh-1", true).ok());
}

TEST_F(CloudFixture, SignsInByCode) {
  answer("/auth/start", 200, R"({"session":"s-1"})");
  // Outer spaces and the line end are trimmed, but the letter case goes to the server as typed.
  // Lower case appears only in the stored account below.
  auto session = ta::credits_start("  Me@X.org \n");
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(*session, "s-1");
  EXPECT_EQ(fake.seen("/auth/start").at(0).body, R"({"email":"Me@X.org"})");
  answer("/auth/verify", 200, R"({"refresh_token":"r","access_token":"a","expires_in":3600})");
  auto signed_in = ta::credits_verify(" Me@X.org ", "s-1", " 123456 ");
  ASSERT_TRUE(signed_in.ok());
  EXPECT_EQ(*signed_in, ta::Stored(ta::Credits{"r", "me@x.org"}));
  // Bodies are compared as text. That works because nlohmann's default object writes its keys in
  // sorted order: code, email, session.
  EXPECT_EQ(fake.seen("/auth/verify").at(0).body, R"({"code":"123456","email":"Me@X.org","session":"s-1"})");
  EXPECT_EQ(*ta::refresh_session("r", false), "a");  // cached: no renewal
  EXPECT_TRUE(fake.seen("/auth/refresh").empty());

  struct Case {
    const char* path;
    int status;
    const char* reply;
    ta::SendError want;
  };
  // A 200 reply that lacks the session or the refresh token counts as a failure, with a fixed text
  // and status 500. A refusal keeps the server's own message and status.
  const std::vector<Case> refusals = {
      {"/auth/start", 200, R"({"other":1})", {"Tembrix did not accept the request.", 500, false}},
      {"/auth/start", 429, R"({"message":"Too many codes."})", {"Too many codes.", 429, false}},
      {"/auth/verify", 200, R"({"access_token":"a"})", {"Tembrix did not accept the request.", 500, false}},
      {"/auth/verify", 400, R"({"message":"Wrong code."})", {"Wrong code.", 400, false}},
  };
  for (const auto& c : refusals) {
    answer(c.path, c.status, c.reply);
    // The path is turned into a std::string because comparing two char pointers with == would
    // compare addresses.
    const ta::SendError got = std::string(c.path) == "/auth/start"
                                  ? ta::credits_start("a@b").error()
                                  : ta::credits_verify("a@b", "s", "1").error();
    EXPECT_EQ(got, c.want) << c.path << " " << c.reply;
  }
}

TEST_F(CloudFixture, KeepsTokensUntilTheirExpiry) {
  struct Case {
    const char* expires;
    bool kept;
  };
  // 100 seconds is too short for a token to be kept. A missing, negative, fractional or quoted
  // number does not make the token stale, and the largest 64-bit value must not wrap round into
  // the past.
  for (const Case& c : std::vector<Case>{{"3600", true},
                                         {"100", false},
                                         {"null", true},
                                         {"-5", true},
                                         {"12.5", true},
                                         {"\"3600\"", true},
                                         {"18446744073709551615", true}}) {
    answer("/auth/refresh", 200, std::string(R"({"access_token":"t","expires_in":)") + c.expires + "}");
    const auto before = fake.seen("/auth/refresh").size();
    // The forced call goes to the server whatever is cached, which gives one request. The unforced
    // call adds a second one only if the token was not kept, hence 1 or 2.
    ASSERT_TRUE(ta::refresh_session("r", true).ok());
    ASSERT_TRUE(ta::refresh_session("r", false).ok());
    EXPECT_EQ(fake.seen("/auth/refresh").size() - before, c.kept ? 1u : 2u) << c.expires;
  }
  // A refused renewal gives the same sign-in message and status 401 for either status, and the
  // server's own "no" is not passed on.
  for (int status : {401, 500}) {
    answer("/auth/refresh", status, R"({"message":"no"})");
    EXPECT_EQ(ta::refresh_session("r", true).error(),
              (ta::SendError{"Your Tembrix sign-in has expired. Sign in again in Assistant settings.", 401,
                             false}));
  }
}

TEST_F(CloudFixture, RetriesAccountPostsOnceAfter401) {
  expire_cached_token(*this);
  answer("/auth/refresh", 200, R"({"access_token":"fresh","expires_in":3600})");
  answer("/v1/mix1/step", 401, R"({"message":"Expired token."})");
  // The stale token is renewed, the post gets a 401, a forced renewal follows and the post is sent
  // again. The second 401 is returned as it is.
  EXPECT_EQ(ta::mix1_step(k_account, json{{"step", 1}}).error(),
            (ta::SendError{"Expired token.", 401, false}));
  EXPECT_EQ(fake.seen("/v1/mix1/step").size(), 2u);
  EXPECT_EQ(fake.seen("/auth/refresh").size(), 3u);  // the stale one, the renewal, the forced renewal

  answer("/v1/art", 200, R"({"png":"..."})");
  fake.post("/v1/build", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("x-tembrix-charge-usd", "0.25");
    res.set_content(R"({"built":true})", "application/json");
  });
  auto art = ta::studio_post(k_account, "/v1/art", json::object(), std::chrono::seconds(5));
  ASSERT_TRUE(art.ok());
  // A reply without the charge header costs 0, while the build route sets the header itself and
  // yields 0.25.
  EXPECT_EQ(art->second, 0.0);
  auto build = ta::studio_post(k_account, "/v1/build", json::object(), std::chrono::seconds(5));
  ASSERT_TRUE(build.ok());
  EXPECT_EQ(build->first, json({{"built", true}}));
  EXPECT_EQ(build->second, 0.25);
  EXPECT_EQ(fake.seen("/v1/build").at(0).header("authorization"), "Bearer fresh");

  const auto posts = fake.seen().size();
  // Other kinds of credentials are turned down before any request, so the status is 0 and the
  // server's log does not grow.
  EXPECT_EQ(ta::mix1_step(ta::ApiKey{"k"}, json::object()).error(),
            (ta::SendError{"Sign in to your Tembrix account first.", 0, false}));
  EXPECT_EQ(
      ta::studio_post(ta::Profile{"p"}, "/v1/art", json::object(), std::chrono::seconds(5)).error().message,
      "Plugin Studio needs an Tembrix account. Sign in with Tembrix credits in Assistant settings.");
  EXPECT_EQ(fake.seen().size(), posts);  // no network call
}

TEST_F(CloudFixture, RatesWithOrWithoutTheAccount) {
  // Without an expired token the refused renewal below would not be reached, since the cached one
  // would do.
  expire_cached_token(*this);
  answer("/auth/refresh", 500, "{}");
  answer("/v1/rate", 200, "{}");
  EXPECT_TRUE(ta::rate_post(std::nullopt, json{{"stars", 5}}).ok());
  EXPECT_TRUE(ta::rate_post(k_account, json{{"stars", 4}}).ok());  // renewal refused: goes without
  answer("/auth/refresh", 200, R"({"access_token":"ok"})");
  answer("/v1/rate", 401, R"({"message":"Nope."})");
  EXPECT_EQ(ta::rate_post(k_account, json::object()).error(), (ta::SendError{"Nope.", 401, false}));
  const auto rates = fake.seen("/v1/rate");
  // Stops here if a post is missing, since the lines below index the list.
  ASSERT_EQ(rates.size(), 3u);  // no retry after the 401
  EXPECT_FALSE(rates[0].has("authorization"));
  EXPECT_FALSE(rates[1].has("authorization"));
  EXPECT_EQ(rates[2].header("authorization"), "Bearer ok");
}

}  // namespace
