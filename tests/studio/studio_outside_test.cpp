// Outside agents' studio tools: their records in the table, the road through the window's
// queue, and the window's answers with the workers they start, against the scripted cloud
// service on 127.0.0.1.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "engine/catalog/command_spec.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "studio/outside.h"
#include "studio/session.h"
#include "studio/tool_table.h"
#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/studio/studio_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;
using Kind = studio::StudioLine::Kind;

// The window's studio as the answers see it.
class ScreenStub : public studio::StudioScreen {
 public:
  fs::path plugins;
  std::optional<cloud::Stored> credentials;
  // Never null: the tests and the answers use it without checking.
  std::shared_ptr<studio::StudioShared> shared = std::make_shared<studio::StudioShared>();
  std::string shown;
  bool submitted = false;

  fs::path plugins_dir() override { return plugins; }
  std::optional<cloud::Stored> account() override { return credentials; }
  std::shared_ptr<studio::StudioShared> current() override { return shared; }
  // The same slug keeps its state, with its lines and busy mark, while another slug starts with a
  // fresh one. A worker that still holds the earlier pointer keeps that state alive.
  std::shared_ptr<studio::StudioShared> show(const std::string& slug) override {
    if (slug != shown) {
      shown = slug;
      shared = std::make_shared<studio::StudioShared>();
    }
    return shared;
  }
  void mark_submitted() override { submitted = true; }
  studio::Repaint repaint() override { return {}; }
};

struct StudioOutside : cloud_test::CloudFixture {
  test_support::TempDir home{"studio-home"};
  ScreenStub screen;
  std::mutex answers_mutex;

  // The base goes first, as it sets up what answer() needs. HOME points at a temporary folder
  // because studio_add_image decides by it which paths may be read. The token answer lets any
  // worker that has to refresh its sign-in go on.
  void SetUp() override {
    CloudFixture::SetUp();
    env.set("HOME", home.path().c_str());
    screen.plugins = home / "Plugins";
    fs::create_directories(screen.plugins);
    answer("/auth/refresh", 200, R"({"access_token":"tok","expires_in":3600})");
  }
  // The window's callback is shared by the whole process and may refer to a test's local
  // variables, as the one counting repaints does, so it must not outlive the test.
  void TearDown() override { studio::set_window({}); }
  // Answers one request the way the frame does and waits for its reply.
  commands::CmdResult ask(const std::string& name, json args) {
    // The reply can come from a worker thread, so the promise is shared with the callback and does
    // not live in this function alone.
    auto got = std::make_shared<std::promise<commands::CmdResult>>();
    auto future = got->get_future();
    studio::answer_outside_request(
        screen, {name, std::move(args), [got](commands::CmdResult r) { got->set_value(std::move(r)); }});
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << name;
    return future.get();
  }
  // A success is marked "(ok) ", so an expected error never matches it and the failed check prints
  // what came instead.
  std::string error_of(const std::string& name, json args) {
    commands::CmdResult r = ask(name, std::move(args));
    return r.ok() ? "(ok) " + r.value().dump() : r.error();
  }
};

// The nine tools are records of the program's table, served in a model tool's form; every one
// but the guide waits for the window on its request's own thread, and no other name reaches
// the studio.
TEST_F(StudioOutside, ToolsAreRecordsOfTheTableAndTheGuideIsAnsweredAtOnce) {
  const std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  const commands::CommandTable& table = *engine->services().commands;
  const json tools = studio::agent_tools();
  ASSERT_EQ(tools.size(), 9u);
  for (const json& tool : tools) {
    const std::string name = tool["name"];
    SCOPED_TRACE(name);
    const commands::Command* record = table.find(name);
    ASSERT_NE(record, nullptr);
    // The record in the table and the tool as listed must be the same JSON, so neither can be
    // changed alone.
    EXPECT_EQ(commands::spec_json(record->spec), tool);
    // A handler that waits blocks its thread until the frame answers; the guide needs no window
    // and so must not be marked.
    EXPECT_EQ(record->waits, name != "studio_guide");
    EXPECT_FALSE(record->for_assistant);
    EXPECT_FALSE(record->from_is_time);
  }
  // The studio's records stand at the end of the table, in the order of the list.
  EXPECT_EQ(commands::spec_json(table.commands().back().spec), tools.back());
  // Names that only begin alike, and the tool that only the studio's own agent has, are refused by
  // the table itself.
  for (const char* other : {"studio", "studiox_list", "studio_finish"})
    EXPECT_EQ(engine->command(other, json()).error(), "unknown command '" + std::string(other) + "'");
  auto guide = engine->command("studio_guide", json());
  ASSERT_TRUE(guide.ok()) << guide.error();
  const std::string text = guide.value()["content"][0]["text"];
  EXPECT_TRUE(text.starts_with("You are building an audio plugin in Tembrix's Plugin Studio"));
  EXPECT_NE(text.find("You are the Plugin Studio assistant inside Tembrix, a DAW."), std::string::npos);
  // Before the window's first frame: the request stays queued and is answered with a notice.
  auto early = engine->command("studio_list", json());
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "Tembrix is still starting. Try again in a moment.");
  // This also empties the queue. The early request would otherwise be the one taken in the loop
  // further down, and not the agent's.
  std::vector<studio::OutsideRequest> queued = studio::take_outside_requests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].name, "studio_list");
  // With the window: the handler waits for the frame's answer.
  std::atomic<int> repaints{0};
  // The counter is atomic because the request comes from the agent's thread.
  studio::set_window([&] { ++repaints; });
  std::optional<commands::CmdResult> answered;
  // The command does not return until it is answered, so it runs on its own thread while this one
  // plays the window's frame.
  std::thread agent([&] { answered = engine->command("studio_list", json::object()); });
  std::vector<studio::OutsideRequest> taken;
  // Looks up to 400 times, 5 ms apart, so about two seconds at the least before giving up.
  for (int i = 0; i < 400 && taken.empty(); ++i) {
    taken = studio::take_outside_requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(taken.size(), 1u);
  for (auto& r : taken) studio::answer_outside_request(screen, std::move(r));
  // answered is a plain variable written by the other thread; it may be read only after the join.
  agent.join();
  ASSERT_TRUE(answered && answered->ok());
  EXPECT_EQ(answered->value(), json({{"folder", screen.plugins.string()}, {"plugins", json::array()}}));
  // Queuing a request has to ask for a repaint, or an idle window would not draw the frame that
  // answers it.
  EXPECT_GE(repaints.load(), 1);
}

// A window that goes answers what it left queued, and nothing waits for it afterwards.
TEST_F(StudioOutside, ClosedWindowLeavesNoRequestWaiting) {
  studio::set_window([] {});
  std::optional<commands::CmdResult> answered;
  std::thread agent([&] { answered = studio::outside_studio_request("studio_list", json::object()); });
  // Queued or not yet when the window goes, the agent gets the same answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  studio::close_window();
  agent.join();
  ASSERT_TRUE(answered && !answered->ok());
  const std::string not_open = "Plugin Studio did not answer in time. Is the Tembrix window open?";
  // A window that has gone gives another text than one that has not drawn yet, which is reported
  // as still starting.
  EXPECT_EQ(answered->error(), not_open);
  const auto start = std::chrono::steady_clock::now();
  auto later = studio::outside_studio_request("studio_listen", {{"slug", "x"}});
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), not_open);
  // The bound of one second tells a refusal at once from a wait that runs into its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The refused request must not stay behind for a window opened later.
  EXPECT_TRUE(studio::take_outside_requests().empty());
}

// A request taken and dropped without an answer ends the wait at once, with the timeout's text.
TEST_F(StudioOutside, DroppedRequestAnswersAsNotOpen) {
  studio::set_window([] {});
  std::optional<commands::CmdResult> answered;
  std::thread agent([&] { answered = studio::outside_studio_request("studio_listen", {{"slug", "x"}}); });
  std::vector<studio::OutsideRequest> taken;
  for (int i = 0; i < 400 && taken.empty(); ++i) {
    taken = studio::take_outside_requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(taken.size(), 1u);
  // The time is taken before the request is dropped, so that the whole wake-up is measured.
  const auto dropped = std::chrono::steady_clock::now();
  // Destroying the request destroys its unanswered reply, and that alone must wake the waiting
  // thread.
  taken.clear();
  agent.join();
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::seconds(5));  // not the 320 s wait
  ASSERT_TRUE(answered && !answered->ok());
  EXPECT_EQ(answered->error(), "Plugin Studio did not answer in time. Is the Tembrix window open?");
}

// The order of the checks matters, since the first that fails is what the agent is told. A bad or
// missing slug comes before the missing account, the account before a missing source, and the busy
// mark before an unknown tool name.
TEST_F(StudioOutside, RefusalsOfTheWindow) {
  const std::string slug_rule =
      "Give `slug`: the plugin's folder name, in lowercase letters, digits and dashes (for example "
      "tape-wobble).";
  EXPECT_EQ(error_of("studio_write_plugin", {{"slug", "Tape Wobble"}, {"source", "x"}}), slug_rule);
  EXPECT_EQ(error_of("studio_view_panel", json::object()), slug_rule);
  EXPECT_TRUE(error_of("studio_write_plugin", {{"slug", "tape-wobble"}})
                  .starts_with("Sign in to an Tembrix account first"));
  screen.credentials = cloud::Credits{"refresh", "me@x.io"};
  EXPECT_EQ(error_of("studio_finish", {{"slug", "tape-wobble"}}),
            "No Plugin Studio command named studio_finish.");
  screen.shared->busy = true;
  EXPECT_EQ(error_of("studio_listen", {{"slug", "tape-wobble"}}),
            "Plugin Studio is busy with the last request. Wait for it to finish.");
  EXPECT_EQ(error_of("studio_finish", {{"slug", "tape-wobble"}}),
            "Plugin Studio is busy with the last request. Wait for it to finish.");  // busy is told first
  EXPECT_TRUE(ask("studio_list", json::object()).ok());                              // busy or not
  // The test set the mark by hand and no worker is running that would clear it; the submit below
  // would be refused as busy.
  screen.shared->busy = false;

  const fs::path folder = screen.plugins / "tape-wobble";
  // Called for its side effect: it creates the folder that the next line writes into.
  studio::Session::open(folder);
  write(folder / "source.rs", "src");
  fs::create_directories(screen.plugins / "\xff");  // a folder name that is not valid text
  write(screen.plugins / "\xff" / "source.rs", "src");
  EXPECT_EQ(error_of("studio_submit", {{"slug", "tape-wobble"}, {"summary", "x"}}),
            "There is nothing to submit yet: the plugin needs code that builds and a panel.");
  // A submission refused for missing parts must leave the studio free and must not count as
  // submitted.
  EXPECT_FALSE(screen.shared->busy);
  EXPECT_FALSE(screen.submitted);
  const json list = ask("studio_list", json::object()).value();
  // Listing order is the folder's own: compare as a set of slugs, then the plugin's entry.
  std::map<std::string, json> by_slug;
  for (const json& p : list["plugins"]) by_slug[p["slug"].get<std::string>()] = p;
  ASSERT_EQ(by_slug.size(), 2u);
  // The folder has source code but no plugin.json, so what the manifest would tell is null, not
  // left out.
  EXPECT_EQ(by_slug["tape-wobble"],
            json::parse(R"({"has_panel":false,"kind":null,"name":null,"params":null,"slug":"tape-wobble"})"));
  EXPECT_TRUE(by_slug.contains("\xef\xbf\xbd"));  // the bad byte replaced by U+FFFD
}

TEST_F(StudioOutside, AddImageReadsOnlyFromHomeOrThePluginFolder) {
  // A path is judged by where it leads and not by how it is spelled, and a refused picture leaves
  // nothing in the plugin's folder.
  screen.credentials = cloud::Credits{"refresh", "me@x.io"};
  const fs::path folder = screen.plugins / "knobs";
  test_support::TempDir elsewhere{"studio-elsewhere"};
  const std::vector<std::uint8_t> png = picture(32, 16);
  write(elsewhere / "knob.png", std::string(png.begin(), png.end()));
  write(home / "knob.png", std::string(png.begin(), png.end()));
  // A link inside the home folder that points outside it is outside too.
  fs::create_symlink(elsewhere / "knob.png", home / "link.png");
  // Three ways out of the home folder: a plain path, a link, and a path that starts with the home
  // folder's name but climbs out through "..". The last relies on both temporary folders having
  // the same parent.
  for (const fs::path& outside :
       {elsewhere / "knob.png", home / "link.png", home / ".." / elsewhere.path().filename() / "knob.png"}) {
    const std::string e =
        error_of("studio_add_image", {{"slug", "knobs"}, {"file", "k.png"}, {"path", outside.string()}});
    EXPECT_TRUE(
        e.starts_with("studio_add_image reads pictures only from your home folder or the plugin's folder; "))
        << outside << ": " << e;
  }
  EXPECT_FALSE(fs::exists(folder / "assets" / "k.png"));
  // Inside the home folder a missing file is told as such, with its path, and not with the refusal
  // for outside paths.
  EXPECT_TRUE(error_of("studio_add_image",
                       {{"slug", "knobs"}, {"file", "k.png"}, {"path", (home / "none.png").string()}})
                  .starts_with((home / "none.png").string() + ": "));
  // 16 MiB is the most a picture may weigh: that size is read, one byte more is refused.
  for (const auto& [bytes, refused] :
       {std::pair{16 * 1024 * 1024, false}, std::pair{16 * 1024 * 1024 + 1, true}}) {
    {
      // The stream closes at the end of this block, so the file has its full size before the
      // request reads it.
      std::ofstream big(home / "big.png", std::ios::binary | std::ios::trunc);
      // Seeking to the last position and writing one byte gives the exact size: for 16 MiB the
      // byte goes to offset 16777215 and the file is 16777216 bytes long.
      big.seekp(bytes - 1);
      big.put('x');
    }
    // Only the size refusal is compared. The file is no picture, so at the permitted size it still
    // gets an error, but a different one.
    EXPECT_EQ(error_of("studio_add_image",
                       {{"slug", "knobs"}, {"file", "big.png"}, {"path", (home / "big.png").string()}}) ==
                  "That picture is over 16 MB.",
              refused)
        << bytes;
  }
  EXPECT_FALSE(fs::exists(folder / "assets" / "k.png"));
  const json saved =
      ask("studio_add_image", {{"slug", "knobs"}, {"file", "k.png"}, {"path", (home / "knob.png").string()}})
          .value();
  EXPECT_EQ(saved["content"][0]["text"], "Saved k.png (32x16).");
  // The tool call also turned the window to the plugin it worked on.
  EXPECT_EQ(screen.shown, "knobs");
}

TEST_F(StudioOutside, ToolCallsRunOnAWorkerAndReportCharges) {
  screen.credentials = cloud::Credits{"refresh", "me@x.io"};
  fake.post("/v1/art", [](const httplib::Request&, httplib::Response& res) {
    const std::vector<std::uint8_t> png = picture(8, 8);
    res.set_header("x-tembrix-charge-usd", "0.09");
    res.set_content(json{{"ok", true}, {"png", base64::encode(png)}}.dump(), "application/json");
  });
  // Code that does not compile is a normal result that the agent can read and act on, so ask()
  // must return a value here and not an error. This answer carries no charge header, and the
  // result has no charge line.
  answer("/v1/build", 200, R"({"ok":false,"stage":"compile","errors":"expected fn"})");
  const json built = ask("studio_write_plugin", {{"slug", "fuzz"}, {"source", "bad"}}).value();
  EXPECT_EQ(built,
            json({{"content", json::array({{{"type", "text"}, {"text", "compile failed:\nexpected fn"}}})}}));
  {
    // Workers change this state from their own threads, so it is read under its lock. The busy
    // mark must already be off once the reply is there, or the agent's next call could be refused.
    std::lock_guard lock(screen.shared->mutex);
    EXPECT_FALSE(screen.shared->busy);
    // The person sees the tool's name without its studio_ prefix and with spaces:
    // studio_write_plugin becomes "write plugin".
    EXPECT_EQ(screen.shared->lines.front(), (studio::StudioLine{Kind::progress, "Your agent: write plugin"}));
  }
  const json art = ask("studio_make_art",
                       {{"slug", "fuzz"}, {"kind", "knob"}, {"description", "brass"}, {"file", "knob.png"}})
                       .value();
  // The charge note comes last of the three items, with the amount from the service's 0.09 header.
  ASSERT_EQ(art["content"].size(), 3u);
  EXPECT_EQ(art["content"][0]["text"], "Saved knob.png. This is it:");
  EXPECT_EQ(art["content"][2]["text"], "*Charged to the person's Tembrix credits: $0.09");
  EXPECT_TRUE(fs::exists(screen.plugins / "fuzz" / "assets" / "knob.png"));
  // Calls made for an outside agent must say so to the service, for builds and for art alike.
  for (const auto& seen : fake.seen("/v1/build")) EXPECT_EQ(seen.header("x-tembrix-via"), "agent");
  for (const auto& seen : fake.seen("/v1/art")) EXPECT_EQ(seen.header("x-tembrix-via"), "agent");
}

}  // namespace
