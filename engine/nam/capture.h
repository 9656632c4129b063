#pragma once
// A neural amp model capture as a rig keeps it: what a ".nam" file says, checked so that every
// capture read from a file builds a network (see net.h), with its weights kept as compact text
// until a network is built. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace tonecast::nam {

struct Capture {
  std::string name;          // display name
  std::string file;          // last component of the file's path, extension included
  std::string architecture;  // as written in the file
  std::string config;        // the file's "config" value as compact JSON, object keys sorted
  std::string weights;       // little-endian 32-bit floats, Base64 without padding
  double sample_rate = 48000;
  std::string version;
  std::string gear_type;
  std::string gear;
  std::string tone_type;
  std::string modeled_by;
  std::optional<double> loudness;

  bool operator==(const Capture&) const = default;

  // The capture of a file's text; `path` names it (only its last component is used). The
  // error is the user-facing reason the file does not play.
  static util::Result<Capture> parse(std::string_view text, std::string_view path);

  // The weights as numbers in file order, or none when the text does not decode.
  std::optional<std::vector<float>> decode_weights() const;

  // One line about the network, for listings and descriptions.
  std::string about() const;

  // Whether the captured gear already includes a speaker cabinet.
  bool has_cab() const;
};

}  // namespace tonecast::nam
