#pragma once
// The account: sign-in by an e-mailed code, the process-wide cache of the short-lived access
// token and its renewal from the refresh token, and the posts that act for the account
// (renewed once and retried after a 401). Worker threads only: every call blocks.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

#include "engine/cloud/send_error.h"
#include "engine/cloud/stored.h"

namespace cloud {

// The sign-in session to send back with the code.
Sent<std::string> credits_start(const std::string& email);
// On success the token cache holds the new access token.
Sent<Stored> credits_verify(const std::string& email, const std::string& session, const std::string& code);
// A valid access token: the cached one unless `force` or expired, else a renewed one.
Sent<std::string> refresh_session(const std::string& refresh, bool force);

// The account request rule: a token, the post, and once more after a 401 with a renewed one.
// Status 200 gives the reply and its charge; other statuses their refusal text.
Sent<std::pair<nlohmann::json, std::optional<double>>> account_post(const Stored& credentials,
                                                                    const std::string& sign_in_text,
                                                                    const std::string& path,
                                                                    const nlohmann::json& body,
                                                                    std::chrono::seconds limit);

// Plugin Studio's art, builds and submissions: the reply and its charge (0 without one).
Sent<std::pair<nlohmann::json, double>> studio_post(const Stored& credentials, const std::string& path,
                                                    const nlohmann::json& body, std::chrono::seconds limit);
Sent<nlohmann::json> mix1_step(const Stored& credentials, const nlohmann::json& body);
// Goes without a token when there is no account or its renewal fails; never retried.
Sent<Done> rate_post(const std::optional<Stored>& credentials, const nlohmann::json& body);

}  // namespace cloud
