/*
 * Reads the assistant's stored settings, builds the state the program starts with and writes it
 * back. load_settings takes the "assistant" section through read_stored_settings and gives it to
 * start_up, which settles the connection, the advanced switch and the mode. Members of the wrong
 * type keep their defaults, so a damaged section still gives a result. save_settings writes only
 * when keychain_in_use is set, which start_up takes from keychain_allowed when no profile is
 * given.
 */
#include "engine/assistant/settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/util/utf8.h"

namespace assistant {

namespace {

// The configuration's keys in their stored order: the array form is read by position.
constexpr std::array<const char*, 8> k_config_keys = {
    "region", "mode", "model", "effort", "max_tokens", "monthly_cap_usd", "per_request_cap_usd", "max_steps"};

std::optional<cloud::Config> config_from(const nlohmann::json& value) {
  if (value.is_object()) return cloud::parse_config(value.dump());
  // The array form may be shorter than the key list but not longer, as the index would run past
  // it: ["a", "b"] becomes {"region": "a", "mode": "b"}.
  if (!value.is_array() || value.size() > k_config_keys.size()) return std::nullopt;
  nlohmann::json by_key = nlohmann::json::object();
  for (std::size_t i = 0; i < value.size(); ++i) by_key[k_config_keys[i]] = value[i];
  return cloud::parse_config(by_key.dump());
}

// A decimal unsigned 32-bit count: an optional "+", then digits only.
std::optional<std::uint32_t> count_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first foreign character without an error, so the end is checked too:
  // "12x" is refused, and "4294967296" fails as out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A decimal number, with one optional sign ("+0.5" as well as "-1" and "0.5").
std::optional<double> number_text(std::string_view text) {
  // from_chars takes a minus but no plus, so the plus is removed here; in "+-1" it stays and makes
  // the parse fail.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  // "nan" or "inf" would read as a limit that never stops a request.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

void apply_profile_environment(cloud::Config& config) {
  if (auto mode = util::env_text("TEMBRIX_ASSISTANT_MODE")) config.mode = *mode;
  if (auto cap = util::env_text("TEMBRIX_ASSISTANT_CAP"))
    if (auto x = number_text(*cap)) {
      // A cap from the environment replaces both limits; text that isn't a number leaves both as
      // stored.
      config.per_request_cap_usd = *x;
      config.monthly_cap_usd.reset();
    }
  if (auto steps = util::env_text("TEMBRIX_ASSISTANT_STEPS"))
    if (auto n = count_text(*steps)) config.max_steps = *n;
}

nlohmann::json cap_json(const std::optional<double>& cap) {
  // JSON has no infinity or NaN, so such a cap is written as null, like a missing one.
  return cap && std::isfinite(*cap) ? nlohmann::json(*cap) : nlohmann::json(nullptr);
}

}  // namespace

StoredSettings read_stored_settings(const library::Settings& settings) {
  StoredSettings out;
  // Read before the section is looked up, so it is kept even when "assistant" is missing.
  if (auto talk = settings.extra.find("talk"); talk != settings.extra.end()) out.talk = talk->second;
  const auto it = settings.extra.find("assistant");
  if (it == settings.extra.end() || !it->second.is_object()) return out;
  const nlohmann::json& a = it->second;
  if (auto config = a.find("config"); config != a.end())
    if (auto read = config_from(*config)) out.config = *read;
  if (auto models = a.find("available_models"); models != a.end() && models->is_array()) {
    // Set before the loop, so that an empty array gives an empty list, which differs from no list
    // at all.
    out.available_models.emplace();
    for (const nlohmann::json& m : *models)
      if (m.is_string()) out.available_models->push_back(m.get<std::string>());
  }
  if (auto custom = a.find("custom_model"); custom != a.end() && custom->is_string())
    out.custom_model = custom->get<std::string>();
  if (auto help = a.find("api_key_help_url"); help != a.end() && help->is_string() && !help->empty())
    out.api_key_help_url = help->get<std::string>();
  if (auto advanced = a.find("advanced"); advanced != a.end() && advanced->is_boolean())
    out.advanced = advanced->get<bool>();
  return out;
}

StoredSettings read_stored_settings_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const util::Result<library::Settings> read = library::read_settings(text);
  return read ? read_stored_settings(*read) : StoredSettings{};
}

Startup start_up(StoredSettings stored, bool keychain_allowed, const std::optional<std::string>& profile,
                 const std::function<std::optional<cloud::Stored>()>& load_auth) {
  Startup out;
  out.settings = std::move(stored);
  // A profile brings its own connection and leaves load_auth uncalled.
  if (profile) {
    apply_profile_environment(out.settings.config);
    out.connection = cloud::Profile{*profile};
    out.advanced = true;
  } else {
    out.keychain_in_use = keychain_allowed;
    if (keychain_allowed) out.connection = load_auth();
    const bool own = out.connection && !std::holds_alternative<cloud::Credits>(*out.connection);
    // A stored true or false decides; when nothing is stored, credentials other than Credits turn
    // it on. With it off the mode becomes "mix1", whatever was stored.
    if (out.settings.advanced == true) {
      out.advanced = true;
    } else if (own && !out.settings.advanced) {
      out.advanced = true;
    } else {
      out.advanced = false;
      out.settings.config.mode = "mix1";
    }
  }
  for (const cloud::AwsProfile& p : cloud::read_aws_credentials()) out.profile_names.push_back(p.name);
  if (!out.profile_names.empty()) out.form_profile = out.profile_names.front();
  return out;
}

Startup load_settings(library::Host& host, bool keychain_allowed, const std::optional<std::string>& profile) {
  return start_up(read_stored_settings(library::settings(host)), keychain_allowed, profile);
}

void save_settings(library::Host& host, const Startup& state) {
  if (!state.keychain_in_use) return;
  const StoredSettings& s = state.settings;
  // The configuration is a typed record: its keys in their declared order.
  nlohmann::ordered_json config = cloud::config_json(s.config);
  config["monthly_cap_usd"] = cap_json(s.config.monthly_cap_usd);
  config["per_request_cap_usd"] = cap_json(s.config.per_request_cap_usd);
  // A plain json object sorts its keys, and the null holds the place of "config" for the record
  // set below. The advanced value in effect is saved, so a choice that was unset is fixed from
  // then on.
  nlohmann::json members = {{"config", nullptr},
                            {"available_models", s.available_models ? nlohmann::json(*s.available_models)
                                                                    : nlohmann::json(nullptr)},
                            {"custom_model", s.custom_model},
                            {"advanced", state.advanced}};
  // Written only when set in the file, which keeps it there.
  if (s.api_key_help_url != k_api_key_help_url) members["api_key_help_url"] = s.api_key_help_url;
  // The section's own members in ascending order, the record in its place among them.
  nlohmann::ordered_json assistant = members;
  assistant["config"] = std::move(config);
  // A failed write leaves the old file; the next change writes the whole record again.
  (void)library::change_settings(host, [&](library::Settings& record) {
    // The section is replaced whole: a member not gathered above is lost on saving, so a new one
    // has to be added there.
    record.extra["assistant"] = assistant;
    // A null talk value leaves the stored one in place.
    if (!s.talk.is_null()) record.extra["talk"] = s.talk;
  });
}

}  // namespace assistant
