/*
 * Sends one model request and accounts for its cost. send() checks the monthly cap, builds the
 * body, and hands it to relay() for account credits or to bedrock() for the user's own
 * credentials. Each route reshapes the body for its endpoint, blocks until the reply is there, and
 * records the spend on success, except for vela requests, which are neither capped nor recorded.
 * Failures come back as a SendError whose model_unavailable flag tells that the model, and not the
 * request, was the trouble.
 */
#include "engine/cloud/model_request.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/cloud/cloud_call.h"
#include "engine/cloud/prices.h"
#include "engine/cloud/session.h"
#include "engine/cloud/sigv4.h"
#include "engine/net/fetch.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"

namespace cloud {
namespace {

// Built once on first use and then only copied, so threads can share it.
const nlohmann::json& ephemeral() {
  static const nlohmann::json marker = {{"type", "ephemeral"}};
  return marker;
}

std::string trim_space(const std::string& s) { return std::string(util::trim_ascii(s)); }

// First found of "/error/message", "message", "Message"; its text only when it is a string.
std::string detail_of(const nlohmann::json& reply) {
  if (!reply.is_object()) return "no details";
  const nlohmann::json* found = nullptr;
  if (auto e = reply.find("error"); e != reply.end() && e->is_object() && e->contains("message"))
    found = &(*e)["message"];
  else if (auto m = reply.find("message"); m != reply.end())
    found = &*m;
  else if (auto m2 = reply.find("Message"); m2 != reply.end())
    found = &*m2;
  // The first member found decides, even when it is not a string:
  // {"error":{"message":5},"message":"x"} gives "no details".
  return found != nullptr && found->is_string() ? found->get<std::string>() : "no details";
}

SendError bedrock_error(uint16_t status, const nlohmann::json& reply, const std::string& region) {
  const std::string detail = detail_of(reply);
  SendError e{"", status, false};
  switch (status) {
    case 400: {
      e.message = "Bedrock did not accept the request: " + detail;
      // A 400 has many causes, so the text decides whether the model is to blame: it needs one of
      // the refusal words and "model" as well. "The provided model identifier is invalid" sets the
      // flag; "temperature is invalid" does not. Lower case makes the match ignore capitals.
      const std::string low = util::ascii_lower(detail);
      bool refused = false;
      for (const char* word : {"isn't supported", "not supported", "does not exist", "on-demand", "invalid"})
        refused = refused || low.find(word) != std::string::npos;
      e.model_unavailable = refused && low.find("model") != std::string::npos;
      break;
    }
    case 401:
    case 403:
      e.message = fmt::format(
          "Amazon Bedrock rejected these credentials in {} ({}). Check the key, the region, and that the "
          "account has "
          "model access.",
          region, detail);
      break;
    case 404:
      e.message = fmt::format(
          "This account can't use the assistant's models in {} yet ({}). Turn on model access in the Amazon "
          "Bedrock "
          "console, or try another region in Assistant settings.",
          region, detail);
      e.model_unavailable = true;
      break;
    case 429:
      e.message = "Amazon Bedrock is rate-limiting this account. Wait a moment and try again.";
      break;
    default:
      e.message = fmt::format("Amazon Bedrock returned an error ({}): {}", status, detail);
  }
  return e;
}

// The common form of typed-in keys and keys from a profile, so that signing has one path. The
// token is there only for credentials that come with one.
struct AwsKeys {
  std::string id, secret;
  std::optional<std::string> token;
};

Sent<ModelReply> relay(const Credits& account, const Config& config, nlohmann::json body) {
  // The relay takes the model beside the body, not in it.
  body.erase("model");
  const nlohmann::json request = {{"body", std::move(body)}, {"model", config.model}};
  const std::string path = config.vela ? "/v1/vela/invoke" : "/v1/invoke";
  const auto limit = std::chrono::seconds(600);
  auto token = refresh_session(account.refresh, false);
  if (!token) return token.error();
  auto got = post_json(path, *token, request, limit);
  if (!got) return got.error();
  // A 401 gets one more try, with a session token asked for with the second argument true. A
  // second 401 falls through to error_text() below, so this cannot loop. Each try has the full 600
  // seconds.
  if (got->status == 401) {
    token = refresh_session(account.refresh, true);
    if (!token) return token.error();
    got = post_json(path, *token, request, limit);
    if (!got) return got.error();
  }
  if (got->status != 200) return error_text(got->status, got->value);
  // Returned before record_spend(), which matches send() leaving vela requests out of the cap.
  if (config.vela) return ModelReply{std::move(got->value), 0};
  // The charge reported by the service wins, even when it is 0; the price table is used only when
  // the header is missing or unreadable.
  const double cost = got->charge ? *got->charge : relay_cost_usd(config.model, got->value);
  record_spend(cost);
  return ModelReply{std::move(got->value), cost};
}

Sent<ModelReply> bedrock(const Stored& credentials, const Config& config, nlohmann::json body) {
  // The two endpoints want different shapes. The runtime takes the model from the path, as in
  // "/model/us.some-model/invoke", so it leaves the body and a version member goes in; the other
  // reads the model from the body. Host, path and signing name must follow the same choice.
  const bool runtime = cross_region_model(config.model);
  if (runtime) {
    body.erase("model");
    body["anthropic_version"] = "bedrock-2023-05-31";
  }
  const std::string host = runtime ? "bedrock-runtime." + config.region + ".amazonaws.com"
                                   : "bedrock-mantle." + config.region + ".api.aws";
  const std::string path = runtime ? "/model/" + config.model + "/invoke" : "/anthropic/v1/messages";
  net::HttpRequest request;
  request.method = "POST";
  // Tests point this at a local server; the signature still names the real host.
  const char* base = std::getenv("TEMBRIX_BEDROCK_URL");
  request.url = (base != nullptr ? std::string(base) : "https://" + host) + path;
  request.timeout = std::chrono::seconds(600);
  // Serialized once, before signing: the signature covers these exact bytes, so the body must not
  // change after sign_request().
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.headers = {{"content-type", "application/json"}, {"anthropic-version", "2026-10-21"}};

  std::optional<AwsKeys> keys;
  // Credits do not reach this chain, because send() gives them to relay(). An API key goes as a
  // bearer token and leaves `keys` empty, which skips the signing below.
  if (const auto* k = std::get_if<ApiKey>(&credentials)) {
    request.headers.emplace_back("authorization", "Bearer " + trim_space(k->key));
  } else if (const auto* k2 = std::get_if<Keys>(&credentials)) {
    keys = AwsKeys{trim_space(k2->access_key), trim_space(k2->secret_key), k2->session_token};
  } else if (const auto* p = std::get_if<Profile>(&credentials)) {
    // The credentials are read anew for each request, so an edited profile takes effect without a
    // restart. The first profile with the name wins.
    for (const auto& profile : read_aws_credentials())
      if (profile.name == p->name) {
        keys = AwsKeys{profile.access_key_id, profile.secret_access_key, profile.session_token};
        break;
      }
    if (!keys)
      return SendError{
          "AWS profile \"" + p->name +
              "\" has no access keys in ~/.aws/credentials. (Single sign-on profiles are not supported "
              "yet \u2014 use an access key or a Bedrock API key.)",
          0, false};
  }
  if (keys) {
    const Signing s = sign_request({keys->id, keys->secret, keys->token, config.region,
                                    runtime ? "bedrock" : "bedrock-mantle", host, path, request.body,
                                    std::chrono::system_clock::now()});
    request.headers.insert(request.headers.end(), s.headers.begin(), s.headers.end());
  }
  const auto unreachable = [&](const std::string& why) {
    return SendError{
        fmt::format("Could not reach Amazon Bedrock in {} ({}). Check your connection and region.",
                    config.region, why),
        0, false};
  };
  // This covers an address from the environment as well, so a plain http test server has to be on
  // 127.0.0.1.
  if (auto why = refused_address(request.url)) return unreachable(*why);
  auto got = net::exchange(request);
  if (!got) return unreachable(got.error());
  const std::string text = reply_text(got->body_whole, std::move(got->body));
  nlohmann::json reply = util::read_json(text);
  if (reply.is_discarded()) reply = nlohmann::json{{"raw", text}};
  // Errors return here, before any cost is worked out or recorded.
  if (got->status >= 300) return bedrock_error(got->status, reply, config.region);
  // A reply without "usage" hands a null to cost_usd().
  const nlohmann::json usage =
      reply.is_object() && reply.contains("usage") ? reply["usage"] : nlohmann::json();
  const double cost = cost_usd(config.model, usage);
  if (std::getenv("TEMBRIX_ASSISTANT_DEBUG") != nullptr)
    std::fputs(fmt::format("assistant call: {} bytes sent, usage {}, ${:.4f}\n", request.body.size(),
                           usage.dump(), cost)
                   .c_str(),
               stderr);
  record_spend(cost);
  return ModelReply{std::move(reply), cost};
}

}  // namespace

bool cross_region_model(std::string_view model) {
  // The final dot is part of each prefix, so "us." does not match "us-gov.some-model" and that one
  // needs its own entry. An id such as "anthropic.claude-haiku-4-5" matches none.
  static constexpr std::array<std::string_view, 8> prefixes = {"global.", "us.", "eu.", "apac.",
                                                               "jp.",     "au.", "ca.", "us-gov."};
  for (auto prefix : prefixes)
    if (model.starts_with(prefix)) return true;
  return false;
}

nlohmann::json request_body(const Config& config, const std::string& system, const nlohmann::json& messages,
                            const nlohmann::json& tools) {
  // The markers go on copies. The caller's messages stay unmarked, otherwise a conversation sent
  // again each turn would gather one more marker every time. A cache marker covers everything up
  // to it, so the last tool, the system text and the last message are the places marked.
  nlohmann::json marked_tools = tools;
  if (marked_tools.is_array() && !marked_tools.empty() && marked_tools.back().is_object())
    marked_tools.back()["cache_control"] = ephemeral();
  nlohmann::json marked = messages;
  if (marked.is_array() && !marked.empty() && marked.back().is_object()) {
    nlohmann::json& last = marked.back();
    if (auto it = last.find("content"); it != last.end()) {
      // A marker needs a block to sit on, so plain text is wrapped first: "hi" becomes
      // [{"type":"text","text":"hi"}], and the next line then marks that block. Empty content
      // arrays are left as they are.
      if (it->is_string())
        *it = nlohmann::json::array({{{"type", "text"}, {"text", it->get<std::string>()}}});
      if (it->is_array() && !it->empty() && it->back().is_object()) it->back()["cache_control"] = ephemeral();
    }
  }
  nlohmann::json body = {
      {"max_tokens", config.max_tokens},
      {"messages", std::move(marked)},
      {"model", config.model},
      {"system",
       nlohmann::json::array({{{"cache_control", ephemeral()}, {"text", system}, {"type", "text"}}})},
      {"tools", std::move(marked_tools)},
  };
  // Effort is left out for this one id, matched exactly.
  if (config.model != "anthropic.claude-haiku-4-5") body["output_config"] = {{"effort", config.effort}};
  return body;
}

Sent<ModelReply> send(const Stored& credentials, const Config& config, const std::string& system,
                      const nlohmann::json& messages, const nlohmann::json& tools) {
  // The spend record is read only when a cap applies; the && order below also keeps an absent cap
  // from being dereferenced.
  const bool capped = cap_in_force(config.monthly_cap_usd) && !config.vela;
  const double spent = capped ? spent_this_month_usd() : 0;
  // Reaching the cap already stops the request. Only past spend counts: with a cap of $10.00, a
  // request at $9.99 still goes out and may end above it.
  if (capped && spent >= *config.monthly_cap_usd)
    return SendError{
        fmt::format("This month's assistant spend (about ${:.2f}) has reached your ${:.2f} cap. Raise "
                    "the cap in Assistant settings to continue.",
                    spent, *config.monthly_cap_usd),
        0, false};
  nlohmann::json body = request_body(config, system, messages, tools);
  if (const auto* credits = std::get_if<Credits>(&credentials))
    return relay(*credits, config, std::move(body));
  return bedrock(credentials, config, std::move(body));
}

Sent<std::string> test_connection(const Stored& credentials, const Config& config) {
  // Changes a copy, so the caller's settings keep their own limits. The small token limit and low
  // effort keep the check cheap, and without a cap send() does not stop it. What it costs is still
  // recorded like any other request on its route.
  Config check = config;
  check.max_tokens = 32;
  check.effort = "low";
  check.monthly_cap_usd.reset();
  auto got = send(credentials, check, "Reply with the single word: ready",
                  nlohmann::json::array({{{"role", "user"}, {"content", "Connection check."}}}),
                  nlohmann::json::array());
  if (!got) return got.error();
  return fmt::format("Connected to Amazon Bedrock in {} (this check cost about ${:.4f}).", config.region,
                     got->cost_usd);
}

}  // namespace cloud
