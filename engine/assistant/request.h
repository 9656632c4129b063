#pragma once
// The start of a request: the models it asks (the user's mode, or a custom model id) with the
// ones to fall back on, and the user turn with the project text put into the conversation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assistant/settings.h"
#include "engine/cloud/config.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/stored.h"

namespace assistant {

struct ChatState;

struct RequestConfig {
  cloud::Config config;  // model and effort are the chosen ones
  std::vector<cloud::OwnedChoice> fallbacks;
  std::string mode_label;  // "Custom" for a custom model id
};

RequestConfig request_config(const cloud::Config& stored, std::string_view custom_model,
                             const std::optional<std::vector<std::string>>& available,
                             std::string_view words);

// The price of a mode that names models: the price of its first model the key can use, first
// letter capitalised ("Under a cent a request"); empty for a mode without models.
std::string mode_price(std::string_view key, const std::optional<std::vector<std::string>>& available);
// The note of a mode row: its description, and for a mode that names models the price of its
// first model the key can use ("Edits, fixes and simple moves. Under a cent a request.").
std::string mode_note(std::string_view key, const std::optional<std::vector<std::string>>& available);

// What Plugin Studio requests run with: the credentials and the configuration with the first
// model of the "best" mode, 32000 tokens and 60 steps. None without credentials.
struct StudioRequestConfig {
  cloud::Stored credentials;
  cloud::Config config;
};
std::optional<StudioRequestConfig> studio_request_config(const Startup& assistant);

// Appends the user turn (the project text in its context block, then the trimmed words), sets
// the busy flag and the mode label, and clears the last turn's end. Returns the turn's text.
std::string begin_request(ChatState& state, const std::string& snapshot, std::string_view words,
                          const std::string& mode_label);

}  // namespace assistant
