// The VELA route end to end against a scripted mixing-engineer service on 127.0.0.1: the
// state sent each step, the commands run, the limits, Stop, and one undo for the request.

#include "engine/assistant/vela.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/assistant/conversation.h"
#include "engine/assistant/tools.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

using nlohmann::json;
using Kind = assistant::ChatRow::Kind;

// Plays scripted replies to assistant::vela_request and checks what it posts, runs and leaves
// behind. A test fills script, builds a job with request(), makes the blocking call, then reads
// bodies for the posted JSON and state for rows, memos and the busy flag. The handler set up in
// SetUp() runs on a server thread, so it takes script_mutex around script and bodies; the tests
// touch both outside the call. The job shares engine, state and stop with the fixture through
// shared pointers, so effects on the project can be checked directly and a second request in one
// test sees what the first left.
struct Vela : cloud_test::CloudFixture {
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<assistant::ChatState> state = std::make_shared<assistant::ChatState>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::mutex script_mutex;
  std::deque<json> script;  // replies in order; the last one repeats
  std::vector<json> bodies;

  void SetUp() override {
    CloudFixture::SetUp();
    // Started after the environment is set: its threads read it, and a change meanwhile can crash.
    engine = setup::new_engine(48000);
    answer("/auth/refresh", 200, R"({"access_token":"tok","expires_in":3600})");
    fake.post("/v1/mix1/step", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(script_mutex);
      bodies.push_back(json::parse(req.body));
      json next = script.empty() ? json::object() : script.front();
      // The last reply stays queued, so a script of one reply answers every step; the step-limit
      // tests depend on this. An empty script answers with an empty object.
      if (script.size() > 1) script.pop_front();
      res.set_content(next.dump(), "application/json");
    });
  }

  assistant::RequestJob request() {
    assistant::RequestJob r;
    r.credentials = cloud::Credits{"refresh", "me@x.io"};
    r.engine = engine;
    r.state = state;
    r.stop = stop;
    r.tools = assistant::tools_from_specs(*engine->services().commands);
    // Marks the request as running before the call; vela_request has to clear it on every way out,
    // which the tests check after a full run and after an early stop.
    state->busy = true;
    return r;
  }
  // Takes state->mutex itself and returns copies, so the caller can inspect them without holding
  // the lock.
  std::vector<assistant::ChatRow> entries(Kind kind) {
    std::vector<assistant::ChatRow> out;
    std::lock_guard lock(state->mutex);
    for (const auto& e : state->rows)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

TEST_F(Vela, StepsRunCommandsAndSendTheirResults) {
  // The first reply carries state and no done, so a second step follows; the second ends the
  // request with done although it carries state too.
  script = {
      {{"say", "  Setting up the drums.  "},
       {"memo", {{"n", 1}}},
       {"run", json::array({json::array({"track_add", {{"kind", "audio"}, {"name", "Drums"}}}), "stray",
                            json::array({5}), json::array({"track_explode", json::object()}),
                            json::array({"template_save", {{"name", "Mine"}}})})},
       {"state", {{"k", 1}}}},
      {{"say", "   "},
       {"run", json::array({json::array({"track_set", {{"track", "Drums"}, {"volume_db", -6.0}}}),
                            json::array({"project_get"}), json::array({"analyze", {{"target", "master"}}})})},
       {"state", {{"k", 2}}},
       {"done", true}},
  };
  assistant::RequestJob r = request();
  std::vector<std::string> asked;
  // Refuses whatever it is asked, so template_save must come back as a failed result and not run.
  r.confirm = [&](const assistant::ConfirmAsk& ask) {
    asked.push_back(ask.name);
    return false;
  };
  std::string measuring;  // the status while the measurement's step is the newest entry
  r.repaint = [&] {
    std::lock_guard lock(state->mutex);
    if (measuring.empty() && !state->rows.empty() && state->rows.back().step.name == "analyze")
      measuring = state->status;
  };
  const std::vector<std::string> said = assistant::vela_request(r, "mix it");
  // The text is trimmed, and the second reply's blank one adds neither a returned string nor a
  // text row.
  EXPECT_EQ(said, std::vector<std::string>{"Setting up the drums."});
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["request"], "mix it");
  EXPECT_TRUE(bodies[0]["project"].is_object());
  EXPECT_EQ(bodies[0]["previous"], json::array());
  EXPECT_EQ(bodies[1]["state"], json({{"k", 1}}));
  const json& results = bodies[1]["results"];
  ASSERT_EQ(results.size(), 3u);  // the stray text and the bare number are skipped
  EXPECT_EQ(results[0][0], true);
  EXPECT_EQ(results[1][0], false);  // not a command of the catalogue
  EXPECT_EQ(results[2][0], false);  // a library write the user did not confirm
  EXPECT_EQ(asked, std::vector<std::string>{"template_save"});

  const auto steps = entries(Kind::step);
  // Three from the first reply (track_add, track_explode, template_save) and two from the second
  // (track_set, analyze); failed and refused commands keep their entries.
  ASSERT_EQ(steps.size(), 5u);  // project_get makes no entry
  EXPECT_EQ(steps[0].step.state, assistant::ToolStep::State::done);
  EXPECT_EQ(steps[1].step.state, assistant::ToolStep::State::failed);
  EXPECT_EQ(steps[3].step.name, "track_set");
  EXPECT_EQ(steps[4].step.name, "analyze");
  EXPECT_EQ(measuring, "Listening");
  EXPECT_EQ(entries(Kind::text).size(), 1u);
  const auto footer = entries(Kind::footer);
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_EQ(footer[0].calls, 2u);
  EXPECT_FALSE(footer[0].priced);  // the service's steps carry no cost of ours
  const auto record = entries(Kind::record);
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].record.engine, "VELA 1");
  EXPECT_EQ(record[0].record.commands.size(), 4u);  // the measurement is not one of them
  EXPECT_FALSE(state->busy);
  EXPECT_EQ(state->memos.size(), 1u);

  // Each command that edits is its own undo step; the request counts them.
  const auto& tracks = engine->project().tracks;
  ASSERT_EQ(tracks.size(), 1u);
  // Only track_add and track_set changed the project. Undo runs newest first: the first takes back
  // the volume, the second removes the track.
  ASSERT_EQ(state->turn_changes, 2u);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(engine->command("undo", json::object()));
  EXPECT_TRUE(engine->project().tracks.empty());
}

TEST_F(Vela, AtMostFourStepsAndTheNewestFourMemos) {
  state->memos = {json{{"m", 1}}, json{{"m", 2}}, json{{"m", 3}}, json{{"m", 4}}};
  // Never sends done and always sends state, so nothing but the step limit ends this request.
  script = {{{"memo", {{"m", 5}}}, {"state", {{"again", true}}}}};
  assistant::RequestJob r = request();
  (void)assistant::vela_request(r, "go");
  EXPECT_EQ(bodies.size(), assistant::k_vela_steps);
  EXPECT_EQ(bodies[0]["previous"].size(), 4u);
  ASSERT_EQ(state->memos.size(), 4u);
  EXPECT_EQ(state->memos.back(), json({{"m", 5}}));
  // Starting from 1, 2, 3, 4, each reply adds a 5 and the oldest drops out, so the front is 5 only
  // once four replies have been kept.
  EXPECT_EQ(state->memos.front(), json({{"m", 5}}));  // four of the newest: all from this request
}

TEST_F(Vela, EndsQuietlyWithoutStateAndReportsServiceErrors) {
  // Neither done nor state: with no state to carry into another step, the request ends after one
  // post and adds no notice.
  script = {{{"say", "done here"}}};
  assistant::RequestJob r = request();
  (void)assistant::vela_request(r, "go");
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(entries(Kind::notice).empty());

  assistant::RequestJob own = request();
  // A key in place of the account credentials is turned down with an error notice. The rows are
  // shared with the first request, which left no notice, so the single one found belongs to this
  // call.
  own.credentials = cloud::ApiKey{"k"};
  (void)assistant::vela_request(own, "go");
  const auto notices = entries(Kind::notice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Sign in to your Tembrix account first.");
  EXPECT_TRUE(notices[0].error);
}

TEST_F(Vela, MistypedMembersAreIgnored) {
  // Only state has a usable type. The text "yes" does not count as done, so the steps go on to the
  // limit, and the other members leave no text, notice or memo.
  script = {{{"done", "yes"}, {"say", 5}, {"memo", "m"}, {"run", "none"}, {"state", {{"k", 1}}}}};
  assistant::RequestJob r = request();
  (void)assistant::vela_request(r, "go");
  EXPECT_EQ(bodies.size(), assistant::k_vela_steps);
  EXPECT_TRUE(entries(Kind::text).empty());
  EXPECT_TRUE(entries(Kind::notice).empty());
  EXPECT_TRUE(state->memos.empty());
}

TEST_F(Vela, StopBeforeTheStartCallsNothing) {
  // Raised before the job is built; request() hands over this same flag, so the call sees it
  // before its first post.
  stop->store(true);
  assistant::RequestJob r = request();
  (void)assistant::vela_request(r, "go");
  EXPECT_TRUE(bodies.empty());
  std::lock_guard lock(state->mutex);
  // "Stopped." is the only row: a request that never began leaves no footer or record.
  ASSERT_EQ(state->rows.size(), 1u);
  EXPECT_EQ(state->rows[0].text, "Stopped.");
  EXPECT_FALSE(state->busy);
}

}  // namespace
