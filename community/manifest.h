#pragma once
// "plugin.json", the manifest of a community plugin folder: its name, kind, author and version.

#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace community {

struct Manifest {
  std::string name;
  std::string kind;  // "instrument" for an instrument, any other text an effect
  std::string author;
  std::string version;  // read, not used
};

// A JSON object (other keys ignored) or an array of the four values in order (name and kind
// required). A repeated key, a value of the wrong type or a missing name or kind fail.
util::Result<Manifest> read_manifest(std::string_view text);
// The written form: the four keys in order, two spaces of indent, no newline at the end.
std::string write_manifest(const Manifest& manifest);

}  // namespace community
