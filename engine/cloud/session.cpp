/*
 * Signs a user in by e-mail and code, and sends requests on behalf of that account. Sign-in yields
 * a lasting refresh token, which the caller keeps; short-lived access tokens are got with it and
 * held in a cache shared by the whole process. Calls that need an account go through account_post,
 * which takes a token from the cache or the service and renews it once when it is refused. The
 * lock covers only the cache, never a request under way.
 */
#include "engine/cloud/session.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/cloud/cloud_call.h"
#include "engine/util/ascii.h"

namespace cloud {
namespace {

using Clock = std::chrono::steady_clock;

// Not held while a token is fetched, so a slow reply blocks no other thread; two threads that both
// find the token expired may each fetch one, and the later stays.
std::mutex cache_mutex;
// The access token and the moment it stops being used, on the steady clock so that setting the
// computer's time does not move it.
std::optional<std::pair<std::string, Clock::time_point>> cached_token;

constexpr auto k_auth_limit = std::chrono::seconds(20);

// 120 s before the service's own expiry; 58 minutes when it names none usable. Capped at a
// year so that a huge figure cannot overflow the clock.
void cache_token(const std::string& token, const nlohmann::json& reply) {
  auto keep = std::chrono::seconds(3480);
  if (auto it = reply.find("expires_in");
      it != reply.end() && (it->is_number_unsigned() || it->is_number_integer())) {
    if (it->is_number_unsigned() || it->get<int64_t>() >= 0) {
      const uint64_t secs =
          it->is_number_unsigned() ? it->get<uint64_t>() : static_cast<uint64_t>(it->get<int64_t>());
      constexpr uint64_t year = 366ull * 86400;
      // 3600 gives 3480 seconds. 90 gives 0, so the token is not reused from the cache. A huge
      // figure gives exactly a year, because the cap has the 120 added before they are taken off.
      // A negative or fractional figure never gets here and leaves the 58 minutes.
      keep = std::chrono::seconds(
          static_cast<int64_t>(std::min(secs, year + 120) - std::min<uint64_t>(secs, 120)));
    }
  }
  std::lock_guard lock(cache_mutex);
  cached_token = {token, Clock::now() + keep};
}

// None when the reply is not an object or the member is missing or not a string, so an unexpected
// reply becomes an error at the caller and not an exception.
std::optional<std::string> string_member(const nlohmann::json& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string trim(const std::string& s) { return std::string(util::trim_ascii(s)); }

}  // namespace

// Returns the session text that credits_verify needs together with the code.
Sent<std::string> credits_start(const std::string& email) {
  auto got = post_json("/auth/start", std::nullopt, {{"email", trim(email)}}, k_auth_limit);
  if (!got) return got.error();
  if (got->status != 200) return error_text(got->status, got->value);
  if (auto session = string_member(got->value, "session")) return *session;
  // A 200 without the expected member is treated like a failure of the server, hence 500.
  return error_text(500, got->value);
}

Sent<Stored> credits_verify(const std::string& email, const std::string& session, const std::string& code) {
  const std::string address = trim(email);
  auto got = post_json("/auth/verify", std::nullopt,
                       {{"code", trim(code)}, {"email", address}, {"session", session}}, k_auth_limit);
  if (!got) return got.error();
  if (got->status != 200) return error_text(got->status, got->value);
  auto refresh = string_member(got->value, "refresh_token");
  if (!refresh) return error_text(500, got->value);
  // The access token is optional here: without it the next refresh_session fetches one. The
  // refresh token is not, as nothing could be renewed later.
  if (auto access = string_member(got->value, "access_token")) cache_token(*access, got->value);
  return Stored(Credits{*refresh, util::ascii_lower(address)});
}

// `force` passes over a cached token that still looks valid; account_post uses it once the service
// has refused that token.
Sent<std::string> refresh_session(const std::string& refresh, bool force) {
  if (!force) {
    std::lock_guard lock(cache_mutex);
    if (cached_token && cached_token->second > Clock::now()) return cached_token->first;
  }
  auto got = post_json("/auth/refresh", std::nullopt, {{"refresh_token", refresh}}, k_auth_limit);
  if (!got) return got.error();
  if (got->status != 200)
    return SendError{"Your Tembrix sign-in has expired. Sign in again in Assistant settings.", 401, false};
  auto access = string_member(got->value, "access_token");
  if (!access) return error_text(500, got->value);
  cache_token(*access, got->value);
  return *access;
}

Sent<std::pair<nlohmann::json, std::optional<double>>> account_post(const Stored& credentials,
                                                                    const std::string& sign_in_text,
                                                                    const std::string& path,
                                                                    const nlohmann::json& body,
                                                                    std::chrono::seconds limit) {
  const auto* account = std::get_if<Credits>(&credentials);
  // Other kinds of credentials stop here with the caller's own text and status 0, before anything
  // is sent.
  if (account == nullptr) return SendError{sign_in_text, 0, false};
  auto token = refresh_session(account->refresh, false);
  if (!token) return token.error();
  auto got = post_json(path, *token, body, limit);
  if (!got) return got.error();
  // The service can refuse a token before its cached time is up. A new one is fetched and the same
  // body sent once more; a second 401 is not repeated but falls to the status check below.
  if (got->status == 401) {
    token = refresh_session(account->refresh, true);
    if (!token) return token.error();
    got = post_json(path, *token, body, limit);
    if (!got) return got.error();
  }
  if (got->status != 200) return error_text(got->status, got->value);
  return std::make_pair(std::move(got->value), got->charge);
}

// A reply that names no charge is reported as costing 0.
Sent<std::pair<nlohmann::json, double>> studio_post(const Stored& credentials, const std::string& path,
                                                    const nlohmann::json& body, std::chrono::seconds limit) {
  auto got = account_post(
      credentials,
      "Plugin Studio needs an Tembrix account. Sign in with Tembrix credits in Assistant settings.", path,
      body, limit);
  if (!got) return got.error();
  return std::make_pair(std::move(got->first), got->second.value_or(0.0));
}

// The charge is dropped here, so a caller that needs it has to use account_post.
Sent<nlohmann::json> mix1_step(const Stored& credentials, const nlohmann::json& body) {
  auto got = account_post(credentials, "Sign in to your Tembrix account first.", "/v1/mix1/step", body,
                          std::chrono::seconds(200));
  if (!got) return got.error();
  return std::move(got->first);
}

// An account is optional: with none, or when no token can be had, the rating is sent without one
// and the refresh error is not reported.
Sent<Done> rate_post(const std::optional<Stored>& credentials, const nlohmann::json& body) {
  std::optional<std::string> token;
  if (const auto* account = credentials ? std::get_if<Credits>(&*credentials) : nullptr) {
    if (auto got = refresh_session(account->refresh, false)) token = *got;
  }
  auto got = post_json("/v1/rate", token, body, k_auth_limit);
  if (!got) return got.error();
  if (got->status != 200) return error_text(got->status, got->value);
  return Done{};
}

}  // namespace cloud
