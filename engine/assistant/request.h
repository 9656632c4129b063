#pragma once
// The start of a request: the models it asks (the user's mode, or a custom model id) with the
// ones to fall back on, and the user turn with the project text put into the conversation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assistant/settings.h"
#include "engine/cloud/config.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/stored.h"

namespace engine {
class Engine;
}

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

// Which way a request goes: the ordinary conversation without or with the VELA overrides
// (effort "medium", no fallbacks, label "VELA 1", the configuration's `vela` flag), the VELA
// route's own thread, or, for the user's own key where VELA is asked, only the notice below.
enum class Route : std::uint8_t { conversation, conversation_vela, vela, own_key_notice };

// With `advanced` on, a mode other than "mix1" or a custom model keeps the ordinary
// conversation and leaves `vela` as it is. Otherwise `vela` takes the route test's answer
// (`cloud::vela_route`; no opinion keeps the last one): yes goes to the VELA route, no to the
// conversation with the overrides; both need the Tembrix account, the user's own key gets the
// notice.
Route choose_route(bool advanced, std::string_view mode, std::string_view custom_model, bool own_access,
                   std::string_view words, bool& vela);

inline constexpr std::string_view k_vela_own_key_notice =
    "VELA 1 runs on an Tembrix account. Sign out of your own key under Assistant settings \u25b8 "
    "Advanced, then sign in with your email.";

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

// Starts a request in the chat state: busy, the mode label, the status ("Listening" on the
// mixing engineer's route, else "Thinking"), the undo mark (the engine's undo depth now), and
// the last request's cost, model calls and change count cleared. On the ordinary route the
// user turn (the project text in its context block, then the trimmed words) becomes a text
// block of the history: appended to a user message that stands last, else in a user message
// of its own. Returns the turn's text.
std::string begin_request(ChatState& state, const std::string& snapshot, std::string_view words,
                          const std::string& mode_label, bool vela = false,
                          std::optional<std::uint64_t> undo_depth = std::nullopt);
// The undo depth a running request's changes count from: the mark its start set, else the
// engine's depth now.
std::uint64_t request_mark(ChatState& state, const engine::Engine& engine);

}  // namespace assistant
