/*
 * Sends requests through the cloud client to a local fake server and checks both what goes over
 * the wire and what comes back. The CloudFixture tests script a reply, make a call, then read the
 * requests the fake noted. A reply with an error status is still an ok result from post_json,
 * whereas feedback_post turns one into an error; a call that gets no reply fails with status 0.
 * The CloudAddress tests set the base address themselves, as it is what they vary. The install id
 * is shared between threads, so the test that sets it also clears it.
 */
#include "engine/cloud/cloud_call.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;
constexpr auto k_limit = std::chrono::seconds(5);

TEST_F(CloudFixture, PostsWithTheStandardHeadersInOrder) {
  answer("/v1/rate", 200, R"({"ok":true})");
  ta::set_install_id(std::nullopt);
  auto got = ta::post_json("/v1/rate", std::string("tok"), json{{"z", 1}, {"a", 2}}, k_limit);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->value, json({{"ok", true}}));
  ta::set_install_id("install-1");
  // The via value belongs to the thread that sets it: this request carries "studio", yet the main
  // thread still reads "assistant" at the end of the test. Joining at once means the request has
  // been noted before the list is read.
  std::thread([] {
    ta::set_request_via("studio");
    (void)ta::post_json("/v1/rate", std::nullopt, json::object(), k_limit);
  }).join();
  // This is a copy, so it stays at two entries when a third request is posted below; that one has
  // to be fetched from the fake again.
  const auto seen = fake.seen("/v1/rate");
  ASSERT_EQ(seen.size(), 2u);
  // Object keys are kept sorted by nlohmann::json, so z then a in the source goes out as a then z.
  EXPECT_EQ(seen[0].body, R"({"a":2,"z":1})");
  // A text that is not UTF-8 is sent with its bad byte replaced, not thrown on.
  ASSERT_TRUE(ta::post_json("/v1/rate", std::nullopt, json{{"name", "b\xff"}}, k_limit).ok());
  // The single byte FF becomes U+FFFD, which is the three bytes EF BF BD in UTF-8.
  EXPECT_EQ(fake.seen("/v1/rate").back().body, "{\"name\":\"b\xef\xbf\xbd\"}");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("x-tembrix-via"), "assistant");
  EXPECT_FALSE(seen[0].has("x-tembrix-install"));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
  EXPECT_FALSE(seen[0].header("x-tembrix-version").empty());
  EXPECT_EQ(seen[1].header("x-tembrix-via"), "studio");
  EXPECT_EQ(seen[1].header("x-tembrix-install"), "install-1");
  EXPECT_FALSE(seen[1].has("authorization"));
  ta::set_install_id(std::nullopt);
  EXPECT_EQ(ta::request_via(), "assistant");
}

TEST_F(CloudFixture, ReadsChargesAndOddBodies) {
  struct Case {
    std::string charge;
    std::optional<double> want;
  };
  std::string charge;
  fake.post("/charge", [&](const httplib::Request&, httplib::Response& res) {
    if (!charge.empty()) res.set_header("x-tembrix-charge-usd", charge);
    res.set_content("{}", "application/json");
  });
  // The whole header has to read as a finite number, so "1.5x" and "nan" give no charge. One
  // leading plus is accepted, making "+0.5" 0.5, but a second sign after it is not. A bad charge
  // never fails the call itself.
  for (const Case& c : std::vector<Case>{{"0.0125", 0.0125},
                                         {"free", std::nullopt},
                                         {"1e-3", 0.001},
                                         {"", std::nullopt},
                                         {"nan", std::nullopt},
                                         {"1.5x", std::nullopt},
                                         {"+0.5", 0.5},
                                         {"+-0.5", std::nullopt},
                                         {"++0.5", std::nullopt}}) {
    charge = c.charge;
    auto got = ta::post_json("/charge", std::nullopt, json::object(), k_limit);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->charge, c.want) << c.charge;
  }
  answer("/gateway", 502, "Bad Gateway", "text/plain");
  // That is 10,485,761 bytes, one more than 10 MiB. The result holds an empty text rather than a
  // shortened one, and the status still comes through as 200.
  answer("/huge", 200, std::string(10 * 1024 * 1024 + 1, ' '), "text/plain");
  answer("/latin1", 200, "caf\xe9", "text/plain");
  struct Body {
    const char* path;
    uint16_t status;
    json value;
  };
  // A body that is not JSON is wrapped as an object with the text under "raw". The lone byte E9 is
  // not valid UTF-8, so that text comes back empty.
  for (const Body& b : std::vector<Body>{{"/gateway", 502, json{{"raw", "Bad Gateway"}}},
                                         {"/huge", 200, json{{"raw", ""}}},
                                         {"/latin1", 200, json{{"raw", ""}}}}) {
    auto got = ta::post_json(b.path, std::nullopt, json::object(), k_limit);
    ASSERT_TRUE(got.ok()) << b.path;
    EXPECT_EQ(got->status, b.status) << b.path;
    EXPECT_EQ(got->value, b.value) << b.path;
  }
  fake.get("/list",
           [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
  auto listed = ta::get_json("/list", "tok");
  ASSERT_TRUE(listed.ok());
  // Unlike post_json, get_json gives an empty object for a body that is not JSON, with no "raw"
  // entry.
  EXPECT_EQ(listed->value, json::object());
  EXPECT_EQ(fake.seen("/list").at(0).header("authorization"), "Bearer tok");
}

TEST_F(CloudFixture, FailsToReachWithTheClientsReason) {
  fake.post("/slow", [](const httplib::Request&, httplib::Response& res) {
    // The handler sleeps 300 ms past the one second limit, so the client gives up before the reply
    // is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    res.set_content("{}", "application/json");
  });
  auto slow = ta::post_json("/slow", std::nullopt, json::object(), std::chrono::seconds(1));
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().status, 0);
  // A search pinned to position 0 tests for a prefix. The reason inside the parentheses is left
  // unchecked; only the text around it is fixed.
  EXPECT_EQ(slow.error().message.rfind("Could not reach Tembrix (", 0), 0u);
  EXPECT_TRUE(slow.error().message.ends_with("). Check your connection."));

  // An empty optional means the address is not refused.
  EXPECT_EQ(ta::refused_address("https://api.example.com/x"), std::nullopt);
}

// Addresses from the environment, each set before any thread of the test runs.
TEST(CloudAddress, OnlyHttpsOrTheLoopbackIsReached) {
  // Comparing only the start of the host would let 127.0.0.1.example.com through, although it is
  // an ordinary domain name. The last address does name the loopback but has a user part, and is
  // refused too.
  for (const char* base :
       {"", "http://example.com", "http://127.0.0.1.example.com", "http://user@127.0.0.1"}) {
    platform_test::EnvGuard env;
    env.set_before_threads("TEMBRIX_CLOUD", base);
    auto got = ta::post_json("/auth/start", std::nullopt, json::object(), k_limit);
    ASSERT_FALSE(got.ok()) << base;
    EXPECT_EQ(got.error().message.rfind("Could not reach Tembrix (", 0), 0u) << base;
    auto listed = ta::get_json("/v1/cloud", "t");
    ASSERT_FALSE(listed.ok());
    // The message ends right after the reason, without the advice to check the connection that a
    // timeout adds.
    EXPECT_TRUE(listed.error().message.ends_with(").")) << listed.error().message;
  }
}

TEST(CloudAddress, ABaseEndingInASlashIsUsedAsItStands) {
  // Binding without listening makes the port known, so the handler and the environment can both be
  // in place before a server thread exists.
  cloud_test::FakeService fake(false);
  fake.post("//double", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  platform_test::EnvGuard env;
  // Base and path are joined as plain text: a base ending in "/" followed by "/double" requests
  // "//double", the path registered above.
  env.set_before_threads("TEMBRIX_CLOUD", (fake.base() + "/").c_str());
  fake.listen();
  auto doubled = ta::post_json("/double", std::nullopt, json::object(), k_limit);
  ASSERT_TRUE(doubled.ok());
  EXPECT_EQ(doubled->status, 200);
  EXPECT_EQ(fake.seen("//double").size(), 1u);
}

TEST(CloudRefusal, BecomesOneSentence) {
  struct Case {
    uint16_t status;
    json reply;
    ta::SendError want;
  };
  // A message that is a string is used even when empty, while a number, a missing message or a
  // reply that is not an object gives the fixed sentence. The flag is true only for the
  // model_missing error.
  const std::vector<Case> cases = {
      {403, {{"error", "model_missing"}, {"message", "Not available."}}, {"Not available.", 403, true}},
      {500, {{"raw", "oops"}}, {"Tembrix did not accept the request.", 500, false}},
      {400, {{"message", ""}}, {"", 400, false}},
      {400, {{"message", 5}, {"error", "other"}}, {"Tembrix did not accept the request.", 400, false}},
      {418, json::array(), {"Tembrix did not accept the request.", 418, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ta::error_text(c.status, c.reply), c.want) << c.reply.dump();
}

TEST_F(CloudFixture, PostsFeedback) {
  answer("/feedback", 200, R"({"id":"fb-1"})");
  auto got = ta::feedback_post(json{{"text", "hi"}});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "fb-1");
  // Answering the same path again swaps the stored reply; the handler registered the first time
  // serves it.
  answer("/feedback", 429, R"({"message":"Slow down."})");
  EXPECT_EQ(ta::feedback_post(json::object()).error(), (ta::SendError{"Slow down.", 429, false}));
}

}  // namespace
