// The command table: which record answers a name, the unknown-command answer, aliases and
// argument rewrites, and what the engine does around a handler.

#include "engine/engine/command_table.h"

#include <stdexcept>

#include "engine/catalog/command_spec.h"
#include "engine/engine/io_shared.h"
#include "engine/model/midi_map.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/commands_engine.h"

namespace {

using cmdtest::json;

// A handler that answers with the name it ran under and the arguments it got.
commands::CmdResult echo(engine::Engine&, std::string_view name, const json& args) {
  // Lets a test read from the answer which name and arguments reached the handler, after any alias
  // lookup and rewrite.
  return json{{"name", name}, {"args", args}};
}
commands::CmdResult says_no(engine::Engine&, std::string_view, const json&) {
  return commands::error("fake says no");
}
commands::CmdResult throws(engine::Engine&, std::string_view, const json& args) {
  // `at` throws when the key is missing, so calling this with an empty object raises an exception
  // inside the handler.
  return json{{"n", args.at("missing").get<int>()}};
}
// A rewrite in the form a record expects: no value means the arguments stay as they are. When
// there is an `id`, a new object with only `plugin` replaces them, so other keys are not carried
// over.
std::optional<json> id_to_plugin(const json& args) {
  if (!args.is_object() || !args.contains("id")) return std::nullopt;
  return json{{"plugin", args["id"]}};
}

// Fills in only what the table demands, a name, a schema and a handler. Aliases, rewrite and learn
// stay unset for the test to add.
commands::Command fake(std::string_view name, commands::Handler handler) {
  commands::Command c;
  c.spec = commands::schema_object(name, "", json::object(), {}, false);
  c.handler = handler;
  return c;
}

// An engine that knows only the given records.
std::shared_ptr<engine::Engine> engine_with(commands::CommandList list) {
  auto table = commands::CommandTable::make(std::move(list));
  // A list the table refuses is a mistake in the test itself. gtest's ASSERT macros need a
  // function returning void, so this throws instead.
  if (!table) throw std::logic_error(table.error());
  engine::EngineServices services;
  services.commands = std::move(table.value());
  return engine::Engine::create(48000, false, std::move(services));
}

// The harness runs the library's own commands; tests of the table's rules build small engines with
// `engine_with` instead.
struct CommandTableTest : ::testing::Test {
  cmdtest::Harness h;
};

TEST_F(CommandTableTest, UnknownNamesAreRefusedWithTheNameAsGiven) {
  // Near misses of real names: other case, a trailing space, a cut-off or extended name, and the
  // empty one. A lookup that trimmed, folded case or matched prefixes would fail here.
  for (const char* name : {"Undo", "", "undo ", "take", "takes", "no_such", "UNDO", "tempo_sets",
                           "sections_suggestx", "midi_note_expressions", "FX_GET", "fx_sets"}) {
    EXPECT_EQ(h.err(name), "unknown command '" + std::string(name) + "'") << name;
  }
}

TEST_F(CommandTableTest, AnEngineWithoutRecordsKnowsNoName) {
  // An engine created without services and one given an empty list must act alike.
  for (const auto& bare : {engine::Engine::create(48000), engine_with({})}) {
    for (const char* name : {"undo", "project_save", "takes_list", "tempo_set", "export_mix"}) {
      auto r = bare->command(name, json::object());
      ASSERT_FALSE(r.ok()) << name;
      EXPECT_EQ(r.error(), "unknown command '" + std::string(name) + "'");
    }
  }
}

TEST_F(CommandTableTest, RecordsAnswerTheirNameAndTheirErrorsAreFinal) {
  auto e = engine_with({fake("alpha", echo), fake("beta", says_no)});
  const auto alpha = e->command("alpha", json{{"x", 1}});
  ASSERT_TRUE(alpha.ok());
  EXPECT_EQ(alpha.value()["name"], "alpha");
  EXPECT_EQ(alpha.value()["args"], json({{"x", 1}}));
  // The handler's message comes back word for word and is not taken for an unknown name.
  EXPECT_EQ(e->command("beta", json::object()).error(), "fake says no");
  EXPECT_EQ(e->command("gamma", json::object()).error(), "unknown command 'gamma'");
}

TEST_F(CommandTableTest, AClickTrackIsAddedByTheTimelineEveryOtherKindByTheCore) {
  const std::string click = h.ok("track_add", {{"kind", "click"}})["track"];
  // `made` points into this copy of the project, so the copy has to outlive the checks.
  const model::Project project = h.engine->project();
  const model::Track* made = project.track(click);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->instrument);
  EXPECT_EQ(made->instrument->type, "click");
  EXPECT_EQ(h.ok("track_add", {{"kind", "audio"}})["kind"], "audio");
}

TEST_F(CommandTableTest, AliasesRunTheRecordUnderItsOwnNameAfterItsRewrite) {
  commands::Command c = fake("fx_params", echo);
  c.aliases = {"fx_get"};
  c.rewrite = &id_to_plugin;
  auto e = engine_with({std::move(c)});
  // The rewrite applies under the record's own name as well, not only through the alias.
  for (const char* name : {"fx_get", "fx_params"}) {
    const auto r = e->command(name, json{{"id", "fx_1"}});
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(r.value()["name"], "fx_params");
    EXPECT_EQ(r.value()["args"], json({{"plugin", "fx_1"}}));
  }
  // The engine's plain dispatch finds and rewrites the same way.
  EXPECT_EQ(e->dispatch("fx_get", json{{"id", "x"}}).value()["args"], json({{"plugin", "x"}}));
  // The alias stands for named arguments only: with others it names no command, while the
  // record's own name still runs. Null arguments arrive as an empty object.
  EXPECT_EQ(e->command("fx_get", nullptr).value()["name"], "fx_params");
  // `id_to_plugin` returns nothing for arguments that are not an object, so under the record's own
  // name they reach the handler unchanged.
  for (const json& args : {json::array({1, 2}), json(3), json("fx_1")}) {
    EXPECT_EQ(e->command("fx_get", args).error(), "unknown command 'fx_get'") << args;
    EXPECT_EQ(e->dispatch("fx_get", args).error(), "unknown command 'fx_get'") << args;
    EXPECT_EQ(e->command("fx_params", args).value()["args"], args);
  }
  // The library's own fx_get reads the device under either key.
  EXPECT_EQ(h.err("fx_get", {{"id", "fx_9"}}), h.err("fx_params", {{"plugin", "fx_9"}}));
}

TEST_F(CommandTableTest, NullArgumentsArriveAsAnEmptyObject) {
  auto e = engine_with({fake("alpha", echo)});
  EXPECT_EQ(e->command("alpha", nullptr).value()["args"], json::object());
}

TEST_F(CommandTableTest, HandlerExceptionsBecomeErrorAnswers) {
  commands::Command c = fake("boom", throws);
  c.aliases = {"kaboom"};
  auto e = engine_with({std::move(c)});
  for (const char* name : {"boom", "kaboom"}) {
    // The message carries the name the caller used, so kaboom is reported as kaboom although the
    // handler runs as boom. What follows the prefix is the exception's own text and is not
    // checked.
    const std::string err = e->command(name, json::object()).error();
    EXPECT_EQ(err.rfind("command '" + std::string(name) + "' failed: ", 0), 0u) << err;
    EXPECT_EQ(e->dispatch(name, json::object()).error().rfind("command '", 0), 0u);
  }
}

// A handler with warnings of its own (`own`) while the state collects others (`state`), as an
// export that leaves a device out during a re-sync that fails to load another.
commands::CmdResult warns(engine::Engine& e, std::string_view, const json& args) {
  // The state is taken for each push and let go at the end of the statement, so it is not held
  // while the answer is built.
  for (const auto& text : args.value("state", json::array())) e.lock_state()->warnings.push_back(text);
  json answer{{"done", true}};
  if (args.contains("own")) answer["warnings"] = args["own"];
  return answer;
}

TEST_F(CommandTableTest, AnswerWarningsAreJoinedByTheStateWarnings) {
  struct Case {
    json args;
    json warnings;  // null: the answer has none
  };
  // The handler's own warnings come first, then those of the state that are not there yet: x, y
  // joined by y, z, z gives x, y, z. With none from the state the handler's list is left alone, so
  // x, x stays double. The last case has no warnings at all, which also shows that texts collected
  // for earlier answers do not linger.
  const Case cases[] = {
      {{{"own", {"a left out"}}, {"state", {"b failed"}}}, {"a left out", "b failed"}},
      {{{"own", {"x", "y"}}, {"state", {"y", "z", "z"}}}, {"x", "y", "z"}},
      {{{"state", {"b failed"}}}, {"b failed"}},
      {{{"own", {"x", "x"}}}, {"x", "x"}},
      {json::object(), nullptr},
  };
  auto e = engine_with({fake("warn", warns)});
  for (const Case& c : cases) {
    const auto value = e->command("warn", c.args);
    ASSERT_TRUE(value.ok()) << c.args;
    // A missing key is turned into null, so that an answer with an empty list would not pass for
    // one without warnings.
    EXPECT_EQ(value.value().contains("warnings") ? value.value()["warnings"] : json(), c.warnings) << c.args;
    // Runs the handler a second time; the text form must carry the same joined warnings as the
    // value.
    const auto text = e->command_text("warn", c.args);
    ASSERT_TRUE(text.ok()) << c.args;
    EXPECT_EQ(json::parse(text.value()), value.value()) << c.args;
  }
}

TEST_F(CommandTableTest, TheTableRefusesRecordsItCannotRun) {
  struct Case {
    const char* what;
    commands::CommandList list;
    const char* error;
  };
  commands::Command no_handler = fake("alpha", nullptr);
  commands::Command no_schema = fake("alpha", echo);
  no_schema.spec.schema = json();
  commands::Command aliased = fake("beta", echo);
  aliased.aliases = {"alpha"};
  // A record without a name is reported by its position, counted from 0. Names and aliases share
  // one set, so an alias may not repeat the name of another record.
  const Case cases[] = {
      {"no handler", {no_handler}, "command 'alpha' has no handler"},
      {"no schema", {no_schema}, "command 'alpha' has no schema"},
      {"no name", {fake("", echo)}, "command 0 has no name"},
      {"twice", {fake("alpha", echo), fake("alpha", echo)}, "command 'alpha' is listed twice"},
      {"alias taken", {fake("alpha", echo), aliased}, "alias 'alpha' of 'beta' is taken"},
  };
  for (const Case& c : cases) {
    const auto table = commands::CommandTable::make(c.list);
    ASSERT_FALSE(table.ok()) << c.what;
    EXPECT_EQ(table.error(), c.error) << c.what;
  }
}

// Under MIDI learn the engine asks the record what its call moved; a record without `learn`
// is never asked, whatever its name.
std::optional<model::MidiMap> fake_target(engine::Engine&, const json& args) {
  model::MidiMap m;
  m.track = args.value("track", std::string());
  m.param = "volume";
  return m;
}
// The hook is a free function with no object to keep its calls in, so they are gathered here; the
// test empties the list before it starts.
std::vector<model::MidiMap> g_touched;
void touched(engine::Engine&, const model::MidiMap& target) { g_touched.push_back(target); }

TEST_F(CommandTableTest, LearnTouchesComeFromTheRecordsLearnField) {
  commands::CommandList list;
  list.push_back(fake("knob", echo));
  // This field is the only difference that matters between the two records.
  list.back().learn = &fake_target;
  list.push_back(fake("track_set", echo));  // the name alone makes nothing learnable
  auto table = commands::CommandTable::make(std::move(list));
  ASSERT_TRUE(table.ok()) << table.error();
  engine::EngineServices services;
  services.commands = std::move(table.value());
  services.learn_touch = &touched;
  auto e = engine::Engine::create(48000, false, std::move(services));
  g_touched.clear();
  // Of the four calls only the first counts: t2 came from a controller, the record for t3 has no
  // `learn`, and t4 arrives after learning is switched off.
  e->shared().midi_control.set_learning(true);
  ASSERT_TRUE(e->command("knob", json{{"track", "t1"}}).ok());
  ASSERT_TRUE(e->command("knob", json{{"track", "t2"}, {"from_midi", true}}).ok());  // a controller's own
  ASSERT_TRUE(e->command("track_set", json{{"track", "t3"}, {"pan", 0.5}}).ok());
  e->shared().midi_control.set_learning(false);
  ASSERT_TRUE(e->command("knob", json{{"track", "t4"}}).ok());  // not learning
  ASSERT_EQ(g_touched.size(), 1u);
  EXPECT_EQ(g_touched[0].track, "t1");
}

TEST_F(CommandTableTest, TheLibraryTableIsTheCatalogueInOrder) {
  const commands::CommandList list = test_support::commands_list();
  auto table = commands::CommandTable::make(list);
  ASSERT_TRUE(table.ok()) << table.error();
  const std::vector<commands::CmdSpec> specs = table.value()->specs();
  ASSERT_EQ(specs.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(specs[i], list[i].spec);
    // Compares addresses: `find` must return the table's own record at the same position, not a
    // copy of it.
    EXPECT_EQ(table.value()->find(list[i].spec.name), &table.value()->commands()[i]);
  }
}

}  // namespace

namespace {

// Two engines of one process, each with services of its own: every hook is asked only by the
// engine it was given to.
int g_after_edits[2] = {0, 0};
// `Which` picks the counter at compile time, so each engine gets a function of its own and a hook
// called by the wrong engine shows up in the wrong count.
template <int Which>
void count_edit(engine::Engine&, engine::EngineState&, const engine::Snapshot&,
                const engine::ProjectChanges&) {
  ++g_after_edits[Which];
}
template <int Which>
commands::CmdResult devices_of(engine::Engine&) {
  return json{{"engine", Which}};
}

template <int Which>
engine::EngineServices services_of() {
  // `Which` is a template parameter, so the lambda can use it without a capture and still convert
  // to a plain handler.
  commands::Command who =
      fake("who", [](engine::Engine&, std::string_view, const json&) -> commands::CmdResult {
        return json{{"engine", Which}};
      });
  commands::CommandList list = test_support::commands_list();
  list.push_back(std::move(who));
  engine::EngineServices s;
  // `value` is taken unchecked, which relies on the library's list having no who of its own; the
  // table refuses a name listed twice.
  s.commands = commands::CommandTable::make(std::move(list)).value();
  s.after_edit = &count_edit<Which>;
  s.audio_io.devices = &devices_of<Which>;
  return s;
}

TEST(EngineServices, TwoEnginesKeepTheirOwnHooks) {
  auto first = engine::Engine::create(48000, false, services_of<0>());
  auto second = engine::Engine::create(48000, false, services_of<1>());
  auto bare = engine::Engine::create(48000);
  for (int which : {0, 1}) {
    engine::Engine& e = which == 0 ? *first : *second;
    EXPECT_EQ(e.command("who", json::object()).value()["engine"], which);
    // A library command whose answer comes from the `devices` hook, so the same record gives a
    // different result in each engine.
    EXPECT_EQ(e.command("audio_devices", json::object()).value()["engine"], which);
  }
  EXPECT_EQ(bare->command("who", json::object()).error(), "unknown command 'who'");

  // The counters are global, so they start from zero here. Two edits in the first engine and one
  // in the second must then give 2 and 1.
  g_after_edits[0] = g_after_edits[1] = 0;
  ASSERT_TRUE(first->command("track_add", json{{"kind", "audio"}}).ok());
  ASSERT_TRUE(first->command("track_add", json{{"kind", "audio"}}).ok());
  ASSERT_TRUE(second->command("track_add", json{{"kind", "audio"}}).ok());
  EXPECT_EQ(g_after_edits[0], 2);
  EXPECT_EQ(g_after_edits[1], 1);
  EXPECT_EQ(bare->services().after_edit, nullptr);
}

}  // namespace
