// The studio tools against a scripted host, building and listening from the builder's reply,
// and the agent turn against a scripted model on 127.0.0.1: its stop rules, its costs and the
// pictures it keeps in view.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "studio/content.h"
#include "studio/session.h"
#include "studio/tools.h"
#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/studio/studio_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;
using studio::run_tool;
using studio::Session;

// Each test gets its own temporary folder, a session opened on it and a host that answers from
// queues the test fills. `dir` is declared before `s` because members are built in that order and
// the session opens dir.path(). `call` keeps just the text of a tool's answer; tests that look at
// the picture block use run_tool itself.
struct StudioToolRun : ::testing::Test {
  test_support::TempDir dir{"studio-tools"};
  Session s = Session::open(dir.path());
  ScriptedHost host;
  std::string call(const std::string& name, const json& input) {
    return text_of(run_tool(s, host, name, input));
  }
};

TEST_F(StudioToolRun, RefusalsAndTheirTexts) {
  const std::string no_plugin = "There is no plugin yet: write_plugin first.";
  const std::string name_rule = "file must be a plain name ending in .png (letters, digits, - and _).";
  const std::string stage = "A stage needs `from`: the file name of a picture already made.";
  struct Case {
    std::string tool;
    json input;
    std::string answer;
  };
  // The rows run in order on one session and one folder, so a call that left something behind
  // would change the rows after it. Tool names are matched exactly, case included, and a missing,
  // mistyped or non-object input is answered with text, not with an exception.
  const std::vector<Case> cases = {
      {"Listen", json::object(), "No tool named Listen."},
      {"studio_listen", json::object(), "No tool named studio_listen."},
      {"write_plugin", {{"source", 5}}, "No source given."},
      {"write_plugin", "not an object", "No source given."},
      {"listen", {{"set", json::object()}}, no_plugin},
      {"view_panel", json::object(), no_plugin},
      {"make_art", {{"kind", "picture"}, {"file", "bg.PNG"}}, name_rule},
      {"make_art", {{"kind", "picture"}, {"file", "../bg.png"}}, name_rule},
      {"make_art", {{"kind", "picture"}, {"file", ".png"}}, name_rule},
      {"make_art", {{"kind", "stage"}, {"file", "s1.png"}, {"from", "../x.png"}}, stage},
      {"make_art", {{"kind", "stage"}, {"file", "s1.png"}, {"from", "absent.png"}}, stage},
      {"finish", json::object(), "Not finished: still needs a plugin that builds and a panel."},
      {"write_panel",
       {{"panel", {{"widgets", json::array()}}}},
       "panel.json is not valid: missing field `size`"},
  };
  // Compares the start of the answer only, so a message may go on after the expected text, as a
  // parser's message can.
  for (const Case& c : cases) EXPECT_EQ(call(c.tool, c.input).substr(0, c.answer.size()), c.answer) << c.tool;
  // A refusal comes before any effect: no status line, no call to the host and no panel.json, even
  // for the panel that was refused last.
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_TRUE(host.build_calls.empty() && host.art_calls.empty());
  EXPECT_FALSE(fs::exists(dir / "panel.json"));
  // finish goes by the two files being there, not by what they hold: "x" and "{}" are enough.
  // Adding them one at a time takes one item at a time off the list of what is still needed.
  write(dir / "plugin.wasm", "x");
  EXPECT_EQ(call("finish", json::object()), "Not finished: still needs a panel.");
  write(dir / "panel.json", "{}");
  EXPECT_EQ(call("finish", {{"slug", "ignored"}}), "Done.");
  // The input had a `slug` but no `summary`, so the summary kept is the empty text.
  EXPECT_EQ(s.done, "");
}

TEST_F(StudioToolRun, ArtPanelAndViewGoThroughTheHost) {
  // Pictures are handed out in the order they are queued, so each one is pushed just before the
  // call meant to use it. The failed one must leave both the count and the assets folder
  // untouched.
  host.pictures.push_back(util::fail("out of credits"));
  EXPECT_EQ(call("make_art", {{"kind", "background"}, {"file", "bg.png"}, {"description", "walnut"}}),
            "The image could not be made: out of credits");
  EXPECT_EQ(s.images_made, 0u);
  EXPECT_FALSE(fs::exists(dir / "assets" / "bg.png"));
  host.pictures.push_back(picture(40, 20));
  // Run without `call` because the answer has two blocks: the text first, then the picture itself
  // for the model to look at.
  const json made =
      run_tool(s, host, "make_art", {{"kind", "background"}, {"file", "bg.png"}, {"size", "960x540"}});
  EXPECT_EQ(text_of(made), "Saved bg.png. This is it:");
  EXPECT_EQ(made[1]["type"], "image");
  EXPECT_EQ(s.images_made, 1u);
  EXPECT_EQ(host.art_calls.back()["size"], "960x540");
  host.pictures.push_back(picture(40, 20));
  run_tool(s, host, "make_art", {{"kind", "stage"}, {"file", "s1.png"}, {"from", "bg.png"}});
  // The tool takes a plain file name and the host gets the full path inside assets. This works
  // only because bg.png was saved by the call before; a name with no file is refused.
  EXPECT_EQ(host.art_calls.back()["from"], (dir / "assets" / "bg.png").string());
  // The line is shown before the outcome is known, so the attempt that failed counts too and
  // bg.png appears twice.
  EXPECT_EQ(host.statuses, (std::vector<std::string>{"Making artwork: bg.png", "Making artwork: bg.png",
                                                     "Making artwork: s1.png"}));

  // These are the knob names the checker holds the panel against. The first panel's knob points at
  // "drive", which is not among them, so the answer lists a problem; the panel is saved all the
  // same.
  s.params = {"gain"};
  const json panel = {
      {"size", {400, 200}},
      {"background", "bg.png"},
      {"mine", 1},
      {"widgets", json::array({{{"type", "knob"}, {"param", "drive"}, {"x", 10}, {"y", 10}, {"size", 60}}})}};
  const std::string answer = call("write_panel", {{"panel", panel}});
  EXPECT_TRUE(answer.starts_with("Saved, with problems to fix:\n- ")) << answer;
  EXPECT_NE(answer.find("drive"), std::string::npos);
  EXPECT_EQ(json::parse(read(dir / "panel.json")), panel);  // as given, unknown keys kept
  // A line break and two spaces before the key show that the file is written indented, not on one
  // line.
  EXPECT_NE(read(dir / "panel.json").find("\n  \"background\""), std::string::npos);
  const json good = {
      {"size", {400, 200}},
      {"background", "bg.png"},
      {"widgets", json::array({{{"type", "knob"}, {"param", "gain"}, {"x", 10}, {"y", 10}, {"size", 60}}})}};
  EXPECT_EQ(call("write_panel", {{"panel", good}}),
            "Saved. No problems found by the checker; view_panel to look at it.");

  // view_panel is refused without a plugin; a file of this name gets it past that check, although
  // the session has no source.
  write(dir / "plugin.wasm", "x");
  host.pictures.push_back(util::fail("The panel is not on screen."));
  EXPECT_EQ(call("view_panel", json::object()), "The panel could not be shown: The panel is not on screen.");
  host.pictures.push_back(picture(30, 30));
  const json seen = run_tool(s, host, "view_panel", {{"set", {{"gain", 1}}}});
  EXPECT_EQ(text_of(seen), "The panel as it looks now:");
  EXPECT_EQ(seen[1]["source"]["media_type"], "image/jpeg");
}

TEST_F(StudioToolRun, WriteFailuresAreNeverToldAsSuccess) {
  // An assets "file" that is a folder cannot be written over; nor can panel.json when it is one.
  fs::create_directories(dir / "assets" / "bg.png");
  // The host delivers the picture, so the write is the one step that can fail here.
  host.pictures.push_back(picture(10, 10));
  const std::string art = call("make_art", {{"kind", "picture"}, {"file", "bg.png"}});
  EXPECT_NE(art.find("bg.png could not be written"), std::string::npos) << art;
  EXPECT_EQ(art.find("Saved bg.png"), std::string::npos);
  fs::create_directories(dir / "panel.json");
  const std::string panel = call("write_panel", {{"panel", {{"size", {400, 200}}}}});
  EXPECT_NE(panel.find("panel.json could not be written"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("Saved"), std::string::npos);
  fs::create_directories(dir / "source.rs");
  host.builds.push_back(json{{"ok", false}});
  const std::string plugin = call("write_plugin", {{"source", "x"}});
  // Only the start is compared: the write failure has to come first, whatever the answer says
  // after it.
  EXPECT_TRUE(plugin.starts_with("source.rs could not be written")) << plugin;
  // The person sees each failure as a line too.
  EXPECT_EQ(
      std::count_if(host.statuses.begin(), host.statuses.end(),
                    [](const std::string& t) { return t.find("could not be written") != std::string::npos; }),
      3);
}

TEST_F(StudioToolRun, BuildRepliesBecomeTheModelsText) {
  // listen is refused while the source is empty, so this text lets the listen calls further down
  // reach the builder.
  s.source = "src";
  struct Case {
    json reply;
    bool after_write;
    std::string text;
  };
  // As JSON the report gains two quotes, so 15998 letters make exactly 16000 characters, which
  // still go through whole. One letter more makes 16001 and is cut: the opening quote and 15998
  // letters stay, followed by the cut mark.
  const std::string report16k = std::string(16000 - 2, 'r');
  // Sizes are rounded down (999 gives 0 kB, 1999 gives 1 kB), and a missing, fractional-type or
  // negative size counts as 0. Only a true boolean `ok` is a success; the string "true" is a
  // failure. In a failure a null report is left out but an empty object is shown. Warnings stop at
  // 3000 bytes: 2999 letters and a two-byte é make 3001, and since half a character may not
  // remain, the cut falls back to 2999.
  const std::vector<Case> cases = {
      {{{"ok", true}, {"bytes", 999}}, true, "Built (0 kB). Listening report:\nnull"},
      {{{"ok", true}, {"bytes", 12345.0}}, false, "Built (0 kB). Listening report:\nnull"},
      {{{"ok", true}, {"bytes", -5}}, false, "Built (0 kB). Listening report:\nnull"},
      {{{"ok", true}, {"bytes", 1999}, {"warnings", ""}}, false, "Built (1 kB). Listening report:\nnull"},
      {{{"ok", "true"}}, false, "build failed:\n(no message)"},
      {{{"ok", false}, {"stage", "compile"}, {"errors", "line 3"}, {"report", nullptr}},
       false,
       "compile failed:\nline 3"},
      {{{"ok", false}, {"report", json::object()}}, false, "build failed:\n(no message)\nreport: {}"},
      {{{"ok", true}, {"report", report16k}},
       false,
       "Built (0 kB). Listening report:\n\"" + report16k + "\""},
      {{{"ok", true}, {"report", report16k + "r"}},
       false,
       "Built (0 kB). Listening report:\n\"" + report16k + "\u2026 (cut)"},
      {{{"ok", true}, {"warnings", std::string(3000, 'w')}},
       false,
       "Built (0 kB). Listening report:\nnull\nCompiler warnings:\n" + std::string(3000, 'w')},
      {{{"ok", true}, {"warnings", std::string(2999, 'w') + "\u00e9"}},
       false,
       "Built (0 kB). Listening report:\nnull\nCompiler warnings:\n" + std::string(2999, 'w')},
  };
  for (const Case& c : cases) {
    host.builds.push_back(c.reply);
    // The row is named by the first 80 characters of its reply, as some replies run to 16000.
    EXPECT_EQ(text_of(studio::build_and_listen(s, host, json::object(), c.after_write)), c.text)
        << c.reply.dump().substr(0, 80);
  }
  // A failed build counts as well: each reply from the builder adds one.
  EXPECT_EQ(s.builds, cases.size());
  // No reply carried a module, so none is written even after an `ok`. plugin.json is written by
  // the row with after_write set, with null for the name and kind that its missing report could
  // not give.
  EXPECT_FALSE(fs::exists(dir / "plugin.wasm"));
  EXPECT_EQ(json::parse(read(dir / "plugin.json")), json({{"author", ""},
                                                          {"kind", nullptr},
                                                          {"name", nullptr},
                                                          {"params", json::array()},
                                                          {"version", "0.1.0"}}));
  // Knob names from the report; a listen leaves files and names alone.
  host.builds.push_back(
      json{{"ok", true},
           {"report",
            {{"plugin", {{"name", "Tape"}, {"kind", "effect"}}},
             {"knobs", json::array({{{"name", "a"}}, {{"min", 1}}, {{"name", 2}}, {{"name", "b"}}})}}}});
  (void)studio::build_and_listen(s, host, json::object(), true);
  // Of the four knobs, the one without a name and the one whose name is a number are skipped.
  EXPECT_EQ(s.params, (std::vector<std::string>{"a", "b"}));
  // The empty knob list is the point: taking names from a listen's report would clear the two kept
  // above.
  host.builds.push_back(json{{"ok", true}, {"report", {{"knobs", json::array()}}}});
  (void)run_tool(s, host, "listen", {{"set", {{"a", 1}}}});
  EXPECT_EQ(s.params, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host.build_calls.back()["set"], json({{"a", 1}}));
  EXPECT_EQ(json::parse(read(dir / "plugin.json"))["name"], "Tape");
  // The queue of builds is empty now, so the host answers with an error. A builder that was not
  // reached must not add to the count.
  const auto builds = s.builds;
  EXPECT_EQ(call("listen", json::object()), "The builder could not be reached: no builder");
  EXPECT_EQ(s.builds, builds);
  // An empty source is written and built; listen then finds no plugin.
  host.builds.push_back(json{{"ok", false}});
  (void)call("write_plugin", {{"source", ""}});
  EXPECT_TRUE(fs::exists(dir / "source.rs"));
  // The refusal goes by the session's source text, since source.rs does exist at this point.
  EXPECT_EQ(call("listen", json::object()), "There is no plugin yet: write_plugin first.");
}

// The turn against a scripted model (the account's relay) that charges what each reply says.
struct StudioTurn : cloud_test::CloudFixture {
  // The handler takes this lock around the script and the bodies. The tests touch both without it,
  // so they may do that only between turns, when no request is under way.
  std::mutex script_mutex;
  std::deque<json> script;
  std::vector<json> bodies;
  test_support::TempDir folder{"studio-turn"};
  ScriptedHost host;
  const cloud::Stored account = cloud::Credits{"refresh", "me@x.io"};

  void SetUp() override {
    CloudFixture::SetUp();
    answer("/auth/refresh", 200, R"({"access_token":"tok","expires_in":3600})");
    // Each request is recorded before the script is looked at, so `bodies` also holds requests
    // that were answered with a 500. A reply is used once; an empty script is how a test makes the
    // model call fail.
    fake.post("/v1/invoke", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(script_mutex);
      bodies.push_back(json::parse(req.body));
      if (script.empty()) {
        res.status = 500;
        res.set_content(R"({"error":"no more replies"})", "application/json");
        return;
      }
      json next = script.front();
      script.pop_front();
      // The cost travels as a header and is taken out of the body. It has to be a string in the
      // script: reading a number as a string here would throw.
      res.set_header("x-tembrix-charge-usd", next.value("cost", "0.5"));
      next.erase("cost");
      res.set_content(next.dump(), "application/json");
    });
  }
  static json tool_use(const std::string& id, const std::string& name, json input) {
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
  }
  static json text(const std::string& t) { return {{"type", "text"}, {"text", t}}; }
  // The stop reason is "end_turn" even when the content asks for a tool, so a turn that goes on to
  // run the tool must be going by the content blocks.
  static json reply(json content, std::string cost = "0.5") {
    return {{"content", std::move(content)}, {"stop_reason", "end_turn"}, {"cost", std::move(cost)}};
  }
  // Both account caps are cleared, which leaves the step limit and the cost limit passed to turn()
  // as the things that can stop a turn.
  cloud::Config config(std::uint32_t steps = 60) {
    cloud::Config c;
    c.max_steps = steps;
    c.monthly_cap_usd.reset();
    c.per_request_cap_usd.reset();
    return c;
  }
};

// The blocks share the folder, the host and the recorded bodies. Each opens the session again, so
// the conversation grows from block to block, and request counts are taken as differences.
TEST_F(StudioTurn, StopRules) {
  const std::string stop_tail = " so far). Say \u201ckeep going\u201d to continue.";
  {
    script = {reply(json::array({text("  All set.  ")}))};
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(), "hi", {}, 6.0);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->text, "All set.");
    EXPECT_EQ(out->steps, 1u);
    EXPECT_FALSE(out->done);
    EXPECT_EQ(host.said, std::vector<std::string>{"All set."});
    EXPECT_DOUBLE_EQ(out->cost, 0.5);
  }
  {
    // The last reply has no text: the turn's text is the earlier one.
    script = {reply(json::array({text("Writing it."), tool_use("t1", "listen", json::object())})),
              reply(json::array())};
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(), "go", {}, 6.0);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->text, "Writing it.");
    EXPECT_EQ(out->steps, 2u);
  }
  {
    // Over the cap after the first reply: its tool result is stored, no second call.
    script = {reply(json::array({tool_use("t1", "listen", json::object())}), "7")};
    Session s = Session::open(folder.path());
    const std::size_t calls = bodies.size();
    auto out = s.turn(host, account, config(), "go", {}, 6.0);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(bodies.size(), calls + 1);
    // The limit is 6.0 and the single reply cost 7: a reply's cost is known only once it has
    // arrived, so a turn can end above its limit by that last reply.
    EXPECT_EQ(out->text, "I stopped here to keep the cost in check (about $7.00" + stop_tail);
    // Every tool call in the stored conversation needs its result after it, or the conversation
    // could not be carried on later. Opening the folder again shows that it reached the disk.
    EXPECT_EQ(s.messages.back()["content"][0]["type"], "tool_result");
    EXPECT_EQ(Session::open(folder.path()).messages.size(), s.messages.size());
  }
  {
    script = {reply(json::array({text("One."), tool_use("t1", "listen", json::object())}))};
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(1), "go", {}, 6.0);
    ASSERT_TRUE(out.ok());
    // One step is allowed and $0.50 is far below 6.0, so the step limit stops this turn, with the
    // same wording. The model's own text is kept in front, after which comes a blank line.
    EXPECT_EQ(out->text, "One.\n\nI stopped here to keep the cost in check (about $0.50" + stop_tail);
    EXPECT_EQ(out->steps, 1u);
  }
  {
    const std::size_t calls = bodies.size();
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(0), "go", {}, 6.0);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(bodies.size(), calls);
    EXPECT_EQ(out->text, "I stopped here to keep the cost in check (about $0.00" + stop_tail);
  }
  {
    // finish and then another tool: both run, the turn is done with the summary.
    write(folder / "plugin.wasm", "x");
    write(folder / "panel.json", "{}");
    // This is the only reply queued, so a further request after finish would get a 500 and fail
    // the turn. The results keep the order of the calls, and the unknown tool gets one too.
    script = {reply(json::array(
        {tool_use("f", "finish", {{"summary", "It wobbles."}}), tool_use("l", "Listen", json::object())}))};
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(), "finish", {}, 6.0);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out->done);
    EXPECT_EQ(out->text, "It wobbles.");
    const json results = s.messages.back()["content"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["content"][0]["text"], "No tool named Listen.");
    EXPECT_EQ(results[0]["tool_use_id"], "f");
  }
  {
    // A failed first call stores nothing of the request.
    const std::string before = read(folder / "studio.json");
    // The block before used up the script, so the first request of this turn fails. The file is
    // compared as a whole, which shows that "lost" was not saved.
    Session s = Session::open(folder.path());
    auto out = s.turn(host, account, config(), "lost", {}, 6.0);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, 500);
    EXPECT_EQ(read(folder / "studio.json"), before);
  }
}

TEST_F(StudioTurn, OnlyTheFourNewestPicturesAreSent) {
  Session s = Session::open(folder.path());
  // Five pictures go straight into the conversation and the turn adds a sixth. Four may be sent,
  // so the two oldest become notes: 6 - 4 = 2.
  for (int i = 0; i < 5; ++i)
    s.messages.push_back({{"role", "user"}, {"content", json::array({studio::image_block(picture(4, 4))})}});
  script = {reply(json::array({text("Seen.")}))};
  auto out = s.turn(host, account, config(), "", {picture(8, 8)}, 6.0);
  ASSERT_TRUE(out.ok());
  const json sent = bodies.back()["body"]["messages"];
  int images = 0, notes = 0;
  for (const json& m : sent)
    for (const json& b : m["content"]) {
      images += b["type"] == "image";
      // The type is tested first because a picture block has no `text`, and reading a missing key
      // of a const json is undefined.
      notes += b["type"] == "text" && b["text"] == "(a picture shown earlier; ask to see it again if needed)";
    }
  EXPECT_EQ(images, 4);
  EXPECT_EQ(notes, 2);
  // The request: an empty text block before its picture; the stored conversation keeps all six.
  EXPECT_EQ(sent[5]["content"][0], json({{"type", "text"}, {"text", ""}}));
  // Index 5 is the new request, after the five messages at 0 to 4; its picture is the newest and
  // must stay a picture.
  EXPECT_EQ(sent[5]["content"][1]["type"], "image");
  int stored = 0;
  for (const json& m : Session::open(folder.path()).messages)
    for (const json& b : m["content"]) stored += b["type"] == "image";
  EXPECT_EQ(stored, 6);
  EXPECT_EQ(bodies.back()["body"]["tools"].size(), 6u);
}

}  // namespace
