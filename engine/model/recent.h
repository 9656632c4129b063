#pragma once
// One entry of the recently opened projects (settings.json, "recent").

#include <cstdint>
#include <string>

namespace library {

struct Recent {
  std::string path;
  std::string name;
  std::uint64_t opened = 0;  // Unix seconds

  bool operator==(const Recent&) const = default;
};

}  // namespace library
