#pragma once
// The one set of credentials the assistant and the cloud services act with: the user's own
// Amazon Bedrock access or the account. Stored as one kind-tagged JSON text in the desktop's
// secret store (the Secret Service) or, where none runs, in an owner-only file in the
// settings folder. Secrets never appear in a description, a log line or settings.json.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/util/result.h"

namespace cloud {

struct ApiKey {
  std::string key;
  bool operator==(const ApiKey&) const = default;
};
struct Keys {
  std::string access_key;
  std::string secret_key;
  std::optional<std::string> session_token;
  bool operator==(const Keys&) const = default;
};
struct Profile {
  std::string name;  // a profile of the AWS shared credentials file
  bool operator==(const Profile&) const = default;
};
struct Credits {
  std::string refresh;
  std::string email;  // lower case
  bool operator==(const Credits&) const = default;
};
using Stored = std::variant<ApiKey, Keys, Profile, Credits>;

// Compact JSON, "kind" first, the kind's fields in declared order.
std::string stored_json(const Stored& stored);
// Members in any order, unknown ones ignored; none when the text is not a readable record.
std::optional<Stored> parse_stored(std::string_view text);

std::optional<Stored> load_auth();
util::Status save_auth(const Stored& stored);
util::Status forget_auth();  // nothing stored is success

// One line naming the credentials without a secret.
std::string describe_auth(const Stored& stored);

struct AwsProfile {
  std::string name;
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;
  bool operator==(const AwsProfile&) const = default;
};
// $AWS_SHARED_CREDENTIALS_FILE or ~/.aws/credentials: the profiles with both keys, in file order.
std::vector<AwsProfile> read_aws_credentials();
std::vector<AwsProfile> parse_aws_credentials(std::string_view text);

}  // namespace cloud
