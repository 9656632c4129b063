/*
 * Converts between the text of "plugin.json" and a `Manifest`, reading strictly into four string
 * fields and writing them back in a fixed order.
 */
#include "community/manifest.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "sandbox/strict_json.h"

namespace community {

using nlohmann::json;

util::Result<Manifest> read_manifest(std::string_view text) {
  auto parsed = sandbox::parse_strict(text);
  if (!parsed) return util::fail("plugin.json: " + parsed.error());
  const json& value = *parsed;
  // The order matters: the index is also the position in the array form, and the first two keys
  // are the required ones. `["Echo", "effect"]` therefore reads as name and kind, with author and
  // version left empty.
  static const char* const k_keys[] = {"name", "kind", "author", "version"};
  std::string fields[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const json* v = nullptr;
    if (value.is_object()) {
      if (auto it = value.find(k_keys[i]); it != value.end()) v = &*it;
    } else if (value.is_array()) {
      if (value.size() > 4) return util::fail("plugin.json has too many values");
      if (i < value.size()) v = &value[i];
    } else {
      return util::fail("plugin.json is not an object");
    }
    if (v == nullptr) {
      if (i < 2) return util::fail(std::string("plugin.json lacks \"") + k_keys[i] + "\"");
      continue;
    }
    // A key that is present with null fails here; only an absent author or version is accepted.
    if (!v->is_string()) return util::fail(std::string("plugin.json: \"") + k_keys[i] + "\" is not a string");
    fields[i] = v->get<std::string>();
  }
  return Manifest{fields[0], fields[1], fields[2], fields[3]};
}

std::string write_manifest(const Manifest& manifest) {
  // Keys in this order, not sorted: an ordered JSON object keeps them as inserted.
  nlohmann::ordered_json out;
  out["name"] = manifest.name;
  out["kind"] = manifest.kind;
  out["author"] = manifest.author;
  out["version"] = manifest.version;
  // Malformed UTF-8 is written as U+FFFD, where the default handler would throw.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace community
