#pragma once
// What the application gives a studio turn and its tools: everything slow or visual (the
// cloud builder, generated pictures, the panel picture) and the lines the person sees.
// Called on the studio worker's thread; every operation blocks until it has an answer.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace studio {

class Host {
 public:
  virtual ~Host() = default;
  // The builder's reply to the source and knob settings, or why it could not be reached.
  virtual util::Result<nlohmann::json> build(const std::string& source, const nlohmann::json& settings) = 0;
  // PNG bytes of one generated picture; `from` is a picture of the plugin's assets.
  virtual util::Result<std::vector<std::uint8_t>> make_art(
      const std::string& kind, const std::string& description, const std::optional<std::string>& size,
      const std::optional<std::filesystem::path>& from) = 0;
  // A picture of the plugin's panel as the person sees it, with the knobs set.
  virtual util::Result<std::vector<std::uint8_t>> view_panel(const std::filesystem::path& folder,
                                                             const nlohmann::json& settings) = 0;
  // One text of the agent for the person.
  virtual void say(const std::string& text) = 0;
  // One progress line.
  virtual void status(const std::string& text) = 0;
};

}  // namespace studio
