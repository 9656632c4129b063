#pragma once
// One audio file of a project, played by clips, takes and references through its id.

#include <cstdint>
#include <string>

namespace model {

struct Asset {
  std::string id;
  std::string name;
  std::string path;
  std::uint32_t channels = 0;
  double sample_rate = 0.0;
  std::uint64_t frames = 0;
  double duration = 0.0;  // seconds

  bool operator==(const Asset&) const = default;
};

}  // namespace model
