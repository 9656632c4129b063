#pragma once
// The record one open plugin's screen shares with its studio workers: the conversation as
// shown, the panel picture asked for and its answer, the charges of the running request and
// the busy flag. One mutex, held only for a few field reads or writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/analytics/event.h"
#include "engine/util/cmd_result.h"

namespace studio {

struct StudioLine {
  enum class Kind { user, assistant, progress, note, cost };
  Kind kind = Kind::note;
  std::string text{};
  std::uint32_t pictures = 0;  // user
  double usd = 0;              // cost
  std::uint32_t builds = 0;    // cost
  std::uint32_t images = 0;    // cost
  bool operator==(const StudioLine&) const = default;
};

// None, a picture (PNG bytes) or an error text.
using PanelReply = std::variant<std::monostate, std::vector<std::uint8_t>, std::string>;

struct StudioShared {
  std::mutex mutex;
  PanelReply panel_view_reply;
  std::vector<StudioLine> lines;
  std::optional<nlohmann::json> panel_view;
  double turn_cost = 0;
  bool busy = false;
};

// Asks the window for a repaint of its current viewport; any thread.
using Repaint = std::function<void()>;
// Answers one outside-agent request; called once, on any thread, never waits.
using Reply = std::function<void(commands::CmdResult)>;

// Records a studio usage feature while usage sharing is on (the client drops it otherwise).
void count_studio_feature(analytics::FeatureKind kind, analytics::Via via,
                          std::optional<analytics::TurnResult> result = std::nullopt,
                          std::optional<std::string_view> tool = std::nullopt);

}  // namespace studio
