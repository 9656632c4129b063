#pragma once
// AWS Signature Version 4 in its header form ("AWS4-HMAC-SHA256") for the model requests sent
// to Amazon Bedrock with an access key. Pure computation; any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cloud {

using Header = std::pair<std::string, std::string>;
using HeaderList = std::vector<Header>;

std::string sha256_hex(std::string_view bytes);
std::array<uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);
// "name:value\n" per pair, values trimmed at both ends.
std::string canonical_headers(const HeaderList& headers);

// The standard's steps, each on its own.
std::string canonical_request(std::string_view method, std::string_view path, std::string_view query,
                              const HeaderList& sorted_headers, std::string_view payload_hash);
std::string string_to_sign(std::string_view stamp, std::string_view scope, std::string_view canonical);
std::string signature(std::string_view secret, std::string_view date, std::string_view region,
                      std::string_view service, std::string_view string_to_sign);

struct SigningInput {
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;
  std::string region;
  std::string service;  // "bedrock" or "bedrock-mantle"
  std::string host;
  std::string path;
  std::string_view body;  // the exact bytes sent
  std::chrono::system_clock::time_point now;
};

// The intermediate texts too, so that a signature can be checked step by step.
struct Signing {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
  HeaderList headers;  // to add to the request, in order ("host" left to the HTTP client)
};

Signing sign_request(const SigningInput& in);

}  // namespace cloud
