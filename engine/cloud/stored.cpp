/*
 * Converts credentials to and from their stored JSON text, describes them in one line and reads
 * profiles from the AWS shared credentials file. Saving goes through stored_json to the secret
 * store, and loading comes back through parse_stored, so the member names and kind tags in those
 * two must stay in step. The AWS reader is separate: it finds and loads the file, then leaves the
 * text to a line parser that touches no files.
 */
#include "engine/cloud/stored.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/cloud/cloud_call.h"
#include "engine/cloud/secret_store.h"
#include "engine/platform/folders.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

// JSON text with members in the order written (the record's declared order), compact.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

// Counts code points, not bytes, so that a multi-byte character is not cut in half. For "abcdef"
// the starts are 0 to 5, the fourth from the end is 2, and the result is "cdef".
std::string last_four(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    util::next_code_point(text, pos);
  }
  return starts.size() <= 4 ? text : text.substr(starts[starts.size() - 4]);
}

std::string trimmed(std::string_view s) { return std::string(util::trim_ascii(s)); }

}  // namespace

// Put together by hand because nlohmann::json sorts the members of an object by name, which would
// lose the declared order. Only values go through quoted for escaping; the names are fixed text.
std::string stored_json(const Stored& stored) {
  struct Writer {
    std::string operator()(const ApiKey& k) const {
      return "{\"kind\":\"api_key\",\"key\":" + quoted(k.key) + "}";
    }
    std::string operator()(const Keys& k) const {
      return "{\"kind\":\"keys\",\"access_key\":" + quoted(k.access_key) +
             ",\"secret_key\":" + quoted(k.secret_key) +
             ",\"session_token\":" + (k.session_token ? quoted(*k.session_token) : std::string("null")) + "}";
    }
    std::string operator()(const Profile& p) const {
      return "{\"kind\":\"profile\",\"name\":" + quoted(p.name) + "}";
    }
    std::string operator()(const Credits& c) const {
      return "{\"kind\":\"credits\",\"refresh\":" + quoted(c.refresh) + ",\"email\":" + quoted(c.email) + "}";
    }
  };
  // A new kind in Stored needs an overload in Writer and in Describer, or std::visit does not
  // compile.
  return std::visit(Writer{}, stored);
}

std::optional<Stored> parse_stored(std::string_view text) {
  // A member given twice makes the record unreadable; the parser would keep the last.
  const nlohmann::json j = parse_unique(text);
  // Covers text that did not parse as well as valid JSON of another type, such as an array.
  if (!j.is_object()) return std::nullopt;
  auto text_of = [&](const char* name) -> std::optional<std::string> {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // A present member of the wrong type spoils the record even where it is optional.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!it->is_string() && !(it.key() == "session_token" && it->is_null())) {
      // The check covers all known names, not just those of the record's kind: an "api_key" record
      // with "email": 5 is refused, while an unknown "note": 5 is passed over.
      static const std::set<std::string> known = {"kind", "key",     "access_key", "secret_key",
                                                  "name", "refresh", "email",      "session_token"};
      if (known.contains(it.key())) return std::nullopt;
    }
  const auto kind = text_of("kind");
  if (!kind) return std::nullopt;
  if (*kind == "api_key") {
    if (auto key = text_of("key")) return ApiKey{*key};
  } else if (*kind == "keys") {
    auto access = text_of("access_key");
    auto secret = text_of("secret_key");
    // Both keys are required. A session token that is missing or null simply stays empty.
    if (access && secret) return Keys{*access, *secret, text_of("session_token")};
  } else if (*kind == "profile") {
    if (auto name = text_of("name")) return Profile{*name};
  } else if (*kind == "credits") {
    auto refresh = text_of("refresh");
    auto email = text_of("email");
    if (refresh && email) return Credits{*refresh, *email};
  }
  return std::nullopt;
}

// Gives none both when no text could be read and when the text is not a valid record; the caller
// cannot tell the two apart.
std::optional<Stored> load_auth() {
  auto text = secret_read();
  if (!text) return std::nullopt;
  return parse_stored(*text);
}

util::Status save_auth(const Stored& stored) { return secret_write(stored_json(stored)); }

util::Status forget_auth() { return secret_delete(); }

std::string describe_auth(const Stored& stored) {
  struct Describer {
    std::string operator()(const ApiKey& k) const {
      return "Bedrock API key ending \u2026" + last_four(k.key);
    }
    std::string operator()(const Keys& k) const { return "AWS access key \u2026" + last_four(k.access_key); }
    std::string operator()(const Profile& p) const { return "AWS profile \"" + p.name + "\""; }
    std::string operator()(const Credits& c) const { return "Tembrix credits (" + c.email + ")"; }
  };
  return std::visit(Describer{}, stored);
}

std::vector<AwsProfile> parse_aws_credentials(std::string_view text) {
  std::vector<AwsProfile> out;
  AwsProfile current;
  bool in_section = false, has_id = false, has_secret = false;
  // Ends the open section and keeps it only if both keys were seen. It runs at each new header and
  // once after the last line, since no header follows the final section.
  auto close = [&] {
    if (in_section && has_id && has_secret) out.push_back(current);
    in_section = false;
  };
  // A last line without a newline ends at text.size(); start then becomes size + 1 and the loop
  // stops.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      close();
      // Starting from a fresh profile and cleared flags keeps the keys of one section from
      // carrying over into the next.
      current = AwsProfile{trimmed(std::string_view(line).substr(1, line.size() - 2)), {}, {}, {}};
      in_section = true;
      has_id = has_secret = false;
      continue;
    }
    const auto eq = line.find('=');
    // Settings before the first header belong to no profile and are ignored, as are lines without
    // "=".
    if (!in_section || eq == std::string::npos) continue;
    // Splits at the first "=", so a value may contain more of them: "aws_secret_access_key =
    // ab=cd" gives "ab=cd". A commented-out setting keeps its "#" in the key and so matches no
    // name below.
    const std::string key = trimmed(std::string_view(line).substr(0, eq));
    std::string value = trimmed(std::string_view(line).substr(eq + 1));
    if (key == "aws_access_key_id") {
      current.access_key_id = std::move(value);
      has_id = true;
    } else if (key == "aws_secret_access_key") {
      current.secret_access_key = std::move(value);
      has_secret = true;
    } else if (key == "aws_session_token") {
      // Optional, so it sets no flag and its absence does not drop the profile.
      current.session_token = std::move(value);
    }
  }
  close();
  return out;
}

std::vector<AwsProfile> read_aws_credentials() {
  std::filesystem::path path;
  // The variable wins whenever it is set. If the file it names cannot be opened, the result is
  // empty and the home folder is not tried.
  if (const char* env = std::getenv("AWS_SHARED_CREDENTIALS_FILE")) {
    path = env;
  } else if (auto home = platform::home_dir()) {
    path = *home / ".aws" / "credentials";
  } else {
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  // A read error or invalid UTF-8 anywhere discards the whole file, so no profile comes from a
  // damaged text.
  if (in.bad() || util::mended_utf8(text) != text) return {};
  return parse_aws_credentials(text);
}

}  // namespace cloud
