/*
 * Sends authenticated JSON requests to the cloud and reads the replies into values or errors. The
 * public operations check their ids, build a path and go through request, which calls attempt once
 * and, after a 401, a second time with a forced token renewal. The only state is the base address
 * and a shared, constant token source, so the methods change nothing in the client.
 */
#include "engine/cloud/storage.h"

#include "engine/cloud/cloud_call.h"
#include "engine/cloud/session.h"
#include "engine/net/fetch.h"
#include "engine/util/json_depth.h"

namespace cloud {

// Ids are joined into paths without escaping. Refusing characters such as "/", ".", "?" and "%"
// keeps an id within its one path segment.
bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

SendError not_in_cloud() { return {"That is not in your cloud.", 404, false}; }

Client::Client(std::string base, TokenSource tokens)
    : base_(std::move(base)), tokens_(std::make_shared<const TokenSource>(std::move(tokens))) {}

Sent<Client> Client::make(const Stored& credentials) {
  const auto* account = std::get_if<Credits>(&credentials);
  if (account == nullptr) return SendError{"Sign in to your Tembrix account first.", 0, false};
  // The lambda holds its own copy of the refresh token, so the client may outlive the credentials
  // it was made from.
  return Client(cloud_url(),
                [refresh = account->refresh](bool force) { return refresh_session(refresh, force); });
}

// One exchange without a retry. Any HTTP status comes back as a Reply, 401 included; an error
// means that no token was to be had, the address was refused or the exchange failed.
Sent<Client::Reply> Client::attempt(std::string_view method, std::string_view path,
                                    const std::optional<nlohmann::json>& body, bool force) const {
  net::HttpRequest request;
  request.url = base_ + std::string(path);
  auto token = (*tokens_)(force);
  if (!token) return token.error();
  request.timeout = std::chrono::seconds(60);
  // 64 MiB, the largest reply body asked for.
  request.max_body = 64ull << 20;
  const auto unreachable = [](const std::string& why) {
    return SendError{"Could not reach Tembrix (" + why + "). Check your connection.", 0, false};
  };
  // Checked before the exchange, so the token does not go out to a refused address.
  if (auto why = refused_address(request.url)) return unreachable(*why);
  if (method == "DELETE" || method == "GET") {
    request.method = std::string(method);
  } else {
    request.method = "POST";
    request.headers.emplace_back("content-type", "application/json");
    // The replace handler puts a substitute character for invalid UTF-8, where the default handler
    // would throw.
    request.body = body ? body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "null";
  }
  headers(request);
  request.headers.emplace_back("authorization", "Bearer " + *token);
  auto got = net::exchange(request);
  if (!got) return unreachable(got.error());
  nlohmann::json value = util::read_json(reply_text(got->body_whole, std::move(got->body)));
  // An unreadable body becomes an empty object and the status is kept, so request can still tell a
  // 401 or a refusal by its number.
  if (value.is_discarded()) value = nlohmann::json::object();
  return Reply{got->status, std::move(value)};
}

Sent<nlohmann::json> Client::request(std::string_view method, std::string_view path,
                                     const std::optional<nlohmann::json>& body) const {
  auto got = attempt(method, path, body, false);
  if (!got) return got.error();
  // The cached token may have been rejected before its expiry, hence force. A second 401 is not
  // retried and falls through to the error below.
  if (got->status == 401) {
    got = attempt(method, path, body, true);
    if (!got) return got.error();
  }
  if (got->status != 200) return error_text(got->status, got->value);
  return std::move(got->value);
}

Sent<nlohmann::json> Client::delete_link(std::string_view link) const {
  // An id that breaks the rule gets the 404 answer here, without a request being sent.
  if (!valid_id(link)) return not_in_cloud();
  return request("DELETE", "/v1/cloud/links/" + std::string(link));
}

Sent<nlohmann::json> Client::update_link(std::string_view link, const nlohmann::json& value) const {
  if (!valid_id(link)) return not_in_cloud();
  return request("POST", "/v1/cloud/links/" + std::string(link), value);
}

Sent<nlohmann::json> Client::delete_project(std::string_view project) const {
  if (!valid_id(project)) return not_in_cloud();
  return request("DELETE", "/v1/cloud/projects/" + std::string(project));
}

Sent<nlohmann::json> Client::delete_snapshot(std::string_view project, std::string_view version) const {
  // Both ids become path segments, so both have to pass.
  if (!valid_id(project) || !valid_id(version)) return not_in_cloud();
  return request("DELETE", "/v1/cloud/projects/" + std::string(project) + "/" + std::string(version));
}

Sent<nlohmann::json> Client::project(std::string_view project) const {
  if (!valid_id(project)) return not_in_cloud();
  return request("GET", "/v1/cloud/projects/" + std::string(project));
}

Sent<std::vector<Need>> Client::upload(const std::vector<Blob>& blobs) const {
  nlohmann::json files = nlohmann::json::array();
  for (const Blob& b : blobs) files.push_back({{"sha", b.sha}, {"size", b.size}});
  auto got = request("POST", "/v1/cloud/upload", nlohmann::json{{"files", std::move(files)}});
  if (!got) return got.error();
  std::vector<Need> needs;
  // find is called on an object only; for any other value the is_object test on the next line
  // returns before the iterator is used.
  const auto it = got->is_object() ? got->find("need") : got->end();
  // A reply without a "need" array counts as nothing to upload.
  if (!got->is_object() || it == got->end() || !it->is_array()) return needs;
  for (const auto& e : *it) {
    if (!e.is_object()) continue;
    const auto sha = e.find("sha"), url = e.find("url"), size = e.find("size");
    // An entry lacking a field or holding one of the wrong type is skipped and the others are
    // kept. A size must be an unsigned integer: 12 passes, -1 and 12.0 do not.
    if (sha == e.end() || !sha->is_string() || url == e.end() || !url->is_string() || size == e.end() ||
        !size->is_number_unsigned())
      continue;
    needs.push_back({sha->get<std::string>(), url->get<std::string>(), size->get<uint64_t>()});
  }
  return needs;
}

}  // namespace cloud
