// The assistant's system text: its size, its sections in order, the sentences the loop and the
// tool list rely on, and that every command it names in backticks is a tool the model has.

#include "engine/assistant/prompt.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/assistant/tools.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"

namespace {

TEST(SystemPrompt, TheWholeTextWithItsSectionsInOrder) {
  const std::string& text = assistant::system_prompt();
  // The size in bytes is exact, so an edit to the prompt that changes its length has to update
  // this number too.
  EXPECT_EQ(text.size(), 70232u);
  // Compares addresses, not contents: repeated calls must return the same string object, so the
  // references held here stay good.
  EXPECT_EQ(&text, &assistant::system_prompt()) << "one fixed text";
  EXPECT_TRUE(text.starts_with("You are the assistant built into Tembrix"));
  for (const char* sentence :
       {"working as the session's audio engineer and editor",
        "Every tool is a real engine command; what you do changes their project immediately and they watch "
        "it "
        "happen. Each mutating command is one undo step.",
        "<daw_context>", "Never invent an id.",
        "Every step costs the user money. Batch independent tool calls into one step", "-14 LUFS", "-1 dBTP"})
    EXPECT_NE(text.find(sentence), std::string::npos) << sentence;

  // The headings in the order of the text, whatever their level. Adding, renaming or moving a
  // section of the prompt means changing this list as well.
  const std::vector<std::string> want = {
      "The person you work for",
      "How they talk",
      "What you get each turn",
      "How to work",
      "Rules",
      "The EQ",
      "Useful defaults (override when the material or the user says otherwise)",
      "Features (0.3)",
      "Pdc-Sidechain",
      "Talk",
      "Reference",
      "Isolate",
      "Comping",
      "Automation",
      "Projects",
      "Tempo",
      "Export",
      "Video (scoring to picture)",
      "Tide",
      "Ux (Track_Create, Sounds, Patterns, Record_Now)",
      "Breaker (drum sampler)",
      "Current (chords)",
      "Tonecast (amp capture, beta)",
      "Feedback",
      "Editing shortcuts and track copies",
      "Vocal Tune",
      "Doder (vocoder)",
      "Chop (vocal chops)",
      "Character devices (0.4)",
      "Vocal chains by type",
      "Presets inside the user's plugins",
      "Plugins & Picker",
      "Tide sound design guide",
      "Tide: sound design for agents",
      "Parts",
      "Tables by use",
      "Recipes",
      "Words to parameters",
  };
  std::vector<std::string> headings;
  // With `multiline`, `^` and `$` match at the ends of lines and not only of the whole text. The
  // group leaves out the hashes, so the list says nothing about levels; the last check below
  // covers them for one place.
  const std::regex heading(R"(^#+ (.+)$)", std::regex::multiline);
  for (std::sregex_iterator it(text.begin(), text.end(), heading), end; it != end; ++it)
    headings.push_back((*it)[1]);
  EXPECT_EQ(headings, want);
  // "Features (0.3)" only opens the feature sections.
  EXPECT_NE(text.find("## Features (0.3)\n\n### Pdc-Sidechain"), std::string::npos);
}

TEST(SystemPrompt, EveryCommandItNamesIsATool) {
  const auto engine = setup::new_engine(48000);
  // Built from the commands of a real engine, so a command renamed there but not in the prompt
  // fails this test.
  const auto tools = assistant::tools_from_specs(*engine->services().commands);
  std::set<std::string> names;
  for (const auto& tool : *tools) names.insert(tool["name"].get<std::string>());
  const std::string& text = assistant::system_prompt();
  // Matches lower-case words of letters, digits and underscores that fill the backticks alone;
  // text with a space, a capital or an equals sign is passed over. A parameter name written this
  // way in the prompt would be held to be a tool and fail.
  const std::regex named("`([a-z][a-z0-9_]*)`");
  std::size_t count = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it, ++count)
    EXPECT_TRUE(names.contains((*it)[1])) << (*it)[1] << " is not a tool";
  // Counts mentions, repeats included. Without this check, a pattern that matched nothing would
  // let the loop pass with no name tested.
  EXPECT_GT(count, 150u);
}

}  // namespace
