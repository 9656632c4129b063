#pragma once
// The studio's worker thread bodies: a turn of the studio's own agent, and one tool call of
// an outside agent. Each owns what it is given, writes what the person sees into the shared
// record and clears busy when it ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/cloud/config.h"
#include "engine/cloud/stored.h"
#include "studio/shared.h"

namespace studio {

struct TurnJob {
  cloud::Config config;
  std::filesystem::path folder;
  std::string text;
  std::vector<std::vector<std::uint8_t>> pictures;
  cloud::Stored credentials;
  std::shared_ptr<StudioShared> shared;
  Repaint repaint;
};
void agent_turn_worker(TurnJob job);

struct ToolJob {
  Reply reply;
  std::filesystem::path folder;
  std::string tool;  // without "studio_"
  cloud::Stored credentials;
  nlohmann::json args;
  std::shared_ptr<StudioShared> shared;
  Repaint repaint;
};
void agent_tool_worker(ToolJob job);

// Starts a body on a detached thread; false (and nothing started) when the system refuses.
bool start_detached(std::function<void()> body);

}  // namespace studio
