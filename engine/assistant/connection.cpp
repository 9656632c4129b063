/*
 * Keeps slow cloud calls away from the caller: checks and sign-in steps run on detached threads
 * that leave their outcome in the shared `ChatState` under its mutex, then call the repaint hook.
 * Each starter sets a running flag that its worker clears, and refuses while it is set. Account
 * sign-in takes three calls in order: `spawn_sign_in_start` yields a session,
 * `spawn_sign_in_verify` trades it and the typed code for an account, and `finish_account_sign_in`
 * puts that account into `Startup`, which the workers never touch.
 */
#include "engine/assistant/connection.h"

#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "engine/assistant/conversation.h"
#include "engine/assistant/request.h"
#include "engine/cloud/model_request.h"
#include "engine/cloud/prices.h"
#include "engine/cloud/session.h"
#include "engine/usage/usage_state.h"
#include "engine/util/ascii.h"

namespace assistant {

namespace {

std::string trimmed(const std::string& text) { return std::string(util::trim_ascii(text)); }

void call_repaint(const Repaint& repaint) {
  if (repaint) repaint();
}

// Worker of `spawn_sign_in_start`: asks the cloud to e-mail a code to the address.
void request_sign_in_code(const std::string& address, const std::shared_ptr<ChatState>& state,
                          const Repaint& repaint) {
  // The cloud call runs before the lock is taken, so readers of the state are not held up by a
  // slow answer.
  auto session = cloud::credits_start(address);
  if (session) usage::track_usage_event(analytics::FeatureKind::SignInStarted);
  {
    std::lock_guard lock(state->mutex);
    state->sign_in_running = false;
    state->sign_in_ok = session.ok();
    if (session) {
      state->sign_in_session = *session;
      state->sign_in_message = "We emailed a code to " + address + ".";
    } else {
      state->sign_in_message = session.error().message;
    }
  }
  call_repaint(repaint);
}

// Worker of `spawn_sign_in_verify`: checks the typed code against the session.
void verify_sign_in_code(const std::string& address, const std::string& session, const std::string& typed,
                         const std::shared_ptr<ChatState>& state, const Repaint& repaint) {
  auto stored = cloud::credits_verify(address, session, typed);
  if (stored && std::holds_alternative<cloud::Credits>(*stored))
    usage::track_usage_event(analytics::FeatureKind::SignInDone);
  {
    std::lock_guard lock(state->mutex);
    state->sign_in_running = false;
    // Any other kind of credentials counts as a failure, since only an account is wanted here. The
    // account waits in `signed_in` for `finish_account_sign_in`. A failed try keeps the session,
    // so another code can be typed without a new e-mail.
    if (stored && std::holds_alternative<cloud::Credits>(*stored)) {
      state->signed_in = std::get<cloud::Credits>(*stored);
      state->sign_in_session.reset();
    } else {
      state->sign_in_ok = false;
      state->sign_in_message = stored ? "The sign-in did not give an account." : stored.error().message;
    }
  }
  call_repaint(repaint);
}

}  // namespace

// Checks only that the required fields of the chosen kind are filled, not that they work. An
// access key without a session token is complete, and the token is then left unset rather than
// empty.
std::optional<cloud::Stored> credentials_from_form(const OwnKeyForm& form) {
  switch (form.kind) {
    case OwnKeyForm::api_key_kind: {
      std::string key = trimmed(form.api_key);
      if (key.empty()) return std::nullopt;
      return cloud::ApiKey{std::move(key)};
    }
    case OwnKeyForm::access_key_kind: {
      std::string id = trimmed(form.access_key_id);
      std::string secret = trimmed(form.secret_access_key);
      if (id.empty() || secret.empty()) return std::nullopt;
      std::string token = trimmed(form.session_token);
      return cloud::Keys{std::move(id), std::move(secret),
                         token.empty() ? std::nullopt : std::optional<std::string>(std::move(token))};
    }
    case OwnKeyForm::profile_kind:
      if (form.profile.empty()) return std::nullopt;
      return cloud::Profile{form.profile};
    default:
      return std::nullopt;
  }
}

bool own_credentials(const cloud::Stored& stored) { return !std::holds_alternative<cloud::Credits>(stored); }

std::optional<cloud::Stored> signed_in_account(const Startup& assistant) {
  if (!assistant.connection || own_credentials(*assistant.connection)) return std::nullopt;
  return assistant.connection;
}

// Tries each row of the price table with its own connection test, one after another. A test that
// fails for any reason leaves its model out, so without a network the list ends up empty, which is
// not the same as the reset list left by a change of credentials.
void model_check_thread(const cloud::Stored& credentials, const cloud::Config& config, ChatState& state) {
  std::vector<std::string> available;
  for (const cloud::ModelPrice& row : cloud::PRICES) {
    cloud::Config probe = config;
    probe.model = std::string(row.id);
    if (cloud::test_connection(credentials, probe)) available.emplace_back(row.id);
  }
  const double month = cloud::spent_this_month_usd();
  std::lock_guard lock(state.mutex);
  state.available_models = std::move(available);
  state.model_check_running = false;
  state.month_spent_usd = month;
}

// Accounts are refused, as their list comes from the price table in `finish_account_sign_in`.
// False means that no thread was started and `repaint` will not be called.
bool start_model_check(const std::optional<cloud::Stored>& credentials, const cloud::Config& config,
                       std::shared_ptr<ChatState> state, Repaint repaint) {
  if (!credentials || !own_credentials(*credentials)) return false;
  {
    std::lock_guard lock(state->mutex);
    // Test and set share one lock, so two quick calls cannot both start a worker.
    if (state->model_check_running) return false;
    state->model_check_running = true;
  }
  // The detached thread owns copies of the credentials and settings and a share of the state, so
  // the caller may drop its own at once.
  std::thread([credentials = *credentials, config, state = std::move(state), repaint = std::move(repaint)] {
    model_check_thread(credentials, config, *state);
    call_repaint(repaint);
  }).detach();
  return true;
}

void connection_check_thread(const cloud::Stored& credentials, const cloud::Config& config,
                             ChatState& state) {
  auto answer = cloud::test_connection(credentials, config);
  const double month = cloud::spent_this_month_usd();
  std::lock_guard lock(state.mutex);
  state.connection_check_running = false;
  state.connection_ok = answer.ok();
  state.connection_message = answer ? *answer : answer.error().message;
  state.month_spent_usd = month;
}

bool refresh_connection_status(const std::optional<cloud::Stored>& credentials, const cloud::Config& config,
                               std::shared_ptr<ChatState> state, Repaint repaint) {
  if (!credentials || !own_credentials(*credentials)) return false;
  {
    std::lock_guard lock(state->mutex);
    if (state->connection_check_running) return false;
    state->connection_check_running = true;
    // Clears the last answer so that it is not taken for the result of the new check.
    state->connection_message.reset();
  }
  std::thread([credentials = *credentials, config, state = std::move(state), repaint = std::move(repaint)] {
    connection_check_thread(credentials, config, *state);
    call_repaint(repaint);
  }).detach();
  return true;
}

bool spawn_sign_in_start(const std::string& email, std::shared_ptr<ChatState> state, Repaint repaint) {
  std::string address = trimmed(email);
  {
    std::lock_guard lock(state->mutex);
    if (state->sign_in_running) return false;
    state->sign_in_running = true;
    state->sign_in_message.reset();
  }
  std::thread(request_sign_in_code, std::move(address), std::move(state), std::move(repaint)).detach();
  return true;
}

bool spawn_sign_in_verify(const std::string& email, const std::string& code, std::shared_ptr<ChatState> state,
                          Repaint repaint) {
  std::string address = trimmed(email);
  std::string typed = trimmed(code);
  std::string session;
  {
    std::lock_guard lock(state->mutex);
    // Both sign-in steps share one running flag, so a code cannot be checked while a new one is
    // being requested. The session is copied under the lock because the worker runs after its
    // release.
    if (!state->sign_in_session || state->sign_in_running) return false;
    state->sign_in_running = true;
    state->sign_in_message.reset();
    session = *state->sign_in_session;
  }
  std::thread(verify_sign_in_code, std::move(address), std::move(session), std::move(typed), std::move(state),
              std::move(repaint))
      .detach();
  return true;
}

bool save_connection(Startup& assistant, OwnKeyForm& form, ChatState& state, const SaveAuth& save) {
  std::optional<cloud::Stored> credentials = credentials_from_form(form);
  if (!credentials) return false;
  // The store is written first: if that fails, the form and the old connection stay as they were
  // for another try. Without a keychain the credentials are kept in `assistant` only.
  if (assistant.keychain_in_use) {
    if (util::Status stored = save(*credentials); !stored) {
      std::lock_guard lock(state.mutex);
      state.connection_message = stored.error();
      state.connection_ok = false;
      return false;
    }
  }
  form.api_key.clear();
  form.access_key_id.clear();
  form.secret_access_key.clear();
  form.session_token.clear();
  assistant.connection = std::move(credentials);
  // The list belongs to the old credentials, so both copies of it, in the settings and in the
  // shared state, are reset.
  assistant.settings.available_models.reset();
  std::lock_guard lock(state.mutex);
  state.available_models.reset();
  return true;
}

bool finish_account_sign_in(Startup& assistant, std::string& code, ChatState& state, const SaveAuth& save) {
  std::optional<cloud::Credits> account;
  {
    std::lock_guard lock(state.mutex);
    // Taking the account empties the slot, so a later call cannot store it twice and returns false
    // until another sign-in succeeds.
    account = std::exchange(state.signed_in, std::nullopt);
  }
  if (!account) return false;
  if (assistant.keychain_in_use) {
    if (util::Status stored = save(*account); !stored) {
      std::lock_guard lock(state.mutex);
      state.sign_in_message = stored.error();
      state.sign_in_ok = false;
      return false;
    }
  }
  code.clear();
  assistant.connection = std::move(*account);
  // Accounts are not probed, so the list is built here from the ids that start with "global.". The
  // settings get a copy first, because the state then takes the list by move.
  std::vector<std::string> relay;
  for (const cloud::ModelPrice& row : cloud::PRICES)
    if (row.id.starts_with("global.")) relay.emplace_back(row.id);
  assistant.settings.available_models = relay;
  std::lock_guard lock(state.mutex);
  state.available_models = std::move(relay);
  return true;
}

// Brings the typed region into one form in place, " EU-West-1 " becoming "eu-west-1", and drops
// the model lists, which may not hold for the new region.
void apply_region(Startup& assistant, ChatState& state) {
  std::string& region = assistant.settings.config.region;
  region = util::ascii_lower(util::trim_ascii(region));
  assistant.settings.available_models.reset();
  std::lock_guard lock(state.mutex);
  state.available_models.reset();
}

void sign_out(Startup& assistant, ChatState& state, const ForgetAuth& forget) {
  // A failed removal does not stop the sign-out: the connection is dropped from memory in any
  // case, and the store's error goes into the connection message.
  const util::Status removed = assistant.keychain_in_use ? forget() : util::Status{};
  assistant.connection.reset();
  assistant.settings.available_models.reset();
  std::lock_guard lock(state.mutex);
  state.sign_in_session.reset();
  state.sign_in_message.reset();
  state.sign_in_ok = false;
  state.available_models.reset();
  state.connection_ok = removed.ok();
  state.connection_message = removed ? std::string("Credentials removed from this computer's secret store.")
                                     : "Could not remove the secret store entry: " + removed.error();
}

}  // namespace assistant
