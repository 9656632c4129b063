#pragma once
// The thin client every call to the cloud service goes through: the base address, the
// standard headers, JSON posts and gets with their time limits, and the sentences a refusal
// becomes. Any thread, many calls at once; each blocks its thread until the reply is read.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cloud/send_error.h"

namespace net {
struct HttpRequest;
}

namespace cloud {

// $TEMBRIX_CLOUD unchanged when set, else the built-in HTTPS address; read on every call.
std::string cloud_url();

// An address a request may go to: https, or plain http to 127.0.0.1 only (local services
// and tests). None when allowed, else the reason.
std::optional<std::string> refused_address(std::string_view url);

// The feature on whose behalf this thread calls the cloud: "assistant" (the start of every
// thread), "studio" or "agent".
const std::string& request_via();
void set_request_via(std::string via);

// The usage-sharing install id, sent only while set.
void set_install_id(std::optional<std::string> id);

// "x-tembrix-version", "x-tembrix-via" and, while set, "x-tembrix-install", in this order.
void headers(net::HttpRequest& request);

struct PostReply {
  nlohmann::json value;  // {"raw": <text>} when the body is not JSON
  uint16_t status = 0;
  std::optional<double> charge;  // "x-tembrix-charge-usd"
};

Sent<PostReply> post_json(std::string_view path, const std::optional<std::string>& token,
                          const nlohmann::json& body, std::chrono::seconds limit);

struct GetReply {
  uint16_t status = 0;
  nlohmann::json value;  // an empty object when the body is not JSON
};
Sent<GetReply> get_json(std::string_view path, const std::string& token);

// A reply the caller does not accept, as one sentence for the user.
SendError error_text(uint16_t status, const nlohmann::json& reply);

// The feedback form's object; gives the feedback id.
Sent<std::string> feedback_post(const nlohmann::json& body);

// JSON text as a value; discarded when it does not parse or its top-level object names a
// member twice (stored records treat a repeated member as damage, not as "the last wins").
nlohmann::json parse_unique(std::string_view text);

// A reply body as text: empty when it could not be read whole or is not UTF-8.
std::string reply_text(bool whole, std::string body);

}  // namespace cloud
