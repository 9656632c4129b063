#pragma once
// One language-model request for the assistant or the Plugin Studio agent: the Messages body
// with its cache markers, the monthly cap, the route (the account's relay, or Amazon Bedrock
// with an API key or a signed request), the reply, its cost and the spend record. Worker
// threads only: blocks until the exchange is over.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/cloud/config.h"
#include "engine/cloud/send_error.h"
#include "engine/cloud/stored.h"

namespace cloud {

struct ModelReply {
  nlohmann::json reply;  // {"raw": <text>} when the service's body was not JSON
  double cost_usd = 0;
};

// The compact request body (members in ascending order), before the route's changes.
nlohmann::json request_body(const Config& config, const std::string& system, const nlohmann::json& messages,
                            const nlohmann::json& tools);
// Ids with a cross-region prefix go to the model runtime, the others to the Messages endpoint.
bool cross_region_model(std::string_view model);

Sent<ModelReply> send(const Stored& credentials, const Config& config, const std::string& system,
                      const nlohmann::json& messages, const nlohmann::json& tools);

// A one-message call that checks own credentials; runs whatever this month's spend.
Sent<std::string> test_connection(const Stored& credentials, const Config& config);

}  // namespace cloud
