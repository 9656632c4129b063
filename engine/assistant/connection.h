#pragma once
// How the assistant gets connected and stays informed: the own-key form turned into
// credentials, the account sign-in by e-mailed code, and the two background checks (does the
// connection answer, which models can the key use). Every check and sign-in step runs on a
// detached worker; each touches the shared chat state only under its mutex, and a running
// flag there keeps at most one of each kind in flight (a second start is dropped). The
// outcome is a message with an ok flag for the panel; nothing is raised to the caller.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/assistant/settings.h"
#include "engine/cloud/config.h"
#include "engine/cloud/stored.h"
#include "engine/util/result.h"

namespace assistant {

struct ChatState;

// The own-key form as typed. Secrets are cleared once stored.
struct OwnKeyForm {
  enum Kind : int { none = 0, api_key_kind = 1, access_key_kind = 2, profile_kind = 3 };
  int kind = none;
  std::string api_key{};
  std::string access_key_id{};
  std::string secret_access_key{};
  std::string session_token{};
  std::string profile{};  // kept as typed, spaces and all
};

// None while the chosen kind's fields are incomplete.
std::optional<cloud::Stored> credentials_from_form(const OwnKeyForm& form);
// A Bedrock key, access keys or a profile (the model check and the connection check run only
// for these; the account's models are the relay's).
bool own_credentials(const cloud::Stored& stored);
// A copy of the connection while it is the product account's sign-in; none otherwise.
std::optional<cloud::Stored> signed_in_account(const Startup& assistant);

using Repaint = std::function<void()>;
using SaveAuth = std::function<util::Status(const cloud::Stored&)>;
using ForgetAuth = std::function<util::Status()>;

// Probes every model of the price table in order and stores the ids that answered (an empty
// list when none did), clears the running flag and refreshes this month's spend. Blocking.
void model_check_thread(const cloud::Stored& credentials, const cloud::Config& config, ChatState& state);
// Starts `model_check_thread` on a worker for own credentials unless one runs; true when started.
bool start_model_check(const std::optional<cloud::Stored>& credentials, const cloud::Config& config,
                       std::shared_ptr<ChatState> state, Repaint repaint);

// Sends the connection check and stores its outcome as the connection message. Blocking.
void connection_check_thread(const cloud::Stored& credentials, const cloud::Config& config, ChatState& state);
// The same on a worker for own credentials unless one runs; true when started.
bool refresh_connection_status(const std::optional<cloud::Stored>& credentials, const cloud::Config& config,
                               std::shared_ptr<ChatState> state, Repaint repaint);

// Asks the cloud to e-mail a code to the trimmed address; true when a request went out.
bool spawn_sign_in_start(const std::string& email, std::shared_ptr<ChatState> state, Repaint repaint);
// Checks the code against the session of the last start; nothing without a session.
bool spawn_sign_in_verify(const std::string& email, const std::string& code, std::shared_ptr<ChatState> state,
                          Repaint repaint);

// Stores the form's credentials as the connection (in the secret store when in use), clears
// the typed secrets and forgets the available models. False, with the connection message
// set to the error and nothing else changed, when the store refuses; false too when the form
// is incomplete. The caller then saves the settings and starts both checks.
bool save_connection(Startup& assistant, OwnKeyForm& form, ChatState& state,
                     const SaveAuth& save = cloud::save_auth);
// Takes the credentials a finished sign-in left waiting and makes them the connection, with
// the relay's models as the available ones; false when none waited or the store refused
// (then the sign-in message says why). The caller then saves the settings.
bool finish_account_sign_in(Startup& assistant, std::string& code, ChatState& state,
                            const SaveAuth& save = cloud::save_auth);
// Makes the typed region the configuration's, trimmed and lower-cased ("US-West-2 " becomes
// "us-west-2"), and forgets the models the last check found, in the settings and in the shared
// state alike, so neither a request nor the next frame uses the old region's list. The caller
// then saves the settings and starts the model check.
void apply_region(Startup& assistant, ChatState& state);
// Forgets the connection, whichever kind it is: removes the stored entry (when the secret
// store is in use), clears the sign-in session and message, the connection figures and the
// available models, and leaves the outcome as the connection message. The account is forgot
// even when the store refuses, so a locked store never keeps the user signed in. The caller
// then saves the settings.
void sign_out(Startup& assistant, ChatState& state, const ForgetAuth& forget = cloud::forget_auth);

}  // namespace assistant
