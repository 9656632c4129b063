// The assistant's keys of settings.json read at start-up, the profile's environment, the
// connection rules for the advanced switch, and the write that keeps every other key.

#include "engine/assistant/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/setup/engine_setup.h"

namespace {

namespace fs = std::filesystem;
using cloud::Stored;
using nlohmann::json;

// Copies the whole stream buffer, so line breaks and indentation survive for the layout checks. A
// file that cannot be opened gives an empty string, which then fails the JSON parse of the caller.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own directory and engine. A test writes settings.json into dir_, calls
// stored() to read it through the engine's host, and passes the result to start_up.
class AssistantSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/assistant-settings-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("TEMBRIX_SETTINGS_DIR", dir_.c_str(), 1);
    // Names a file that does not exist until a test writes it, so the profiles of whoever runs the
    // tests stay out of the results.
    setenv("AWS_SHARED_CREDENTIALS_FILE", (dir_ / "aws").c_str(), 1);
    // Values inherited from the shell are cleared before the engine is made, as its threads read
    // the environment.
    for (const char* v : {"TEMBRIX_ASSISTANT_MODE", "TEMBRIX_ASSISTANT_CAP", "TEMBRIX_ASSISTANT_STEPS"})
      unsetenv(v);
    engine_ = setup::new_engine(48000);
  }
  void TearDown() override {
    engine_.reset();  // its threads read the environment, so they stop before it changes
    unsetenv("TEMBRIX_SETTINGS_DIR");
    unsetenv("AWS_SHARED_CREDENTIALS_FILE");
    for (const char* v : {"TEMBRIX_ASSISTANT_MODE", "TEMBRIX_ASSISTANT_CAP", "TEMBRIX_ASSISTANT_STEPS"})
      unsetenv(v);
    fs::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line reads it.
  void write_file(const json& root) { std::ofstream(dir_ / "settings.json") << root.dump(); }
  // Looks the host up afresh on each call because set_env replaces the engine, and then puts the
  // default settings on it. Don't keep the reference across set_env.
  library::Host& host() {
    library::Host& h = *library::host_of(*engine_);
    library::use_default_settings(h);
    return h;
  }
  // Tests rewrite settings.json and call this again under the same engine, so they count on the
  // result following the file's present contents.
  assistant::StoredSettings stored() { return assistant::read_stored_settings(library::settings(host())); }
  // Changing the environment while another thread reads it can crash, and the engine's threads
  // read it, so the engine is stopped around the change; the settings it serves live on disk.
  void set_env(const char* name, const char* value) {
    engine_.reset();
    setenv(name, value, 1);
    engine_ = setup::new_engine(48000);
  }

  fs::path dir_;
  // reset() ends the engine only when this is its last owner. A test that kept a copy of the
  // pointer would leave the threads running while set_env or TearDown changes the environment.
  std::shared_ptr<engine::Engine> engine_;
};

// A connection loader for start_up that finds nothing stored.
const auto no_auth = [] { return std::optional<Stored>(); };

TEST_F(AssistantSettings, NothingStoredGivesTheDefaultsAndTheAccountMode) {
  const assistant::Startup s = assistant::start_up(stored(), true, std::nullopt, no_auth);
  const cloud::Config& c = s.settings.config;
  // With the advanced switch off the mode is "mix1". The tests below that switch it on without
  // naming a mode get "auto" instead.
  EXPECT_EQ(c.mode, "mix1");
  EXPECT_FALSE(s.advanced);
  EXPECT_TRUE(s.keychain_in_use);
  EXPECT_EQ(c.monthly_cap_usd, 20.0);
  EXPECT_EQ(c.per_request_cap_usd, 2.0);
  EXPECT_EQ(c.region, "us-east-1");
  EXPECT_EQ(c.max_tokens, 16000u);
  EXPECT_EQ(c.max_steps, 60u);
  EXPECT_EQ(s.settings.custom_model, "");
  // No stored list is an unset optional, which is not the same as an empty list.
  EXPECT_FALSE(s.settings.available_models);
  EXPECT_FALSE(s.connection);
}

// The record may be an object or a list of values in key order. One bad member puts every field
// back to its default, not just that member.
TEST_F(AssistantSettings, TheConfigurationRecordIsReadWholeOrNotAtAll) {
  struct Case {
    json config;
    const char* region;
    const char* mode;
    std::uint32_t steps;
    bool monthly;
  };
  // In the first case two list elements fill region and mode, and the rest keep their defaults. An
  // unknown key such as "extra" is ignored, but max_steps of -1 or "9" also costs the valid region
  // "ap-south-1", which reads as "us-east-1". Nine elements are one more than the eight keys of
  // the record, so they are refused. A null monthly cap is valid and means no cap.
  const Case cases[] = {
      {{"eu-west-1", "best"}, "eu-west-1", "best", 60, true},
      {{{"region", "ap-south-1"}, {"max_steps", 9}, {"extra", 1}}, "ap-south-1", "auto", 9, true},
      {{{"region", "ap-south-1"}, {"max_steps", -1}}, "us-east-1", "auto", 60, true},
      {{{"region", "ap-south-1"}, {"max_steps", "9"}}, "us-east-1", "auto", 60, true},
      {{"a", "b", "c", "d", 1, 2, 3, 4, 5}, "us-east-1", "auto", 60, true},
      {"eu-west-1", "us-east-1", "auto", 60, true},
      {{{"monthly_cap_usd", nullptr}}, "us-east-1", "auto", 60, false},
  };
  for (const Case& c : cases) {
    // The switch is written as true so that the record's mode shows; with it off, the mode would
    // be "mix1" whatever the record held.
    write_file({{"assistant", {{"config", c.config}, {"advanced", true}}}});
    const assistant::Startup s = assistant::start_up(stored(), true, std::nullopt, no_auth);
    EXPECT_EQ(s.settings.config.region, c.region) << c.config;
    EXPECT_EQ(s.settings.config.mode, c.mode) << c.config;
    EXPECT_EQ(s.settings.config.max_steps, c.steps) << c.config;
    EXPECT_EQ(s.settings.config.monthly_cap_usd.has_value(), c.monthly) << c.config;
  }
  // A key given twice fails the record whole, where the parser alone would keep the later.
  for (const char* text :
       {R"({"assistant":{"advanced":true,"config":{"mode":"best","max_steps":9,"max_steps":8}}})",
        R"({"assistant":{"config":{"region":"ap-south-1"},"advanced":true,)"
        R"("config":{"mode":"best","mode":"quick"}}})"}) {
    // Written as raw text because a json value cannot hold the same key twice.
    std::ofstream(dir_ / "settings.json") << text;
    const assistant::Startup s = assistant::start_up(stored(), true, std::nullopt, no_auth);
    EXPECT_EQ(s.settings.config.mode, "auto") << text;
    EXPECT_EQ(s.settings.config.max_steps, 60u) << text;
    EXPECT_EQ(s.settings.config.region, "us-east-1") << text;
    // "advanced" lies outside the record, so it is still read when the record fails.
    EXPECT_TRUE(s.advanced) << text;
  }
  // The same key in another object of "assistant" is no repeat within the record.
  std::ofstream(dir_ / "settings.json")
      << R"({"assistant":{"advanced":true,"config":{"mode":"best"},"extra":{"mode":"quick"}}})";
  EXPECT_EQ(assistant::start_up(stored(), true, std::nullopt, no_auth).settings.config.mode, "best");
  write_file(
      {{"assistant", {{"available_models", {"m1", 2, "m2"}}, {"custom_model", " x "}, {"advanced", 1}}}});
  const assistant::StoredSettings s = stored();
  // The number 2 is dropped from the list and the strings around it stay. The custom model keeps
  // its spaces, and the number 1 does not count as a true switch.
  EXPECT_EQ(s.available_models, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(s.custom_model, " x ");
  EXPECT_FALSE(s.advanced);
}

// A switch stored in the file decides. Without one, an API key turns the other models on and
// credits do not, so the same stored mode "best" is kept in the first case and becomes "mix1" in
// the third.
TEST_F(AssistantSettings, OwnCredentialsSwitchOnTheOtherModelsUnlessTheFileSaysNo) {
  struct Case {
    json assistant;
    std::optional<Stored> connection;
    bool advanced;
    const char* mode;
  };
  const Case cases[] = {
      {{{"config", {{"mode", "best"}}}}, Stored{cloud::ApiKey{"k"}}, true, "best"},
      {{{"config", {{"mode", "best"}}}, {"advanced", false}}, Stored{cloud::ApiKey{"k"}}, false, "mix1"},
      {{{"config", {{"mode", "best"}}}}, Stored{cloud::Credits{"r", "a@b"}}, false, "mix1"},
      {{{"config", {{"mode", "best"}}}, {"advanced", true}}, std::nullopt, true, "best"},
  };
  for (const Case& c : cases) {
    write_file({{"assistant", c.assistant}});
    const assistant::Startup s =
        assistant::start_up(stored(), true, std::nullopt, [&] { return c.connection; });
    EXPECT_EQ(s.advanced, c.advanced) << c.assistant;
    EXPECT_EQ(s.settings.config.mode, c.mode) << c.assistant;
    EXPECT_EQ(s.connection, c.connection);
  }
  // Without the secret store nothing is loaded, and nothing is ever written back.
  bool asked = false;
  // The flag is needed because an empty connection would look the same whether or not the loader
  // had run.
  const assistant::Startup s = assistant::start_up(stored(), false, std::nullopt, [&] {
    asked = true;
    return std::optional<Stored>();
  });
  EXPECT_FALSE(asked);
  EXPECT_FALSE(s.keychain_in_use);
}

TEST_F(AssistantSettings, TheProfileAndItsEnvironment) {
  // The section [empty] has no keys, so it is missing from profile_names below.
  std::ofstream(dir_ / "aws") << "[work]\naws_access_key_id = A\naws_secret_access_key = S\n[empty]\n";
  set_env("TEMBRIX_ASSISTANT_MODE", "quick");
  const assistant::Startup plain = assistant::start_up(stored(), true, std::nullopt, no_auth);
  // No profile was passed to start_up, so the mode "quick" in the environment has no effect.
  EXPECT_EQ(plain.settings.config.mode, "mix1");
  EXPECT_EQ(plain.settings.config.max_steps, 60u);
  EXPECT_EQ(plain.profile_names, std::vector<std::string>{"work"});
  EXPECT_EQ(plain.form_profile, "work");

  set_env("TEMBRIX_ASSISTANT_CAP", "0.5");
  // A leading plus is accepted. 4294967296 is 2^32, one more than 32 bits hold, and it falls back
  // to the default 60 like the other unreadable texts.
  const std::pair<const char*, std::uint32_t> steps[] = {{"+12", 12}, {"-3", 60}, {"4294967296", 60},
                                                         {"12a", 60}, {"", 60},   {"+", 60}};
  for (auto [text, want] : steps) {
    set_env("TEMBRIX_ASSISTANT_STEPS", text);
    const assistant::Startup s = assistant::start_up(stored(), true, std::string("work"), no_auth);
    EXPECT_EQ(s.settings.config.max_steps, want) << text;
    EXPECT_EQ(s.settings.config.mode, "quick");
    EXPECT_EQ(s.settings.config.per_request_cap_usd, 0.5);
    // A readable cap sets the limit per request and also takes away the monthly one. An unreadable
    // cap, further down, leaves both defaults, 2.0 and 20.0.
    EXPECT_FALSE(s.settings.config.monthly_cap_usd);
    EXPECT_TRUE(s.advanced);
    EXPECT_FALSE(s.keychain_in_use);
    EXPECT_EQ(s.connection, Stored{cloud::Profile{"work"}});
    // Saving a start-up that came from a profile writes no file, so values from the environment do
    // not become stored settings.
    assistant::save_settings(host(), s);
    EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  }
  // A mode that is not valid UTF-8 counts as unset.
  set_env("TEMBRIX_ASSISTANT_MODE",
          "qu\xff"
          "ck");
  // The name is split into two literals because the c would otherwise be read as another digit of
  // the hex escape.
  EXPECT_EQ(assistant::start_up(stored(), true, std::string("work"), no_auth).settings.config.mode, "auto");
  // "nan" and "inf" are refused although common number parsers accept them, and so is a second
  // sign after the plus.
  for (const char* cap : {"half", "nan", "inf", "", "+", "+-1", "++1"}) {
    set_env("TEMBRIX_ASSISTANT_CAP", cap);
    const assistant::Startup s = assistant::start_up(stored(), true, std::string("work"), no_auth);
    EXPECT_EQ(s.settings.config.per_request_cap_usd, 2.0) << cap;
    EXPECT_EQ(s.settings.config.monthly_cap_usd, 20.0) << cap;
  }
  const std::pair<const char*, double> read[] = {{"+0.75", 0.75}, {"1e1", 10.0}, {".5", 0.5}};
  for (auto [cap, want] : read) {
    set_env("TEMBRIX_ASSISTANT_CAP", cap);
    const assistant::Startup s = assistant::start_up(stored(), true, std::string("work"), no_auth);
    EXPECT_EQ(s.settings.config.per_request_cap_usd, want) << cap;
    EXPECT_FALSE(s.settings.config.monthly_cap_usd) << cap;
  }
}

TEST_F(AssistantSettings, SavingReplacesTheAssistantObjectAndKeepsTheRest) {
  write_file({{"analytics", {{"consent", true}}},
              {"talk", {{"key", "fn"}}},
              {"assistant", {{"stale", 1}, {"config", {{"monthly_cap_usd", nullptr}}}, {"advanced", true}}}});
  // The null monthly cap loaded here has to be written back as null. If the key were left out, the
  // next read would give the default of 20.0.
  assistant::Startup s = assistant::load_settings(host(), true, std::nullopt);
  s.settings.custom_model = "my-model";
  s.settings.available_models = std::vector<std::string>{"a"};
  s.settings.config.region = "eu-west-1";
  assistant::save_settings(host(), s);

  const std::string text = slurp(dir_ / "settings.json");
  EXPECT_NE(text.find("\n  \""), std::string::npos) << "written pretty";
  const json root = json::parse(text);
  EXPECT_EQ(root["analytics"], (json{{"consent", true}}));
  EXPECT_EQ(root["talk"], (json{{"key", "fn"}}));
  EXPECT_FALSE(root["assistant"].contains("stale"));
  EXPECT_TRUE(root["assistant"]["config"]["monthly_cap_usd"].is_null());
  // This value was not in the file before; defaults of the record are written out as well.
  EXPECT_EQ(root["assistant"]["config"]["per_request_cap_usd"], 2.0);
  EXPECT_EQ(root["assistant"]["advanced"], true);
  // The configuration keeps its declared key order in the file.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text);
  // Plain json sorts its keys, which would hide the order in the file, so the text is parsed again
  // as ordered_json.
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered["assistant"]["config"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"region", "mode", "model", "effort", "max_tokens",
                                            "monthly_cap_usd", "per_request_cap_usd", "max_steps"}));
  // A hidden file left beside settings.json after the save, such as a temporary copy, fails here.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  const assistant::StoredSettings back = stored();
  // Compares the whole record, so a field that is saved but not read back shows up too.
  EXPECT_EQ(back.config, s.settings.config);
  EXPECT_EQ(back.custom_model, "my-model");
  EXPECT_EQ(back.available_models, std::vector<std::string>{"a"});
  EXPECT_EQ(back.advanced, true);
}

// The help link's address is a setting: the provider's page until the file names another,
// which then stays in the file.
TEST_F(AssistantSettings, TheKeyHelpAddressIsASetting) {
  EXPECT_EQ(stored().api_key_help_url, assistant::k_api_key_help_url);
  assistant::Startup s = assistant::start_up(stored(), true, std::nullopt, no_auth);
  assistant::save_settings(host(), s);
  // The built-in address is not written, so the file goes on following the constant.
  EXPECT_FALSE(json::parse(slurp(dir_ / "settings.json"))["assistant"].contains("api_key_help_url"));
  write_file({{"assistant", {{"api_key_help_url", "https://intranet.example/bedrock-keys"}}}});
  s = assistant::start_up(stored(), true, std::nullopt, no_auth);
  EXPECT_EQ(s.settings.api_key_help_url, "https://intranet.example/bedrock-keys");
  // Saving replaces the whole assistant object, so a named address survives only if it is carried
  // in the settings and written again.
  assistant::save_settings(host(), s);
  EXPECT_EQ(stored().api_key_help_url, "https://intranet.example/bedrock-keys");
}

}  // namespace
