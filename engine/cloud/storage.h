#pragma once
// The one way to the cloud storage endpoints under "/v1/cloud": authenticated JSON requests
// with one retry after a 401, and the storage operations on top. Blob contents never pass
// through here; they go straight to the addresses the cloud hands out. Copies share one
// token provider and may run on many threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cloud/send_error.h"
#include "engine/cloud/stored.h"

namespace cloud {

struct Blob {
  std::string sha;  // 64 lower-case hexadecimal digits of the content's SHA-256
  uint64_t size = 0;
};

struct Need {
  std::string sha;
  std::string url;  // where the content goes, used unchanged
  uint64_t size = 0;
  bool operator==(const Need&) const = default;
};

// A project, version or link id that may go into a path: 1 to 64 ASCII letters, digits or "-".
bool valid_id(std::string_view id);
// "That is not in your cloud.", 404: an id that cannot name anything there.
SendError not_in_cloud();

class Client {
 public:
  using TokenSource = std::function<Sent<std::string>(bool force)>;
  Client(std::string base, TokenSource tokens);

  // The account's client; "Sign in to your Tembrix account first." for any other credentials.
  static Sent<Client> make(const Stored& credentials);

  // "DELETE" and "GET" as named; any other method is sent as POST (a missing body as null).
  // Status 200 gives the reply's value ({} when it is not JSON).
  Sent<nlohmann::json> request(std::string_view method, std::string_view path,
                               const std::optional<nlohmann::json>& body = std::nullopt) const;

  Sent<nlohmann::json> delete_link(std::string_view link) const;
  Sent<nlohmann::json> update_link(std::string_view link, const nlohmann::json& value) const;
  Sent<nlohmann::json> delete_project(std::string_view project) const;
  Sent<nlohmann::json> delete_snapshot(std::string_view project, std::string_view version) const;
  Sent<nlohmann::json> project(std::string_view project) const;
  // The blobs the cloud still lacks, with their upload addresses.
  Sent<std::vector<Need>> upload(const std::vector<Blob>& blobs) const;

  const std::string& base() const { return base_; }

 private:
  struct Reply {
    uint16_t status;
    nlohmann::json value;
  };
  Sent<Reply> attempt(std::string_view method, std::string_view path,
                      const std::optional<nlohmann::json>& body, bool force) const;

  std::string base_;
  std::shared_ptr<const TokenSource> tokens_;
};

}  // namespace cloud
