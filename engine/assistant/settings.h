#pragma once
// The assistant's keys of settings.json ("assistant" and "talk") and the record it starts
// from: the model configuration, the connection, the advanced switch and the own-key form's
// profile names. The file is read and written through the library's settings record, so the
// other owners' keys survive and every write is the one atomic, pretty writer's.

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cloud/config.h"
#include "engine/cloud/stored.h"

namespace library {
class Host;
struct Settings;
}  // namespace library

namespace assistant {

// The cloud provider's page on creating a Bedrock API key.
inline constexpr std::string_view k_api_key_help_url =
    "https://docs.aws.amazon.com/bedrock/latest/userguide/api-keys.html";

// The "assistant" object and the root "talk" value as read.
struct StoredSettings {
  tembrix_assistant::Config config;                          // defaults when the record failed
  std::optional<std::vector<std::string>> available_models;  // none until a model check ran
  std::string custom_model;
  std::optional<bool> advanced;  // none when the file holds no boolean
  nlohmann::json talk;           // null when absent; handed to the voice settings as it stands
  // Where "How to create a Bedrock API key" leads; "api_key_help_url" in the file overrides it.
  std::string api_key_help_url = std::string(k_api_key_help_url);
};

// What start-up builds from the stored settings, the profile and the stored credentials.
struct Startup {
  StoredSettings settings;
  std::optional<tembrix_assistant::Stored> connection;
  bool advanced = false;
  // False with an assistant profile or when the secret store was not allowed (screenshot
  // runs): then nothing is ever written back.
  bool keychain_in_use = false;
  std::vector<std::string> profile_names;  // AWS profiles with access keys, in file order
  std::string form_profile;                // the first of them, or ""
};

// Never fails: a missing key, a value of the wrong type or a failed configuration record
// gives the defaults.
StoredSettings read_stored_settings(const library::Settings& settings);
// The same from a settings file read here (a scripted run, whose library works on a
// throw-away file, reads the user's own); a missing or unreadable file gives the defaults.
// Reads only.
StoredSettings read_stored_settings_file(const std::filesystem::path& file);

// The start-up record. With a profile, TEMBRIX_ASSISTANT_MODE, TEMBRIX_ASSISTANT_CAP and
// TEMBRIX_ASSISTANT_STEPS apply and the connection is that AWS profile; without one they are
// ignored and the connection is what `load_auth` finds (when the secret store is allowed).
// Reads the environment and the AWS credentials file; main thread.
Startup start_up(StoredSettings stored, bool keychain_allowed, const std::optional<std::string>& profile,
                 const std::function<std::optional<tembrix_assistant::Stored>()>& load_auth =
                     tembrix_assistant::load_auth);
// Reads the library's settings record of `host` (the file in use) and builds the record.
Startup load_settings(library::Host& host, bool keychain_allowed, const std::optional<std::string>& profile);

// Replaces the "assistant" object whole and sets "talk"; every other key stays. Does nothing
// when the secret store is not in use; a failed write is passed over, the file keeps its old
// text. Takes the library lock.
void save_settings(library::Host& host, const Startup& state);

}  // namespace assistant
