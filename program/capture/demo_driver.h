#pragma once
// The device demo driver: one --select word of a demo, screenshot or benchmark run prepares one
// device of the open project (added with its characteristic setting, or an instrument's own
// demo) and leaves it selected in the inspector. Ordinary engine commands only, so a user could
// have built the same. Main thread, once, from the application's start-up.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

// The track a device of `type` is added to by the driver and the parameters it starts with
// (an empty object for types without a demo setting; unlisted types go to "Lead Vox").
struct DemoChainRow {
  std::string target;
  nlohmann::json params;
};
DemoChainRow demo_chain_row(std::string_view type);

// Prepares the device the word names; words that are no device demo words do nothing. Failed
// commands are printed on standard error and never stop the program.
void demo_fx_chains(::app::app::App& app, const std::optional<std::string>& word);

}  // namespace app::capture
